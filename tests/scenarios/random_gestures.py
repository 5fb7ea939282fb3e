#!/usr/bin/python3
"""Seeded random gestures of a person at the tuckaway program, with these
kinds of checks: the window invariants (docs/ui.md, "Window invariants")
after every command (`--check-windows`), round trips, typing probes,
judged gestures (questions answered, quits refused), and a quit at the end
of every seed.

Each seed drives one run of the program at its prompt on standard input
(tests/scenarios/program_run.py's Session): a few settings (on a share of
seeds the floating layer for collapsed windows from the start, on a quarter
of them Tuckaway as an agent from the start: "launchAsAgentApp", no Dock
icon and no menus, the status item its way in), `launch`, then gestures —
clicks and double-clicks on title bars and collapsed windows, drags of our
windows' title bars and of strips, our windows' close buttons, keys, our
menus and the status item's, contextual menus, the Dock, the switcher,
applications hidden, shown and quit (also those with a window tucked, as a
strip or a thumbnail: `app hide`, `app quit`, the Dock's Hide and Quit),
the other applications' windows opened, raised, closed, minimised and
brought back from the Dock, screens and spaces, tucks and restores by every
way, the preference panes' sheets (opened and ended by their buttons),
their settings and their fields typed into (the Applications pane's
title-bar height, the sheets' fields), the feedback form typed into and
cancelled, texts the fields refuse typed and left in editing (and mended
later), Tuckaway taken out of sight (hidden by its key, the Dock's menu or
another program, another application activated, another space, About, a
Debug window or the form in front), and Tuckaway's quit by every way a
person has (Option-Command-Q and "Quit Tuckaway" on our menus, the Dock's
menu of our icon, the status menu's Quit, `app quit Tuckaway`, `tuckaway
quit`, now and then a log-out). Each next gesture is picked (with
`random.Random(seed)`) from what the last `dump` shows, so that it aims at
what is on screen.

**Round trips** are gestures a person makes expecting to be back where they
were. Before and after each (the desktop settled by `wait 0.5` first), the
run compares the active application, our active and key windows, every
editable field's first-responder state, text, selection and whether it
draws its caret, and the answers still queued; a difference fails the
seed, naming the round trip and what differed. Each is made only where
that expectation is sound:
- `space`: a switch to the other space and back. The desktop's own choice
  coming back is the application last active on this space while it shows
  a window here, else the owner of the front window (docs/ui.md, "The
  desktop's own choice"); the active application now is the one last
  active here, so the trip is made while it shows a window here — whatever
  stands in front: a floating strip, another application's window, our
  active window behind our others. Ours gives the active state and the keys
  back to the window left active on this space (docs/ui.md, "Spaces"),
  wherever it stands among our windows. Left out, as no round trip can be
  stated for them: nothing active; the active application showing no
  window here (the front window's owner would come back instead);
  Tuckaway active with no active window here (its front window here would
  take over coming back); a window of ours on every space showing (it
  would stay active across the switch).
- `hide`: Hide Tuckaway (its key, Control-Command-H, or the menu), then a
  click on its Dock icon (not Command-H: while a collapsed window is
  active, that is the application menu's Hide of that window's
  application; Option-Command-H is Hide Others); only while Tuckaway is the
  active application, not hidden, with its active window showing on this
  space. Hidden, our windows keep the active window and the keys; the click
  shows them again and activates us (docs/ui.md, "Activation brings the
  active window forward"). With no window of ours showing, the click is a
  reopen, not a return.
- `menu`: a menu of ours opened (`menu MENU` only opens it; the status
  menu also in agent mode), then Escape: a menu lasts no longer than its
  turn and chooses nothing on Escape; the keys and the caret were never
  handed anywhere.
- `switcher`: the application switcher shown, then hidden without a choice
  (Escape): nothing is chosen, no application comes forward.
- `quit`: Tuckaway's Quit (Option-Command-Q, or the status menu's Quit,
  also in agent mode) with "confirmQuit" on, cancelled at its question
  ("Cancel Quit"), while Tuckaway is active and no field refuses its text:
  the question is a panel holding the keys for a while; when it goes the
  keys return to the active window (docs/ui.md, "The active window"), and
  the queued answer is taken.
- `about`: About Tuckaway from the menu, then closed by Command-W, while
  About was not showing and the active window shows here, in front of our
  other windows but for floating strips (a floating strip stands in front
  by its level and takes nothing: tests/scenarios/floating-strip-and-about.tk):
  the window active before About is the one in front again, and takes
  over.
None is made while a menu is open, a sheet waits for its answer, or the
switcher shows.

**Typing probes**: now and then, once the desktop has settled (`wait 0.5`),
a letter no shortcut takes (`key x`) is typed — more often while a field of
ours draws its caret (after typing into the form, the Applications pane's
height, a sheet's field, or a refused quit that brought a field forward),
so that many probes meet one. When a field of ours draws its caret
(`drawsFocus` in the dump), its text must gain the letter at its selection
(the selection replaced) and no other field of ours change; when none does,
no field of ours may change. Not while a menu or a pop-up's list is open,
or the switcher shows (the keys are theirs then). The run counts the probes
by where the caret was: "form", "pane TITLE", "sheet TITLE", "none".

**Judged gestures**:
- Questions (kind "question"): an `answer` is queued only where the question
  it answers must come — a quit while "confirmQuit" reads true, no field
  refuses its text and no sheet waits (from anywhere: Tuckaway hidden,
  behind another application, away on another space, an agent); Reset
  Applications... (its pane in front or brought forward from afar) while
  its height does not refuse; the application menu's Quit of an active
  collapsed window's application (not the Finder's, which it never quits)
  with "showQuitAppAlert" on; a sheet waiting for its answer. After the
  gesture the answer must have been taken (name "not asked": the question
  it was queued for never came), an alert run modally must have been seen
  where it asked (`alerts[].seen`: docs/ui.md, "Seen"; name "not seen"),
  and a quit cancelled at its question must leave Tuckaway running.
- Refused quits (kind "refusal"): while a field of ours (in any window that
  shows or comes back with us) is being edited with a text it does not take
  — the feedback form's name (3 to 32 characters) or address, the
  Applications pane's title-bar height (10 to 100), the number fields of
  the sheets "Margins and Spacing" and "Finder Window Options" (their
  ranges by tag: docs/window-and-thumbnail-panes.md); the Add Action sheet
  and the other panes have no such field —, a quit by any way, from any
  state, is refused before it asks (docs/ui.md, "Quitting"): no answer is
  queued, Tuckaway runs on and asks nothing, the beep sounds once, and every
  such field is still being edited with its text and selection as they
  were, drawn red. The program's own `refusals-show` judges where the field
  shows.

**The quit at the end** (kind "end"): every seed ends with Tuckaway's quit
from whatever state it is in (hidden, behind, on another space, an agent;
an open menu or the switcher closed and a waiting sheet answered first; a
refusing field met by a refused quit, then mended — its text replaced by
one it takes — as a person would), answered "Quit" when it asks, by a way
other than a log-out (which would end the applications to be looked at).
Then Tuckaway must have ended (name "not ended"), and every window it had
tucked (`tuckaway.tuckedWindows` just before the quit: the real window's
number) must be back: not minimised (name "left tucked") and at the frame
it had (name "moved"). A window the person minimised is not tucked and does
not count; a window whose application quit has gone with it; a tuck never
changes the real window's transparency (a see-through copy is a window of
ours), so the dump's `minimised` and `frame` of the real window tell all.

A gesture the program refuses (a clear error at one of its lines: it aimed
at something covered, a menu item that is disabled) is no finding: the run
starts again, replays the gestures taken so far and picks another. A
broken invariant, a failed round trip, typing probe or judged gesture ends
the seed and fails the run, and so does the program dying, hanging or
ending early for any other reason (a signal, an abort, a sanitizer's
report, an exit status but a script's stop, the time-out): that is never
taken for a refusal.

The invariant checks counted are those the program made: its dump's
`windowChecks.made` (a line whose desktop notices are still on their way
passes unjudged, `unsettled`; docs/commands.md, `check windows`), and, as
it counts them, the questions and the refused quits its invariants judged
(`windowChecks.questions`, `windowChecks.refusals`). The summary prints the
checks by kind: the invariant checks, the questions and refusals the
program judged, the round trips by name, the typing probes by where the
caret was, the queued answers judged taken (by gesture), the refused quits
judged and the quits at the end.

Options: `--seeds A-B` (or A, or a list of them joined by commas; default: the fixed set run in CI), `--commands N`
gestures per seed, `--jobs N`, `--script` (print each seed's script),
`--minimise` (cut a failing seed's script down by delta debugging to a
small .tk scenario that ends with the failing check: `check windows` for a
broken invariant, an `expect` line of a value a round trip, a probe or a
judged gesture should have left; a cut-down script counts only when it
fails the same way at its end, its check still made where its expectation
is sound), `--minimised-dir DIR` (write each minimised scenario there as
seed-N.tk), `--help`.

Usage: random_gestures.py TUCKAWAY_PROGRAM SOURCE_DIR [--seeds A-B] [--commands N] [--jobs N] [--script]
                          [--minimise] [--minimised-dir DIR]
"""
import argparse
import collections
import concurrent.futures
import json
import os
import random
import re
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
# program_run's Session, imported once the arguments are read: program_run
# reads the program and the source folder from sys.argv as it is imported.
Session = None

# The network work a gesture may start (the privacy page, an update check)
# goes to a closed port on this machine and fails at once.
INFO = ["--info", "TKUpdateFeedURL=https://127.0.0.1:9/tk/appcast.xml",
        "--info", "TKPrivacyPolicyURL=https://127.0.0.1:9/privacy.php"]
