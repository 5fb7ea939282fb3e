#!/usr/bin/python3
"""Check Now against an update feed server that takes the connection and
never answers, through the tuckaway program as a person meets it: the click
and the hundred seconds after it answer at once, the Updates pane takes
clicks meanwhile and nothing is shown; once the server is gone, `wait
uploads` sees the check fail: "Update Error!", answered, and the pane still
says no check reached the feed.

Snapshots go to the folder given as third argument (or a temporary one).

Usage: update_silent_feed.py TUCKAWAY_PROGRAM SOURCE_DIR [SNAPSHOTS]
"""
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_run  # noqa: E402
from program_run import Session, check  # noqa: E402

LAST_CHECKED = "ownWindows[class=PrefsWindow].controls[identifier=lastUpdatedTextField].title"
# The server's kernel completes the connection, so a command that waited
# for the fetch would wait its whole minute: half of it is far more than the
# commands take on a loaded machine.
AT_ONCE = 30


def main():
    work = tempfile.mkdtemp(prefix="tk-update-silent-feed-")
    shots = sys.argv[3] if len(sys.argv) > 3 else os.path.join(work, "shots")
    os.makedirs(shots, exist_ok=True)
    # Closing it resets the connection.
    silent = program_run.silent_server()
    try:
        s = Session(os.path.join(work, "home"), "--info",
                    "TKUpdateFeedURL=https://127.0.0.1:%d/appcast.xml" % silent.getsockname()[1],
                    "--info", "TKPrivacyPolicyURL=https://127.0.0.1:9/privacy.php")
        s.send("launch", "wait 1", "dock click Tuckaway", "menu Tuckaway/Preferences…", "click Actions control Updates")
        began = time.monotonic()
        out = s.send('click Updates control "Check Now"', "wait 100",
                     'tick Updates control "Include beta updates"', "echo clicked")
        took = time.monotonic() - began
        check(out is not None and out.endswith("clicked\n"), "the commands answer: %r" % out)
        check(took < AT_ONCE, "Check Now and the wait after it answer at once (%.1f s)" % took)
        check(s.value("alerts") == [], "nothing is shown while the server is silent")
        check(s.value("ownWindows[class=PrefsWindow].controls[identifier=includeBetaUpdatesCheckbox].state") == 1,
              "the pane takes clicks meanwhile")
        s.send("snapshot %s/1-checking.png 0" % shots)

        silent.close()  # the server goes: the check fails at last
        s.send('answer "Cancel Update" snapshot %s/2-update-error.png' % shots, "wait uploads")
        check(s.value("alerts[0].message") == "Update Error!", "the failure is shown: %s" % s.value("alerts"))
        check(s.value("alerts[0].answer.button") == "Cancel Update", "and answered")
        check(s.value(LAST_CHECKED) == "Never", "no check reached the feed")
        err = s.finish()
        check(s.process.returncode == 0, "the session ends well: %s" % err[-2000:])
    finally:
        silent.close()
        shutil.rmtree(work, ignore_errors=True)
    program_run.finish("update-silent-feed")


main()
