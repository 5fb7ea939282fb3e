#!/usr/bin/python3
"""The settings file's size limit through the tuckaway program: a settings
file near the limit (written by another program, Python's plistlib), a
`defaults write` that would take it past the limit is refused with a clear
error and the file stays readable; the next start reads every setting. The
file stays one that another property-list reader (plistlib) takes.

Usage: settings_limit.py TUCKAWAY_PROGRAM SOURCE_DIR
"""
import os
import plistlib
import tempfile

from program_run import check, finish, run, bundle_version

LIMIT = 8 << 20  # the most a settings file may hold, read or written
FILLERS = 128
FILLER = "x" * 65000  # a script line holds at most 64 KiB

version = bundle_version()

with tempfile.TemporaryDirectory() as home:
    prefs = os.path.join(home, "Library", "Preferences")
    os.makedirs(prefs)
    settings = os.path.join(prefs, "com.tuckaway.Tuckaway.plist")
    stored = {"CurrentVersionNumber": version, "thumbnailSize": 4.0}
    for i in range(FILLERS):
        stored["filler%03d" % i] = FILLER
    with open(settings, "wb") as f:
        plistlib.dump(stored, f)
    check(LIMIT - 65000 < os.path.getsize(settings) < LIMIT, "the prepared file lies just below the limit")

    # One more long text would pass the limit: refused, and what was stored stays.
    p = run(home, ["defaults write small 1", 'defaults write more "%s"' % FILLER, "defaults write never 2"])
    check(p.returncode == 1, "the refused write stops the script (exit %d): %s" % (p.returncode, p.stderr[-500:]))
    check('defaults write: cannot store "more": the settings file would be' in p.stderr, "a clear error: " + p.stderr[-500:])
    check("larger than the limit of %d bytes" % LIMIT in p.stderr, "the error names the limit")
    check(os.path.getsize(settings) <= LIMIT, "the file is within the limit")
    with open(settings, "rb") as f:
        after = plistlib.load(f)
    check("more" not in after and "never" not in after, "the refused value is not stored")
    check(after.get("small") == 1, "the write before it is stored")
    check(all(after.get("filler%03d" % i) == FILLER for i in range(FILLERS)), "every earlier setting is stored")

    # The next start reads every setting: nothing is moved aside.
    p = run(home, ["launch", "wait 1", "expect tuckaway.launched == true", "defaults read small",
                   "defaults read thumbnailSize"])
    check(p.returncode == 0, "the next start runs (exit %d): %s" % (p.returncode, p.stderr[-500:]))
    check(p.stdout.split() in (["1", "4"], ["1", "4.0"]), "the next start reads the settings: " + p.stdout[-200:])
    check("cannot read settings file" not in p.stderr, "the file is read: " + p.stderr[-500:])
    check(not any(name.endswith(".bad") or ".bad." in name for name in os.listdir(prefs)), "nothing is moved aside")
    with open(settings, "rb") as f:
        after = plistlib.load(f)
    check(all(after.get("filler%03d" % i) == FILLER for i in range(FILLERS)), "every setting survives the next start")

finish("settings limit")
