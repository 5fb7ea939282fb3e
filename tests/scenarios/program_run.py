"""What the Python scenarios share: running the tuckaway program on a
script of lines with a home of the test's own (or command by command, to
change files between two commands), collecting failed checks, and the
bundle's version.

A scenario is run as SCRIPT TUCKAWAY_PROGRAM SOURCE_DIR."""
import os
import json
import plistlib
import re
import signal
import socket
import subprocess
import sys
import tempfile
import threading

PROGRAM = sys.argv[1]
SOURCE = sys.argv[2]
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what, file=sys.stderr)


def run(home, lines):
    """Runs the lines as a script in the home; answers the finished process."""
    with tempfile.NamedTemporaryFile("w", suffix=".tk", delete=False) as f:
        f.write("\n".join(lines) + "\n")
        path = f.name
    try:
        return subprocess.run([PROGRAM, "--script", path, "--home", home], capture_output=True, text=True,
                              env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
    finally:
        os.unlink(path)


# Far more than any command of a test takes; a program that waits for ever
# is ended after it.
SESSION_TIMEOUT = 120


# A sanitizer's report in a program's output (tests/CMakeLists.txt has the same).
SANITIZER_REPORT = re.compile(r"==[0-9]+==(ERROR|WARNING): [A-Za-z]*Sanitizer|WARNING: ThreadSanitizer|"
                              r"SUMMARY: [A-Za-z]*Sanitizer|: runtime error: ")
# The exit status a sanitizer's report ends the program with (set for the
# sessions below), told apart from a script's stop (status 1).
SANITIZER_EXIT = 86


def with_option(variable, option):
    value = os.environ.get(variable, "")
    return (value + ":" if value else "") + option


class Ending:
    """How a session's program ended: its status, the line of standard input
    it stopped at (`line`, from 1, and `message`) when it stopped at one, and
    `death`: None when it stopped as a script stops (status 1 at a line that
    failed) or ran to its end (status 0), else what ended it — a signal, a
    sanitizer's report, another status, the time-out."""

    def __init__(self, status, errors, timed_out, sent):
        self.status = status
        self.errors = errors
        self.line = self.message = None
        for text in errors.splitlines():
            m = re.match(r"<stdin>:(\d+): (.*)", text)
            if m:
                self.line, self.message = int(m.group(1)), m.group(2)
                break
        self.text = sent[self.line - 1] if self.line and self.line <= len(sent) else None
        report = SANITIZER_REPORT.search(errors)
        if timed_out:
            self.death = "it did not answer within %d s (a hang)" % SESSION_TIMEOUT
        elif status is not None and status < 0:
            try:
                name = signal.Signals(-status).name
            except ValueError:
                name = "signal %d" % -status
            self.death = "killed by %s" % name
        elif report or status == SANITIZER_EXIT:
            self.death = "a sanitizer's report" + (": " + errors[report.start():].splitlines()[0] if report else "")
        elif status not in (0, 1):
            self.death = "exit status %s" % status
        elif status == 1 and self.line is None:
            self.death = "exit status 1 at no line of its input"
        else:
            self.death = None

    def describe(self):
        if self.death:
            last = [t for t in self.errors.splitlines() if t.strip()][-3:]
            return "the program died: %s%s" % (self.death, (" (" + " / ".join(last) + ")") if last else "")
        if self.line is not None:
            return "line %d `%s`: %s" % (self.line, self.text, self.message)
        return "the program ended (status %s)" % self.status


class Session:
    """The program reading its commands from a pipe, one at a time, so that
    the test can change files between two commands (or look at the dump
    after each). `program` defaults to the scenario's program; `env` adds to
    the environment. A sanitizer's report ends the program with
    SANITIZER_EXIT."""

    def __init__(self, home, *options, program=None, env=None):
        # Standard error goes to a file: a full pipe would stop the program.
        self.errors = tempfile.TemporaryFile("w+")
        environment = dict(os.environ, SDL_AUDIODRIVER="dummy",
                           ASAN_OPTIONS=with_option("ASAN_OPTIONS", "exitcode=%d" % SANITIZER_EXIT),
                           UBSAN_OPTIONS=with_option("UBSAN_OPTIONS", "exitcode=%d" % SANITIZER_EXIT))
        environment.update(env or {})
        self.process = subprocess.Popen([program or PROGRAM, "--home", home, *options], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=self.errors, text=True, env=environment)
        self.marks = 0
        self.sent = []  # every line written, marks too: line N of <stdin> is sent[N - 1]
        self.timed_out = False
        self.ending = None

    def _time_out(self):
        self.timed_out = True
        self.process.kill()

    def send(self, *lines):
        """Runs the lines and answers what they printed; None when the
        program ended or did not answer within the time-out (`end()` says
        how)."""
        self.marks += 1
        mark = "--- mark %d ---" % self.marks
        self.sent += [*lines, "echo " + mark]
        try:
            self.process.stdin.write("\n".join(lines) + "\necho " + mark + "\n")
            self.process.stdin.flush()
        except (BrokenPipeError, ValueError):
            return None  # the program has ended
        out = []
        # The reader does not wait for ever: the time-out ends the program.
        timer = threading.Timer(SESSION_TIMEOUT, self._time_out)
        timer.start()
        try:
            for line in self.process.stdout:
                if line.rstrip("\n") == mark:
                    return "".join(out)
                out.append(line)
            return None
        finally:
            timer.cancel()

    def value(self, path):
        text = self.send("dump " + path)
        return json.loads(text) if text is not None else None

    def dump(self):
        """The whole dump after the lines sent, or None when the program ended."""
        text = self.send("dump")
        return json.loads(text) if text is not None else None

    def finish(self):
        try:
            self.process.stdin.close()
        except BrokenPipeError:
            pass
        try:
            self.process.wait(timeout=SESSION_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.timed_out = True
            self.process.kill()
            self.process.wait()
        self.errors.seek(0)
        return self.errors.read()

    def end(self):
        """Ends the program (when it still runs) and answers its Ending."""
        if self.ending is None:
            errors = self.finish()
            self.errors.close()
            self.ending = Ending(self.process.returncode, errors, self.timed_out, self.sent)
        return self.ending


def fill_up(path):
    """Writes zeros to a new file at `path` until its file system is full."""
    try:
        with open(path, "wb") as f:
            while True:
                f.write(b"\0" * 4096)
                f.flush()
    except OSError:
        pass


def silent_server():
    """Listens on 127.0.0.1 and never accepts: the kernel completes the
    connections and keeps them waiting. Closing it resets them."""
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.bind(("127.0.0.1", 0))
    s.listen(1024)
    return s


def make_certificates(folder):
    """A test authority (FOLDER/ca.pem) and a certificate it signed for
    localhost and 127.0.0.1 (FOLDER/leaf.pem, leaf.key)."""
    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, cwd=folder, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
            "-subj", "/CN=Tuckaway Test CA", "-keyout", "ca.key", "-out", "ca.pem")
    openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-subj", "/CN=localhost",
            "-keyout", "leaf.key", "-out", "leaf.csr")
    with open(os.path.join(folder, "leaf.ext"), "w") as f:
        f.write("subjectAltName=DNS:localhost,IP:127.0.0.1\n")
    openssl("x509", "-req", "-in", "leaf.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-days", "2",
            "-extfile", "leaf.ext", "-out", "leaf.pem")


class HttpsFileServer:
    """tests/common/https_test_server.py on 127.0.0.1, serving FOLDER/files
    with a certificate of a test authority made in FOLDER (`ca` is its
    file)."""

    def __init__(self, folder):
        make_certificates(folder)
        self.ca = os.path.join(folder, "ca.pem")
        self.files = os.path.join(folder, "files")
        os.makedirs(self.files)
        self.process = subprocess.Popen(["/usr/bin/python3", os.path.join(SOURCE, "tests", "common", "https_test_server.py"),
                                         self.files, os.path.join(folder, "leaf.pem"), os.path.join(folder, "leaf.key")],
                                        stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline())

    def stop(self):
        self.process.kill()
        self.process.wait()


def bundle_version():
    with open(os.path.join(SOURCE, "resources", "Info.plist"), "rb") as f:
        return plistlib.load(f)["CFBundleShortVersionString"]


def finish(name):
    if failures:
        sys.exit(1)
    print(name + ": passed")
