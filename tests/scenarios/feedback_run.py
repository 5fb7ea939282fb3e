"""What the feedback scenarios share: the form's title, the mail account
handed to the program through its environment, the gestures that fill the
form, the mail servers of tests/common that never end their replies, and
the real mail server of tests/support."""
import contextlib
import os
import subprocess
import time

from program_run import SOURCE, check, make_certificates

FORM = '"Tuckaway Feedback"'
# The OK button of an alert sheet with a one-line message and text, from the
# sheet's top-left corner.
OK = "at 360,100"
ENDLESS = os.path.join(SOURCE, "tests", "common", "endless_smtp_server.py")
SMTP_SERVER = os.path.join(SOURCE, "tests", "support", "smtp_server.py")
USER = "feedback@tuckaway.test"
PASSWORD = "anything"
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


def mail_account(port, security="tls", timeout=None, host="127.0.0.1", ca=None):
    os.environ.update({
        "TUCKAWAY_SMTP_HOST": host,
        "TUCKAWAY_SMTP_PORT": str(port),
        "TUCKAWAY_SMTP_SECURITY": security,
        "TUCKAWAY_SMTP_USER": USER,
        "TUCKAWAY_SMTP_PASSWORD": PASSWORD,
        "TUCKAWAY_SMTP_RECIPIENT": "store@tuckaway.test",
    })
    for name, value in (("TUCKAWAY_SMTP_TIMEOUT", timeout), ("TUCKAWAY_SMTP_CA_FILE", ca)):
        if value is None:
            os.environ.pop(name, None)
        else:
            os.environ[name] = str(value)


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


@contextlib.contextmanager
def smtp_server(folder, *options):
    """tests/support/smtp_server.py (aiosmtpd) on 127.0.0.1 and ::1 with
    implicit TLS, a certificate for localhost of a test authority made in
    FOLDER, the account of mail_account(), and OPTIONS ("--hold-data": it
    takes a message's data and never answers; "--hold-quit": it takes the
    message and never answers the goodbye after it). Yields (port, CA file, the
    folder its messages and events.log go to)."""
    os.makedirs(folder, exist_ok=True)
    make_certificates(folder)
    out = os.path.join(folder, "out")
    os.makedirs(out)
    server = subprocess.Popen(["/usr/bin/python3", SMTP_SERVER, os.path.join(folder, "leaf.pem"),
                               os.path.join(folder, "leaf.key"), out, USER, PASSWORD, *options],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        line = server.stdout.readline().split()
        check(line[:1] == ["READY"], "the SMTP server listens")
        yield (int(line[1]) if len(line) > 1 else 0), os.path.join(folder, "ca.pem"), out
    finally:
        server.stdin.close()
        server.kill()
        server.wait()


def server_events(out):
    """The events smtp_server() wrote to OUT/events.log, in order (none yet:
    empty)."""
    try:
        with open(os.path.join(out, "events.log")) as f:
            return f.read().split()
    except FileNotFoundError:
        return []


def wait_for_event(out, name, count, guard):
    """Until smtp_server() wrote NAME to its events COUNT times (at most
    GUARD seconds of the real clock: the server is a real process). Whether
    it did."""
    until = time.monotonic() + guard
    while server_events(out).count(name) < count and time.monotonic() < until:
        time.sleep(0.05)
    return server_events(out).count(name) >= count
