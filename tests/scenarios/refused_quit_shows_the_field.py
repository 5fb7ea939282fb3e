#!/usr/bin/python3
"""A quit refused by a field shows that field, from wherever the person is.

A field that will not end its editing (a title-bar height of 2 in the
Applications pane, an address "ann@" in the feedback form, a number out of
range in the preference window's sheets) keeps Tuckaway running when it is
asked to quit, and shows itself: Tuckaway is the active application and not
hidden, the person is on the space of the field's window (a window hidden
with Tuckaway shows again where the person is), that window (with
the sheet over it, for a sheet's field) stands in front of every other
window of ours at its level and holds the keys, and the field is still
first responder with its text as typed and its caret drawn; the beep
sounds once. A letter typed next lands in the field.

Each field is tried from every state the person may be in — another window
of ours in front (About, the form or the preference window, the Debug
menu's Window List), Desktop 2 (with or without a window of ours opened
there), Tuckaway hidden (also on Desktop 2), another application in front
— by every way of quitting: Option-Command-Q where Tuckaway is the active
application, the status item's Quit, the Dock menu's Quit, `app quit`,
`tuckaway quit`, and a log-out last (it ends the other applications). One
run of the program per field; the window invariants are checked after every
line.

Usage: refused_quit_shows_the_field.py TUCKAWAY_PROGRAM SOURCE_DIR [--field TEXT] [--every-way] [--snapshots DIR]
"""
import argparse
import concurrent.futures
import os
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from program_run import Session, check, finish  # noqa: E402

FORM = '"Tuckaway Feedback"'


class Field:
    """A field that refuses: how a person makes it refuse (from Tuckaway
    active), the window it is in (by title), its identifier and refused
    text, and how another window of ours is brought in front of it."""

    def __init__(self, name, setup, window, field, text, other=None):
        self.name = name
        self.setup = setup
        self.window = window
        self.field = field
        self.text = text
        self.other = other or ["menu status/Send Feedback…", "wait 0.5"]


PREFS = ["menu Tuckaway/Preferences…", "wait 0.5"]
FIELDS = [
    Field("the Applications pane's title-bar height",
          PREFS + ["click Actions control Applications", "pick Applications control appTableView row 0",
                   "type Applications control titlebarHeightTextField \"2\""],
          "Applications", "titlebarHeightTextField", "2"),
    Field("the feedback form's address",
          ["menu Tuckaway/Send Feedback…", "wait 0.5", "type %s control emailField \"ann@\"" % FORM],
          "Tuckaway Feedback", "emailField", "ann@", other=["menu status/Preferences…", "wait 0.5"]),
    Field("the Finder Window Options sheet's width",
          PREFS + ['click Actions control "Title Bar"', 'click "Title Bar" control "Change..."',
                   'type "Finder Window Options" control finderWindowWidthText "314"'],
          "Finder Window Options", "finderWindowWidthText", "314"),
    Field("the Margins and Spacing sheet's bottom margin",
          PREFS + ["click Actions control Thumbnails", 'click Thumbnails control "Margins and Spacing..."',
                   'type "Margins and Spacing" control marginsBottomText "abc"'],
          "Margins and Spacing", "marginsBottomText", "abc"),
]

# The states a quit may find the person in, from the field's window in front
# with the keys: the lines that lead there; whether Tuckaway is still the
# active application there (so that Option-Command-Q reaches it); the space
# the field's window is to show on: its own (1), or None for windows hidden
# with Tuckaway on Desktop 1 while the person is on Desktop 2 (they show
# again where the desktop puts them back; the person is taken there).
# Hidden on Desktop 2 comes last: our windows may be on Desktop 2 after it.
ABOUT = ["menu status/About Tuckaway", "wait 0.5"]
DESKTOP_2 = ["space switch 2", "wait 0.5"]
STATES = [
    ("About in front", lambda f: ABOUT, True, 1),
    ("another window of ours in front", lambda f: f.other, True, 1),
    ("the Window List in front", lambda f: ["menu Debug/Window List", "wait 0.5"], True, 1),
    ("on Desktop 2", lambda f: DESKTOP_2, False, 1),
    ("About in front on Desktop 2", lambda f: DESKTOP_2 + ABOUT, True, 1),
    ("hidden", lambda f: ["menu Tuckaway/Hide Tuckaway", "wait 0.5"], False, 1),
    ("behind TextEdit", lambda f: ["dock click TextEdit", "wait 0.5"], False, 1),
    ("About in front, behind TextEdit", lambda f: ABOUT + ["app activate TextEdit", "wait 0.5"], False, 1),
    ("hidden on Desktop 2", lambda f: DESKTOP_2 + ["dock menu Tuckaway/Hide", "wait 0.5"], False, None),
]
WAYS = [
    ("Option-Command-Q", ["key opt+cmd+q"]),
    ("the status item's Quit", ["menu status/Quit"]),
    ("the Dock menu's Quit", ["dock menu Tuckaway/Quit"]),
    ("app quit", ["app quit Tuckaway"]),
    ("tuckaway quit", ["tuckaway quit"]),
]
LOGOUT = ("a log-out", ["system logout"])


