#!/usr/bin/python3
"""Crash reports when the disk is full or our folders are not what they
seem, through the tuckaway program: the program really crashes (`tuckaway
crash`), starts again on the same home, and sends to a local HTTPS server
(tests/common/https_capture_server.py).

- The upload folder on a full file system (a small tmpfs, mounted when the
  test may mount; skipped otherwise): the report is kept, start after start,
  and sent once the disk has room - answered at once (always send) and
  through the crash form's Send Report.
- A link in the place of CrashReports/outgoing: the folder it points to is
  left whole, and the line on standard error says why.
- The REPL's history file a named pipe or a link (on a terminal): the prompt
  comes, and the linked file is neither read nor changed.

Usage: crash_reports_disk.py TUCKAWAY_PROGRAM SOURCE_DIR
"""
import os
import pty
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

PROGRAM = sys.argv[1]
SOURCE = sys.argv[2]
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(SOURCE, "tests", "common"))
import crash_upload  # noqa: E402
from crash_upload import Server, crash_parts  # noqa: E402
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_run  # noqa: E402

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what, file=sys.stderr)


def run(home, script, server):
    return crash_upload.run(PROGRAM, home, script, server)


def crash(home, server, settings):
    script = "launch\n" + "".join("defaults write %s %s\n" % kv for kv in settings) + "tuckaway crash\n"
    p = run(home, script, server)
    check(p.returncode == -signal.SIGSEGV, "the program ends by SIGSEGV (got %d): %s" % (p.returncode, p.stderr[-2000:]))

SPOOL = os.path.join("Library", "Application Support", "com.tuckaway.Tuckaway", "CrashReports")
WAITING = "expect analytics.crashReportsWaiting == %d\nexpect analytics.crashUploadsWaiting == %d\n"
REFUSED_COPY = "cannot keep the crash report crash-"


def mount_small(folder):
    """Moves the folder onto a small file system of its own (a tmpfs, when
    this machine lets the test mount one) and fills that up; answers the
    filler's path, or None when no file system could be mounted."""
    aside = folder + ".before"
    os.rename(folder, aside)
    os.makedirs(folder)
    p = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=512k,mode=0700", "tmpfs", folder],
                       capture_output=True, text=True)
    if p.returncode != 0:
        os.rmdir(folder)
        os.rename(aside, folder)
        print("full-disk cases skipped: cannot mount a small file system here (%s)" % p.stderr.strip())
        return None
    for name in os.listdir(aside):
        source = os.path.join(aside, name)
        if os.path.isdir(source):
            shutil.copytree(source, os.path.join(folder, name))
        else:
            shutil.copy2(source, os.path.join(folder, name))
    # Not a name the program keeps or clears.
    filler = os.path.join(folder, "filler")
    program_run.fill_up(filler)
    return filler


def unmount(folder):
    subprocess.run(["umount", "-l", folder], capture_output=True)


def full_disk(work, server):
    for way in ("always", "form"):
        home = os.path.join(work, "full-" + way)
        settings = [("allowAnalytics", "true")] + ([("alwaysSendCrashReports", "true")] if way == "always" else [])
        crash(home, server, settings)
        spool = os.path.join(home, SPOOL)
        filler = mount_small(spool)
        if filler is None:
            return
        answers = "" if way == "always" else "answer \"Send Report\" text \"It quit while I tucked a window.\"\n"
        try:
            before = len(crash_parts(server))
            # Starts on the full disk (two when always sending: the second
            # start used to remove what the first left): the report waits.
            for attempt in ((1, 2) if way == "always" else (1,)):
                p = run(home, answers + "launch\nwait uploads\n" + WAITING % (1, 0), server)
                check(p.returncode == 0, "%s, full disk, start %d: the script runs: %s" % (way, attempt, p.stderr[-1500:]))
                check(REFUSED_COPY in p.stderr and "No space left on device" in p.stderr,
                      "%s, full disk, start %d: standard error says why the report waits: %s"
                      % (way, attempt, p.stderr[-1500:]))
                check(len(crash_parts(server)) == before, "%s: nothing is sent from a full disk" % way)
            reports = [n for n in os.listdir(spool) if n.endswith(".report")]
            check(len(reports) == 1, "%s: the report is still in the spool: %s" % (way, reports))
            # Room again.
            os.unlink(filler)
            shots = os.environ.get("TUCKAWAY_KEEP_SNAPSHOTS") or work
            snap = "snapshot %s\n" % os.path.join(shots, "crash-form-after-full-disk.png")
            answer = "" if way == "always" else "answer \"Send Report\" " + snap
            p = run(home, answer + "launch\nwait uploads\n" + WAITING % (0, 0), server)
            check(p.returncode == 0, "%s, room again: the script runs: %s" % (way, p.stderr[-1500:]))
            sent = crash_parts(server)[before:]
            check(len(sent) == 1, "%s: the kept report is sent once the disk has room (%d sent)" % (way, len(sent)))
            if sent:
                check(sent[0]["parts"][0]["name"] == "report" and "SIGSEGV" in sent[0]["parts"][0]["data"],
                      "%s: what arrives is the crash's report" % way)
        finally:
            unmount(spool)