OPTIONS = ["--check-windows", *INFO]
# The seeds CI runs, and the gestures of each: sized to stay within about
# four minutes on two cores under the sanitizers (these twenty took 221 s on a
# busy machine where the twelve seeds of 50 gestures run before took 127 to
# 153 s: about 1.6 times as long). Seeds 4, 7, 15, 22, 26, 28 and 31 run
# Tuckaway as an agent; most of the set meets refused quits.
CI_SEEDS = list(range(1, 17)) + [22, 26, 28, 31]
CI_COMMANDS = 50
# A seed whose gestures are refused this often in a row ends early.
MAX_REFUSED = 12
# How often a checked step is a round trip or a typing probe (a probe more
# often while a field of ours draws its caret, so that many probes meet one).
ROUND_TRIP_SHARE = 0.14
PROBE_SHARE = 0.08
PROBE_SHARE_CARET = 0.2
# The share of seeds that run Tuckaway as an agent from the start.
AGENT_SHARE = 0.25

US = "Tuckaway"
OTHERS = ["Finder", "TextEdit", "Books", "Stickies"]
# The applications whose windows a double-click tucks (by the default rules:
# plain a title-bar strip, with Command a thumbnail).
TUCKABLE = ["TextEdit", "Finder", "Stickies"]
PANES = ["Actions", "Title Bar", "Thumbnails", "Keyboard", "Applications", "General", "Advanced", "Updates"]
# Settings a person changes in the panes: check boxes and pop-ups by pane.
TICKS = {"Title Bar": ["enableContextualMenusCheckbox", "showProxyPathCheckbox"],
         "Thumbnails": ["thumbnailSingleClickRestoreCheckbox", "thumbnailHoverShowsNameCheckbox"],
         "General": ["confirmQuit", "cloneWindowMenu", "showQuitAppAlert", "showStatusMenuItem"],
         "Advanced": ["launchAsAgentApp", "playSounds"],
         "Actions": ["miniSoundsCheckbox"]}
POPUPS = {"Advanced": [("windowLayeringDefault", ["Normal Window layer", "Floating Window layer"])],
          "Thumbnails": [("thumbnailRowsPopup", ["1", "2"])]}
# The buttons of the panes that hang a sheet.
SHEET_BUTTONS = {"Actions": ["addAction", "resetActions"], "Title Bar": ["changeSizePositionButton"],
                 "Thumbnails": ["marginsButton"], "Applications": ["resetButton"],
                 "Advanced": ["resetAllPreferences"]}
SHEET_ENDS = ["Cancel", "Save", "Continue", "OK", "Done", "Close"]
DEBUG_ITEMS = ["Running Applications", "Window List", "Application Records", "Accessibility Data",
               "Debug Preferences…"]
FEEDBACK = "Tuckaway Feedback"
TEXTS = ["Ann", "ann@example.com", "It hid.", "42", "12", "x y"]
# The letter of the typing probes: no shortcut of ours or of the desktop takes it bare.
LETTER = "x"
SETTLE = "wait 0.5"
# What a quit is given to end: its own wait of 2 seconds, and the desktop's notices.
QUIT_WAIT = "wait 3"
REFUSED_WAIT = "wait 1"

# The fields that end their editing only with a text they take (docs/ui.md, "Quitting";
# docs/window-and-thumbnail-panes.md; docs/feedback.md): the sheets' number fields by tag, a
# whole number within a range; the Applications pane's title-bar height, 10 to 100; the feedback
# form's name (empty, or 3 to 32 characters) and address (empty, or an address).
NUMBER_RANGES = {1100: (0, 300), 1101: (10, 100), 1200: (315, 5000), 1201: (220, 5000), 1202: (0, 5000),
                 1203: (0, 5000), 1204: (0, 500), 1205: (0, 500)}
HEIGHT_FIELD = "titlebarHeightTextField"
HEIGHT_RANGE = (10, 100)
EMAIL = re.compile(r"[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,}")
# Texts each of those refuses, and one it takes (a person mending the field).
REFUSED_TEXTS = {HEIGHT_FIELD: ["2", "500", "x"], 1100: ["400", "-5"], 1101: ["5", "250"], 1200: ["9", "9000"],
                 1201: ["99"], 1202: ["6000"], 1203: ["x"], 1204: ["600"], 1205: ["-1"],
                 "nameField": ["Al", "x"], "emailField": ["ann@", "42"]}
TAKEN_TEXTS = {HEIGHT_FIELD: "40", 1100: "20", 1101: "20", 1200: "400", 1201: "300", 1202: "60", 1203: "60",
               1204: "22", 1205: "22", "nameField": "Ann", "emailField": "ann@example.com"}
RED = [1, 0, 0, 0.2]
# The sheets whose number fields refuse, by the pane's button that opens each.
NUMBER_SHEETS = {"Thumbnails": ("marginsButton", "Margins and Spacing"),
                 "Title Bar": ("changeSizePositionButton", "Finder Window Options")}
QUIT_QUESTION = "Are you sure you want to Quit Tuckaway?"


def whole_number(text):
    return int(text) if re.fullmatch(r"[+-]?[0-9]+", text) else None


def refused_text(control):
    """Whether an editable field holds a text it does not take: it refuses to end its editing."""
    value = control.get("value") or ""
    ident, tag = control.get("identifier"), control.get("tag")
    if ident == HEIGHT_FIELD:
        low, high = HEIGHT_RANGE
    elif tag in NUMBER_RANGES:
        low, high = NUMBER_RANGES[tag]
    elif ident == "nameField":
        return value != "" and not 3 <= len(value) <= 32
    elif ident == "emailField":
        return value != "" and not EMAIL.fullmatch(value)
    else:
        return False
    n = whole_number(value)
    return n is None or not low <= n <= high


def refusing_key(control):
    """The key of REFUSED_TEXTS and TAKEN_TEXTS for a field that can refuse, else None."""
    ident, tag = control.get("identifier"), control.get("tag")
    if ident in (HEIGHT_FIELD, "nameField", "emailField"):
        return ident
    return tag if tag in NUMBER_RANGES else None


# --- What shows -------------------------------------------------------------------------------

class Screen:
    """What a person sees, read from the dump (and a setting, asked of the program when needed)."""

    def __init__(self, d, session=None):
        self.d = d
        self.session = session
        self.settings = {}
        self.frontmost = (d["frontmost"] or {}).get("name")
        self.apps = {a["name"]: a for a in d["applications"]}
        self.menu_bar = d["menuBar"]
        self.our_menus = US in self.menu_bar["shown"]
        self.regular = self.menu_bar["activationPolicy"] == "regular"
        self.status = bool(self.menu_bar["statusItems"])
        self.open_menu = self.menu_bar["open"]
        self.space = d["currentSpace"]
        self.spaces = [s["id"] for s in d["spaces"]]
        self.screens = len(d["screens"])
        tk = d["tuckaway"]
        self.launched = tk["launched"] and not tk["ended"]
        self.own = {w["number"]: w for w in d["ownWindows"]}
        self.collapsed_numbers = {c["number"] for c in tk["collapsedWindows"]}
        self.collapsed = [c for c in tk["collapsedWindows"] if self.own.get(c["number"], {}).get("onScreen")]
        self.waiting = [a for a in d["alerts"] if a["kind"] == "sheet" and a["answer"] is None]
        self.switcher = d["switcher"]["shown"]
        self.active = tk["activeWindow"]
        self.front = d["onScreen"][0] if d["onScreen"] else None

    def setting(self, key):
        """A setting of Tuckaway's as it reads it now (its registered default when not set)."""
        if key not in self.settings:
            text = self.session.send("defaults read " + key) if self.session else None
            self.settings[key] = text is not None and text.strip() == "true"
        return self.settings[key]

    def running(self, name):
        return name in self.apps

    def hidden(self, name):
        return self.apps.get(name, {}).get("hidden", False)

    def real_windows(self, names=None, minimised=False):
        """(app, title) of the other applications' titled windows on screen (or minimised ones)."""
        return [(name, w["title"]) for name, a in self.apps.items()
                if name not in (US, "Dock") and (names is None or name in names) and not a["hidden"]
                for w in a["windows"] if w["title"] and
                (w["minimised"] if minimised else (w["onScreen"] and not w["minimised"]))]

    def ours(self, cls=None):
        """Our windows on screen (not collapsed ones), by class."""
        return [w for w in self.own.values() if w["onScreen"] and w["number"] not in self.collapsed_numbers
                and (cls is None or w["class"] in cls)]

    def in_front(self, window):
        """Whether the window stands in front of every other (so that a click lands on it)."""
        return window["number"] == self.front

    def active_collapsed(self):
        return self.active in self.collapsed_numbers

    def prefs(self):
        shown = [w for w in self.ours(["PrefsWindow"]) if self.in_front(w)]
        return shown[0] if shown else None

    def sheets(self):
        return [w for w in self.ours(["SheetWindow", "InfoWindow"]) if w["title"]]

    def list_open(self):
        return any(c.get("open") for w in self.own.values() for c in w.get("controls", []))

    def busy(self):
        """A menu, a pop-up's list or the switcher has the keys, or a sheet waits for its answer."""
        return bool(self.open_menu) or self.switcher or self.list_open() or bool(self.waiting)

    def menus_closed(self):
        """No menu, pop-up's list or switcher takes the next click or key."""
        return not (self.open_menu or self.switcher or self.list_open())

    def refusing(self, window=None):
        """The fields of ours (of the window, or of any that shows or comes back with us: hidden
        with us, on another space) being edited with a text they do not take: (window, control)
        each. A window put away by itself settled its editing as it went (docs/ui.md,
        "Quitting"), so a field still editing is in a window the quit asks."""
        return [(w, c) for w in self.own.values() if window is None or w["number"] == window["number"]
                for c in w.get("controls", [])
                if c["kind"] == "textField" and c.get("editable") and c.get("editing") and refused_text(c)]

    def shows_window_here(self, name):
        """Whether the application shows a window on the current space that takes the pointer (the
        desktop's own choice brings back the application last active here only while it does:
        docs/ui.md, "The desktop's own choice")."""
        if name == US:
            return any(w["onScreen"] and w["class"] not in ("OverlayWindow", "HoverWindow")
                       for w in self.own.values())
        return any(w["onScreen"] for w in self.apps.get(name, {}).get("windows", []))

    def tucked_applications(self):
        """The other applications with a window tucked (a strip or a thumbnail)."""
        pids = {t["pid"] for t in self.d["tuckaway"]["tuckedWindows"]}
        return [name for name, a in self.apps.items() if a["pid"] in pids and name in OTHERS]


