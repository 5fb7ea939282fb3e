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
