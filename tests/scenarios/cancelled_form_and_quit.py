#!/usr/bin/python3
"""A feedback form put away holds nothing up: Send Feedback…, one letter in
the name field (a name the form does not take), Cancel; then Tuckaway is
asked to quit by each of a person's ways and by the system's. Each time
Tuckaway ends at once: no beep, the form does not come back, and a log-out
leaves nothing of Tuckaway on the desktop.

A quit the person cancels at its question ("Confirm Quit" on, "Cancel Quit")
leaves the form as it was: with a name the form takes and part of it
selected, the question is asked (its answer taken) and, once it goes, the
name field keeps the keys, its text, its selection and its caret, and the
next letter replaces the selection.

Usage: cancelled_form_and_quit.py TUCKAWAY_PROGRAM SOURCE_DIR
"""
import json
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from program_run import check, finish, run  # noqa: E402

FORM = '"Tuckaway Feedback"'
NAME = 'ownWindows[title="Tuckaway Feedback"].controls[identifier=nameField]'
CANCELLED = ["launch", "wait 1", "dock click Tuckaway", "wait 0.5", "menu Tuckaway/Send Feedback…", "wait 0.5",
             "key a", "expect %s.value == \"a\"" % NAME,
             "click %s control cancelButton" % FORM, "wait 0.5",
             'expect ownWindows[title="Tuckaway Feedback"].visible == false']
# Each way a quit reaches Tuckaway.
WAYS = [("Option-Command-Q", ["key cmd+opt+q"]),
        ("the status item's Quit", ["menu status/Quit"]),
        ("the Dock menu's Quit", ["dock menu Tuckaway/Quit"]),
        ("another program's quit (app quit)", ["app quit Tuckaway"]),
        ("a log-out", ["system logout"]),
        ("tuckaway quit", ["tuckaway quit"])]

for name, lines in WAYS:
    with tempfile.TemporaryDirectory() as home:
        p = run(home, CANCELLED + lines + ["wait 3", "expect tuckaway.ended == true", "expect tuckaway.sounds.beeps == 0",
                                           "dump applications"])
        check(p.returncode == 0, "%s: the run failed: %s" % (name, p.stderr.strip()[-600:]))
        if p.returncode == 0:
            names = [a["name"] for a in json.loads(p.stdout[p.stdout.index("["):])]
            check("Tuckaway" not in names, "%s: Tuckaway still runs: %s" % (name, names))

# A quit cancelled at its question leaves the editing as it was. The name
# is one the form takes (3 to 32 characters), so nothing refuses the quit
# and it reaches its question; its last letter is selected, so a field made
# first responder afresh (all of it selected) or one that lost its editing
# shows in the selection.
with tempfile.TemporaryDirectory() as home:
    p = run(home, ["defaults write confirmQuit true", "launch", "wait 1", "dock click Tuckaway", "wait 0.5",
                   "menu Tuckaway/Send Feedback…", "wait 0.5", "key shift+a", "key n", "key n", "key a",
                   "key shift+left",
                   "expect %s.value == \"Anna\"" % NAME,
                   "expect %s.selection == [3, 4]" % NAME,
                   'answer "Cancel Quit"', "key cmd+opt+q", "wait 0.5",
                   "expect tuckaway.ended == false",
                   'expect alerts[-1].message == "Are you sure you want to Quit Tuckaway?"',
                   'expect alerts[-1].answer.button == "Cancel Quit"',
                   "expect answers == []",
                   "expect ownWindows[title=\"Tuckaway Feedback\"].key == true",
                   "expect %s.firstResponder == true" % NAME,
                   "expect %s.editing == true" % NAME,
                   "expect %s.drawsFocus == true" % NAME,
                   "expect %s.value == \"Anna\"" % NAME,
                   "expect %s.selection == [3, 4]" % NAME,
                   "key e",
                   "expect %s.value == \"Anne\"" % NAME,
                   "expect %s.selection == [4, 4]" % NAME])
    check(p.returncode == 0, "a cancelled quit: %s" % p.stderr.strip()[-600:])

finish("cancelled-form-and-quit")
