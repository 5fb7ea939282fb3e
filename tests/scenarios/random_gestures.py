#!/usr/bin/python3
"""Seeded random gestures of a person at the tuckaway program, with three
kinds of checks: the window invariants (docs/ui.md, "Window invariants")
after every command (`--check-windows`), round trips, and typing probes.

Each seed drives one run of the program at its prompt on standard input
(tests/scenarios/program_run.py's Session): a few settings (on a share of
seeds the floating layer for collapsed windows from the start), `launch`,
then gestures — clicks and double-clicks on title bars and collapsed
windows, drags of our windows' title bars and of strips, our windows'
close buttons, keys, our menus and the status item's, contextual menus,
the Dock, the switcher, applications hidden, shown and quit, the other
applications' windows opened, raised, closed, minimised and brought back
from the Dock, screens and spaces, tucks and restores by every way, the
preference panes' sheets (opened and ended by their buttons), their
settings and their fields typed into (the Applications pane's title-bar
height, the sheets' fields), the feedback form typed into and cancelled.
Each next gesture is picked (with `random.Random(seed)`) from what the last
`dump` shows, so that it aims at what is on screen.

**Round trips** are gestures a person makes expecting to be back where they
were. Before and after each (the desktop settled by `wait 0.5` first), the
run compares the active application, our active and key windows, every
editable field's first-responder state, text, selection and whether it
draws its caret, and the answers still queued; a difference fails the
seed, naming the round trip and what differed. Each is made only where
that expectation is sound:
- `space`: a switch to the other space and back. The desktop activates the
  application of the new space's front window, and coming back that of
  this space's front window (docs/ui.md, "Spaces"); so only while this
  space's front window (the first that the desktop would pick) belongs to
  the active application, which then comes back; and when that is Tuckaway,
  only while its active window is the one in front of its others here
  (floating strips aside, as for `about`), so that the window the desktop
  gives the keys to coming back is the active window, which never left.
- `hide`: Hide Tuckaway (its key, Control-Command-H, or the menu), then a
  click on its Dock icon (not Command-H: while a collapsed window is
  active, that is the application menu's Hide of that window's
  application; Option-Command-H is Hide Others); only while Tuckaway is the active application, not hidden,
  with its active window showing on this space. Hidden, our windows keep the
  active window and the keys; the click shows them again and activates us
  (docs/ui.md, "Activation brings the active window forward"). With no
  window of ours showing, the click is a reopen, not a return.
- `menu`: a menu of ours opened (`menu MENU` only opens it), then Escape:
  a menu lasts no longer than its turn and chooses nothing on Escape; the
  keys and the caret were never handed anywhere.
- `switcher`: the application switcher shown, then hidden without a choice
  (Escape): nothing is chosen, no application comes forward.
- `quit`: Tuckaway's Quit (Option-Command-Q) with "confirmQuit" on,
  cancelled at its question ("Cancel Quit"): the question is a panel
  holding the keys for a while; when it goes the keys return to the active
  window (docs/ui.md, "The active window"), and the queued answer is taken.
- `about`: About Tuckaway from the menu, then closed by Command-W, while
  About was not showing and the active window shows here, in front of our
  other windows but for floating strips (a floating strip stands in front
  by its level and takes nothing: tests/scenarios/floating-strip-and-about.tk):
  the window active before About is the one in front again, and takes
  over.
None is made while a menu is open, a sheet waits for its answer, or the
switcher shows.

**Typing probes**: now and then, once the desktop has settled (`wait 0.5`),
a letter no shortcut takes (`key x`) is typed. When a field of ours draws
its caret (`drawsFocus` in the dump), its text must gain the letter at its
selection (the selection replaced) and no other field of ours change; when
none does, no field of ours may change. Not while a menu or a pop-up's list
is open, or the switcher shows (the keys are theirs then).

A gesture the program refuses (a clear error at one of its lines: it aimed
at something covered, a menu item that is disabled) is no finding: the run
starts again, replays the gestures taken so far and picks another. A
broken invariant, a failed round trip or typing probe ends the seed and
fails the run, and so does the program dying, hanging or ending early for
any other reason (a signal, an abort, a sanitizer's report, an exit status
but a script's stop, the time-out): that is never taken for a refusal.

The invariant checks counted are those the program made: its dump's
`windowChecks.made` (a line whose desktop notices are still on their way
passes unjudged, `unsettled`; docs/commands.md, `check windows`).

Options: `--seeds A-B` (or A, or a list of them joined by commas; default: the fixed set run in CI), `--commands N`
gestures per seed, `--jobs N`, `--script` (print each seed's script),
`--minimise` (cut a failing seed's script down by delta debugging to a
small .tk scenario that ends with the failing check: `check windows` for a
broken invariant, an `expect` line of a value a round trip or a probe
should have left; a cut-down script counts only when it fails the same
way at its end, its round trip or probe still made where its expectation
is sound), `--minimised-dir DIR` (write each minimised scenario
there as seed-N.tk).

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
from program_run import Session  # noqa: E402  (reads PROGRAM SOURCE from sys.argv)

# The network work a gesture may start (the privacy page, an update check)
# goes to a closed port on this machine and fails at once.
INFO = ["--info", "TKUpdateFeedURL=https://127.0.0.1:9/tk/appcast.xml",
        "--info", "TKPrivacyPolicyURL=https://127.0.0.1:9/privacy.php"]
OPTIONS = ["--check-windows", *INFO]
# The seeds CI runs, and the gestures of each: sized to stay within about
# two to three minutes on two cores under the sanitizers (twelve seeds of 45
# gestures that pass take 70 s there, with --jobs 2).
CI_SEEDS = range(1, 13)
CI_COMMANDS = 50
# A seed whose gestures are refused this often in a row ends early.
MAX_REFUSED = 12
# How often a checked step is a round trip or a typing probe.
ROUND_TRIP_SHARE = 0.14
PROBE_SHARE = 0.12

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
SHEET_ENDS = ["Cancel", "Save", "Continue", "OK", "Done"]
DEBUG_ITEMS = ["Running Applications", "Window List", "Application Records", "Accessibility Data",
               "Debug Preferences…"]
FEEDBACK = "Tuckaway Feedback"
TEXTS = ["Ann", "ann@example.com", "It hid.", "42", "12", "x y"]
# The letter of the typing probes: no shortcut of ours or of the desktop takes it bare.
LETTER = "x"
SETTLE = "wait 0.5"


# --- What shows -------------------------------------------------------------------------------

class Screen:
    """What a person sees, read from the dump."""

    def __init__(self, d):
        self.d = d
        self.frontmost = (d["frontmost"] or {}).get("name")
        self.apps = {a["name"]: a for a in d["applications"]}
        self.menu_bar = d["menuBar"]
        self.our_menus = US in self.menu_bar["shown"]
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

    def owner(self, number):
        """The name of the application whose window this is, with its space (0: every space)."""
        if number in self.own:
            return US, self.own[number]["space"]
        for name, a in self.apps.items():
            for w in a["windows"]:
                if w["number"] == number:
                    return name, w["space"]
        return None, None

    def front_of_space(self):
        """The application whose window the desktop brings forward on coming back to this space:
        the front window on screen that lives on it (a window on every space does not count)."""
        for number in self.d["onScreen"]:
            name, space = self.owner(number)
            if name is None or space != self.space:
                continue
            if self.apps.get(name, {}).get("policy") != "regular":
                continue
            return name
        return None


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
# what shows.

def g_dock_us(s, r):
    if s.menu_bar["activationPolicy"] != "regular":
        return None
    return ["dock click " + US, "wait 0.5"]


def g_dock_other(s, r):
    names = [n for n in OTHERS if s.running(n)]
    return ["dock click " + r.choice(names), "wait 0.5"] if names else None


def g_dock_menu(s, r):
    names = [n for n in OTHERS if s.running(n)]
    if s.menu_bar["activationPolicy"] == "regular":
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
    if s.menu_bar["activationPolicy"] != "regular":
        names.remove(US)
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


def g_quit(s, r):
    """Tuckaway's own Quit (Option-Command-Q) while "confirmQuit" is on: cancelled,
    or rarely taken (the run ends)."""
    if not (s.our_menus and s.frontmost == US):
        return None
    return ["answer " + ("Quit" if r.random() < 0.1 else quoted("Cancel Quit")), "key cmd+opt+q", "wait 0.5"]


def g_quit_application(s, r):
    """The application menu's Quit (Command-Q) for the active collapsed window's application."""
    if not (s.our_menus and s.frontmost == US and s.collapsed):
        return None
    return ["answer Cancel", "key cmd+q", "wait 0.5"]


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
        return ["click %s control %s" % (here, r.choice(SHEET_BUTTONS[pane])), "wait 0.5"]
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
        return ["answer " + quoted(choice), "wait 0.5"]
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


GESTURES = [(g_dock_us, 6), (g_dock_other, 4), (g_dock_menu, 2), (g_app, 3), (g_switcher, 2), (g_space, 3),
            (g_screens, 1), (g_menu, 9), (g_status, 4), (g_key, 6), (g_quit, 1), (g_quit_application, 1),
            (g_click_real, 3), (g_real_window, 3), (g_tuck, 7), (g_collapsed, 6), (g_drag, 2),
            (g_close_button, 3), (g_prefs, 6), (g_type, 5), (g_sheet, 4), (g_feedback, 3), (g_defaults, 2),
            (g_wait, 1)]


def setup(r):
    lines = ["defaults write enableDebugMenu true", "defaults write confirmQuit true"]
    if r.random() < 0.35:
        lines.append("defaults write windowLayeringDefault 1")
    return lines + ["launch", "wait 1"]


def pick(s, r):
    """(kind, lines) of the next gesture."""
    # A sheet waiting for its answer, or an open menu, is seen to first most of the time.
    if s.waiting and r.random() < 0.5:
        return "g_sheet", g_sheet(s, r)
    if s.open_menu and r.random() < 0.8:
        return "g_open_menu", g_open_menu(s, r)
    while True:
        gesture = r.choices([g for g, _ in GESTURES], [w for _, w in GESTURES])[0]
        lines = gesture(s, r)
        if lines:
            return gesture.__name__, lines


# --- Round trips and typing probes -----------------------------------------------------------

def quit_confirmed(session):
    """Whether "confirmQuit" is on (a General pane's tick may have turned it off)."""
    text = session.send("defaults read confirmQuit")
    return text is not None and text.strip() == "true"


def active_in_front(s):
    """Whether our active window stands in front of our other windows on this space, floating
    strips aside (a strip on the floating layer stands in front by its level and takes nothing)."""
    ours = [n for n in s.d["onScreen"] if n in s.own and s.own[n]["space"] in (0, s.space)
            and not (n in s.collapsed_numbers and s.own[n]["level"] > 0)]
    return bool(ours) and ours[0] == s.active


def refusing_field(s):
    """Whether a field of ours that shows (on any space) is being edited with a text it does not
    take (drawn red): it refuses to end its editing, so a quit is refused before it asks
    (docs/ui.md, "Quitting": the window comes forward, taking the person to its space, with the
    field's text and selection as they were)."""
    return any(c.get("editing") and c.get("background", [0])[0] == 1 and c.get("background", [0, 1])[1] == 0
               for w in s.own.values() if w["visible"] for c in w.get("controls", []))


def round_trips(s, session):
    """The round trips whose expectation is sound now: (name, lines) each."""
    if s.busy() or not s.launched:
        return []
    trips = []
    others = [i for i in s.spaces if i != s.space]
    if others and s.frontmost is not None and s.front_of_space() == s.frontmost and \
            (s.frontmost != US or active_in_front(s)):
        trips.append(("space", ["space switch %d" % others[0], SETTLE, "space switch %d" % s.space, SETTLE]))
    ours_active = s.frontmost == US and not s.hidden(US) and s.menu_bar["activationPolicy"] == "regular"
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
    names = [n for n in OTHERS if s.running(n)] + ([US] if s.menu_bar["activationPolicy"] == "regular" else [])
    if names:
        trips.append(("switcher", ["switcher show " + names[len(names) // 2], "switcher hide", SETTLE]))
    if ours_active and s.our_menus and not refusing_field(s) and quit_confirmed(session):
        trips.append(("quit", ["answer " + quoted("Cancel Quit"), "key cmd+opt+q", SETTLE]))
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
    it was."""
    now = {path: value for _, path, value in focus_facts(after)}
    texts, expects, signatures = [], [], []
    for what, path, value in focus_facts(before):
        found = now.get(path, "(gone)")
        if found != value:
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


class Check:
    """A round trip or a typing probe: its lines and how to judge them."""

    def __init__(self, kind, name, lines):
        self.kind, self.name, self.lines = kind, name, lines

    def judge(self, before, after):
        return compare_probe(before, after) if self.kind == "typing" else compare_round_trip(before, after)

    def title(self):
        return "typing probe" if self.kind == "typing" else "round trip `%s`" % self.name


def probe(s):
    if s.busy() or not s.launched:
        return None
    return Check("typing", "typing", ["key " + LETTER])


# --- Running ----------------------------------------------------------------------------------

class Finding:
    """What failed a seed: `kind` (invariant, round trip, typing, death), `name` (the invariant,
    the round trip, "typing", or the death), the message, and the script up to its failing check
    (`prefix` the gestures before, `check` the Check for a round trip or a probe)."""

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
        self.checks = collections.Counter()        # invariant checks, round trips, typing probes
        self.unsettled = 0                         # lines the invariant check passed unjudged
        self.refused = 0                           # gestures the program refused (picked again)

    def add(self, other):
        self.commands += other.commands
        self.gestures.update(other.gestures)
        self.checks.update(other.checks)
        self.unsettled += other.unsettled
        self.refused += other.refused


class Run:
    """One program at its prompt with the invariant check on: lines in, dumps out."""

    def __init__(self, program, folder, tally):
        home = os.path.join(folder, "home")
        shutil.rmtree(home, ignore_errors=True)
        self.session = Session(home, *OPTIONS, program=program)
        self.tally = tally
        self.counted = {"made": 0, "unsettled": 0}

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
        for key in ("made", "unsettled"):
            gained = checks.get(key, 0) - self.counted[key]
            self.counted[key] = checks.get(key, 0)
            if key == "made":
                self.tally.checks["invariant checks"] += gained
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


def run_check(run, check, script):
    """Runs a round trip or a probe after the gestures of `script`: (None, the dump after) when it
    held, else (its Finding, None). Raises Refused when the program refused one of its lines."""
    before, ending = run.step([SETTLE])
    if before is None:
        return classify(ending, script, [SETTLE]), None
    after, ending = run.step(check.lines)
    if after is None:
        return classify(ending, script + [SETTLE], check.lines), None
    texts, expects, signatures = check.judge(before, after)
    run.tally.checks["round trips" if check.kind == "round trip" else "typing probes"] += 1
    if not texts:
        return None, after
    lines = script + [SETTLE] + check.lines
    return Finding(check.kind, check.name, "%s: %s" % (check.title(), "; ".join(texts)), lines + expects[:1],
                   prefix=script, check=check, signature=signatures[0]), None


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
            s = Screen(state)
            if not s.launched:
                break  # Tuckaway quit
            check = None
            roll = r.random()
            if roll < ROUND_TRIP_SHARE:
                trips = round_trips(s, run.session)
                if trips:
                    name, lines = r.choice(trips)
                    check = Check("round trip", name, lines)
            elif roll < ROUND_TRIP_SHARE + PROBE_SHARE:
                check = probe(s)
            try:
                if check:
                    kind = "round trip " + check.name if check.kind == "round trip" else "typing probe"
                    found, state = run_check(run, check, script)
                    if found:
                        return found.script, found, tally
                    lines = [SETTLE] + check.lines
                else:
                    kind, lines = pick(s, r)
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
            run.close()
            run = Run(program, folder, tally)
            state, ending = run.step(script)
            if state is None:
                try:
                    found = classify(ending, [], script)
                except Refused as refused:
                    found = Finding("death", "replay", "replaying its gestures failed: %s" % refused, script)
                return found.script, found, tally
        return script, None, tally
    finally:
        ending = run.close()
        tally.commands += len(script)
        shutil.rmtree(folder, ignore_errors=True)


# --- Minimising -------------------------------------------------------------------------------

def reproduce(program, work, finding, prefix):
    """Runs `prefix` (gestures), then the finding's round trip or probe when it has one: answers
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
        if state is None or not still_sound(Screen(state), run.session, finding.check):
            return None
        try:
            found, _ = run_check(run, finding.check, prefix)
        except Refused:
            return None
        if found is None or found.kind != finding.kind or found.signature != finding.signature:
            return None
        return prefix, found.script
    finally:
        run.close()
        shutil.rmtree(folder, ignore_errors=True)


def still_sound(s, session, check):
    """Whether the round trip or the probe would be made where a cut-down script leaves the
    desktop: its expectation holds there too."""
    if check.kind == "typing":
        return probe(s) is not None
    return any(name == check.name and lines == check.lines for name, lines in round_trips(s, session))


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
    head = "# random_gestures.py seed %d: %s\n# %s\n" % (seed, finding.group(), finding.message)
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
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("source")
    parser.add_argument("--seeds", type=parse_seeds, default=CI_SEEDS)
    parser.add_argument("--commands", type=int, default=CI_COMMANDS, help="gestures per seed")
    parser.add_argument("--jobs", type=int, default=max(1, min(2, len(os.sched_getaffinity(0)))))
    parser.add_argument("--script", action="store_true", help="print each seed's script")
    parser.add_argument("--minimise", action="store_true", help="cut each failing seed's script down")
    parser.add_argument("--minimised-dir", help="write each minimised scenario there as seed-N.tk")
    args = parser.parse_args()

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
    print("random-gestures: checks: %d invariant checks made (%d lines passed unjudged, their notices on the way), "
          "%d round trips, %d typing probes" % (tally.checks["invariant checks"], tally.unsettled,
                                                tally.checks["round trips"], tally.checks["typing probes"]))
    for group, seeds in sorted(groups.items()):
        print("random-gestures: failed: %s: %d seed(s): %s" % (group, len(seeds), " ".join(map(str, seeds))))
    for cause, seeds in sorted(causes.items(), key=lambda kv: -len(kv[1])):
        print("random-gestures: cause: %s: %d seed(s): %s" % (cause, len(seeds), " ".join(map(str, seeds))))
    print("random-gestures: %d passed, %d failed" % (len(outcomes) - len(failed), len(failed)))
    return 1 if failed else 0


sys.exit(main())
