#!/usr/bin/python3
"""A pop-up list taller than its screen, through the tuckaway program: with
sixty sounds of the person's own (Library/Sounds of the home), the Actions
pane's sound pop-up lists more than the screen holds. The list stays inside
the screen's visible frame and scrolls: `choose` reaches the last sound as a
person does, resting the pointer on the list's arrow until it shows, and
picks it. The snapshots are kept in SNAPSHOTS (the build tree's runs folder).

Usage: long_sound_list.py TUCKAWAY_PROGRAM SOURCE_DIR [SNAPSHOTS]
"""
import json
import os
import subprocess
import sys
import tempfile
import wave

from program_run import PROGRAM, check, finish

SNAPSHOTS = os.path.abspath(sys.argv[3]) if len(sys.argv) > 3 else tempfile.mkdtemp()
os.makedirs(SNAPSHOTS, exist_ok=True)
SOUNDS = 60
POPUP = "ownWindows[class=PrefsWindow].controls[identifier=soundMinimizePopup]"

with tempfile.TemporaryDirectory() as home:
    folder = os.path.join(home, "Library", "Sounds")
    os.makedirs(folder)
    for i in range(1, SOUNDS + 1):
        with wave.open(os.path.join(folder, "Chime %02d.wav" % i), "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(8000)
            w.writeframes(b"\0\0" * 80)
    lines = [
        "launch", "wait 1",
        "defaults write includeUserSounds true",
        "dock click Tuckaway",
        "menu Tuckaway/Preferences…",
        "pick Actions control actionsTable row 6",
        "click Actions control soundMinimizePopup",
        "snapshot 1-long-sound-list.png 0",
        "dump " + POPUP + ".items",
        "dump screens[0].visibleFrame",
        "dump ownWindows",
        "choose Actions control soundMinimizePopup item \"Chime %02d\"" % SOUNDS,
        "expect " + POPUP + ".value == \"Chime %02d\"" % SOUNDS,
        "click Actions control soundMinimizePopup",
        "snapshot 2-long-sound-list-last-chosen.png 0",
        "key escape",
        "expect " + POPUP + ".open == false",
    ]
    with tempfile.NamedTemporaryFile("w", suffix=".tk", delete=False) as f:
        f.write("\n".join(lines) + "\n")
        script = f.name
    try:
        p = subprocess.run([PROGRAM, "--script", script, "--home", home, "--snapshots", SNAPSHOTS],
                           capture_output=True, text=True, env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
    finally:
        os.unlink(script)
    check(p.returncode == 0, "the script runs (exit %d): %s" % (p.returncode, p.stderr[-800:]))
    decoder = json.JSONDecoder()
    out, values = p.stdout.strip(), []
    while out:
        value, end = decoder.raw_decode(out)
        values.append(value)
        out = out[end:].strip()
    if len(values) == 3:
        items, visible, windows = values
        titles = [i["title"] for i in items if isinstance(i, dict)]
        check(sum(t.startswith("Chime ") for t in titles) == SOUNDS, "the list holds every sound: %s" % titles)
        lists = [w for w in windows if w.get("level") == 101] if isinstance(windows, list) else []
        check(len(lists) == 1, "one list window: %s" % lists)
        if lists:
            x, y, width, height = lists[0]["frame"]
            vx, vy, vw, vh = visible
            check(vy <= y and y + height <= vy + vh, "the list %s lies inside the visible frame %s" % (lists[0]["frame"], visible))
            check(22 * len(items) > vh, "the list is longer than the visible frame")
    else:
        check(False, "three values printed: %s" % p.stdout[-800:])

finish("long sound list")
