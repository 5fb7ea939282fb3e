#!/usr/bin/python3
"""The feedback mail where it goes wrong on the way, through the tuckaway
program as a person meets it:

1. The configured server's name cannot be found (a name under the reserved
   top-level domain "invalid", which no resolver finds): the form comes back
   with the "Feedback Result" sheet naming the name, long before the send's
   deadline; after OK the form holds all it held. The caches' "Temporary"
   folder is a link to someone else's folder: the profile is not written
   there, and nothing is said of removing one.
2. A server that answers the TLS handshake in plain text: the sheet says
   that the secure connection could not be made; what the TLS library says
   of it is in the log (`dump tuckaway.log`), not on standard error.
3. The program ends while a mail is under way (a real mail server holds
   its data unanswered), ended each way a script can end it: the script's
   last line, `tuckaway quit`, Option-Command-Q, the Tuckaway menu's, the
   status menu's and the Dock menu's Quit, a log-out. With the debug logs
   on, the log the program writes (standard error, once the session has
   closed) has one line saying that the mail was not sent, however the quit
   cleared the debug switches on its way; with the default settings (debug
   logs off) a release build writes nothing of it. The server never has the
   message. The system profile written for the mail (the caches'
   "Temporary" folder holds it while the mail is under way) is removed by
   that end, not left for the next start to find.

Snapshots go to the folder given as third argument (or a temporary one).

Usage: feedback_mail_faults.py TUCKAWAY_PROGRAM SOURCE_DIR [SNAPSHOTS]
"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_run  # noqa: E402
from program_run import Session, check  # noqa: E402
from feedback_run import FORM, check_kept, check_result, control, endless_server, fill_form, mail_account, \
    server_events, smtp_server, wait_for_event  # noqa: E402

UNKNOWN = "mail.tuckaway.invalid"
NOT_FOUND = "Could not connect to the mail server: the server name \u201cmail.tuckaway.invalid\u201d could not be found."
NO_TLS = "Could not connect to the mail server: the secure connection could not be made."
NOT_SENT = "Error sending email. The program ended before the mail was sent."
# The send's deadline: far longer than a name that cannot be found takes.
DEADLINE = 30
MESSAGE = "Tucked windows come back at the wrong size."
CACHES = os.path.join("Library", "Caches", "com.tuckaway.Tuckaway")


def log_messages(s):
    return [entry["message"] for entry in (s.value("tuckaway.log") or [])]


def unknown_name(work, shots):
    home = os.path.join(work, "home-unknown")
    elsewhere = os.path.join(work, "elsewhere")
    os.makedirs(elsewhere)
    os.makedirs(os.path.join(home, CACHES))
    os.symlink(elsewhere, os.path.join(home, CACHES, "Temporary"))
    mail_account(465, timeout=DEADLINE, host=UNKNOWN)
    s = Session(home)
    s.send("defaults write enableDebugLogs true", "launch", "wait 1", *fill_form(MESSAGE),
           "tick %s control sendProfileCheckbox" % FORM)
    began = time.monotonic()
    s.send("click %s control sendFeedbackButton" % FORM, "wait 2.5", "wait uploads")
    took = time.monotonic() - began
    check(took < DEADLINE, "the send ended before its deadline (%.1f s)" % took)
    mails = s.value("feedbackMails")
    check(mails is not None and len(mails) == 1 and mails[0]["sent"] is False, "the mail failed: %s" % mails)
    check("system_profile.txt" not in (mails or [{}])[0].get("attachments", []),
          "the mail carries no profile: %s" % mails)
    check_result(s, NOT_FOUND, "naming the name that was not found")
    s.send("snapshot %s/1-name-not-found.png 0" % shots)

    check_kept(s, (("nameField", "Ann Lee"), ("emailField", "ann@example.com"), ("textView", MESSAGE)))
    check(control(s, "sendFeedbackButton", "enabled") is True, "Send is enabled again")
    s.send("snapshot %s/2-form-kept.png 0" % shots)

    log = log_messages(s)
    check(any("Failure writing temp file: " in m for m in log), "the profile that was not written is logged")
    check(not any("Unable to delete temp file" in m for m in log), "nothing is said of removing it: %s" % log[-5:])
    check(os.listdir(elsewhere) == [], "nothing is written behind the link")
    err = s.finish()
    check(s.process.returncode == 0, "the session ends well: %s" % err[-2000:])
    check(os.path.islink(os.path.join(home, CACHES, "Temporary")), "the link stays")


def plain_text_server(work, shots):
    with endless_server("refuse") as port:
        mail_account(port, "tls", timeout=DEADLINE)
        s = Session(os.path.join(work, "home-plain"))
        s.send("defaults write enableDebugLogs true", "launch", "wait 1", *fill_form(MESSAGE),
               "click %s control sendFeedbackButton" % FORM, "wait 2.5", "wait uploads")
        check_result(s, NO_TLS, "saying why")
        s.send("snapshot %s/3-no-secure-connection.png 0" % shots)
        log = log_messages(s)
        check(any(m.startswith("GnuTLS error: ") for m in log), "what the TLS library says is logged: %s" % log[-5:])
        err = s.finish()
        check(s.process.returncode == 0, "the session ends well: %s" % err[-2000:])
        check("GnuTLS" not in err, "and not written to standard error: %s" % err[-2000:])


# Each way a script can end the program, as the lines that end it: the
# script's end, or a quit of Tuckaway's (after which the script ends too).
ENDINGS = (
    ("the script's end", []),
    ("tuckaway quit", ["tuckaway quit", "wait 0.1"]),
    ("Option-Command-Q", ["dock click Tuckaway", "key cmd+opt+q", "wait 0.1"]),
    ("the Tuckaway menu's Quit", ["dock click Tuckaway", "menu Tuckaway/Quit Tuckaway", "wait 0.1"]),
    ("the status menu's Quit", ["menu status/Quit", "wait 0.1"]),
    ("the Dock menu's Quit", ["dock menu Tuckaway/Quit", "wait 1"]),
    ("a log-out", ["system logout", "wait 3"]),
)
# Only a guard against a server that never gets the data: nothing is
# measured with it.
GUARD = 60
# The deadline of a mail that the end cuts short: the longest there is, far
# longer than the commands before the end take on a loaded machine.
ENDED_DEADLINE = 60


def profiles(home):
    """The files in the caches' "Temporary" folder (the mails' system profiles)."""
    folder = os.path.join(home, CACHES, "Temporary")
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


def ended_while_sending(work):
    cases = [(what, lines, True) for what, lines in ENDINGS] + [("tuckaway quit, default settings", ENDINGS[1][1], False)]
    with smtp_server(os.path.join(work, "smtp"), "--hold-data") as (port, ca, out):
        mail_account(port, timeout=ENDED_DEADLINE, host="localhost", ca=ca)
        for number, (what, ending, debug_logs) in enumerate(cases, 1):
            home = os.path.join(work, "home-ended-%d" % number)
            s = Session(home)
            s.send(*(["defaults write enableDebugLogs true"] if debug_logs else []), "launch", "wait 1",
                   *fill_form(MESSAGE), "tick %s control sendProfileCheckbox" % FORM,
                   "click %s control sendFeedbackButton" % FORM, "wait 2.5")
            check(wait_for_event(out, "data-held", number, GUARD), "%s: the server holds the mail's data" % what)
            check(s.value("feedbackMails") == [], "%s: the mail is under way" % what)
            check(len(profiles(home)) == 1, "%s: the mail's system profile is written: %s" % (what, profiles(home)))
            if ending:
                s.send(*ending)
                check(s.value("tuckaway.ended") is True, "%s: Tuckaway has ended" % what)
            began = time.monotonic()
            err = s.finish()
            took = time.monotonic() - began
            check(s.process.returncode == 0, "%s: the session ends well: %s" % (what, err[-2000:]))
            check(took < ENDED_DEADLINE, "%s: the end does not wait for the mail's deadline (%.1f s)" % (what, took))
            check(profiles(home) == [], "%s: the end removes the profile: %s" % (what, profiles(home)))
            said = [line for line in err.splitlines() if "Error sending email." in line]
            if debug_logs:
                check(len(said) == 1 and NOT_SENT in said[0],
                      "%s: one line says that the mail was not sent: %s" % (what, err[-2000:]))
            else:
                check(said == [], "%s: with the debug logs off nothing is said of it: %s" % (what, said))
        check("data" not in server_events(out), "the server never had a message: %s" % server_events(out))
        check([n for n in os.listdir(out) if n.endswith(".eml")] == [], "and kept none")


def main():
    work = tempfile.mkdtemp(prefix="tk-feedback-faults-")
    shots = sys.argv[3] if len(sys.argv) > 3 else os.path.join(work, "shots")
    os.makedirs(shots, exist_ok=True)
    # A resolver that cannot be reached answers within a second, not after
    # its usual rounds of time-outs.
    os.environ["RES_OPTIONS"] = "timeout:1 attempts:1"
    try:
        unknown_name(work, shots)
        plain_text_server(work, shots)
        ended_while_sending(work)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    program_run.finish("feedback-mail-faults")


main()
