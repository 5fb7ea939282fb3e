#!/usr/bin/python3
"""Snapshots named relatively, without --snapshots, through the tuckaway
program: they go into the folder the program runs in. The first example of
docs/commands.md runs as it is written there and leaves back.png in that
folder; a name in a folder that is not there yet makes the folder. What
stays refused: a symbolic link in the folder that would lead the file (or
the temporary file written first) out of it, and a name with "..".

Usage: snapshot_names.py TUCKAWAY_PROGRAM SOURCE_DIR
"""
import os
import re
import subprocess
import tempfile

from program_run import PROGRAM, SOURCE, check, finish

PNG = b"\x89PNG\r\n\x1a\n"


def first_example():
    """The lines of the first fenced example in docs/commands.md."""
    with open(os.path.join(SOURCE, "docs", "commands.md")) as f:
        block = re.search(r"```\n(.*?)```", f.read(), re.S)
    return block.group(1).splitlines() if block else []


def run_in(folder, home, lines):
    """Runs the lines as a script with `folder` as the current folder and
    no --snapshots."""
    script = os.path.join(home, "script.tk")
    with open(script, "w") as f:
        f.write("\n".join(lines) + "\n")
    return subprocess.run([PROGRAM, "--script", script, "--home", home], cwd=folder, capture_output=True,
                          text=True, env=dict(os.environ, SDL_AUDIODRIVER="dummy"))


def is_png(path):
    if not os.path.isfile(path):
        return False
    with open(path, "rb") as f:
        return f.read(8) == PNG


with tempfile.TemporaryDirectory() as work:
    here = os.path.join(work, "here")
    outside = os.path.join(work, "outside")
    home = os.path.join(work, "home")
    for folder in (here, outside, home, os.path.join(here, "inner")):
        os.makedirs(folder)

    # The documentation's first example, as written.
    example = first_example()
    check(example and example[-1] == "snapshot back.png", "the first example ends with a snapshot: %s" % example)
    p = run_in(here, home, example)
    check(p.returncode == 0, "the first example runs (exit %d): %s" % (p.returncode, p.stderr[-1000:]))
    check(is_png(os.path.join(here, "back.png")), "back.png is a PNG in the current folder")
    check(not os.path.exists(os.path.join(here, "back.png.tmp")), "no temporary file is left")

    # Into folders of the current folder: one not there yet is made, and a
    # link to a folder inside it leads there.
    os.symlink("inner", os.path.join(here, "here-too"))
    p = run_in(here, home, ["snapshot shots/first.png", "snapshot here-too/second.png 0"])
    check(p.returncode == 0, "snapshots into folders of the current folder (exit %d): %s"
          % (p.returncode, p.stderr[-1000:]))
    check(is_png(os.path.join(here, "shots", "first.png")), "shots/first.png is written, its folder made")
    check(is_png(os.path.join(here, "inner", "second.png")), "a link to a folder inside leads there")

    # Links that lead out: refused, nothing written outside, and a file
    # there is left as it was.
    with open(os.path.join(outside, "kept.png"), "w") as f:
        f.write("kept")
    os.symlink(outside, os.path.join(here, "away"))
    os.symlink(os.path.join(outside, "kept.png"), os.path.join(here, "kept.png"))
    os.symlink(os.path.join(outside, "planted.png.tmp"), os.path.join(here, "planted.png.tmp"))
    for name in ("away/x.png", "kept.png", "planted.png"):
        p = run_in(here, home, ["snapshot " + name])
        check(p.returncode == 1, "%s is refused (exit %d)" % (name, p.returncode))
        check("snapshot: %s leads out of the current folder through a symbolic link" % name in p.stderr,
              "%s: the reason is given: %s" % (name, p.stderr[-500:]))
    check(sorted(os.listdir(outside)) == ["kept.png"], "nothing is written outside: %s" % os.listdir(outside))
    with open(os.path.join(outside, "kept.png")) as f:
        check(f.read() == "kept", "the file behind the link is left as it was")

    # A relative name with "..": refused as it is under --snapshots.
    p = run_in(here, home, ["snapshot ../up.png"])
    check(p.returncode == 1 and 'a relative name may not contain ".."' in p.stderr,
          "a name with .. is refused: " + p.stderr[-500:])
    check(not os.path.exists(os.path.join(work, "up.png")), "nothing is written above the current folder")

finish("snapshot names")