def quoted(text):
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')


def ref(app, title):
    return "%s/%s" % (quoted(app), quoted(title))


def editable_fields(window):
    """(index, control) of the window's editable, enabled text fields."""
    return [(i, c) for i, c in enumerate(window.get("controls", []))
            if c["kind"] == "textField" and c.get("editable") and c.get("enabled")]


# --- The gestures -------------------------------------------------------------------------------
# Each answers the lines of one gesture, or None when it does not apply to
# what shows; a gesture whose outcome is judged (a question answered, a quit
# refused) answers its Check.

def g_dock_us(s, r):
    if not s.regular:
        return None
    return ["dock click " + US, "wait 0.5"]


def g_dock_other(s, r):
    names = [n for n in OTHERS if s.running(n)]
    return ["dock click " + r.choice(names), "wait 0.5"] if names else None


def g_dock_menu(s, r):
    names = [n for n in OTHERS if s.running(n)]
    if s.regular:
        names.append(US)
    if not names:
        return None
    name = r.choice(names)
    item = "Show" if s.hidden(name) else "Hide"
    if name != US and name != "Finder" and r.random() < 0.1:
        item = "Quit"
    return ["dock menu %s/%s" % (name, item), "wait 0.5"]


def g_app(s, r):
    name = r.choice(OTHERS + [US, US])
    if not s.running(name):
        return ["app launch " + name, "wait 0.5"] if name != US else None
    action = r.choice(["activate", "activate", "hide", "unhide"])
    if name not in (US, "Finder") and r.random() < 0.05:
        action = "quit"
    return ["app %s %s" % (action, name), "wait 0.5"]


def g_switcher(s, r):
    names = [n for n in OTHERS + [US] if s.running(n)]
    if not s.regular:
        names.remove(US)
    if not names:
        return None
    return ["switcher show " + r.choice(names), "switcher " + ("hide" if r.random() < 0.2 else "choose"), "wait 0.5"]


def g_space(s, r):
    others = [i for i in s.spaces if i != s.space]
    return ["space switch %d" % r.choice(others), "wait 0.5"] if others else None


def g_screens(s, r):
    if s.screens > 1:
        return ["screen remove %d" % (s.screens - 1), "wait 0.5"]
    return ["screen add 1440,0,1920,1080", "wait 0.5"]


def g_menu(s, r):
    if not s.our_menus:
        return None
    items = ["Tuckaway/About Tuckaway", "Tuckaway/Preferences…", "Tuckaway/Send Feedback…",
             "Tuckaway/Hide Tuckaway", "Tuckaway/Hide Others", "Tuckaway/Show All", "Debug/" + r.choice(DEBUG_ITEMS)]
    # The Window menu's commands are enabled for the active window (a collapsed one for most).
    if s.active is not None:
        items += ["Window/Close Window"] * 2
    if s.active_collapsed():
        items += ["Window/Cycle Through Windows", "Window/Restore", "Window/Restore All"]
    return ["menu " + r.choice(items), "wait 0.5"]


def g_status(s, r):
    if not s.status:
        return None
    return ["menu status/" + r.choice(["About Tuckaway", "Preferences…", "Send Feedback…"]), "wait 0.5"]


def g_key(s, r):
    key = r.choice(["cmd+w", "cmd+w", "cmd+`", "cmd+`", "escape", "return", "tab", "cmd+r", "cmd+opt+r",
                    "cmd+h", "ctrl+cmd+h", "cmd+m", "ctrl+b"])
    return ["key " + key, "wait 0.5"]


def quit_ways(s):
    """The ways a person has to quit Tuckaway from where things are, each its lines: Option-Command-Q
    and "Quit Tuckaway" on our menus, the Dock's menu of our icon, the status menu, another program
    asking (`app quit`), the command that runs the quit as the menus do, a log-out."""
    ways = []
    if s.our_menus and s.frontmost == US:
        ways += [["key cmd+opt+q"], ["menu Tuckaway/Quit Tuckaway"]]
    if s.regular:
        ways.append(["dock menu %s/Quit" % US])
    if s.status:
        ways.append(["menu status/Quit"])
    return ways + [["app quit " + US], ["tuckaway quit"], ["system logout"]]


def pick_way(s, r, logout=0.08):
    """One of the ways; a log-out (which ends every other application) only now and then."""
    if r.random() < logout:
        return ["system logout"]
    return r.choice([w for w in quit_ways(s) if w != ["system logout"]])


def quit_asks(s):
    """Whether a quit asks its question now: "confirmQuit" reads true and no field refuses to end
    its editing (a quit refused by a field asks nothing: docs/ui.md, "Quitting"), and no sheet
    waits for an answer (which the answer queued would go to)."""
    return s.launched and s.menus_closed() and not s.waiting and not s.refusing() and s.setting("confirmQuit")


def g_quit(s, r):
    """Tuckaway's quit by one of the ways from wherever things are: refused while a field refuses
    to end its editing (the run goes on); else, with "confirmQuit" on, asked and cancelled at its
    question; else not made (it would end the run before its end)."""
    if not s.launched or not s.menus_closed():
        return None
    way = pick_way(s, r)
    if s.refusing():
        return refused_quit(way)
    if not quit_asks(s):
        return None
    return quit_question(way, "Cancel Quit")


def universal_quit_asks(s):
    """Whether the application menu's Quit (Command-Q) asks before it quits the application of the
    active collapsed window: the window shows here, active, its application is not the Finder
    (which the item never quits: it is disabled then), and "showQuitAppAlert" is on."""
    active = s.own.get(s.active)
    pid = next((c["pid"] for c in s.d["tuckaway"]["collapsedWindows"] if c["number"] == s.active), None)
    owner = next((name for name, a in s.apps.items() if a["pid"] == pid), None)
    return (s.our_menus and s.frontmost == US and s.active_collapsed() and active is not None and
            active["onScreen"] and owner not in (None, "Finder") and s.menus_closed() and not s.waiting and
            s.setting("showQuitAppAlert"))


def g_quit_application(s, r):
    """The application menu's Quit (Command-Q) for the active collapsed window's application,
    cancelled at its question."""
    if not universal_quit_asks(s):
        return None
    return answered("application quit", ["answer Cancel", "key cmd+q", "wait 0.5"], "Cancel", universal_quit_asks,
                    modal=True)


def g_click_real(s, r):
    shown = s.real_windows()
    return ["click " + ref(*r.choice(shown)), "wait 0.2"] if shown else None


def g_real_window(s, r):
    """The other applications' windows: opened, raised, closed, minimised, back from the Dock."""
    what = r.choice(["open", "open", "raise", "raise", "close", "minimize", "restore-from-dock", "restore-from-dock"])
    if what == "open":
        names = [n for n in ["TextEdit", "Finder", "Stickies"] if s.running(n)]
        if not names:
            return None
        x, y = r.randrange(60, 900, 10), r.randrange(120, 460, 10)
        return ["window open %s %s %d,%d,%d,%d" % (r.choice(names), quoted("Memo %d" % r.randrange(1, 9)), x, y,
                                                    r.randrange(300, 600, 10), r.randrange(200, 360, 10)),
                "wait 0.5"]
    shown = s.real_windows(minimised=(what == "restore-from-dock"))
    if not shown:
        return None
    return ["window %s %s" % (what, ref(*r.choice(shown))), "wait 0.5"]


def g_tuck(s, r):
    shown = s.real_windows(TUCKABLE)
    if not shown:
        return None
    target = ref(*r.choice(shown))
    mods = " with cmd" if r.random() < 0.35 else ""
    return ["click " + target, "double-click %s%s" % (target, mods), "wait 0.5"]


def g_collapsed(s, r):
    if not s.collapsed:
        return None
    c = r.choice(s.collapsed)
    target = "collapsed " + quoted(c["title"])
    kind = r.choice(["click", "click", "double-click", "right-click"])
    return ["%s %s" % (kind, target), "wait 0.5"]


def g_drag(s, r):
    """A drag of a strip, or of the title bar of our titled window in front."""
    x, y = r.randrange(100, 1300, 10), r.randrange(150, 800, 10)
    titled = [w for w in s.ours(["Window", "PrefsWindow", "FeedbackWindow", "DebugWindow"]) if w["title"]
              and s.in_front(w)]
    if titled and r.random() < 0.5:
        return ["drag collapsed %s at 160,10 to %d,%d" % (quoted(titled[0]["title"]), x, y), "wait 0.5"]
    if not s.collapsed:
        return None
    return ["drag collapsed %s to %d,%d" % (quoted(r.choice(s.collapsed)["title"]), x, y), "wait 0.5"]


def g_close_button(s, r):
    titled = [w for w in s.ours(["Window", "PrefsWindow", "FeedbackWindow", "DebugWindow"]) if w["title"]
              and s.in_front(w)]
    if not titled:
        return None
    return ["click collapsed %s at 13,13" % quoted(r.choice(titled)["title"]), "wait 0.5"]


def reset_asks(s):
    """Whether "Reset Applications..." asks now: the Applications pane in front, its title-bar
    height not refusing (a height the field refuses asks nothing: docs/commands.md), no sheet
    waiting for an answer."""
    window = s.prefs()
    return (window is not None and window["title"] == "Applications" and s.menus_closed() and not s.waiting
            and not s.refusing(window))


