#!/usr/bin/python3
"""A strip that goes hands the active state over once, to the strip its own
code names: the next strip of the same application here. Two of TextEdit's
windows are tucked into strips (Letter.rtf, then Notes.txt); the preference
window is opened in front of Letter.rtf's strip, and Notes.txt's strip is
clicked, so it is our active window in front of the preference window. When
Notes.txt's strip goes — its close button, Close Window (Command-W), its
minimise button — Letter.rtf's strip becomes the active window in one change: the preference window, the window of ours in front of it, is
never made active on the way (the dump's `tuckaway.activeWindowChanges`
grows by one), and never takes the keys.

Usage: one_succession.py TUCKAWAY_PROGRAM SOURCE_DIR
"""
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import program_run  # noqa: E402
from program_run import Session, check  # noqa: E402

WAYS = [("its close button", "click collapsed Notes.txt at 13,13"),
        ("Close Window", "key cmd+w"),
        ("its minimise button", "click collapsed Notes.txt at 27,13")]


def main():
    work = tempfile.mkdtemp(prefix="tk-one-succession-")
    try:
        for what, gesture in WAYS:
            s = Session(os.path.join(work, "home"), "--check-windows")
            s.send("launch", "wait 1",
                   "click TextEdit/Letter.rtf", "double-click TextEdit/Letter.rtf", "wait 0.5",
                   "click TextEdit/Notes.txt", "double-click TextEdit/Notes.txt", "wait 0.5",
                   "dock click Tuckaway", "menu Tuckaway/Preferences…", "wait 0.5",
                   "click collapsed Notes.txt", "wait 0.5")
            check(s.value('tuckaway.collapsedWindows[title="Notes.txt"].active') is True,
                  "%s: Notes.txt's strip is the active window" % what)
            prefs = s.value("ownWindows[class=PrefsWindow].number")
            changes = s.value("tuckaway.activeWindowChanges")
            s.send(gesture, "wait 0.5")
            check(s.value('tuckaway.collapsedWindows[title="Letter.rtf"].active') is True,
                  "%s: Letter.rtf's strip took over" % what)
            check(s.value("tuckaway.activeWindowChanges") == changes + 1,
                  "%s: the active window changed once (%s times)"
                  % (what, s.value("tuckaway.activeWindowChanges") - changes))
            check(s.value("tuckaway.keyWindow") != prefs, "%s: the preference window did not take the keys" % what)
            s.send("check windows")
            err = s.finish()
            check(s.process.returncode == 0, "%s: the session ends well: %s" % (what, err[-2000:]))
            shutil.rmtree(os.path.join(work, "home"), ignore_errors=True)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    program_run.finish("one-succession")


main()
