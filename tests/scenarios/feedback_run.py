"""What the feedback scenarios share: the form's title, the mail account
handed to the program through its environment, the gestures that fill the
form, and the mail servers of tests/common that never end their replies."""
import contextlib
import os
import subprocess

from program_run import SOURCE, check

FORM = '"Tuckaway Feedback"'
# The OK button of an alert sheet with a one-line message and text, from the
# sheet's top-left corner.
OK = "at 360,100"
ENDLESS = os.path.join(SOURCE, "tests", "common", "endless_smtp_server.py")
CONTROLS = 'ownWindows[title="Tuckaway Feedback"].controls[identifier=%s]'


def control(s, identifier, what="value"):
    return s.value((CONTROLS % identifier) + "." + what)


def check_result(s, text, what):
    """The form shows the "Feedback Result" sheet saying `text` (WHAT says
    what it says), and the notification says the same."""
    check(s.value("alerts[-1].message") == "Feedback Result", "the Feedback Result sheet shows")
    check(s.value("alerts[-1].kind") == "sheet", "as a sheet")
    shown = s.value("alerts[-1].informativeText")
    check(shown == text, "%s: %r" % (what, shown))
    notes = s.value("userNotifications") or []
    check(notes and notes[-1]["text"] == text, "the notification says the same")


def check_kept(s, fields):
    """After OK on the sheet, the form holds (control, value) as it did."""
    s.send('click collapsed "Feedback Result" %s' % OK)
    check(s.value("alerts[-1].answer.button") == "OK", "a click on OK answers it")
    for identifier, expected in fields:
        check(control(s, identifier) == expected, "the form keeps %s: %r" % (identifier, control(s, identifier)))


def mail_account(port, security="tls", timeout=None, host="127.0.0.1"):
    os.environ.update({
        "TUCKAWAY_SMTP_HOST": host,
        "TUCKAWAY_SMTP_PORT": str(port),
        "TUCKAWAY_SMTP_SECURITY": security,
        "TUCKAWAY_SMTP_USER": "feedback@tuckaway.test",
        "TUCKAWAY_SMTP_PASSWORD": "anything",
        "TUCKAWAY_SMTP_RECIPIENT": "store@tuckaway.test",
    })
    if timeout is None:
        os.environ.pop("TUCKAWAY_SMTP_TIMEOUT", None)
    else:
        os.environ["TUCKAWAY_SMTP_TIMEOUT"] = str(timeout)


def fill_form(message):
    return ["dock click Tuckaway", "menu Tuckaway/Send Feedback…",
            'type %s control nameField "Ann Lee"' % FORM,
            'type %s control emailField "ann@example.com"' % FORM,
            'type %s control textView "%s"' % (FORM, message),
            "untick %s control sendProfileCheckbox" % FORM]


@contextlib.contextmanager
def endless_server(mode):
    """tests/common/endless_smtp_server.py in MODE; yields its port."""
    server = subprocess.Popen(["/usr/bin/python3", ENDLESS, mode], stdin=subprocess.PIPE,
                              stdout=subprocess.PIPE, text=True)
    try:
        line = server.stdout.readline().split()
        check(line[:1] == ["READY"], "the %s server listens" % mode)
        yield int(line[1]) if len(line) > 1 else 0
    finally:
        server.stdin.close()
        server.kill()
        server.wait()
