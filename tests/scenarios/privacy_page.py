#!/usr/bin/python3
"""The privacy page through the tuckaway program, against a local HTTPS
server (tests/common/https_test_server.py): while the server has no page,
the sheet says it could not be loaded; once the page is there, the next
showing fetches it again and shows it; a loaded page is not fetched again.

Usage: privacy_page.py TUCKAWAY_PROGRAM SOURCE_DIR
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_run  # noqa: E402
from program_run import HttpsFileServer, Session, check  # noqa: E402

SHOW = 'click Updates control "About Analytics and Privacy..."'
CLOSE = 'click "Privacy Policy" control Close'


def requests(files):
    path = os.path.join(files, "requests.log")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        return f.read().split()


def log_messages(session):
    return [entry["message"] for entry in (session.value("tuckaway.log") or [])]


def main():
    work = tempfile.mkdtemp(prefix="tk-privacy-")
    server = None
    try:
        server = HttpsFileServer(work)
        files = server.files
        url = "https://127.0.0.1:%d/privacy.php" % server.port

        s = Session(os.path.join(work, "home"), "--info", "TKPrivacyPolicyURL=" + url,
                    "--trust-certificates", server.ca)
        s.send("defaults write enableDebugLogs true", "launch", "wait 1", "dock click Tuckaway",
               "menu Tuckaway/Preferences…", "click Actions control Updates", SHOW, "wait uploads")
        failed = [m for m in log_messages(s) if m.startswith("The privacy page could not be loaded: ")]
        check(len(failed) >= 1, "the failed load is logged: %s" % failed)
        check(s.value("ownWindows[class=PrivacyWindow].visible") is True, "the privacy sheet shows")
        asked = len(requests(files))
        check(asked >= 1, "the page was asked for")

        # The page is there now: shown again, the sheet fetches it.
        with open(os.path.join(files, "privacy.php"), "w") as f:
            f.write("<html><body><h1>Our Privacy Policy</h1><p>We keep nothing.</p></body></html>")
        s.send(CLOSE, SHOW, "wait uploads")
        check(len(requests(files)) == asked + 1, "the next showing asks again: %s" % requests(files))
        check(len([m for m in log_messages(s) if m.startswith("The privacy page could not be loaded: ")])
              == len(failed), "that fetch did not fail")
        s.send("snapshot %s 0" % os.path.join(work, "privacy-loaded.png"))
        check(os.path.exists(os.path.join(work, "privacy-loaded.png")), "a snapshot of the loaded page")

        # Loaded, it stays: no fetch at the next showing.
        out = s.send(CLOSE, SHOW, "echo still answering")
        check(out == "still answering\n", "the program answers: %r" % out)
        check(len(requests(files)) == asked + 1, "a loaded page is not fetched again: %s" % requests(files))
        err = s.finish()
        check(s.process.returncode == 0, "the session ends well: %s" % err[-2000:])
    finally:
        if server:
            server.stop()
        shutil.rmtree(work, ignore_errors=True)
    program_run.finish("privacy-page")


main()
