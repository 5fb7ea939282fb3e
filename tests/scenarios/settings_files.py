#!/usr/bin/python3
"""Settings files through the tuckaway program as another program or an
older version would leave them: every damaged file is kept under its own
name; values no reader could keep (an integer beyond 64 bits) are read as
missing with a line naming them, dates after 2069 keep their year, and text
that is not UTF-8 is written back as text other readers (Python's plistlib)
take; settings without a text version are copied aside before the first
launch wipes them, with a line saying where.

Usage: settings_files.py TUCKAWAY_PROGRAM SOURCE_DIR
"""
import datetime
import json
import os
import plistlib
import tempfile

from program_run import check, finish, run, bundle_version

version = bundle_version()

with tempfile.TemporaryDirectory() as home:
    prefs = os.path.join(home, "Library", "Preferences")
    os.makedirs(prefs)
    settings = os.path.join(prefs, "com.tuckaway.Tuckaway.plist")

    # --- Each damaged file is kept ---------------------------------------------
    for n, suffix in ((1, ".bad"), (2, ".bad.2")):
        with open(settings, "w") as f:
            f.write("damaged %d" % n)
        p = run(home, ["defaults read confirmQuit"])
        check(p.returncode == 0, "a damaged file does not stop the program: " + p.stderr[-300:])
        check("moved it to %s%s" % (settings, suffix) in p.stderr, "the line names the kept copy: " + p.stderr[-300:])
    for n, suffix in ((1, ".bad"), (2, ".bad.2")):
        with open(settings + suffix) as f:
            check(f.read() == "damaged %d" % n, "%s holds damaged file %d" % (suffix, n))

    # --- Values on the way through the file ---------------------------------------
    with open(settings, "wb") as f:
        f.write(("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                 "<key>CurrentVersionNumber</key><string>%s</string>"
                 "<key>big</key><integer>99999999999999999999</integer>"
                 "<key>late</key><date>2100-01-01T00:00:00Z</date>"
                 "<key>kept</key><integer>5</integer>"
                 "<key>text</key><string>a" % version).encode() + b"\xff" + b"</string></dict></plist>\n")
    try:
        with open(settings, "rb") as f:
            plistlib.load(f)
        check(False, "plistlib refuses text that is not UTF-8")
    except Exception:
        pass
    p = run(home, ["defaults read big", "defaults read late", "defaults read kept", "defaults write touched 1"])
    check(p.returncode == 0, "the file is read: " + p.stderr[-300:])
    # 2100-01-01 is 36159 days after 2001-01-01.
    out = p.stdout.split("\n")
    check(len(out) >= 3 and out[0] == "(not set)" and out[2] == "5", "read as stored: " + p.stdout[-300:])
    check(len(out) >= 2 and json.loads(out[1]) == {"$date": 3124137600}, "the date reads as 2100: " + p.stdout[-300:])
    check('"big" is read as missing' in p.stderr and settings in p.stderr, "a line names the value: " + p.stderr[-300:])
    with open(settings, "rb") as f:
        written = plistlib.load(f)
    check(written.get("late") == datetime.datetime(2100, 1, 1), "the date keeps its year: %r" % written.get("late"))
    check(written.get("text") == "a\ufffd", "the text is written as UTF-8: %r" % written.get("text"))
    check("big" not in written and written.get("kept") == 5 and written.get("touched") == 1, "the rest is kept")

    # --- No text version: a copy before the wipe ------------------------------------
    with open(settings, "wb") as f:
        plistlib.dump({"CurrentVersionNumber": 7, "confirmQuit": True}, f)
    with open(settings, "rb") as f:
        before = f.read()
    p = run(home, ["launch", "wait 1", "expect tuckaway.launched == true", "defaults read confirmQuit",
                   "defaults read CurrentVersionNumber"])
    check(p.returncode == 0, "the first launch runs: " + p.stderr[-300:])
    check(p.stdout.split() == ["false", '"%s"' % version], "the settings are wiped: " + p.stdout[-300:])
    copy = settings + ".unversioned"
    check("the former settings are kept in " + copy in p.stderr, "a line says where: " + p.stderr[-300:])
    with open(copy, "rb") as f:
        check(f.read() == before, "the copy holds the file as it was")

finish("settings files")