def g_prefs(s, r):
    window = s.prefs()
    if window is None:
        return None
    pane = window["title"]
    here = quoted(pane)
    what = r.choice(["tab", "tab", "tick", "popup", "sheet", "sheet", "row"])
    if what == "tick" and pane in TICKS:
        box = r.choice(TICKS[pane])
        return ["%s %s control %s" % (r.choice(["tick", "untick"]), here, box), "wait 0.5"]
    if what == "popup" and pane in POPUPS:
        name, items = r.choice(POPUPS[pane])
        return ["choose %s control %s item %s" % (here, name, quoted(r.choice(items))), "wait 0.5"]
    if what == "sheet" and pane in SHEET_BUTTONS:
        button = r.choice(SHEET_BUTTONS[pane])
        lines = ["click %s control %s" % (here, button), "wait 0.5"]
        if button == "resetButton" and reset_asks(s) and r.random() < 0.7:
            return answered("reset", ["answer Cancel"] + lines, "Cancel", reset_asks)
        return lines
    if what == "row" and pane == "Applications":
        # A rule selected: its fields (the title-bar height) can be typed into.
        return ["pick Applications control appTableView row %d" % r.randrange(0, 3), "wait 0.2"]
    return ["click %s control %s" % (here, quoted(r.choice([p for p in PANES if p != pane]))), "wait 0.2"]


def g_type(s, r):
    """Typing into a field of ours in front (a pane's, a sheet's, the feedback form's), its
    editing ended by Tab or Return, or left on."""
    windows = [w for w in s.ours() if s.in_front(w) and w["title"] and editable_fields(w)]
    if not windows:
        return None
    window = windows[0]
    index, field = r.choice(editable_fields(window))
    name = field.get("identifier") or field.get("value")
    if not name:
        return None
    lines = ["type %s control %s %s" % (quoted(window["title"]), quoted(name), quoted(r.choice(TEXTS)))]
    end = r.choice(["tab", "return", None, None])
    return lines + (["key " + end] if end else []) + ["wait 0.2"]


def g_sheet(s, r):
    """Ends a sheet: its buttons, Return or Escape, or the answer to a question."""
    if s.waiting:
        buttons = s.waiting[0]["buttons"]
        choice = "Cancel" if "Cancel" in buttons and r.random() < 0.8 else r.choice(buttons)
        # A sheet takes its answer also while its window is away with us (a sheet is no question
        # that must be seen: docs/ui.md, "Seen").
        return answered("sheet", ["answer " + quoted(choice), "wait 0.5"], choice,
                        lambda t: bool(t.waiting) and choice in t.waiting[0]["buttons"])
    sheets = s.sheets()
    if not sheets:
        return None
    sheet = r.choice(sheets)
    ends = [c["title"] for c in sheet.get("controls", [])
            if c["kind"] == "button" and c["enabled"] and c["title"] in SHEET_ENDS]
    if ends and s.in_front(sheet) and r.random() < 0.8:
        return ["click %s control %s" % (quoted(sheet["title"]), quoted(r.choice(ends))), "wait 0.5"]
    return ["key " + r.choice(["escape", "return"]), "wait 0.5"]


def g_feedback(s, r):
    forms = [w for w in s.ours(["FeedbackWindow"]) if s.in_front(w)]
    if not forms:
        return None
    here = quoted(FEEDBACK)
    what = r.choice(["type", "type", "help", "kind", "cancel"])
    if what == "type":
        field = r.choice(["nameField", "emailField", "textView"])
        lines = ["type %s control %s %s" % (here, field, quoted(r.choice(["Ann", "ann@example.com", "It hid."])))]
        return lines + (["key tab"] if r.random() < 0.5 else []) + ["wait 0.2"]
    if what == "help":
        return ["click %s control profileHelpButton" % here, "wait 0.5"]
    if what == "kind":
        return ["choose %s control feedbackTypePopup item %s" % (here, r.choice(["Feedback", "Support"])),
                "wait 0.2"]
    return ["click %s control cancelButton" % here, "wait 0.5"]


def g_open_menu(s, r):
    """A menu left open: the contextual menu's items, or Escape."""
    menu = s.open_menu
    if not menu:
        return None
    items = [i["title"] for i in menu.get("items", []) if i.get("enabled") and i.get("title")]
    if menu.get("menu") == "contextual" and items and r.random() < 0.7:
        return ["menu contextual/" + r.choice(items), "wait 0.5"]
    return ["key escape", "wait 0.2"]


def g_defaults(s, r):
    key, value = r.choice([("launchAsAgentApp", "true"), ("launchAsAgentApp", "false"),
                           ("launchAsAgentApp", "false"), ("windowLayeringDefault", "1"),
                           ("windowLayeringDefault", "0")])
    return ["defaults write %s %s" % (key, value), "wait 0.5"]


def g_wait(s, r):
    return ["wait 1"]


def refused_in_pane(s, r, pane):
    """Lines that type a refused text into a field of the preference window showing `pane`: the
    title-bar height of a rule of the Applications pane (a rule picked first), or a number field
    of the sheet the Thumbnails or Title Bar pane opens (opened first); the pane chosen first
    when another shows."""
    target = r.choice(["Applications", "Applications"] + list(NUMBER_SHEETS))
    lines = [] if pane == target else ["click %s control %s" % (quoted(pane), quoted(target)), "wait 0.2"]
    if target in NUMBER_SHEETS:
        button, title = NUMBER_SHEETS[target]
        sheet = next((w for w in s.own.values() if w["title"] == title), None)
        fields = [c for _, c in editable_fields(sheet or {}) if refusing_key(c) is not None and c.get("identifier")]
        if not fields:
            return None
        c = r.choice(fields)
        return lines + ["click %s control %s" % (quoted(target), button), "wait 0.5",
                        "type %s control %s %s" % (quoted(title), c["identifier"],
                                                   quoted(r.choice(REFUSED_TEXTS[refusing_key(c)]))), "wait 0.2"]
    return lines + ["pick Applications control appTableView row %d" % r.randrange(0, 3), "wait 0.2",
                    "type Applications control %s %s" % (HEIGHT_FIELD, quoted(r.choice(REFUSED_TEXTS[HEIGHT_FIELD]))),
                    "wait 0.2"]


def g_red(s, r):
    """A text its field refuses typed into a field of ours that checks what it takes, the editing
    left on (no Tab or Return): the feedback form's name or address, the Applications pane's
    title-bar height (a rule picked first), a sheet's number field (the sheet opened first from
    its pane); the preference window or the form opened first (our menus, the status menu) when
    neither is in front."""
    front = [w for w in s.ours() if s.in_front(w) and w["title"]]
    window = front[0] if front else None
    targets = [c for _, c in editable_fields(window or {}) if refusing_key(c) is not None and c.get("identifier")]
    if targets:
        c = r.choice(targets)
        return ["type %s control %s %s" % (quoted(window["title"]), c["identifier"],
                                           quoted(r.choice(REFUSED_TEXTS[refusing_key(c)]))), "wait 0.2"]
    if window is not None and window["class"] == "PrefsWindow":
        return refused_in_pane(s, r, window["title"])
    menu = "Tuckaway" if s.our_menus else "status" if s.status else None
    if menu is None or not s.menus_closed():
        return None
    prefs = next((w for w in s.own.values() if w["class"] == "PrefsWindow"), None)
    if prefs is not None and r.random() < 0.6:
        lines = refused_in_pane(s, r, prefs["title"])
        return ["menu %s/Preferences…" % menu, "wait 0.5"] + lines if lines else None
    field = r.choice(["nameField", "emailField"])
    return ["menu %s/Send Feedback…" % menu, "wait 0.5",
            "type %s control %s %s" % (quoted(FEEDBACK), field, quoted(r.choice(REFUSED_TEXTS[field]))), "wait 0.2"]


def reset_from_afar(s):
    """Whether "Reset Applications..." asks once the preference window is brought forward (our menus
    or the status menu) and turned to the Applications pane: no sheet waits for an answer, no
    field of the preference window refuses its text."""
    prefs = next((w for w in s.own.values() if w["class"] == "PrefsWindow"), None)
    return (prefs is not None and (s.our_menus or s.status) and s.launched and s.menus_closed() and not s.waiting
            and not s.refusing(prefs))


def g_reset(s, r):
    """"Reset Applications..." from wherever things are: the preference window brought forward and
    turned to the Applications pane, the question it asks answered Cancel."""
    if not reset_from_afar(s):
        return None
    prefs = next(w for w in s.own.values() if w["class"] == "PrefsWindow")
    lines = ["menu %s/Preferences…" % ("Tuckaway" if s.our_menus else "status"), "wait 0.5"]
    if prefs["title"] != "Applications":
        lines += ["click %s control Applications" % quoted(prefs["title"]), "wait 0.2"]
    return answered("reset", lines + ["answer Cancel", "click Applications control resetButton", "wait 0.5"],
                    "Cancel", reset_from_afar)


def g_mend(s, r):
    """A field that refuses its text, in front with the keys (as a refused quit leaves it), mended:
    its whole text replaced by one it takes, then Tab."""
    if not s.menus_closed() or s.frontmost != US:
        return None
    lines = mend(s)
    if lines is None:
        return None
    window = s.own.get(s.d["tuckaway"]["keyWindow"])
    return lines if window is not None and s.in_front(window) else None


