#!/usr/bin/python3
"""The end of a run on the real clock (--realtime) while the window server
still delivers input, through the tuckaway program as a person meets it:
the feedback form is opened, and the script types into it without a wait
and ends, the keys still on their way. Each of many runs ends cleanly and
at once: with the script's status, without the line of an end that gave up
on a thread of ours ("The program ends without its libraries' clean-up:
still running after 2 s: …"), and well within that end's bound after the
script's last line. On the real clock the delivery thread and the main
thread race; the runs differ in which comes first, and none may wait on
the other.

Usage: realtime_end.py TUCKAWAY_PROGRAM SOURCE_DIR [RUNS]
"""
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_run  # noqa: E402
from program_run import PROGRAM, check  # noqa: E402

RUNS = int(sys.argv[3]) if len(sys.argv) > 3 else 20
FORM = '"Tuckaway Feedback"'
# The bound of the program's end (kit::ProgramEnd::kThreadLimitSeconds): an
# end that waits on a thread until it gives up takes all of it.
END_BOUND = 2.0
# Far more than a run takes; a program that does not end is ended after it.
RUN_TIMEOUT = 120
LAST = "typed without a wait"


def keys(text):
    """A `key` line for each character (lower-case letters, digits, a space,
    "@" and ".")."""
    names = {" ": "space", "@": "shift+2", ".": "period"}
    return ["key " + names.get(c, c) for c in text]


# Tuckaway comes forward by its Dock icon; its menu opens and the keys
# choose "Send Feedback…" (About, Preferences…, Check for Updates..., then
# it). On the real clock a command does not wait for what it posted to be
# delivered, so no command here checks what the delivery may not have done
# yet, and the waits (of real time) give the slow sanitizer build room. The
# form shows with the name field in focus: the name is typed there, Tab
# moves on, and the address and the message are typed key by key.
SCRIPT = (["launch", "wait 2", "dock click Tuckaway", "wait 2", "menu Tuckaway"] + ["key down"] * 4 +
          ["key return", "wait 2", 'type %s control nameField "Robin Example"' % FORM,
           "key tab"] + keys("robin@example.com") + ["key tab"] +
          keys("thumbnails flicker when the size slider moves") + ["echo " + LAST])


def run_once(work, number):
    """One run; answers (status, seconds from the script's last line to the
    end of the process, standard error)."""
    home = os.path.join(work, "home-%d" % number)
    script = os.path.join(work, "typing.tk")
    errors = tempfile.TemporaryFile("w+")
    # The leak check at the process's exit takes its own while (a second
    # and more in the sanitizers' build): left out here, so that the time
    # measured is the end's own. The other scenarios check for leaks.
    asan = os.environ.get("ASAN_OPTIONS", "")
    process = subprocess.Popen([PROGRAM, "--realtime", "--script", script, "--home", home],
                               stdout=subprocess.PIPE, stderr=errors, text=True,
                               env=dict(os.environ, SDL_AUDIODRIVER="dummy",
                                        ASAN_OPTIONS=(asan + ":" if asan else "") + "detect_leaks=0"))
    timer = threading.Timer(RUN_TIMEOUT, process.kill)
    timer.start()
    last = None
    try:
        for line in process.stdout:
            if line.rstrip("\n") == LAST:
                last = time.monotonic()
        process.wait()
    finally:
        timer.cancel()
    ended = time.monotonic()
    errors.seek(0)
    return process.returncode, (ended - last) if last is not None else None, errors.read()


def main():
    work = tempfile.mkdtemp(prefix="tk-realtime-end-")
    try:
        with open(os.path.join(work, "typing.tk"), "w") as f:
            f.write("\n".join(SCRIPT) + "\n")
        # Two runs side by side: the end is met under load as well.
        with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
            results = list(pool.map(lambda number: run_once(work, number), range(1, RUNS + 1)))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    ends = []
    for number, (status, end, err) in enumerate(results, 1):
        check(status == 0, "run %d ends with the script's status (%d): %s" % (number, status, err[-1500:]))
        check("without its libraries' clean-up" not in err,
              "run %d: the end waits on no thread of ours: %s" % (number, err[-1500:]))
        check(end is not None and end < END_BOUND,
              "run %d: the end comes well within its bound of %g s (%s s)" % (number, END_BOUND, end))
        if end is not None:
            ends.append(end)
    if ends:
        print("realtime end: %d runs, the end took %.2f to %.2f s" % (len(ends), min(ends), max(ends)))
    program_run.finish("realtime-end")


main()
