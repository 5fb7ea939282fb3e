#!/usr/bin/python3
"""A settings file with many action rules (written by another program,
Python's plistlib): copies of the plain double-click rule, each with its
global shortcut on. The program starts, a title-bar double-click tucks the
window, and every rule is kept.

Usage: many_action_rules.py TUCKAWAY_PROGRAM SOURCE_DIR
"""
import os
import plistlib
import tempfile

from program_run import check, finish, run, bundle_version

RULES = 1000

rule = {
    "targetedAction": 0, "actionEnabled": True, "modifiers": 1,
    "minimizeSoundInfo": {"name": "TK Roll Up", "suffix": "wav", "domainKey": 0}, "minimizeSoundEnabled": True,
    "restoreSoundInfo": {"name": "TK Roll Down", "suffix": "wav", "domainKey": 0}, "restoreSoundEnabled": True,
    "hideAnimations": True, "showProgress": False, "shortcutEnabled": True,
    "globalShortcut": {"keyCode": 46, "modifierFlags": 0x100000},
}

with tempfile.TemporaryDirectory() as home:
    prefs = os.path.join(home, "Library", "Preferences")
    os.makedirs(prefs)
    with open(os.path.join(prefs, "com.tuckaway.Tuckaway.plist"), "wb") as f:
        plistlib.dump({"CurrentVersionNumber": bundle_version(), "actionRules": [rule] * RULES}, f)

    p = run(home, ["launch", "wait 1",
                   "expect tuckaway.launched == true",
                   "double-click TextEdit/Notes.txt", "wait 1",
                   'expect tuckaway.collapsedWindows[0].title == "Notes.txt"'])
    check(p.returncode == 0, "the program starts and tucks (exit %d): %s" % (p.returncode, p.stderr[-800:]))
    with open(os.path.join(prefs, "com.tuckaway.Tuckaway.plist"), "rb") as f:
        kept = plistlib.load(f).get("actionRules", [])
    check(len(kept) == RULES, "every rule is kept (%d)" % len(kept))

finish("many-action-rules")
