#!/usr/bin/python3
"""Long texts through the tuckaway program: the information sheet opens on
the feedback form with a settings file of many keys, and the privacy page of
many paragraphs (a local HTTPS server's page) shows in its sheet. Both show
the start of their text, scrolled to the top; the snapshots are kept in
SNAPSHOTS (the build tree's runs folder). The sizes are kept small enough for
the test suite (10,000 keys, 20,000 paragraphs); TUCKAWAY_LONG_TEXTS=full runs
100,000 keys and 200,000 paragraphs.

Usage: long_texts.py TUCKAWAY_PROGRAM SOURCE_DIR [SNAPSHOTS]
"""
import http.server
import importlib.util
import os
import plistlib
import ssl
import subprocess
import sys
import tempfile
import threading
import time

from program_run import PROGRAM, SOURCE, check, finish, bundle_version

FULL = os.environ.get("TUCKAWAY_LONG_TEXTS") == "full"
KEYS = 100_000 if FULL else 10_000
PARAGRAPHS = 200_000 if FULL else 20_000
SNAPSHOTS = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else tempfile.mkdtemp()
os.makedirs(SNAPSHOTS, exist_ok=True)

spec = importlib.util.spec_from_file_location(
    "https_capture_server", os.path.join(SOURCE, "tests", "common", "https_capture_server.py"))
capture_server = importlib.util.module_from_spec(spec)
spec.loader.exec_module(capture_server)


def run(home, lines, extra=()):
    with tempfile.NamedTemporaryFile("w", suffix=".tk", delete=False) as f:
        f.write("\n".join(lines) + "\n")
        path = f.name
    try:
        started = time.monotonic()
        p = subprocess.run([PROGRAM, "--script", path, "--home", home, "--snapshots", SNAPSHOTS, *extra],
                           capture_output=True, text=True, env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
        print("%s: %.1f s" % (lines[-1], time.monotonic() - started))
        return p
    finally:
        os.unlink(path)


# The information sheet with a settings file of 100,000 keys.
with tempfile.TemporaryDirectory() as home:
    prefs = os.path.join(home, "Library", "Preferences")
    os.makedirs(prefs)
    stored = {"CurrentVersionNumber": bundle_version()}
    for i in range(KEYS):
        stored["TKSetting%06d" % i] = "value %d" % (i * 7)
    with open(os.path.join(prefs, "com.tuckaway.Tuckaway.plist"), "wb") as f:
        plistlib.dump(stored, f, fmt=plistlib.FMT_BINARY)
    p = run(home, [
        "launch", "wait 1", "dock click Tuckaway", "menu Tuckaway/Send Feedback…",
        'click "Tuckaway Feedback" control profileHelpButton',
        "expect ownWindows[class=InfoWindow].visible == true",
        "expect ownWindows[class=InfoWindow].key == true",
        "snapshot long-settings-text.png 0",
        'click "System Information" control Close',
        "expect ownWindows[class=InfoWindow].visible == false",
    ])
    check(p.returncode == 0, "the information sheet opens with %d keys (exit %d): %s"
          % (KEYS, p.returncode, p.stderr[-800:]))

# The privacy page of 200,000 paragraphs.
with tempfile.TemporaryDirectory() as work:
    capture_server.make_certificates(work)
    page = ("<html><head><title>Privacy</title></head><body><h1>Our Privacy Policy</h1>"
            + "".join("<p>%d</p>" % i for i in range(PARAGRAPHS)) + "</body></html>").encode()

    class PageHandler(http.server.BaseHTTPRequestHandler):
        def log_message(self, *args):
            pass

        def do_GET(self):
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(page)))
            self.end_headers()
            self.wfile.write(page)

    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), PageHandler)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(work, "leaf.pem"), os.path.join(work, "leaf.key"))
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    home = os.path.join(work, "home")
    os.makedirs(home)
    p = run(home, [
        "launch", "wait 1", "dock click Tuckaway", "menu Tuckaway/Preferences…",
        "click Actions control Updates",
        'click Updates control "About Analytics and Privacy..."',
        "wait uploads",
        "expect ownWindows[class=PrivacyWindow].visible == true",
        "snapshot long-privacy-page.png 0",
        'click "Privacy Policy" control Close',
        "expect ownWindows[class=PrivacyWindow].visible == false",
    ], ["--trust-certificates", os.path.join(work, "ca.pem"),
        "--info", "TKPrivacyPolicyURL=https://localhost:%d/privacy.php" % server.server_address[1]])
    server.shutdown()
    check(p.returncode == 0, "the privacy page of %d paragraphs shows (exit %d): %s"
          % (PARAGRAPHS, p.returncode, p.stderr[-800:]))
    check("could not be loaded" not in p.stderr, "the page is loaded: " + p.stderr[-500:])

finish("long texts")
