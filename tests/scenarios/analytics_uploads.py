#!/usr/bin/python3
"""Usage events through the tuckaway program against real local servers.

1. An events endpoint that takes the connection and never answers (a post
   would wait for its whole time-out): the program answers the command after
   `launch`, and the one after a feedback mail was sent, while the start's
   post is still under way (the server still holds its connection open:
   nothing waited for it). Quitting ends that post and keeps every event in
   the outbox for the next start.
2. The user's leave withdrawn, with the settings before a start and with the
   Updates pane's check box while the program runs: the events waiting are
   dropped and the HTTPS test server receives nothing.

Usage: analytics_uploads.py TUCKAWAY_PROGRAM SOURCE_DIR
"""
import json
import os
import select
import socket
import subprocess
import sys
import tempfile
import threading
import time

START = time.monotonic()


def note(what):
    print("%6.1f s  %s" % (time.monotonic() - START, what), flush=True)

PROGRAM = sys.argv[1]
SOURCE = sys.argv[2]
CAPTURE_SERVER = os.path.join(SOURCE, "tests", "common", "https_capture_server.py")
SMTP_SERVER = os.path.join(SOURCE, "tests", "support", "smtp_server.py")
SECRET = "0123abcd-4567-89ef-0123-456789abcdef"
SUPPORT = os.path.join("Library", "Application Support", "com.tuckaway.Tuckaway")
# Only a guard against a test that would hang; nothing is measured with it.
GUARD = 120
# An event post's whole time-out. On a loaded machine the program may answer
# only after it: a post that ended by it was not waited for.
POST_TIMEOUT = 20
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what, file=sys.stderr)


