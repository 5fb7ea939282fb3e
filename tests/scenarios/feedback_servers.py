#!/usr/bin/python3
"""The feedback form and the privacy page against servers that misbehave,
through the tuckaway program, as a person meets them:

1. A mail server and a privacy-page server that take the connection and
   never answer: Send, the two seconds after it and the privacy sheet answer
   at once, the application takes clicks meanwhile; once the servers are
   gone, `wait uploads` sees both failures: the form comes back with its
   text and the "Feedback Result" sheet (OK closes it, the text stays), the
   sheet shows why the page could not be loaded.
2. A mail server whose greeting never ends ("220-" lines without end): the
   send ends with a short error in the "Feedback Result" sheet.
3. A file over the attachment limit chosen in the open panel: refused with
   its reason in a sheet on the form.

Snapshots go to the folder given as third argument (or a temporary one).

Usage: feedback_servers.py TUCKAWAY_PROGRAM SOURCE_DIR [SNAPSHOTS]
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_run  # noqa: E402
from program_run import Session, check, silent_server  # noqa: E402
from feedback_run import FORM, OK, endless_server, fill_form, mail_account  # noqa: E402

SHOW_PRIVACY = 'click Updates control "About Analytics and Privacy..."'


def value(s, path):
    return s.value(path)


def silent_servers(work, shots):
    mail = silent_server()
    page = silent_server()
    mail_account(mail.getsockname()[1])
    s = Session(os.path.join(work, "home-silent"), "--info",
                "TKPrivacyPolicyURL=https://127.0.0.1:%d/privacy.php" % page.getsockname()[1])
    out = s.send("defaults write enableDebugLogs true", "launch", "wait 1", *fill_form("Thumbnails flicker when tucked."),
                 "click %s control sendFeedbackButton" % FORM, "wait 2.5", "echo sent")
    check(out is not None and out.endswith("sent\n"), "Send and the two seconds after it answer at once: %r" % out)
    check(value(s, "feedbackMails") == [], "the mail is still under way")
    check(value(s, 'ownWindows[title="Tuckaway Feedback"].visible') is False, "the form closed meanwhile")

    # The application takes clicks while both servers are silent.
    out = s.send("menu Tuckaway/Preferences…", "click Actions control Updates", SHOW_PRIVACY,
                 "snapshot %s/1-privacy-waiting.png 0" % shots, "echo shown")
    check(out is not None and out.endswith("shown\n"), "the privacy sheet answers at once: %r" % out)
    check(value(s, "ownWindows[class=PrivacyWindow].visible") is True, "the privacy sheet shows")
    s.send('click "Privacy Policy" control Close')
    check(value(s, "ownWindows[class=PrivacyWindow].visible") is False, "Close closes it while the page is on its way")
    check(value(s, "feedbackMails") == [], "the mail is still under way after all that")

    # The servers go: a later wait sees both failures.
    mail.close()
    page.close()
    s.send("wait uploads")
    mails = value(s, "feedbackMails")
    check(mails is not None and len(mails) == 1 and mails[0]["sent"] is False, "the mail failed: %s" % mails)
    check(value(s, 'ownWindows[title="Tuckaway Feedback"].visible') is True, "the form is back")
    check(value(s, "alerts[-1].message") == "Feedback Result", "the Feedback Result sheet shows")
    check(value(s, "alerts[-1].kind") == "sheet", "as a sheet")
    error = value(s, "alerts[-1].informativeText") or ""
    check(error.startswith("Could not connect to the mail server"), "with the error: %r" % error)
    s.send("snapshot %s/2-feedback-result.png 0" % shots)
    s.send('click collapsed "Feedback Result" %s' % OK)
    check(value(s, "alerts[-1].answer.button") == "OK", "a click on OK answers it")
    check(value(s, 'ownWindows[title="Tuckaway Feedback"].visible') is True, "the form stays")
    check(value(s, 'ownWindows[title="Tuckaway Feedback"].controls[identifier=textView].value')
          == "Thumbnails flicker when tucked.", "the form keeps its text")
    check(value(s, 'ownWindows[title="Tuckaway Feedback"].controls[identifier=nameField].value') == "Ann Lee",
          "and the name")
    s.send("snapshot %s/3-form-after-ok.png 0" % shots)

    s.send("menu Tuckaway/Preferences…", SHOW_PRIVACY, "wait uploads", "snapshot %s/4-privacy-failed.png 0" % shots)
    log = [entry["message"] for entry in (value(s, "tuckaway.log") or [])]
    check(any(m.startswith("The privacy page could not be loaded: ") for m in log), "the failed load is logged")
    err = s.finish()
    check(s.process.returncode == 0, "the session ends well: %s" % err[-2000:])


def endless_greeting(work, shots):
    with endless_server("greeting") as port:
        mail_account(port, "starttls")
        s = Session(os.path.join(work, "home-endless"))
        s.send("launch", "wait 1", *fill_form("The greeting never ends."),
               "click %s control sendFeedbackButton" % FORM, "wait 2.5", "wait uploads")
        mails = value(s, "feedbackMails")
        check(mails is not None and len(mails) == 1 and mails[0]["sent"] is False, "the mail failed: %s" % mails)
        error = value(s, "alerts[-1].informativeText") or ""
        check(error.startswith("Could not connect to the mail server: the reply was longer than 100 lines or "
                               "65536 bytes (\u201c220-xxxx"), "a short error says why: %r" % error[:300])
        check(len(error) < 250, "the error is short: %d characters" % len(error))
        notes = value(s, "userNotifications") or []
        check(notes and notes[-1]["text"] == error, "the notification says the same")
        s.send("snapshot %s/5-endless-greeting.png 0" % shots, "key return")
        check(value(s, 'ownWindows[title="Tuckaway Feedback"].controls[identifier=textView].value')
              == "The greeting never ends.", "the form keeps its text")
        err = s.finish()
        check(s.process.returncode == 0, "the session ends well: %s" % err[-2000:])


def attachment_over_the_limit(work, shots):
    home = os.path.join(work, "home-attachment")
    desktop = os.path.join(home, "Desktop")
    os.makedirs(desktop)
    big = os.path.join(desktop, "Big.png")
    with open(big, "wb") as f:
        f.truncate(16 * 1024 * 1024 + 1)
    s = Session(home)
    s.send("launch", "wait 1", *fill_form("See the picture."), "answer open " + big,
           "click %s control attachFileButton" % FORM, "snapshot %s/6-attachment-refused.png 0" % shots)
    check(value(s, 'ownWindows[title="Tuckaway Feedback"].controls[identifier=attachFileButton].title')
          == "Attach File...", "the file is not taken")
    check(value(s, "alerts[-1].kind") == "sheet", "a sheet on the form")
    check(value(s, "alerts[-1].message") == "The file \u201cBig.png\u201d cannot be attached.",
          "names the file: %r" % value(s, "alerts[-1].message"))
    check(value(s, "alerts[-1].informativeText") == "16777217 bytes, larger than the limit of 16777216 bytes.",
          "and says why: %r" % value(s, "alerts[-1].informativeText"))
    s.send('click collapsed "The file \u201cBig.png\u201d cannot be attached." %s' % OK)
    check(value(s, "alerts[-1].answer.button") == "OK", "a click on OK closes it")
    check(value(s, 'ownWindows[title="Tuckaway Feedback"].controls[identifier=textView].value') == "See the picture.",
          "the form keeps its text")
    err = s.finish()
    check(s.process.returncode == 0, "the session ends well: %s" % err[-2000:])


def main():
    work = tempfile.mkdtemp(prefix="tk-feedback-servers-")
    shots = sys.argv[3] if len(sys.argv) > 3 else os.path.join(work, "shots")
    os.makedirs(shots, exist_ok=True)
    try:
        silent_servers(work, shots)
        endless_greeting(work, shots)
        attachment_over_the_limit(work, shots)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    program_run.finish("feedback-servers")


main()