def link_at_outgoing(work, server):
    home = os.path.join(work, "link")
    crash(home, server, [("alwaysSendCrashReports", "true")])
    # Someone's folder, of the shapes the start used to clear: a file, a
    # folder without parts.json, a half-written part.
    theirs = os.path.join(work, "theirs")
    os.makedirs(os.path.join(theirs, "photos"))
    for name, text in (("notes.txt", "mine"), ("photos/a.jpg", "picture"), ("draft.tmp", "half")):
        with open(os.path.join(theirs, name), "w") as f:
            f.write(text)
    os.chmod(theirs, 0o755)
    outgoing = os.path.join(home, SPOOL, "outgoing")
    if os.path.isdir(outgoing):
        shutil.rmtree(outgoing)
    os.symlink(theirs, outgoing)
    before = len(crash_parts(server))
    p = run(home, "launch\nwait uploads\nexpect analytics.crashReportsWaiting == 1\n", server)
    check(p.returncode == 0, "link: the script runs: %s" % p.stderr[-1500:])
    line = "Analytics: the folder %s is refused (a symbolic link, not a folder of ours); it is left as it is" % outgoing
    check(p.stderr.count(line) == 1, "link: one line names the refused folder: %s" % p.stderr[-1500:])
    check(sorted(os.listdir(theirs)) == ["draft.tmp", "notes.txt", "photos"], "the linked folder is left whole: %s"
          % sorted(os.listdir(theirs)))
    check(os.listdir(os.path.join(theirs, "photos")) == ["a.jpg"], "the folder inside it is left whole")
    check(oct(os.stat(theirs).st_mode & 0o777) == oct(0o755), "its mode is left as it was")
    check(os.path.islink(outgoing), "the link itself is left")
    check(len(crash_parts(server)) == before, "nothing is sent through the link")


def repl_prompt(home):
    """Runs the program on a terminal; answers what it showed before it left
    (None when no prompt came)."""
    pid, fd = pty.fork()
    if pid == 0:
        os.execve(PROGRAM, [PROGRAM, "--home", home], dict(os.environ, SDL_AUDIODRIVER="dummy", TERM="dumb"))
    shown = b""
    deadline = time.monotonic() + 60
    prompted = False
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], 1)
        if not ready:
            continue
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
        if not prompted and b"tuckaway> " in shown:
            prompted = True
            os.write(fd, b"echo typed here\nquit\n")
    if not prompted:
        os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    os.close(fd)
    return shown.decode("utf-8", "replace") if prompted else None


def repl_history(work):
    home = os.path.join(work, "repl-pipe")
    os.makedirs(home)
    os.mkfifo(os.path.join(home, ".tuckaway_history"))
    shown = repl_prompt(home)
    check(shown is not None, "a named pipe as the history: the prompt comes")
    if shown is not None:
        check("is not read: a named pipe, not a regular file" in shown, "the pipe is named: " + shown[-500:])

    home = os.path.join(work, "repl-link")
    os.makedirs(home)
    target = os.path.join(work, "someone.txt")
    with open(target, "w") as f:
        f.write("private\n")
    os.chmod(target, 0o644)
    os.symlink(target, os.path.join(home, ".tuckaway_history"))
    shown = repl_prompt(home)
    check(shown is not None, "a link as the history: the prompt comes")
    with open(target) as f:
        check(f.read() == "private\n", "the linked file keeps its text")
    check(os.stat(target).st_mode & 0o777 == 0o644, "the linked file keeps its mode")
    history = os.path.join(home, ".tuckaway_history")
    check(not os.path.islink(history), "our own history takes the link's place")
    if not os.path.islink(history) and os.path.exists(history):
        with open(history) as f:
            check(f.read() == "echo typed here\nquit\n", "the history holds what was typed")


with tempfile.TemporaryDirectory() as work:
    good = Server(os.path.join(work, "server"))
    try:
        link_at_outgoing(work, good)
        full_disk(work, good)
        repl_history(work)
    finally:
        good.stop()

if failures:
    sys.exit(1)
print("crash reports on a full disk and behind links: all checks passed")