def g_away(s, r):
    """Leaves Tuckaway where a quit finds it out of sight or not in front: another window of ours
    in front (About, a Debug window, the feedback form), another space, Tuckaway hidden (its key,
    the Dock's menu, another program), another application active."""
    if not s.launched:
        return None
    choices = []
    if s.our_menus:
        choices += ["menu Tuckaway/About Tuckaway", "menu Debug/" + r.choice(DEBUG_ITEMS),
                    "menu Tuckaway/Send Feedback…", "key ctrl+cmd+h"]
    if s.status:
        choices += ["menu status/About Tuckaway", "menu status/Send Feedback…"]
    if s.regular and not s.hidden(US):
        choices.append("dock menu %s/Hide" % US)
    if not s.hidden(US):
        choices.append("app hide " + US)
    choices += ["space switch %d" % i for i in s.spaces if i != s.space]
    others = [n for n in OTHERS if s.running(n)]
    if others:
        choices.append("app activate " + r.choice(others))
    return [r.choice(choices), "wait 0.5"] if choices else None


def g_tucked_app(s, r):
    """Another application with a window tucked (a strip or a thumbnail) hidden, shown again or
    quit: by another program (`app hide`, `app quit`) or by the Dock's menu of it."""
    names = s.tucked_applications()
    if not names:
        return None
    name = r.choice(names)
    item = "Show" if s.hidden(name) else "Hide"
    choices = ["app %s %s" % ("unhide" if s.hidden(name) else "hide", name), "dock menu %s/%s" % (name, item)]
    if name != "Finder":
        choices += ["app quit " + name, "dock menu %s/Quit" % name]
    return [r.choice(choices), "wait 0.5"]


# The gestures with their weights: a number, or one that depends on what shows (a quit and the
# gestures that take Tuckaway out of sight come more often while a field refuses, a quit also
# while Tuckaway is hidden or behind another application).
GESTURES = [(g_dock_us, 6), (g_dock_other, 4), (g_dock_menu, 2), (g_app, 3), (g_switcher, 2), (g_space, 3),
            (g_screens, 1), (g_menu, 9), (g_status, 4), (g_key, 6),
            (g_quit, lambda s: 8 if s.refusing() else 2 if s.frontmost == US and not s.hidden(US) else 5), (g_quit_application, 1),
            (g_click_real, 3), (g_real_window, 3), (g_tuck, 7), (g_collapsed, 6), (g_drag, 2),
            (g_close_button, 3), (g_prefs, 6), (g_type, 5), (g_red, 3), (g_sheet, 4), (g_feedback, 3),
            (g_defaults, 2), (g_away, lambda s: 5 if s.refusing() else 2), (g_mend, 4),
            (g_reset, 1),
            (g_tucked_app, lambda s: 3 if s.tucked_applications() else 0), (g_wait, 1)]


def setup(r):
    lines = ["defaults write enableDebugMenu true", "defaults write confirmQuit true"]
    if r.random() < 0.35:
        lines.append("defaults write windowLayeringDefault 1")
    if r.random() < AGENT_SHARE:
        lines.append("defaults write launchAsAgentApp true")
    return lines + ["launch", "wait 1"]


def pick(s, r):
    """(kind, lines or Check) of the next gesture."""
    # A sheet waiting for its answer, or an open menu, is seen to first most of the time.
    if s.waiting and r.random() < 0.5:
        return "g_sheet", g_sheet(s, r)
    if s.open_menu and r.random() < 0.8:
        return "g_open_menu", g_open_menu(s, r)
    gestures = [g for g, _ in GESTURES]
    weights = [w(s) if callable(w) else w for _, w in GESTURES]
    while True:
        gesture = r.choices(gestures, weights)[0]
        got = gesture(s, r)
        if got:
            return gesture.__name__, got


# --- Round trips, typing probes and judged gestures -------------------------------------------

def active_in_front(s):
    """Whether our active window stands in front of our other windows on this space, floating
    strips aside (a strip on the floating layer stands in front by its level and takes nothing)."""
    ours = [n for n in s.d["onScreen"] if n in s.own and s.own[n]["space"] in (0, s.space)
            and not (n in s.collapsed_numbers and s.own[n]["level"] > 0)]
    return bool(ours) and ours[0] == s.active


def space_trip_sound(s):
    """Whether a switch to another space and back must leave the turn and our windows as they are.
    The desktop brings back the application last active on this space while it shows a window
    here (docs/ui.md, "The desktop's own choice"): the active application now, whatever window
    stands in front (a floating strip, another application's window), so only while it shows one.
    Ours gives the active state and the keys back to the window left active on this space
    (docs/ui.md, "Spaces"), wherever it stands among our windows: so while Tuckaway is active,
    only with an active window that shows here (with none, the window of ours in front would take
    over on the way back). A window of ours on every space would stay active across the switch,
    so none may show."""
    if s.frontmost is None or s.hidden(s.frontmost) or not s.shows_window_here(s.frontmost):
        return False
    if any(w["onScreen"] and w["space"] == 0 and w["class"] not in ("OverlayWindow", "HoverWindow")
           for w in s.own.values()):
        return False
    if s.frontmost == US:
        active = s.own.get(s.active)
        return active is not None and active["onScreen"] and active["space"] == s.space
    return True


