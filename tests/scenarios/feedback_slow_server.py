#!/usr/bin/python3
"""A mail server that trickles its greeting ("220-" and then one byte every
second, each byte well within any single read's wait) against the feedback
form, through the tuckaway program as a person meets it. The send has one
deadline for all of it (10 seconds here, through TUCKAWAY_SMTP_TIMEOUT):

- the person fills the whole form (name, address, type, message, a file)
  and sends; the form closes after its two seconds;
- opened again while the mail is under way, the form shows Send disabled
  (one message at a time);
- `wait uploads` ends once the deadline has passed, not later: the form is
  back with the "Feedback Result" sheet saying the server was too slow;
- after OK the form holds all it held, Send enabled; closed and opened
  again, Send is still enabled.

Snapshots go to the folder given as third argument (or a temporary one).

Usage: feedback_slow_server.py TUCKAWAY_PROGRAM SOURCE_DIR [SNAPSHOTS]
"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_run  # noqa: E402
from program_run import Session, check  # noqa: E402
from feedback_run import FORM, check_kept, check_result, control, endless_server, fill_form, mail_account  # noqa: E402

# Room for the commands that look at the form while the mail is under way
# (a snapshot among them) on a loaded machine.
DEADLINE = 10
TOO_SLOW = "The mail server was too slow: the mail was not sent within %d seconds." % DEADLINE
# Far more than the commands and the program need past the deadline on a
# loaded machine, far less than the default deadline of a minute.
LATE = 20
MESSAGE = "Tucked windows come back at the wrong size."


def main():
    work = tempfile.mkdtemp(prefix="tk-feedback-slow-")
    shots = sys.argv[3] if len(sys.argv) > 3 else os.path.join(work, "shots")
    os.makedirs(shots, exist_ok=True)
    home = os.path.join(work, "home")
    os.makedirs(os.path.join(home, "Desktop"))
    shot = os.path.join(home, "Desktop", "Shot.png")
    with open(shot, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
    try:
        with endless_server("trickle") as port:
            mail_account(port, "starttls", timeout=DEADLINE)
            s = Session(home)
            s.send("launch", "wait 1", *fill_form(MESSAGE),
                   'choose %s control feedbackTypePopup item "Bug Report"' % FORM,
                   "answer open " + shot, "click %s control attachFileButton" % FORM,
                   "snapshot %s/1-filled.png 0" % shots)
            check(control(s, "attachFileButton", "title") == "Remove: Shot.png", "the file is chosen")

            began = time.monotonic()
            s.send("click %s control sendFeedbackButton" % FORM, "wait 2.5")
            check(s.value('ownWindows[title="Tuckaway Feedback"].visible') is False, "the form closed meanwhile")
            s.send("menu Tuckaway/Send Feedback…", "snapshot %s/2-opened-while-sending.png 0" % shots)
            check(s.value("feedbackMails") == [], "the mail is still under way")
            check(control(s, "sendFeedbackButton", "enabled") is False, "Send waits for the mail under way")

            s.send("wait uploads")
            took = time.monotonic() - began
            check(DEADLINE <= took < DEADLINE + LATE, "the send ended at its deadline (%.1f s)" % took)
            mails = s.value("feedbackMails")
            check(mails is not None and len(mails) == 1 and mails[0]["sent"] is False, "the mail failed: %s" % mails)
            check_result(s, TOO_SLOW, "saying the server was too slow")
            s.send("snapshot %s/3-too-slow.png 0" % shots)

            check_kept(s, (("nameField", "Ann Lee"), ("emailField", "ann@example.com"),
                           ("feedbackTypePopup", "Bug Report"), ("textView", MESSAGE)))
            check(control(s, "attachFileButton", "title") == "Remove: Shot.png", "and the file")
            check(control(s, "sendFeedbackButton", "enabled") is True, "Send is enabled again")
            s.send("snapshot %s/4-form-kept.png 0" % shots)

            s.send("click %s control cancelButton" % FORM, "menu Tuckaway/Send Feedback…")
            check(control(s, "textView") == MESSAGE, "opened again, the form keeps the message")
            check(control(s, "sendFeedbackButton", "enabled") is True, "and Send is enabled")
            err = s.finish()
            check(s.process.returncode == 0, "the session ends well: %s" % err[-2000:])
    finally:
        shutil.rmtree(work, ignore_errors=True)
    program_run.finish("feedback-slow-server")


main()