class SilentServer:
    """Takes connections, reads what comes, never answers; notes when the
    other side closes a connection."""

    def __init__(self):
        self.socket = socket.socket()
        self.socket.bind(("127.0.0.1", 0))
        self.socket.listen(16)
        self.port = self.socket.getsockname()[1]
        self.lock = threading.Lock()
        self.accepted = 0
        self.closed = 0
        self.spans = []  # (taken, closed) of each connection the other side closed
        self.changed = threading.Condition(self.lock)
        threading.Thread(target=self.serve, daemon=True).start()

    def serve(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            with self.lock:
                self.accepted += 1
                self.changed.notify_all()
            threading.Thread(target=self.hold, args=(connection, time.monotonic()), daemon=True).start()

    def hold(self, connection, accepted_at):
        try:
            while connection.recv(4096):
                pass
        except OSError:
            pass
        with self.lock:
            self.closed += 1
            self.spans.append((accepted_at, time.monotonic()))
            self.changed.notify_all()

    def ended_before(self, answered_at):
        """The connections the other side closed before `answered_at` and
        sooner than a post's whole time-out after they were taken: a post
        that something ended early, or waited for."""
        with self.lock:
            return [(round(opened - START, 1), round(closed - START, 1)) for opened, closed in self.spans
                    if closed < answered_at and closed - opened < POST_TIMEOUT - 1]

    def wait_for(self, predicate):
        with self.lock:
            return self.changed.wait_for(lambda: predicate(self), GUARD)

    def state(self):
        with self.lock:
            return self.accepted, self.closed


class CaptureServer:
    def __init__(self, folder):
        self.folder = folder
        os.makedirs(folder, exist_ok=True)
        self.process = subprocess.Popen(["/usr/bin/python3", CAPTURE_SERVER, folder], stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().split()
        if not line or line[0] != "READY":
            raise SystemExit("the HTTPS test server did not start")
        self.port, self.ca = int(line[1]), line[2]

    def requests(self):
        folder = os.path.join(self.folder, "requests")
        return [n for n in sorted(os.listdir(folder)) if n.endswith(".json")]

    def stop(self):
        self.process.kill()
        self.process.wait()


class SmtpServer:
    def __init__(self, folder):
        self.folder = folder
        os.makedirs(os.path.join(folder, "out"), exist_ok=True)

        def openssl(*args):
            subprocess.run(["openssl", *args], check=True, cwd=folder,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(os.path.join(folder, "leaf.ext"), "w") as f:
            f.write("subjectAltName=DNS:localhost\nextendedKeyUsage=serverAuth\nbasicConstraints=CA:FALSE\n")
        ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
        openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj", "/CN=Test CA",
                "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        openssl("req", *ec, "-keyout", "leaf.key", "-out", "leaf.csr", "-subj", "/CN=localhost")
        openssl("x509", "-req", "-in", "leaf.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
                "-out", "leaf.pem", "-days", "2", "-extfile", "leaf.ext")
        self.process = subprocess.Popen(
            ["/usr/bin/python3", SMTP_SERVER, os.path.join(folder, "leaf.pem"), os.path.join(folder, "leaf.key"),
             os.path.join(folder, "out"), "feedback@example.com", "secret-password"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        line = self.process.stdout.readline().split()
        if not line or line[0] != "READY":
            raise SystemExit("the SMTP test server did not start")
        self.port = int(line[1])
        self.ca = os.path.join(folder, "ca.pem")

    def messages(self):
        out = os.path.join(self.folder, "out")
        return [n for n in os.listdir(out) if n.endswith(".eml")]

    def stop(self):
        self.process.kill()
        self.process.wait()


def environment(events_url, ca=None, smtp=None):
    env = dict(os.environ)
    env["TUCKAWAY_ANALYTICS_URL"] = events_url
    env["TUCKAWAY_ANALYTICS_SECRET"] = SECRET
    env.pop("TUCKAWAY_CRASH_REPORTS_URL", None)
    env.pop("TUCKAWAY_ANALYTICS_CA_FILE", None)
    if ca:
        env["TUCKAWAY_ANALYTICS_CA_FILE"] = ca
    if smtp:
        env.update({"TUCKAWAY_SMTP_HOST": "localhost", "TUCKAWAY_SMTP_PORT": str(smtp.port),
                    "TUCKAWAY_SMTP_USER": "feedback@example.com", "TUCKAWAY_SMTP_PASSWORD": "secret-password",
                    "TUCKAWAY_SMTP_SENDER": "feedback@example.com", "TUCKAWAY_SMTP_RECIPIENT": "store@example.com",
                    "TUCKAWAY_SMTP_CA_FILE": smtp.ca})
    return env


def outbox_path(home):
    return os.path.join(home, SUPPORT, "Analytics", "outbox.jsonl")


def leave_outbox(home, count):
    path = outbox_path(home)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as f:
        for i in range(count):
            f.write(json.dumps({"name": "Earlier %d" % (i + 1), "properties": {}, "time": 0}) + "\n")


def outbox_names(home):
    if not os.path.exists(outbox_path(home)):
        return []
    with open(outbox_path(home)) as f:
        return [json.loads(line)["name"] for line in f if line.strip()]


class Program:
    """The program reading its commands from a pipe, one at a time."""

    def __init__(self, home, env):
        self.process = subprocess.Popen([PROGRAM, "--home", home], env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, bufsize=1)
        self.output = []

    def run(self, lines, mark):
        """Sends the commands and `echo MARK`; true once the program has
        printed the mark (it has run them all)."""
        self.process.stdin.write(lines + "echo %s\n" % mark)
        self.process.stdin.flush()
        # Lines are read as they come (a select() on the pipe would miss the
        # lines already in the reader's buffer); the guard ends a program
        # that does not answer.
        guard = threading.Timer(GUARD, self.process.kill)
        guard.start()
        try:
            for line in self.process.stdout:
                self.output.append(line)
                if line.strip() == mark:
                    return True
            return False
        finally:
            guard.cancel()

    def end(self):
        self.process.stdin.close()
        try:
            self.process.wait(GUARD)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        return self.process.returncode, self.process.stderr.read()


FEEDBACK = """dock click Tuckaway
menu Tuckaway/Send Feedback…
type "Tuckaway Feedback" control nameField "Ann Lee"
type "Tuckaway Feedback" control emailField "ann@example.com"
type "Tuckaway Feedback" control textView "Thumbnails flicker now and then."
click "Tuckaway Feedback" control sendFeedbackButton
wait 2.5
"""


def wait_for_mail_sent(program):
    """The mail goes on a thread of its own, which no command waits for (and
    `wait uploads` would wait for the silent post too): ask the program until
    the mail's result is in (each command first runs what reached its main
    loop)."""
    deadline = time.monotonic() + GUARD
    while time.monotonic() < deadline:
        start = len(program.output)
        if not program.run("wait 0\ndump feedbackMails\n", "mails"):
            return False
        mails = json.loads("".join(program.output[start:-1]) or "[]")
        if mails:
            return mails[0].get("sent") is True
        select.select([], [], [], 0.05)
    return False

with tempfile.TemporaryDirectory() as work:
    # 1. A silent events endpoint.
    silent = SilentServer()
    smtp = SmtpServer(os.path.join(work, "smtp"))
    try:
        home = os.path.join(work, "silent")
        leave_outbox(home, 60)
        program = Program(home, environment("https://127.0.0.1:%d/events" % silent.port, smtp=smtp))
        check(program.run("defaults write allowAnalytics true\nlaunch\n", "launched"),
              "the program answers after launch: " + "".join(program.output[-5:]))
        answered_at = time.monotonic()
        note("# The start's post reached the")
        # The start's post reached the server ...
        check(silent.wait_for(lambda s: s.accepted >= 1), "the start's post reaches the silent server")
        # ... and was still under way when the program answered (or ended by
        # its own time-out before a loaded machine let the program answer).
        check(silent.ended_before(answered_at) == [],
              "the post is under way while the program answers: %s" % (silent.ended_before(answered_at),))
        check(program.run(FEEDBACK, "sent"), "the program answers after the feedback was sent: " +
              "".join(program.output[-5:]))
        note('check(len(smtp.messages()) == ')
        check(wait_for_mail_sent(program), "the feedback mail was sent")
        check(len(smtp.messages()) == 1, "the feedback mail reached the SMTP server")
        answered_at = time.monotonic()
        check(silent.state()[0] >= 1 and silent.ended_before(answered_at) == [],
              "no post has ended while the program answered, but by its time-out: %s %s"
              % (silent.state(), silent.ended_before(answered_at)))
        check(program.run("expect analytics.usageOutbox[-1].name == \"Feedback Sent\"\n"
                          "expect analytics.usageOutbox[-2].name == \"App Launched\"\n", "recorded"),
              "the new events are in the outbox at once")
        check(program.run("tuckaway quit\n", "quit"), "the program answers after quitting")
        note('rc, err = program.end()')
        rc, err = program.end()
        check(rc == 0, "the program ends well: %d %s" % (rc, err[-2000:]))
        names = outbox_names(home)
        check(len(names) == 62 and names[0] == "Earlier 1" and names[60:] == ["App Launched", "Feedback Sent"],
              "quitting keeps every event not sent: %d %s" % (len(names), names[58:]))
        check(silent.wait_for(lambda s: s.closed == s.accepted), "the post under way was ended")
    finally:
        smtp.stop()

    note('# 2. Leave withdrawn')
    # 2. Leave withdrawn: nothing reaches the server.
    server = CaptureServer(os.path.join(work, "capture"))
    try:
        url = "https://localhost:%d/events" % server.port
        # Through the settings, before a start: what was recorded while the
        # leave was given is dropped, not sent.
        home = os.path.join(work, "withdrawn-setting")
        leave_outbox(home, 60)
        script = os.path.join(work, "withdrawn-setting.tk")
        with open(script, "w") as f:
            f.write("defaults write allowAnalytics false\nlaunch\nwait 1\nwait uploads\n"
                    "expect analytics.usageOutbox == []\ntuckaway quit\n")
        p = subprocess.run([PROGRAM, "--script", script, "--home", home], env=environment(url, server.ca),
                           capture_output=True, text=True, timeout=GUARD)
        check(p.returncode == 0, "the script with the leave withdrawn runs: " + p.stdout[-1000:] + p.stderr[-2000:])
        note('check(not os.path.exists(outbo')
        check(not os.path.exists(outbox_path(home)), "the outbox is dropped")
        check(server.requests() == [], "nothing is sent without leave: %s" % server.requests())

        # Through the Updates pane's check box while the program runs: the
        # launch event waiting (less than a batch) is dropped at the click.
        home = os.path.join(work, "withdrawn-pane")
        script = os.path.join(work, "withdrawn-pane.tk")
        with open(script, "w") as f:
            f.write("defaults write allowAnalytics true\nlaunch\nwait 1\n"
                    "expect analytics.usageOutbox[0].name == \"App Launched\"\n"
                    "dock click Tuckaway\nmenu Tuckaway/Preferences…\nclick Actions control Updates\n"
                    "untick Updates control \"Share Tuckaway Analytics\"\n"
                    "expect ownWindows[class=PrefsWindow].controls[identifier=enableSystemProfilingCheckbox].state == 0\n"
                    "defaults read allowAnalytics\n"
                    "expect analytics.usageOutbox == []\nwait uploads\ntuckaway quit\n")
        p = subprocess.run([PROGRAM, "--script", script, "--home", home], env=environment(url, server.ca),
                           capture_output=True, text=True, timeout=GUARD)
        check(p.returncode == 0, "the script with the check box runs: " + p.stdout[-1000:] + p.stderr[-2000:])
        check(p.stdout.split()[-1:] in (["false"], ["0"]), "the check box clears allowAnalytics: " + p.stdout[-200:])
        note('check(outbox_names(home) == []')
        check(outbox_names(home) == [], "the outbox is dropped at the click")
        # The next start, still without leave, sends nothing either.
        with open(script, "w") as f:
            f.write("launch\nwait 1\nwait uploads\nexpect analytics.usageOutbox == []\n")
        p = subprocess.run([PROGRAM, "--script", script, "--home", home], env=environment(url, server.ca),
                           capture_output=True, text=True, timeout=GUARD)
        check(p.returncode == 0, "the next start runs: " + p.stderr[-2000:])
        check(server.requests() == [], "the server received nothing: %s" % server.requests())
    finally:
        server.stop()

if failures:
    sys.exit(1)
print("analytics uploads: all checks passed")