def round_trips(s):
    """The round trips whose expectation is sound now: (name, lines) each."""
    if s.busy() or not s.launched:
        return []
    trips = []
    others = [i for i in s.spaces if i != s.space]
    if others and space_trip_sound(s):
        trips.append(("space", ["space switch %d" % others[0], SETTLE, "space switch %d" % s.space, SETTLE]))
    ours_active = s.frontmost == US and not s.hidden(US)
    active = s.own.get(s.active)
    active_here = active is not None and active["onScreen"] and active["space"] in (0, s.space)
    if ours_active and active_here and s.our_menus:
        trips.append(("hide", ["key ctrl+cmd+h", SETTLE, "dock click " + US, SETTLE]))
        trips.append(("hide", ["menu Tuckaway/Hide Tuckaway", SETTLE, "dock click " + US, SETTLE]))
    if s.our_menus:
        trips.append(("menu", ["menu Tuckaway", "key escape", SETTLE]))
        trips.append(("menu", ["menu Window", "key escape", SETTLE]))
    if s.status:
        trips.append(("menu", ["menu status", "key escape", SETTLE]))
    names = [n for n in OTHERS if s.running(n)] + ([US] if s.regular else [])
    if names:
        trips.append(("switcher", ["switcher show " + names[len(names) // 2], "switcher hide", SETTLE]))
    if ours_active and (s.our_menus or s.status) and quit_asks(s):
        if s.our_menus:
            trips.append(("quit", ["answer " + quoted("Cancel Quit"), "key cmd+opt+q", SETTLE]))
        if s.status:
            trips.append(("quit", ["answer " + quoted("Cancel Quit"), "menu status/Quit", SETTLE]))
    about_shows = any(w["title"] == "About Tuckaway" and w["visible"] for w in s.own.values())
    if ours_active and s.our_menus and active_here and not about_shows and active_in_front(s):
        trips.append(("about", ["menu Tuckaway/About Tuckaway", SETTLE, "key cmd+w", SETTLE]))
    return trips


def control_path(window_number, index, control):
    where = "[identifier=%s]" % quoted(control["identifier"]) if control.get("identifier") else "[%d]" % index
    return "ownWindows[number=%d].controls%s" % (window_number, where)


def fields(d):
    """Every editable field of ours: path -> its control's entry."""
    out = {}
    for w in d["ownWindows"]:
        for i, c in enumerate(w.get("controls", [])):
            if c["kind"] == "textField" and c.get("editable"):
                out[control_path(w["number"], i, c)] = c
    return out


def focus_facts(d):
    """What a round trip must leave as it was: (what, path, value) in order."""
    facts = [("the active application", "frontmost", (d["frontmost"] or {}).get("name")),
             ("our active window", "tuckaway.activeWindow", d["tuckaway"]["activeWindow"]),
             ("our key window", "tuckaway.keyWindow", d["tuckaway"]["keyWindow"])]
    for path, c in fields(d).items():
        for member in ("firstResponder", "value", "selection", "drawsFocus"):
            facts.append(("%s of %s" % (member, path), path + "." + member, c.get(member)))
    facts.append(("the answers queued", "answers", d["answers"]))
    return facts


def expect_line(path, value):
    if path == "frontmost" and value is not None:
        return "expect frontmost.name == " + json.dumps(value, ensure_ascii=False)
    return "expect %s == %s" % (path, json.dumps(value, ensure_ascii=False))


def without_numbers(path):
    """A field's path without its window's number (which a cut-down script may change)."""
    return re.sub(r"ownWindows\[number=\d+\]", "ownWindows[…]", path)


def compare_round_trip(before, after):
    """(differences as text, expect lines of the values before, signatures) — empty when back as
    it was. A window of ours that has gone is named once, not field by field."""
    now = {path: value for _, path, value in focus_facts(after)}
    numbers = {w["number"] for w in after["ownWindows"]}
    texts, expects, signatures, gone = [], [], [], set()
    for what, path, value in focus_facts(before):
        found = now.get(path, "(gone)")
        if found == value:
            continue
        m = re.match(r"ownWindows\[number=(\d+)\]", path)
        if m and int(m.group(1)) not in numbers:
            if m.group(1) not in gone:
                gone.add(m.group(1))
                texts.append("our window #%s with its fields has gone" % m.group(1))
                expects.append("expect ownWindows[number=%s].number == %s" % (m.group(1), m.group(1)))
                signatures.append("a window with fields gone")
            continue
        texts.append("%s was %s, is %s" % (what, json.dumps(value), json.dumps(found)))
        expects.append(expect_line(path, value))
        signatures.append(without_numbers(what) + (" from none" if value is None else ""))
    return texts, expects, signatures


def typed_into(value, selection, letter):
    """The text after typing the letter with the selection (byte offsets) replaced."""
    data = value.encode()
    start, end = selection
    return (data[:start] + letter.encode() + data[end:]).decode()


def compare_probe(before, after):
    """(what went wrong, expect lines) of a typed letter; empty when it landed where it should."""
    old, new = fields(before), fields(after)
    focused = [p for p, c in old.items() if c.get("drawsFocus")]
    texts, expects, signatures = [], [], []
    for path, c in old.items():
        wanted = c["value"]
        if path in focused and len(focused) == 1:
            wanted = typed_into(c["value"], c["selection"], LETTER)
        found = new.get(path, {}).get("value", "(gone)")
        if found != wanted:
            signatures.append(("lost in " if path in focused else "landed in ") + without_numbers(path))
            if path in focused:
                texts.append("the letter did not land in %s, which draws the caret (%s, not %s)"
                             % (path, json.dumps(found), json.dumps(wanted)))
            else:
                texts.append("the letter landed in %s, which draws no caret (%s, was %s)%s"
                             % (path, json.dumps(found), json.dumps(wanted),
                                "" if focused else "; no field of ours draws the caret"))
            expects.append("expect %s.value == %s" % (path, json.dumps(wanted, ensure_ascii=False)))
    return texts, expects, signatures


def caret_place(d):
    """Where the field that draws its caret is: "form" (the feedback form), "pane TITLE", "sheet
    TITLE", or "none"."""
    for w in d["ownWindows"]:
        for c in w.get("controls", []):
            if c["kind"] == "textField" and c.get("drawsFocus"):
                if w["class"] == "FeedbackWindow":
                    return "form"
                if w["class"] == "PrefsWindow":
                    return "pane " + w["title"]
                if w["class"] == "SheetWindow":
                    return "sheet " + w["title"]
                return "%s %s" % (w["class"], w["title"])
    return "none"


class Problem:
    """What a check found wrong: its kind and name (a finding's group), the text, the expect line
    of what should have been, and what a cut-down script must show again (the signature)."""

    def __init__(self, kind, name, text, expect, signature):
        self.kind, self.name, self.text, self.expect, self.signature = kind, name, text, expect, signature


class Check:
    """A round trip, a typing probe, or a gesture whose outcome is judged (a question answered, a
    quit refused, the quit at the end): its lines, how to judge them from the dumps before and
    after (`judge` answers Problems), whether its expectation is sound where things are (`sound`,
    asked again of a cut-down script), and what it counts. Round trips and probes are made once
    the desktop has settled (`settle`)."""

    def __init__(self, kind, name, lines, judge, sound, settle=False, counted=None):
        self.kind, self.name, self.lines = kind, name, lines
        self.judge, self.sound, self.settle = judge, sound, settle
        self.counted = counted or (lambda before: kind)

    def title(self):
        if self.kind == "typing":
            return "typing probe"
        if self.kind == "round trip":
            return "round trip `%s`" % self.name
        return "%s `%s`" % ({"question": "question after", "refusal": "refused quit by",
                             "end": "quit at the end by"}.get(self.kind, self.kind), " / ".join(self.lines))


def as_problems(kind, name, triple):
    texts, expects, signatures = triple
    return [Problem(kind, name, t, e, g) for t, e, g in zip(texts, expects, signatures)]


def round_trip(name, lines):
    return Check("round trip", name, lines,
                 lambda before, after: as_problems("round trip", name, compare_round_trip(before, after)),
                 lambda s: any(n == name and l == lines for n, l in round_trips(s)), settle=True,
                 counted=lambda before: "round trip " + name)


def probe(s):
    if s.busy() or not s.launched:
        return None
    return Check("typing", "typing", ["key " + LETTER],
                 lambda before, after: as_problems("typing", "typing", compare_probe(before, after)),
                 lambda t: probe(t) is not None, settle=True,
                 counted=lambda before: "probe " + caret_place(before))


def answers_problems(before, after, button, modal):
    """A queued answer must be taken by the question it was queued for; a question run modally
    must be seen (docs/ui.md, "Seen"): Tuckaway active, not hidden, the question in front."""
    problems = []
    if after["answers"]:
        problems.append(Problem("question", "not asked", "the answer %s queued was still queued after it: the "
                                "question it was queued for never came" % json.dumps(button),
                                "expect answers == []", "not asked"))
    if modal:
        for i, a in enumerate(after["alerts"]):
            if i >= len(before["alerts"]) and a["kind"] == "alert" and a["answer"] and a.get("seen") is False:
                problems.append(Problem("question", "not seen", "%s took its answer where the person could not "
                                        "see it" % json.dumps(a["message"]), "expect alerts[%d].seen == true" % i,
                                        "not seen"))
    return problems


def answered(name, lines, button, sound, modal=False):
    """A gesture that queues an answer for the question it brings: judged to take it."""
    return Check("question", name, lines, lambda before, after: answers_problems(before, after, button, modal),
                 sound, counted=lambda before: "question " + name)


def quit_question(way, button):
    """A quit by one of the ways while it asks, answered at its question."""
    lines = ["answer " + quoted(button)] + way + [REFUSED_WAIT if button != "Quit" else QUIT_WAIT]

    def judge(before, after):
        problems = answers_problems(before, after, button, modal=True)
        if button != "Quit" and after["tuckaway"]["ended"]:
            problems.append(Problem("question", "quit went through", "Tuckaway ended though its quit was "
                                    "cancelled at its question", "expect tuckaway.ended == false", "ended"))
        return problems
    return Check("question", "quit", lines, judge, lambda s: quit_asks(s) and way in quit_ways(s),
                 counted=lambda before: "question quit" + ("" if before["frontmost"] and before["frontmost"]["name"] == US
                                                           and not Screen(before).hidden(US) else " from afar"))


def field_path(window, control):
    index = window["controls"].index(control)
    return control_path(window["number"], index, control)


def judge_refused_quit(before, after):
    """A quit refused by a field that does not take its text: Tuckaway runs on, asked nothing, the
    beep sounded once, and every such field is still being edited with its text and selection
    as they were, drawn red (docs/ui.md, "Quitting")."""
    tk = after["tuckaway"]
    if tk["ended"] or not tk["launched"]:
        return [Problem("refusal", "quit went through", "Tuckaway ended though a field refused to end its editing",
                        "expect tuckaway.ended == false", "ended")]
    problems = []
    if len(after["alerts"]) > len(before["alerts"]):
        a = after["alerts"][len(before["alerts"])]
        expect = ("expect alerts[-1].message == %s" % json.dumps(before["alerts"][-1]["message"], ensure_ascii=False)
                  if before["alerts"] else "expect alerts == []")
        problems.append(Problem("refusal", "asked", "the quit asked %s though a field refused to end its editing"
                                % json.dumps(a["message"]), expect, "asked"))
    beeps = before["tuckaway"]["sounds"]["beeps"] + 1
    if tk["sounds"]["beeps"] != beeps:
        problems.append(Problem("refusal", "beeps", "the beep sounded %d times, not once" %
                                (tk["sounds"]["beeps"] - beeps + 1), "expect tuckaway.sounds.beeps == %d" % beeps,
                                "beeps"))
    s = Screen(before)
    now = fields(after)
    for window, c in s.refusing():
        path = field_path(window, c)
        found = now.get(path)
        for member, wanted in (("editing", True), ("value", c.get("value")), ("selection", c.get("selection")),
                               ("background", RED)):
            got = found.get(member) if found else "(gone)"
            if got != wanted:
                problems.append(Problem("refusal", "field changed", "%s.%s is %s, not %s" % (
                    path, member, json.dumps(got), json.dumps(wanted)), "expect %s.%s == %s" % (
                    path, member, json.dumps(wanted, ensure_ascii=False)), "field " + member))
    return problems


def refused_quit(way):
    """A quit by one of the ways while a field refuses to end its editing."""
    return Check("refusal", "quit", way + [REFUSED_WAIT], judge_refused_quit,
                 lambda s: s.launched and s.menus_closed() and bool(s.refusing()) and way in quit_ways(s),
                 counted=lambda before: "refused quits")


def tucked_windows(d):
    """The other applications' windows Tuckaway has tucked: (pid, window number, title, action)."""
    return [(t["pid"], t["windowId"], t["title"], t["tkAction"]) for t in d["tuckaway"]["tuckedWindows"]]


def desktop_window(d, pid, number):
    for a in d["applications"]:
        if a["pid"] == pid:
            for w in a["windows"]:
                if w["number"] == number:
                    return a, w
    return None, None


FORMS = {0: "a title-bar strip", 1: "a thumbnail", 2: "a see-through copy"}


def judge_end(before, after, button):
    """The quit at the end: Tuckaway ended, the answer queued (if any) taken, and every window it
    had tucked back — not minimised, at the frame it had (a window whose application has quit
    since has gone with it)."""
    problems = answers_problems(before, after, button, modal=True) if button else []
    if not after["tuckaway"]["ended"]:
        return problems + [Problem("end", "not ended", "Tuckaway still runs after its quit",
                                   "expect tuckaway.ended == true", "not ended")]
    for pid, number, title, action in tucked_windows(before):
        app, was = desktop_window(before, pid, number)
        _, now = desktop_window(after, pid, number)
        if now is None:
            continue
        where = "%s's window %s (#%d, tucked as %s)" % (app["name"], json.dumps(title), number,
                                                         FORMS.get(action, "action %s" % action))
        path = "applications[pid=%d].windows[number=%d]" % (pid, number)
        if now["minimised"]:
            problems.append(Problem("end", "left tucked", "%s is still minimised after Tuckaway ended" % where,
                                    "expect %s.minimised == false" % path, "left tucked"))
        elif was is not None and now["frame"] != was["frame"]:
            problems.append(Problem("end", "moved", "%s came back at %s, not at %s" % (where, now["frame"],
                                                                                      was["frame"]),
                                    "expect %s.frame == %s" % (path, json.dumps(was["frame"])), "moved"))
    return problems


def end_quit(s, r):
    """The quit that ends a seed, by one of the ways from wherever things are (no log-out: the
    other applications must stay to be looked at), answered "Quit" when it asks."""
    way = pick_way(s, r, logout=0)
    asks = s.setting("confirmQuit")
    lines = (["answer Quit"] if asks else []) + way + [QUIT_WAIT]
    return Check("end", "quit", lines, lambda before, after: judge_end(before, after, "Quit" if asks else None),
                 lambda t: (t.launched and t.menus_closed() and not t.waiting and not t.refusing() and
                            t.setting("confirmQuit") == asks and way in quit_ways(t)),
                 counted=lambda before: "end quits")


def mend(s):
    """Lines that mend the field a refused quit brought forward (key, its window in front): its
    whole text replaced by one it takes, then Tab; None when no refusing field is in front."""
    for w, c in s.refusing():
        if w["number"] == s.d["tuckaway"]["keyWindow"] and c.get("firstResponder") and c.get("identifier"):
            return ["key cmd+a", "type %s control %s %s" % (quoted(w["title"]), c["identifier"],
                                                            quoted(TAKEN_TEXTS[refusing_key(c)])),
                    "key tab", "wait 0.2"]
    return None


def close_key_sheet(s):
    """Lines that end the sheet of ours that holds the keys (a sheet on the window of a refusing
    field keeps that window from the keys): Cancel or Close, else another of its buttons that ends
    it; None when no such sheet is key."""
    sheet = s.own.get(s.d["tuckaway"]["keyWindow"])
    if sheet is None or sheet["class"] not in ("SheetWindow", "InfoWindow") or not s.in_front(sheet):
        return None
    ends = [c["title"] for c in sheet.get("controls", []) if c["kind"] == "button" and c["enabled"]
            and c["title"] in SHEET_ENDS]
    if not ends:
        return None
    end = next((e for e in ("Cancel", "Close") if e in ends), ends[0])
    return ["click %s control %s" % (quoted(sheet["title"]), quoted(end)), "wait 0.5"]


# --- Running ----------------------------------------------------------------------------------

class Finding:
    """What failed a seed: `kind` (invariant, round trip, typing, question, refusal, end, death),
    `name` (the invariant, the round trip, "typing", what a judged gesture found, or the death),
    the message, and the script up to its failing check (`prefix` the gestures before, `check` the
    Check: a round trip, a probe or a judged gesture)."""

    def __init__(self, kind, name, message, script, prefix=None, check=None, signature=None):
        self.kind, self.name, self.message, self.script = kind, name, message, script
        self.prefix, self.check = prefix, check
        # What a cut-down script must still show (the first fact that differed).
        self.signature = signature

    def group(self):
        return "%s %s" % (self.kind, self.name)

    def cause(self):
        """The group and what was found, without window numbers and values (a table's key)."""
        text = re.sub(r"^line \d+ `[^`]*`: ", "", self.message)
        text = re.sub(r"#\d+", "#N", re.sub(r"number=\d+", "number=N", text))
        text = re.sub(r"(was|is) (-?\d+|null|\[[^]]*\]|\"[^\"]*\")", r"\1 …", text)
        return text


class Refused(Exception):
    pass


CHECK_FAILED = re.compile(r"check windows failed: ([a-z-]+):")


class Tally:
    def __init__(self):
        self.commands = 0                          # lines of the seeds' scripts
        self.gestures = collections.Counter()      # by kind
        # the program's invariant checks (and those of its questions and refused quits), round
        # trips by name, typing probes by where the caret was, judged gestures, the quits at the end
        self.checks = collections.Counter()
        self.unsettled = 0                         # lines the invariant check passed unjudged
        self.refused = 0                           # gestures the program refused (picked again)
        self.ends_missed = 0                       # seeds whose quit at the end could not be made

    def add(self, other):
        self.commands += other.commands
        self.gestures.update(other.gestures)
        self.checks.update(other.checks)
        self.unsettled += other.unsettled
        self.refused += other.refused
        self.ends_missed += other.ends_missed


# The program's counts of its window checks (`windowChecks`), as the run counts them: the states
# judged, the questions judged where they asked (`questions-show`), the refused quits judged
# (`refusals-show`), and the lines passed unjudged (None).
PROGRAM_CHECKS = {"made": "invariant checks", "questions": "questions judged", "refusals": "refusals judged",
                  "unsettled": None}


class Run:
    """One program at its prompt with the invariant check on: lines in, dumps out."""

    def __init__(self, program, folder, tally):
        home = os.path.join(folder, "home")
        shutil.rmtree(home, ignore_errors=True)
        self.session = Session(home, *OPTIONS, program=program)
        self.tally = tally
        self.counted = collections.Counter()

    def step(self, lines):
        """Sends the lines: the dump after them, or the program's Ending when it stopped (its
        `index`: the index in `lines` of the line it stopped at, None for none of them)."""
        start = len(self.session.sent)
        text = self.session.send(*lines) if lines else ""
        d = self.session.dump() if text is not None else None
        if d is None:
            ending = self.session.end()
            at = ending.line - 1 - start if ending.line is not None else None
            ending.index = at if at is not None and 0 <= at < len(lines) else None
            return None, ending
        checks = d.get("windowChecks", {})
        for key, counted in PROGRAM_CHECKS.items():
            gained = checks.get(key, 0) - self.counted[key]
            self.counted[key] = checks.get(key, 0)
            if counted:
                self.tally.checks[counted] += gained
            else:
                self.tally.unsettled += gained
        return d, None

    def close(self):
        return self.session.end()


def classify(ending, script, lines):
    """The Finding for a program that stopped while running `lines` after `script`, or raises
    Refused for a gesture's clear refusal."""
    if ending.death:
        name = ending.death.split(":")[0]
        return Finding("death", name, ending.describe(), script + lines, signature=name)
    if ending.index is None:
        return Finding("death", "ended early", "the program ended early: " + ending.describe(), script + lines,
                       signature="ended early")
    # The session's line numbers count its marks and dumps; the script is the lines taken.
    broken = script + lines[:ending.index + 1]
    m = CHECK_FAILED.search(ending.message or "")
    if m:
        return Finding("invariant", m.group(1), "line %d `%s`: %s" % (len(broken), ending.text, ending.message),
                       broken, signature=m.group(1))
    raise Refused(ending.describe())


def run_check(run, check, script, state):
    """Runs a check after the gestures of `script` (`state` the dump they left): (None, the dump
    after) when it held, else (its Finding, None). Raises Refused when the program refused one of
    its lines."""
    before, pre = state, []
    if check.settle:
        before, ending = run.step([SETTLE])
        if before is None:
            return classify(ending, script, [SETTLE]), None
        pre = [SETTLE]
    after, ending = run.step(check.lines)
    if after is None:
        return classify(ending, script + pre, check.lines), None
    run.tally.checks[check.counted(before)] += 1
    problems = check.judge(before, after)
    if not problems:
        return None, after
    first = problems[0]
    return Finding(first.kind, first.name, "%s: %s" % (check.title(), "; ".join(p.text for p in problems)),
                   script + pre + check.lines + [first.expect], prefix=script, check=check,
                   signature=first.signature), None


def replay(program, folder, run, script, tally):
    """After a refused gesture: a new program run with the gestures taken so far. Answers (the
    run, its dump, None), or (the run, None, the Finding) when the replay itself failed."""
    run.close()
    run = Run(program, folder, tally)
    state, ending = run.step(script)
    if state is not None:
        return run, state, None
    try:
        found = classify(ending, [], script)
    except Refused as refused:
        found = Finding("death", "replay", "replaying its gestures failed: %s" % refused, script)
    return run, None, found


def end_of_seed(program, folder, run, state, script, r, tally):
    """The quit that ends a seed, from wherever things are: an open menu or the switcher closed and
    a waiting sheet answered first; a field that refuses meets a refused quit (judged) and is then
    mended by the person; then the quit, answered "Quit" when it asks, after which nothing
    Tuckaway tucked may be left tucked. Answers (run, script, Finding or None)."""
    refused_last = False
    for _ in range(16):
        s = Screen(state, run.session)
        if not s.launched:
            return run, script, None
        check, lines = None, None
        if not s.menus_closed():
            lines = ["switcher hide", SETTLE] if s.switcher else ["key escape", SETTLE]
        elif s.waiting:
            check = g_sheet(s, r)
        elif s.refusing():
            lines = (mend(s) or close_key_sheet(s)) if refused_last else None
            if not lines:
                check = refused_quit(pick_way(s, r, logout=0))
        else:
            check = end_quit(s, r)
        refused_last = (check is not None and check.kind == "refusal") or (refused_last and lines is not None and
                                                                           lines[0] != "key cmd+a")
        try:
            if check:
                found, state = run_check(run, check, script, state)
                if found:
                    return run, found.script, found
                lines = check.lines
            else:
                state, ending = run.step(lines)
                if state is None:
                    found = classify(ending, script, lines)
                    return run, found.script, found
            script = script + lines
            continue
        except Refused:
            pass
        tally.refused += 1
        run, state, found = replay(program, folder, run, script, tally)
        if found:
            return run, found.script, found
    tally.ends_missed += 1
    s = Screen(state)
    print("random-gestures: %s: no quit at its end could be made; fields refusing: %s" % (
        os.path.basename(folder).rsplit("-", 1)[0],
        ", ".join("%s in %s" % (c.get("identifier"), json.dumps(w["title"])) for w, c in s.refusing()) or "none"),
        file=sys.stderr)
    return run, script, None


def run_seed(program, work, seed, commands):
    """Answers (script, Finding or None, tally)."""
    r = random.Random(seed)
    folder = tempfile.mkdtemp(prefix="seed-%d-" % seed, dir=work)
    tally = Tally()
    script = setup(r)
    run = Run(program, folder, tally)
    try:
        state, ending = run.step(script)
        if state is None:
            try:
                return script, classify(ending, [], script), tally
            except Refused as refused:
                return script, Finding("death", "start", "the start failed: %s" % refused, script), tally
        gestures = refused_in_a_row = 0
        while gestures < commands:
            s = Screen(state, run.session)
            if not s.launched:
                break  # Tuckaway quit
            check = lines = None
            roll = r.random()
            share = PROBE_SHARE_CARET if caret_place(state) != "none" else PROBE_SHARE
            if roll < ROUND_TRIP_SHARE:
                trips = round_trips(s)
                if trips:
                    name, trip = r.choice(trips)
                    check, kind = round_trip(name, trip), "round trip " + name
            elif roll < ROUND_TRIP_SHARE + share:
                check, kind = probe(s), "typing probe"
            try:
                if check is None:
                    kind, got = pick(s, r)
                    check, lines = (got, None) if isinstance(got, Check) else (None, got)
                if check:
                    found, state = run_check(run, check, script, state)
                    if found:
                        return found.script, found, tally
                    lines = ([SETTLE] if check.settle else []) + check.lines
                else:
                    state, ending = run.step(lines)
                    if state is None:
                        found = classify(ending, script, lines)
                        return found.script, found, tally
                script += lines
                tally.gestures[kind] += 1
                gestures += 1
                refused_in_a_row = 0
                continue
            except Refused:
                pass
            # Refused: the same again without this gesture.
            tally.refused += 1
            refused_in_a_row += 1
            if refused_in_a_row > MAX_REFUSED:
                break
            run, state, found = replay(program, folder, run, script, tally)
            if found:
                return found.script, found, tally
        run, script, found = end_of_seed(program, folder, run, state, script, r, tally)
        return script, found, tally
    finally:
        ending = run.close()
        tally.commands += len(script)
        shutil.rmtree(folder, ignore_errors=True)


# --- Minimising -------------------------------------------------------------------------------

def reproduce(program, work, finding, prefix):
    """Runs `prefix` (gestures), then the finding's check when it has one (made only where its
    expectation is sound there too: Check.sound): answers
    (the gestures used, the whole failing script ending with its failing check) when it fails the
    same way at its end, else None. A broken invariant or a death counts at whatever line it
    comes (the gestures used end there)."""
    folder = tempfile.mkdtemp(prefix="minimise-", dir=work)
    run = Run(program, folder, Tally())
    try:
        state, ending = run.step(prefix)
        if finding.check is None:
            if state is not None:
                return None
            try:
                found = classify(ending, [], prefix)
            except Refused:
                return None
            if found.kind != finding.kind or found.signature != finding.signature:
                return None
            return found.script, found.script
        if state is None or not finding.check.sound(Screen(state, run.session)):
            return None
        try:
            found, _ = run_check(run, finding.check, prefix, state)
        except Refused:
            return None
        if found is None or found.kind != finding.kind or found.signature != finding.signature:
            return None
        return prefix, found.script
    finally:
        run.close()
        shutil.rmtree(folder, ignore_errors=True)


def minimise(program, work, finding, jobs=1):
    """Delta debugging over the gesture lines before the failing check: the smallest script found
    that still fails the same way at its end (None when the failure does not come again). The
    complements of one round are tried `jobs` at a time; the first in order that fails is taken."""
    first = reproduce(program, work, finding, finding.prefix if finding.check else finding.script)
    if first is None:
        return None
    current, script = first

    def attempt(candidate):
        return reproduce(program, work, finding, candidate) if candidate else None

    n = 2
    pool = concurrent.futures.ThreadPoolExecutor(max(1, jobs))
    while len(current) >= 2:
        size = max(1, len(current) // n)
        chunks = [current[i:i + size] for i in range(0, len(current), size)]
        complements = [[x for j, c in enumerate(chunks) if j != i for x in c] for i in range(len(chunks))]
        reduced = False
        for start in range(0, len(complements), max(1, jobs)):
            tried = list(pool.map(attempt, complements[start:start + max(1, jobs)]))
            found = next((f for f in tried if f), None)
            if found:
                (current, script), n, reduced = found, max(n - 1, 2), True
                break
        if not reduced:
            if n >= len(current):
                break
            n = min(len(current), n * 2)
    # One line at a time, from the end.
    i = len(current) - 1
    while i >= 0:
        found = attempt(current[:i] + current[i + 1:])
        if found:
            current, script = found
        i = min(i - 1, len(current) - 1)
    pool.shutdown()
    return script


def scenario_text(seed, finding, lines):
    head = "# random_gestures.py seed %d: %s\n# %s\n" % (seed, finding.group(), finding.message.replace("\n", " "))
    tail = ["check windows"] if finding.kind == "invariant" else []
    return head + "\n".join(lines + tail) + "\n"


# --- Main -------------------------------------------------------------------------------------

def parse_seeds(text):
    """A-B, A, or a list of those joined by commas."""
    seeds = []
    for part in text.split(","):
        m = re.fullmatch(r"(\d+)(?:-(\d+))?", part)
        if not m:
            raise argparse.ArgumentTypeError("seeds are A-B, A or a list of them joined by commas, not %r" % text)
        seeds += range(int(m.group(1)), int(m.group(2) or m.group(1)) + 1)
    return seeds


def main():
    parser = argparse.ArgumentParser(
        description="Seeded random gestures at the tuckaway program, with the window invariants checked "
                    "after every line, round trips, typing probes, questions, refused quits and a quit at "
                    "each seed's end (the docstring of this file tells what each judges).")
    parser.add_argument("program", help="the tuckaway program")
    parser.add_argument("source", help="the source folder")
    parser.add_argument("--seeds", type=parse_seeds, default=CI_SEEDS)
    parser.add_argument("--commands", type=int, default=CI_COMMANDS, help="gestures per seed")
    parser.add_argument("--jobs", type=int, default=max(1, min(2, len(os.sched_getaffinity(0)))))
    parser.add_argument("--script", action="store_true", help="print each seed's script")
    parser.add_argument("--minimise", action="store_true", help="cut each failing seed's script down")
    parser.add_argument("--minimised-dir", help="write each minimised scenario there as seed-N.tk")
    args = parser.parse_args()
    global Session
    from program_run import Session  # noqa: E402  (reads PROGRAM SOURCE from sys.argv)

    work = tempfile.mkdtemp(prefix="tk-random-gestures-")
    tally = Tally()
    try:
        with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
            outcomes = list(pool.map(lambda seed: (seed, run_seed(args.program, work, seed, args.commands)),
                                     args.seeds))
        for _, (_, _, t) in outcomes:
            tally.add(t)
        failed = [(seed, script, found) for seed, (script, found, _) in outcomes if found]
        for seed, (script, found, _) in outcomes:
            if args.script:
                print("# seed %d%s\n%s\n" % (seed, " fails: " + found.group() if found else "", "\n".join(script)))
        for seed, script, found in failed:
            print("FAILED: seed %d: %s: %s (line %d: %s)" % (seed, found.group(), found.message, len(script),
                                                             script[-1]), file=sys.stderr)
        if args.minimise:
            for seed, _, found in failed:
                small = minimise(args.program, work, found, args.jobs)
                if small is None:
                    print("# seed %d, %s: not reproduced when run again" % (seed, found.group()))
                    continue
                text = scenario_text(seed, found, small)
                print("# seed %d, %s, minimised:\n%s" % (seed, found.group(), text))
                if args.minimised_dir:
                    os.makedirs(args.minimised_dir, exist_ok=True)
                    with open(os.path.join(args.minimised_dir, "seed-%d.tk" % seed), "w") as f:
                        f.write(text)
        if failed and not args.minimise:
            print("(--seeds N --script prints a seed's script, --minimise cuts it down)", file=sys.stderr)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    groups = collections.defaultdict(list)
    causes = collections.defaultdict(list)
    for seed, _, found in failed:
        groups[found.group()].append(seed)
        causes[found.cause()].append(seed)
    print("random-gestures: %d seeds, %d commands, %d gestures refused and picked again"
          % (len(outcomes), tally.commands, tally.refused))
    print("random-gestures: gestures by kind: " + ", ".join("%s %d" % kv for kv in sorted(tally.gestures.items())))
    c = tally.checks
    trips = sorted((k[len("round trip "):], n) for k, n in c.items() if k.startswith("round trip "))
    probes = sorted(((k[len("probe "):], n) for k, n in c.items() if k.startswith("probe ")),
                    key=lambda kv: (kv[0] == "none", kv[0]))
    caret = sum(n for place, n in probes if place != "none")
    questions = sorted((k[len("question "):], n) for k, n in c.items() if k.startswith("question "))
    print("random-gestures: checks: %d invariant checks made (%d lines passed unjudged, their notices on the way), "
          "%d questions judged, %d refusals judged; round trips %d (%s); typing probes %d, %d meeting a caret (%s); "
          "queued answers judged taken %d (%s), %d refused quits judged; %d end-of-run quits%s"
          % (c["invariant checks"], tally.unsettled, c["questions judged"], c["refusals judged"],
             sum(n for _, n in trips), ", ".join("%s %d" % kv for kv in trips), sum(n for _, n in probes), caret,
             ", ".join("%s %d" % kv for kv in probes), sum(n for _, n in questions),
             ", ".join("%s %d" % kv for kv in questions), c["refused quits"], c["end quits"],
             " (%d seeds ended without one: the quit could not be made)" % tally.ends_missed
             if tally.ends_missed else ""))
    for group, seeds in sorted(groups.items()):
        print("random-gestures: failed: %s: %d seed(s): %s" % (group, len(seeds), " ".join(map(str, seeds))))
    for cause, seeds in sorted(causes.items(), key=lambda kv: -len(kv[1])):
        print("random-gestures: cause: %s: %d seed(s): %s" % (cause, len(seeds), " ".join(map(str, seeds))))
    print("random-gestures: %d passed, %d failed" % (len(outcomes) - len(failed), len(failed)))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