def cases(every_way, turn):
    """The cases of one run, in order: each state with every way that
    reaches Tuckaway there (`every_way`), or with one way, the ways taken in
    turn from `turn` on. A log-out asks every application to quit: it comes
    after the states that need another application, from two states, and
    from the last state, hidden on Desktop 2, after which our windows are on
    Desktop 2."""
    out = []
    for state in STATES:
        if state[0] == "hidden on Desktop 2":
            out += [(s, LOGOUT) for s in STATES if s[0] in ("on Desktop 2", "About in front")]
        ways = [w for w in WAYS if state[2] or w[0] != "Option-Command-Q"]
        if every_way:
            out += [(state, w) for w in ways]
        else:
            out.append((state, ways[turn % len(ways)]))
            turn += 1
    return out + [(STATES[-1], LOGOUT)]


def field_path(f):
    return 'ownWindows[title="%s"].controls[identifier=%s]' % (f.window, f.field)


def look(session):
    """What the checks read, from one dump: our windows, the stack, the
    active application, the space, the beeps."""
    d = session.dump()
    if d is None:
        return None
    ours = next((a for a in d["applications"] if a["name"] == "Tuckaway"), {})
    return {"ownWindows": d["ownWindows"], "onScreen": d["onScreen"], "frontmost": d["frontmost"],
            "currentSpace": d["currentSpace"], "beeps": d["tuckaway"]["sounds"]["beeps"],
            "hidden": ours.get("hidden"), "ended": d["tuckaway"]["ended"]}


def shows_the_field(case, f, seen, beeps, space):
    """Checks the refusal as the person sees it; answers whether it held."""
    ok = [True]

    def expect(condition, what):
        if not condition:
            ok[0] = False
            check(False, "%s: %s" % (case, what))

    expect(seen["ended"] is False, "Tuckaway ended")
    expect(seen["beeps"] == beeps, "beeps %s, wanted %d" % (seen["beeps"], beeps))
    expect(seen["hidden"] is False, "Tuckaway is hidden")
    expect((seen["frontmost"] or {}).get("name") == "Tuckaway", "%s is the active application" % seen["frontmost"])
    own = {w["number"]: w for w in seen["ownWindows"]}
    window = next((w for w in seen["ownWindows"] if w["title"] == f.window and w["visible"]), None)
    if window is None:
        expect(False, "the window “%s” does not show" % f.window)
        return ok[0]
    expect(window["key"], "the window “%s” is not key" % f.window)
    expect(window["onScreen"] and window["space"] == seen["currentSpace"] and space in (None, window["space"]),
           "the window “%s” is on space %s, the person on %s (on screen: %s)"
           % (f.window, window["space"], seen["currentSpace"], window["onScreen"]))
    field = next((c for c in window["controls"] if c.get("identifier") == f.field), None)
    expect(field is not None and field["firstResponder"] and field["editing"],
           "the field is no longer being edited: %s" % field)
    expect(field is not None and field["drawsFocus"], "the field draws no caret")
    expect(field is not None and field["value"] == f.text, "the field holds %r" % (field or {}).get("value"))
    # In front of every other window of ours at its level (the sheet's
    # parent directly behind the sheet).
    ours = [own[n] for n in seen["onScreen"] if n in own and own[n]["level"] == window["level"]]
    expect(ours and ours[0]["number"] == window["number"],
           "in front of it stands “%s”" % (ours[0]["title"] if ours else None))
    return ok[0]


def run_field(f, every_way, turn, snapshots):
    with tempfile.TemporaryDirectory() as home:
        session = Session(home, "--check-windows")
        out = session.send("defaults write enableDebugMenu true", "launch", "wait 1", "dock click Tuckaway",
                           "wait 0.5", *f.setup)
        beeps = 0
        for number, ((state, lines, _, space), (way, quit)) in enumerate(cases(every_way, turn)):
            case = "%s, %s, %s" % (f.name, state, way)
            if out is None:
                check(False, "%s: the run stopped before it: %s" % (case, session.end().describe()))
                return
            out = session.send(*lines(f), *quit, "wait 1")
            if out is None:
                check(False, "%s: %s" % (case, session.end().describe()))
                return
            beeps += 1
            seen = look(session)
            if seen is None:
                check(False, "%s: %s" % (case, session.end().describe()))
                return
            if not shows_the_field(case, f, seen, beeps, space) and snapshots:
                session.send("snapshot %s/%s-%02d.png" % (snapshots, f.field, number))
            # The next letter lands in the field, after its text.
            path = field_path(f)
            out = session.send("key x", "expect %s.value == \"%sx\"" % (path, f.text), "key delete",
                               "expect %s.value == \"%s\"" % (path, f.text))
        if out is not None:
            out = session.send("quit")
        ending = session.end()
        check(ending.status == 0 and not ending.death, "%s: %s" % (f.name, ending.describe()))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("program")
    parser.add_argument("source")
    parser.add_argument("--field", help="run only the fields whose name holds TEXT")
    parser.add_argument("--every-way", action="store_true", help="every way from every state for every field")
    parser.add_argument("--snapshots", help="a picture of every case that fails, into DIR")
    args = parser.parse_args()
    snapshots = os.path.abspath(args.snapshots) if args.snapshots else None
    # Every way from every state for the pane's field; for the others each
    # state once, by a way taken in turn. Two runs side by side.
    with concurrent.futures.ThreadPoolExecutor(max_workers=2) as pool:
        runs = [pool.submit(run_field, f, number == 0 or args.every_way, number, snapshots)
                for number, f in enumerate(FIELDS) if not args.field or args.field in f.name]
        for r in runs:
            r.result()
    finish("refused-quit-shows-the-field")


if __name__ == "__main__":
    main()
