#!/usr/bin/python3
"""Settings that cannot be written, through the tuckaway program as a person
meets it: the Preferences folder on a small file system of its own (a
tmpfs, when this machine lets the test mount one; skipped otherwise), made
read-only and then full while the person ticks boxes of the General pane
and ten virtual minutes pass, pass after pass of the run loop:

- each episode of failures is one line on standard error, naming the file
  and why ("Read-only file system", "No space left on device");
- what the person set stays in effect, and reaches the file at the next
  retry once the folder can be written again (the file is never left
  half-written: another reader takes it all along);
- a later failure is a new episode, with its own line.

Usage: settings_unwritable.py TUCKAWAY_PROGRAM SOURCE_DIR [SNAPSHOTS]
"""
import os
import plistlib
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_run  # noqa: E402
from program_run import Session, check  # noqa: E402

FAILED = "UserDefaults: cannot write settings file "
SETTINGS = "com.tuckaway.Tuckaway.plist"
BOX = "ownWindows[class=PrefsWindow].controls[identifier=%s].state"
# Ten minutes of work: a change now and then, and every pass of the run
# loop in between.
WORK = ["wait 30"] * 20
# Longer than the longest wait between two retries.
RETRY = "wait 61"


def errors(s):
    """What the program wrote to standard error so far (read without
    moving the offset it writes at)."""
    return os.pread(s.errors.fileno(), 1 << 24, 0)


def failure_lines(s):
    return [line for line in errors(s).decode(errors="replace").splitlines() if line.startswith(FAILED)]


def stored(prefs):
    with open(os.path.join(prefs, SETTINGS), "rb") as f:
        return plistlib.load(f)


def toggles(box, count):
    """The box clicked `count` times, with the ten minutes of work between
    the clicks."""
    lines = []
    for i in range(count):
        lines += ["click General control %s" % box] + WORK[:20 // count]
    return lines


def main():
    work = tempfile.mkdtemp(prefix="tk-settings-unwritable-")
    shots = sys.argv[3] if len(sys.argv) > 3 else os.path.join(work, "shots")
    os.makedirs(shots, exist_ok=True)
    home = os.path.join(work, "home")
    prefs = os.path.join(home, "Library", "Preferences")
    os.makedirs(prefs)
    p = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=256k", "tmpfs", prefs], capture_output=True, text=True)
    if p.returncode != 0:
        print("skipped: cannot mount a small file system here (%s)" % p.stderr.strip())
        shutil.rmtree(work, ignore_errors=True)
        program_run.finish("settings-unwritable")
        return
    filler = os.path.join(prefs, "filler")
    try:
        s = Session(home)
        s.send("launch", "wait 1", "dock click Tuckaway", "menu Tuckaway/Preferences…",
               "click Actions control General", "wait 1")
        check(not stored(prefs).get("confirmQuit"), "the file is written as usual")

        # 1. A read-only home.
        subprocess.run(["mount", "-o", "remount,ro", prefs], check=True)
        s.send(*toggles("confirmQuit", 5), "click General control disableMisconfigWarnings", *WORK)
        lines = failure_lines(s)
        check(len(lines) == 1 and SETTINGS in lines[0] and "Read-only file system" in lines[0],
              "one line for the read-only episode: %s" % lines)
        check(s.value(BOX % "confirmQuit") == 1 and s.value(BOX % "disableMisconfigWarnings") == 1,
              "the boxes show what the person set")
        check(s.send("defaults read confirmQuit").split() in (["1"], ["true"]), "and it is in effect")
        s.send("snapshot %s/1-read-only-home.png 0" % shots)
        subprocess.run(["mount", "-o", "remount,rw", prefs], check=True)
        s.send(RETRY)
        after = stored(prefs)
        check(after.get("confirmQuit") == 1 and after.get("disableMisconfigWarnings") == 1,
              "writable again, the file gets what was set meanwhile: %s" % after)
        check(len(failure_lines(s)) == 1, "and nothing more is said")

        # 2. A full disk: a new episode.
        program_run.fill_up(filler)
        s.send(*toggles("confirmQuit", 1), *WORK)
        lines = failure_lines(s)
        check(len(lines) == 2 and SETTINGS in lines[1] and "No space left on device" in lines[1],
              "one more line for the full disk: %s" % lines[1:])
        check(stored(prefs).get("confirmQuit") == 1, "the file stays whole, as it was")
        os.unlink(filler)
        s.send(RETRY)
        check(stored(prefs).get("confirmQuit") == 0, "room again, the file gets the change")
        check(len(failure_lines(s)) == 2, "and nothing more is said")
        err = s.finish()
        check(s.process.returncode == 0, "the session ends well: %s" % err[-2000:])
    finally:
        subprocess.run(["umount", "-l", prefs], capture_output=True)
        shutil.rmtree(work, ignore_errors=True)
    program_run.finish("settings-unwritable")


main()
