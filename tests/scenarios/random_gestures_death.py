#!/usr/bin/python3
"""random_gestures.py fails a run whose program dies midway, and names the
death: it is never taken for a gesture the program refused. The program
here is a wrapper of the real one that passes the lines on and, after some
of them, aborts (SIGABRT) — or ends with another exit status than a
script's stop.

Usage: random_gestures_death.py TUCKAWAY_PROGRAM SOURCE_DIR
"""
import os
import subprocess
import sys
import tempfile

from program_run import PROGRAM, SOURCE, check, finish

WRAPPER = r'''#!/usr/bin/python3
import os, subprocess, sys, threading
child = subprocess.Popen([os.environ["TK_REAL_PROGRAM"], *sys.argv[1:]], stdin=subprocess.PIPE, text=True)
ending = threading.Event()
def follow():
    # The program stopped by itself (a script's stop): so does the wrapper.
    status = child.wait()
    if not ending.is_set():
        os._exit(status if status >= 0 else 128 - status)
threading.Thread(target=follow, daemon=True).start()
left = int(os.environ["TK_END_AFTER"])
for line in sys.stdin:
    child.stdin.write(line)
    child.stdin.flush()
    left -= 1
    if left == 0:
        break
ending.set()
child.kill()
if os.environ["TK_END_HOW"] == "abort":
    os.abort()
os._exit(int(os.environ["TK_END_HOW"]))
'''


def run_with(folder, how, after):
    wrapper = os.path.join(folder, "tuckaway-ends-%s" % how)
    with open(wrapper, "w") as f:
        f.write(WRAPPER)
    os.chmod(wrapper, 0o755)
    env = dict(os.environ, TK_REAL_PROGRAM=PROGRAM, TK_END_AFTER=str(after), TK_END_HOW=how)
    return subprocess.run(["/usr/bin/python3", os.path.join(SOURCE, "tests", "scenarios", "random_gestures.py"),
                           wrapper, SOURCE, "--seeds", "3", "--commands", "5", "--jobs", "1"],
                          capture_output=True, text=True, env=env, timeout=600)


def main():
    with tempfile.TemporaryDirectory(prefix="tk-random-gestures-death-") as folder:
        # During the first gestures: after the settings, the launch and the
        # lines of a gesture or two (each followed by a mark and a dump).
        for how, named in [("abort", "the program died: killed by SIGABRT"),
                           ("3", "the program died: exit status 3")]:
            p = run_with(folder, how, 12)
            out = p.stdout + p.stderr
            check(p.returncode != 0, "%s: random_gestures.py exits non-zero (%d)" % (how, p.returncode))
            check(named in out, "%s: the failure names the death (%r):\n%s" % (how, named, out[-3000:]))
            check("gestures refused" in out and "failed: death" in out,
                  "%s: counted as a death, not as a refused gesture:\n%s" % (how, out[-3000:]))
    finish("random-gestures-death")


main()
