"""What the Python scenarios share: running the tuckaway program on a
script of lines with a home of the test's own, collecting failed checks,
and the bundle's version.

A scenario is run as SCRIPT TUCKAWAY_PROGRAM SOURCE_DIR."""
import os
import plistlib
import subprocess
import sys
import tempfile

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


def bundle_version():
    with open(os.path.join(SOURCE, "resources", "Info.plist"), "rb") as f:
        return plistlib.load(f)["CFBundleShortVersionString"]


def finish(name):
    if failures:
        sys.exit(1)
    print(name + ": passed")
