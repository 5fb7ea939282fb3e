"""What the Python scenarios share: running the tuckaway program on a
script of lines with a home of the test's own (or command by command, to
change files between two commands), collecting failed checks, and the
bundle's version.

A scenario is run as SCRIPT TUCKAWAY_PROGRAM SOURCE_DIR."""
import os
import json
import plistlib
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


class Session:
    """The program reading its commands from a pipe, one at a time, so that
    the test can change files between two commands."""

    def __init__(self, home, *options):
        # Standard error goes to a file: a full pipe would stop the program.
        self.errors = tempfile.TemporaryFile("w+")
        self.process = subprocess.Popen([PROGRAM, "--home", home, *options], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=self.errors, text=True,
                                        env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
        self.marks = 0

    def send(self, *lines):
        """Runs the lines and answers what they printed; None when the
        program did not answer within the time-out."""
        self.marks += 1
        mark = "--- mark %d ---" % self.marks
        try:
            self.process.stdin.write("\n".join(lines) + "\necho " + mark + "\n")
            self.process.stdin.flush()
        except BrokenPipeError:
            return None  # the program has ended
        out = []
        # The reader does not wait for ever: the time-out ends the program.
        timer = threading.Timer(SESSION_TIMEOUT, self.process.kill)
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

    def finish(self):
        try:
            self.process.stdin.close()
        except BrokenPipeError:
            pass
        try:
            self.process.wait(timeout=SESSION_TIMEOUT)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.errors.seek(0)
        return self.errors.read()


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
