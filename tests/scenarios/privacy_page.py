#!/usr/bin/python3
"""The privacy page through the tuckaway program, against a local HTTPS
server (tests/common/https_test_server.py): while the server has no page,
the sheet says it could not be loaded; once the page is there, the next
showing fetches it again and shows it; a loaded page is not fetched again.

Usage: privacy_page.py TUCKAWAY_PROGRAM SOURCE_DIR
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_run  # noqa: E402
from program_run import SOURCE, Session, check  # noqa: E402

SERVER = os.path.join(SOURCE, "tests", "common", "https_test_server.py")
SHOW = 'click Updates control "About Analytics and Privacy..."'
CLOSE = 'click "Privacy Policy" control Close'


def make_certificates(folder):
    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, cwd=folder, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
            "-subj", "/CN=Privacy Test CA", "-keyout", "ca.key", "-out", "ca.pem")
    openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj", "/CN=localhost",
            "-keyout", "leaf.key", "-out", "leaf.csr")
    with open(os.path.join(folder, "leaf.ext"), "w") as f:
        f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n")
    openssl("x509", "-req", "-in", "leaf.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-days", "2",
            "-extfile", "leaf.ext", "-out", "leaf.pem")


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
        make_certificates(work)
        files = os.path.join(work, "files")
        os.makedirs(files)
        server = subprocess.Popen(["/usr/bin/python3", SERVER, files, os.path.join(work, "leaf.pem"),
                                   os.path.join(work, "leaf.key")], stdout=subprocess.PIPE, text=True)
        port = int(server.stdout.readline())
        url = "https://127.0.0.1:%d/privacy.php" % port

        s = Session(os.path.join(work, "home"), "--info", "TKPrivacyPolicyURL=" + url,
                    "--trust-certificates", os.path.join(work, "ca.pem"))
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
            server.kill()
            server.wait()
        shutil.rmtree(work, ignore_errors=True)
    program_run.finish("privacy-page")


main()
