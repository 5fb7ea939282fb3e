#!/usr/bin/python3
"""Every way of showing or activating Tuckaway, tried on every window of
ours, through the tuckaway program as a person meets it.

A case is a way × a window × a variant:

- the window (About, each preference pane, the feedback form, the Debug
  menu's windows, a title-bar strip, a thumbnail) is shown and made active;
- variant "plain", "sheet" (a sheet hangs from it, where it has one),
  "floating" (the floating layer on, and a strip of another window present)
  or "behind" (another window of ours open behind it);
- another application then covers it: Finder comes forward (its Dock icon),
  or Tuckaway is hidden first, or — for the ways that need our menus —
  Finder's window is raised over it while Tuckaway stays the active
  application;
- the way brings Tuckaway back: a click on its Dock icon, the Dock menu's
  Show, `app activate`, another application's unhide, the switcher, the
  status item's three items, the main menu's item for the window, a restore
  by the Window menu's key or by a rule's global shortcut;
- then Command-W.

The expected outcome comes from the rules of window order and the keys
(docs/ui.md, "Window order and the keys have one owner"; docs/app-life.md,
Close Window): a sheet is directly above its window at its level; one
window of ours is active (`tuckaway.activeWindow`) and draws active only
while Tuckaway is the active application, with its sheet; an activation
brings the active window (or the window asked for) in front with the keys,
the Dock icon and the switcher all our windows in their order; the Dock's
Show and an unhide show Tuckaway without activating it; a floating window
stays above normal ones; Command-W closes the active window, beeps when it
cannot (a sheet hangs), never closes a collapsed window that only stands in
front, and for an active collapsed window closes it and its real window.

By default a covering subset runs (every way, window and variant at least
once, every way with every variant and every kind of window it has, and a
menu item asking for the window made active with every variant); `--all` runs the whole
product; `--table FILE` writes the outcome of every case run as a markdown
table; `--case TEXT` runs only the cases whose name holds TEXT, and
`--script` prints their scripts instead of running them.

Usage: window_order_matrix.py TUCKAWAY_PROGRAM SOURCE_DIR [--all] [--table FILE] [--jobs N] [--case TEXT] [--script]
"""
import argparse
import concurrent.futures
import json
import os
import shutil
import subprocess
import sys
import tempfile

# The network work a case may start (the privacy page, an update check) goes
# to a closed port on this machine and fails at once.
OPTIONS = ["--info", "TKUpdateFeedURL=https://127.0.0.1:9/tk/appcast.xml",
           "--info", "TKPrivacyPolicyURL=https://127.0.0.1:9/privacy.php"]
# Far more than a run takes even under a sanitizer on a loaded machine; a
# program that does not end is ended after it, and the case fails.
RUN_TIMEOUT = 600

TUCKAWAY = "Tuckaway"
COVERING_APP = "Finder"
COVERING_WINDOW = "Finder/Documents"
# The strip that stands on the floating layer in the "floating" variant, and
# the real window that the strip and thumbnail windows tuck.
FLOATING_STRIP = ("Books", "Moby-Dick")
TUCKED = ("TextEdit", "Notes.txt")
PARTS = ["frontmost", "onScreen", "ownWindows", "applications", "tuckaway.activeWindow",
         "tuckaway.sounds.beeps", "tuckaway.collapsedWindows", "keyPresses"]
# The key code of W: Command-W reaching another application shows in
# `keyPresses` as "PID:13:FLAGS".
W_KEY_CODE = 13


# --- The windows ----------------------------------------------------------------------------

class Window:
    """One window of ours: how a person shows it (and makes it active), how
    the dump finds it, its sheet, and the menu items that ask for it."""

    def __init__(self, name, show, find, sheet=None, status=None, menu=None, collapsed=None, kind=None):
        self.name = name
        self.kind = kind or collapsed or name  # About, preference pane, diagnostic window …
        self.show = show
        self.find = find          # (member, value) of ownWindows
        self.sheet = sheet        # (lines, (member, value)) or None
        self.status = status      # the status item's item that shows it
        self.menu = menu          # the main menu's MENU/ITEM that shows it
        self.collapsed = collapsed  # "strip" or "thumbnail"


def pane(name, sheet=None):
    show = ["menu Tuckaway/Preferences…"] + ([] if name == "Actions" else ['click Actions control "%s"' % name])
    return Window("Prefs " + name, show, ("class", "PrefsWindow"), sheet, "Preferences…", "Tuckaway/Preferences…",
                  kind="preference pane")


def diagnostic(title, item=None):
    return Window(title, ["menu Debug/" + (item or title)], ("title", title), menu="Debug/" + (item or title),
                  kind="diagnostic window")


def sheet(lines, member, value):
    return (lines, (member, value))


FORM = '"Tuckaway Feedback"'
WINDOWS = [
    Window("About", ["menu Tuckaway/About Tuckaway"], ("title", "About Tuckaway"),
           status="About Tuckaway", menu="Tuckaway/About Tuckaway"),
    pane("Actions", sheet(["click Actions control addAction"], "title", "New Action")),
    pane("Title Bar", sheet(['click "Title Bar" control "Change..."'], "title", "Finder Window Options")),
    pane("Thumbnails", sheet(['click Thumbnails control "Margins and Spacing..."'], "title", "Margins and Spacing")),
    pane("Keyboard"),
    pane("Applications", sheet(['click Applications control "Reset Applications..."'],
                               "title", "Are you sure you want to reset to the default settings?")),
    # General asks in a sheet only while Tuckaway is an agent, without its
    # Dock icon and main menu: not a state these ways start from.
    pane("General"),
    pane("Advanced", sheet(['click Advanced control "Reset ALL Preferences to Default Settings..."'],
                           "title", "Are you sure you want to reset ALL preferences to their default settings?")),
    # The privacy page's fetch fails at once (OPTIONS); it is waited for, so
    # that its end comes before the way.
    pane("Updates", sheet(['click Updates control "About Analytics and Privacy..."', "wait uploads"],
                          "class", "PrivacyWindow")),
    Window("Feedback", ["menu Tuckaway/Send Feedback…"], ("title", "Tuckaway Feedback"),
           sheet(["click %s control profileHelpButton" % FORM], "class", "InfoWindow"),
           status="Send Feedback…", menu="Tuckaway/Send Feedback…"),
    diagnostic("Running Applications"),
    diagnostic("Window List"),
    diagnostic("Application Records"),
    diagnostic("Accessibility Data"),
    diagnostic("Debug Preferences", "Debug Preferences…"),
    # TextEdit in front first: a double-click with Command held on a window
    # of an application in the background does not bring it forward.
    Window("Strip", ["click %s/%s" % TUCKED, "double-click %s/%s" % TUCKED, "wait 0.5",
                     "click collapsed %s" % TUCKED[1]], ("title", TUCKED[1]), collapsed="strip"),
    Window("Thumbnail", ["click %s/%s" % TUCKED, "double-click %s/%s with cmd" % TUCKED, "wait 0.5",
                         "click collapsed %s" % TUCKED[1]], ("title", TUCKED[1]), collapsed="thumbnail"),
]
WINDOW = {w.name: w for w in WINDOWS}
# What the status item's items and the main menu's items ask for.
ASKED_BY_STATUS = {"About Tuckaway": WINDOW["About"], "Preferences…": WINDOW["Prefs Actions"],
                   "Send Feedback…": WINDOW["Feedback"]}


# --- The ways ---------------------------------------------------------------------------------

class Way:
    """A way of bringing Tuckaway back: the state it starts from ("covered":
    Finder came forward over our window; "hidden": Tuckaway hidden, then
    Finder forward; "raised": Finder's window raised over ours while we stay
    the active application), its lines, and what it does by the rules:
    "all" brings all our windows forward, "activate" the active window,
    "show" shows us without activating, "ask" puts the window asked for in
    front, "restore" restores the active collapsed window."""

    def __init__(self, name, start, lines, kind, asks=None, applies=None):
        self.name = name
        self.start = start
        self.lines = lines
        self.kind = kind
        self.asks = asks          # window -> the window asked for
        self.applies = applies or (lambda window: True)


def status_way(item, start):
    asked = ASKED_BY_STATUS[item]
    return Way("status %s%s" % (item, " (hidden)" if start == "hidden" else ""), start,
               lambda w: ["menu status/" + item], "ask",
               asks=lambda w: w if w.status == item else asked)


def hot_key(window):
    # The default rules' global shortcuts: Command-M (strip), Control-B (thumbnail).
    return ["key cmd+m" if window.collapsed == "strip" else "key ctrl+b"]


WAYS = [
    Way("Dock click", "covered", lambda w: ["dock click Tuckaway"], "all"),
    Way("Dock click (hidden)", "hidden", lambda w: ["dock click Tuckaway"], "all"),
    Way("Dock menu Show (hidden)", "hidden", lambda w: ["dock menu Tuckaway/Show"], "show"),
    Way("app activate", "covered", lambda w: ["app activate Tuckaway"], "activate"),
    Way("app activate (hidden)", "hidden", lambda w: ["app activate Tuckaway"], "activate"),
    Way("app unhide (hidden)", "hidden", lambda w: ["app unhide Tuckaway"], "show"),
    Way("switcher", "covered", lambda w: ["switcher show Tuckaway", "switcher choose"], "all"),
    Way("switcher (hidden)", "hidden", lambda w: ["switcher show Tuckaway", "switcher choose"], "all"),
    status_way("About Tuckaway", "covered"),
    status_way("About Tuckaway", "hidden"),
    status_way("Preferences…", "covered"),
    status_way("Preferences…", "hidden"),
    status_way("Send Feedback…", "covered"),
    status_way("Send Feedback…", "hidden"),
    Way("main menu", "raised", lambda w: ["menu " + w.menu], "ask", asks=lambda w: w,
        applies=lambda w: w.menu is not None),
    Way("restore key ⌘R", "raised", lambda w: ["key cmd+r"], "restore", applies=lambda w: w.collapsed is not None),
    Way("rule's global shortcut", "raised", hot_key, "restore", applies=lambda w: w.collapsed is not None),
]
VARIANTS = ["plain", "sheet", "floating", "behind"]


def behind(window):
    """The window of ours shown before `window` in the variant "behind", so
    that it stands behind it."""
    return WINDOW["Window List"] if window is WINDOW["About"] else WINDOW["About"]


class Case:
    def __init__(self, way, window, variant):
        self.way, self.window, self.variant = way, window, variant
        self.name = "%s × %s × %s" % (way.name, window.name, variant)
        self.asked = way.asks(window) if way.asks else window

    def applies(self):
        return self.way.applies(self.window) and (self.variant != "sheet" or self.window.sheet is not None)

    def script(self):
        lines = ["defaults write enableDebugMenu true"]
        if self.variant == "floating":
            lines.append("defaults write windowLayeringDefault 1")
        lines += ["launch", "wait 1", "dock click %s" % TUCKAWAY, "wait 0.5"]
        if self.variant == "floating":
            lines += ["double-click %s/%s" % FLOATING_STRIP, "wait 0.5"]
        elif self.variant == "behind":
            lines += behind(self.window).show + ["wait 0.5"]
        lines += self.window.show + ["wait 0.5"]
        if self.variant == "sheet":
            lines += self.window.sheet[0] + ["wait 0.5"]
        lines += snapshot("made")
        if self.way.start == "hidden":
            lines += ["menu %s/Hide %s" % (TUCKAWAY, TUCKAWAY), "wait 0.5", "dock click " + COVERING_APP, "wait 0.5"]
        elif self.way.start == "covered":
            lines += ["dock click " + COVERING_APP, "wait 0.5"]
        else:
            lines += ["window raise " + COVERING_WINDOW, "wait 0.5"]
        lines += snapshot("covered")
        lines += self.way.lines(self.window) + ["wait 0.5"]
        lines += snapshot("after")
        lines += ["key cmd+w", "wait 1"]
        lines += snapshot("closed")
        return lines


def snapshot(name):
    lines = []
    for part in PARTS:
        lines += ["echo @@ %s %s" % (name, part), "dump " + part]
    return lines


def all_cases():
    return [Case(way, window, variant) for way in WAYS for window in WINDOWS for variant in VARIANTS]


def covering_subset(cases):
    """A few cases that together hold every way, every window, every variant,
    every way with every variant it has and with every kind of window it
    applies to, and every way that asks for a window with every variant of
    the window asked for being the one made active: each pick is the case
    that adds the most of those not held yet (of those, the one whose window
    was picked least, then the first in the product's order)."""
    def items(case):
        held = {("way", case.way.name), ("window", case.window.name), ("variant", case.variant),
                ("way×variant", case.way.name, case.variant), ("way×kind", case.way.name, case.window.kind)}
        if case.way.asks and case.asked is case.window:
            held.add(("asks for itself×variant", case.way.name, case.variant))
        return held
    wanted = set().union(*(items(c) for c in cases))
    chosen = []
    picked = {}
    while wanted:
        best = max(cases, key=lambda c: (len(items(c) & wanted), -picked.get(c.window.name, 0), -cases.index(c)))
        chosen.append(best)
        picked[best.window.name] = picked.get(best.window.name, 0) + 1
        wanted -= items(best)
    return sorted(chosen, key=cases.index)


# --- Running ----------------------------------------------------------------------------------

def run_case(program, work, case):
    folder = tempfile.mkdtemp(prefix="case-", dir=work)
    script = os.path.join(folder, "case.tk")
    with open(script, "w") as f:
        f.write("\n".join(case.script()) + "\n")
    try:
        p = subprocess.run([program, "--script", script, "--home", os.path.join(folder, "home"), *OPTIONS],
                           capture_output=True, text=True, timeout=RUN_TIMEOUT,
                           env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
        return p.returncode, p.stdout, p.stderr
    except subprocess.TimeoutExpired:
        return None, "", "the program did not end within %d s" % RUN_TIMEOUT
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def parse(stdout):
    """The snapshots a run printed: {name: {part: value}}."""
    snaps, name, part, text = {}, None, None, []

    def flush():
        if name is not None:
            try:
                snaps.setdefault(name, {})[part] = json.loads("".join(text))
            except ValueError:
                pass  # cut short: the snapshot counts as missing

    for line in stdout.splitlines(keepends=True):
        if line.startswith("@@ "):
            flush()
            name, part = line.split()[1:3]
            text = []
        elif name is not None:
            text.append(line)
    flush()
    return snaps


# --- Reading a snapshot -----------------------------------------------------------------------

class State:
    def __init__(self, snap):
        self.frontmost = (snap["frontmost"] or {}).get("name")
        self.on_screen = snap["onScreen"]
        self.own = {w["number"]: w for w in snap["ownWindows"]}
        self.collapsed = {c["number"]: c for c in snap["tuckaway.collapsedWindows"]}
        self.active = snap["tuckaway.activeWindow"]
        self.beeps = snap["tuckaway.sounds.beeps"]
        self.key_presses = snap["keyPresses"]
        self.apps = snap["applications"]
        self.others = {}
        for app in self.apps:
            if app["name"] == TUCKAWAY:
                continue
            for w in app["windows"]:
                self.others[w["number"]] = (app["name"], app["pid"], w)

    def find(self, member, value):
        """The number of our window whose member is value: the one on screen
        first, else the first by number; None when there is none."""
        matches = [n for n, w in self.own.items() if w.get(member) == value]
        shown = [n for n in self.on_screen if n in matches]
        return (shown or sorted(matches) or [None])[0]

    def ours_shown(self):
        return [n for n in self.on_screen if n in self.own]

    def shown(self, number):
        return number in self.on_screen

    def level(self, number):
        return self.own[number]["level"] if number in self.own else 0

    def key(self):
        return sorted(n for n, w in self.own.items() if w.get("key"))

    def drawn(self):
        return sorted(n for n, w in self.own.items() if w.get("active"))

    def real_window(self, app, title):
        for a in self.apps:
            if a["name"] == app:
                for w in a["windows"]:
                    if w["title"] == title:
                        return w
        return None

    def label(self, number):
        if number is None:
            return "none"
        if number in self.others:
            app, _, w = self.others[number]
            return "%s «%s»" % (app, w["title"])
        w = self.own.get(number)
        if w is None:
            return "#%d" % number
        if number in self.collapsed:
            kind = "thumbnail" if self.collapsed[number].get("tkAction") == 1 else "strip"
            return "%s «%s»%s" % (kind, w["title"], " ↑" if w["level"] > 0 else "")
        if w["class"] == "PrefsWindow":
            return "Prefs %s" % w["title"]
        if w["class"] == "AlertPanel":
            return "question «%s…»" % w["title"][:20]
        if w["class"] in ("SheetWindow", "InfoWindow", "PrivacyWindow"):
            return "sheet «%s»" % w["title"]
        return w["title"]


# --- The rules --------------------------------------------------------------------------------

class Outcome:
    """What a case showed (for the table) and the rules it broke."""

    def __init__(self, case):
        self.case = case
        self.broken = []
        self.cells = None
        self.error = None

    def rule(self, holds, what):
        if not holds:
            self.broken.append(what)


def judge(case, returncode, stdout, stderr):
    out = Outcome(case)
    snaps = parse(stdout)
    if returncode != 0 or any(len(snaps.get(s, {})) != len(PARTS) for s in ("made", "covered", "after", "closed")):
        reason = [line for line in stderr.splitlines() if line.strip()][-3:]
        out.error = "the script stopped: " + " / ".join(reason)
        out.broken.append(out.error)
        return out
    made, covered, after, closed = (State(snaps[s]) for s in ("made", "covered", "after", "closed"))
    window = case.window
    w = made.find(*window.find)
    s = made.find(*window.sheet[1]) if case.variant == "sheet" else None
    floating = (made.find("title", FLOATING_STRIP[1]) if case.variant == "floating" else None)
    sheets = {w: s} if s is not None else {}

    # The start: the window is active and in front of ours; a person can see
    # what the way starts from.
    if w is None or made.active != w or made.frontmost != TUCKAWAY:
        out.error = "the start failed: %s is not the active window (active %s, frontmost %s)" % (
            window.name, made.label(made.active), made.frontmost)
        out.broken.append(out.error)
        return out
    if case.variant == "floating":
        out.rule(floating is not None and made.level(floating) > 0,
                 "the floating layer puts the strip «%s» above normal windows (level %s)"
                 % (FLOATING_STRIP[1], made.level(floating) if floating else "—"))

    out.rule(made.key() == [s if s is not None else w], "at the start: %s takes the keys (key: %s)"
             % (made.label(s if s is not None else w), labels(made, made.key())))
    check_covered(out, case, covered, w)
    # The rules that hold in every state.
    for state, when in ((made, "at the start"), (covered, "while covered"), (after, "after the way"),
                        (closed, "after ⌘W")):
        check_always(out, state, sheets, when)

    kind = case.way.kind
    if kind == "restore":
        check_restore(out, case, made, after, floating)
    else:
        target = made.find(*case.asked.find) if case.asked is window else after.find(*case.asked.find)
        target_sheet = s if case.asked is window else None
        if kind == "show":
            check_shown_inactive(out, made, after, w)
        else:
            check_activated(out, made, after, target, target_sheet, all_windows=(kind == "all"))
        # What asked for another window leaves ours as they were: its sheet
        # still above it.
        if s is not None and target != w:
            out.rule(after.shown(s) and after.shown(w), "%s keeps its sheet on screen" % window.name)
    check_close(out, after, closed, sheets)
    out.cells = cells(after, closed)
    return out


def check_covered(out, case, covered, w):
    """The state the way starts from is the one it is meant to start from:
    Finder in front of our window (or Tuckaway hidden), or Finder's window
    raised over it while Tuckaway stays the active application."""
    start = case.way.start
    hidden = [a["hidden"] for a in covered.apps if a["name"] == TUCKAWAY] == [True]
    front = COVERING_APP if start != "raised" else TUCKAWAY
    over = [n for n in covered.on_screen[:covered.on_screen.index(w)]
            if n in covered.others and covered.others[n][0] == COVERING_APP] if covered.shown(w) else []
    ok = covered.frontmost == front and (hidden if start == "hidden" else (bool(over) or covered.level(w) > 0))
    out.rule(ok, "the way starts %s: frontmost %s, on screen %s" % (
        {"hidden": "with Tuckaway hidden and Finder in front", "covered": "with Finder in front of our window",
         "raised": "with Finder's window raised over ours, Tuckaway active"}[start],
        covered.frontmost, order_text(covered)))


def check_always(out, state, sheets, when):
    # A sheet is directly above its window, at its level.
    for parent, child in sheets.items():
        if state.shown(child):
            i = state.on_screen.index(child)
            out.rule(i + 1 < len(state.on_screen) and state.on_screen[i + 1] == parent,
                     "%s: the sheet %s stands directly above %s (on screen: %s)"
                     % (when, state.label(child), state.label(parent), order_text(state)))
            out.rule(state.level(child) == state.level(parent),
                     "%s: the sheet %s is at its window's level" % (when, state.label(child)))
    # Drawn active only while we are the active application, and then only
    # the active window with its sheet.
    drawn = set(state.drawn())
    if state.frontmost != TUCKAWAY:
        out.rule(not drawn, "%s: %s is not the active application, yet %s draws active"
                 % (when, TUCKAWAY, ", ".join(state.label(n) for n in sorted(drawn))))
    else:
        allowed = {state.active, sheets.get(state.active)} - {None}
        extra = [state.label(n) + ("" if state.shown(n) else " (off screen)") for n in sorted(drawn - allowed)]
        out.rule(drawn <= allowed, "%s: only the active window %s (and its sheet) draws active, not %s"
                 % (when, state.label(state.active), ", ".join(extra)))
    # A collapsed window draws as its window says.
    for n, c in state.collapsed.items():
        if n in state.own:
            out.rule(c.get("active") == state.own[n].get("active"),
                     "%s: %s draws active in one list and not in the other" % (when, state.label(n)))
    # A floating window stays above every normal window.
    for i, n in enumerate(state.on_screen):
        if state.level(n) > 0:
            below = [m for m in state.on_screen[:i] if state.level(m) < state.level(n)]
            out.rule(not below, "%s: the floating %s stands below %s" % (
                when, state.label(n), ", ".join(state.label(m) for m in below)))


def front_of_level(state, number):
    """The windows in front of `number` that stand there against the rules:
    every window but ours of a higher level."""
    i = state.on_screen.index(number)
    return [m for m in state.on_screen[:i] if not (m in state.own and state.level(m) > state.level(number))]


def check_activated(out, made, after, target, sheet, all_windows):
    name = after.label(target)
    out.rule(after.frontmost == TUCKAWAY, "%s is the active application (frontmost: %s)" % (TUCKAWAY, after.frontmost))
    out.rule(after.active == target, "%s is the active window (activeWindow: %s)" % (name, after.label(after.active)))
    front = sheet if sheet is not None else target
    if after.shown(front):
        blocking = front_of_level(after, front)
        out.rule(not blocking, "%s is in front (before it: %s)" % (after.label(front), labels(after, blocking)))
    else:
        out.rule(False, "%s is in front (it is not on screen)" % after.label(front))
    out.rule(after.key() == [front], "%s takes the keys (key: %s)" % (after.label(front), labels(after, after.key())))
    wanted = sorted({target, sheet} - {None})
    out.rule(after.drawn() == wanted,
             "%s draws active (drawn active: %s)" % (labels(after, wanted), labels(after, after.drawn())))
    if all_windows:
        ours = after.ours_shown()
        others = [n for n in after.on_screen if n not in after.own]
        if ours and others:
            last = after.on_screen.index(ours[-1])
            stray = [n for n in others if after.on_screen.index(n) < last]
            out.rule(not stray, "all our windows come forward (in front of %s: %s)"
                     % (labels(after, stray), order_text(after)))
        before = [n for n in made.ours_shown() if n in ours]
        now = [n for n in ours if n in before]
        out.rule(before == now,
                 "our windows keep their order (%s, then %s)" % (labels(made, before), labels(after, now)))


def check_shown_inactive(out, made, after, w):
    out.rule(after.frontmost != TUCKAWAY, "%s is shown without becoming the active application" % TUCKAWAY)
    hidden = [a["hidden"] for a in after.apps if a["name"] == TUCKAWAY]
    out.rule(hidden == [False], "%s is shown again" % TUCKAWAY)
    missing = [n for n in made.ours_shown() if not after.shown(n)]
    out.rule(not missing, "all our windows show again (missing: %s)" % labels(made, missing))
    out.rule(after.active == w,
             "%s stays the active window (activeWindow: %s)" % (after.label(w), after.label(after.active)))


def check_restore(out, case, made, after, floating):
    real = after.real_window(*TUCKED)
    out.rule(real is not None and not real["minimised"], "the shortcut restores %s's «%s»" % TUCKED)
    out.rule(made.find(*case.window.find) not in after.collapsed,
             "the %s of «%s» goes" % (case.window.collapsed, TUCKED[1]))
    if floating is not None:
        real = after.real_window(*FLOATING_STRIP)
        out.rule(floating in after.collapsed and real is not None and real["minimised"],
                 "the restore restores nothing else: the strip «%s» stays" % FLOATING_STRIP[1])


def check_close(out, after, closed, sheets):
    """Command-W closes the active window while we are the active application
    (with its real window, for a collapsed one), beeps when it cannot close,
    and is the active application's key otherwise."""
    gone = [n for n in after.ours_shown() if not closed.shown(n)]
    beeps = closed.beeps - after.beeps
    active = after.active
    if after.frontmost != TUCKAWAY:
        out.rule(not gone and beeps == 0, "⌘W while %s is in front closes nothing of ours (closed: %s, beeps: %d)"
                 % (after.frontmost, labels(after, gone), beeps))
        front_pid = [a["pid"] for a in after.apps if a["name"] == after.frontmost]
        new = closed.key_presses[len(after.key_presses):]
        out.rule(any(p.split(":")[:2] == [str(front_pid[0] if front_pid else -1), str(W_KEY_CODE)] for p in new),
                 "⌘W goes to %s, the active application (key presses: %s)" % (after.frontmost, new))
        return
    if active is None or not after.shown(active):
        out.rule(not gone, "⌘W with no active window on screen closes nothing (closed: %s)" % labels(after, gone))
        return
    if sheets.get(active) is not None and after.shown(sheets[active]):
        out.rule(not gone and beeps == 1,
                 "⌘W with a sheet hanging beeps once and closes nothing (closed: %s, beeps: %d)"
                 % (labels(after, gone), beeps))
        return
    out.rule(gone == [active] and beeps == 0, "⌘W closes the active window %s only (closed: %s, beeps: %d)"
             % (after.label(active), labels(after, gone), beeps))
    if active in after.collapsed:
        title = after.own[active]["title"]
        pid = after.collapsed[active]["pid"]
        app = [a["name"] for a in after.apps if a["pid"] == pid]
        out.rule(bool(app) and closed.real_window(app[0], title) is None,
                 "⌘W closes the real window «%s» with its collapsed window" % title)
        restored = [n for n, (_, _, w) in after.others.items()
                    if w["minimised"] and n in closed.others and not closed.others[n][2]["minimised"]]
        out.rule(not restored, "⌘W restores nothing else (restored: %s)" % labels(after, restored))


# --- The table --------------------------------------------------------------------------------

def labels(state, numbers):
    return ", ".join(state.label(n) for n in numbers) or "none"


def order_text(state):
    return " > ".join(state.label(n) for n in state.on_screen[:6])


def cells(after, closed):
    # Front to back, down to the last window of ours; other applications'
    # windows between them are named by their application.
    ours = after.ours_shown()
    stack = []
    for n in after.on_screen[:after.on_screen.index(ours[-1]) + 1] if ours else []:
        if n in after.own:
            stack.append(after.label(n))
        else:
            app = "%s's" % after.others[n][0] if n in after.others else "?"
            if not stack or stack[-1] != app:
                stack.append(app)
    in_front = " ▸ ".join(stack) if stack else "none of ours shown"
    if after.frontmost != TUCKAWAY:
        in_front += " (%s active)" % after.frontmost
    gone = [n for n in ours if not closed.shown(n)]
    beeps = closed.beeps - after.beeps
    new = closed.key_presses[len(after.key_presses):]
    if gone:
        close = "closes " + labels(after, gone)
        real = [n for n in after.others if n not in closed.others]
        if real:
            close += " + " + labels(after, real)
    elif beeps:
        close = "beeps"
    elif new:
        pids = {str(a["pid"]): a["name"] for a in after.apps}
        close = "goes to " + ", ".join(sorted({pids.get(p.split(":")[0], "?") for p in new}))
    else:
        close = "nothing"
    return [in_front, labels(after, after.key()), labels(after, after.drawn()),
            "%s; active: %s → %s" % (close, after.label(after.active), closed.label(closed.active))]


LEGEND = """# Showing and activating Tuckaway: window order, the keys and Close Window

Each row: the window was shown and made active (variant: plain; a sheet
hanging from it; the floating layer on with a strip of Books' «Moby-Dick»
present; another window of ours behind it), then covered — Finder brought
forward by its Dock icon, or Tuckaway hidden first ("(hidden)"), or, for
the main menu and the restores, Finder's «Documents» raised over it while
Tuckaway stays the active application — then the way was taken, then ⌘W.

- in front: the stack front to back, down to the last window of ours
  (another application's windows between ours by their application's name;
  ↑ a window on the floating layer); "(X active)" when Tuckaway is not the
  active application.
- key, drawn active: `ownWindows[].key`, `ownWindows[].active` (a closed
  window that keeps its flags is listed too).
- ⌘W: what Command-W then did; "active: A → B" is `tuckaway.activeWindow`
  before and after it.
- rules: ok, or every rule the case broke (✗). "—": the window has no sheet,
  or the way cannot apply to it.

"""


def write_table(path, outcomes, cases):
    done = {o.case.name: o for o in outcomes}
    broken = sum(1 for o in outcomes if o.broken)
    lines = [LEGEND + "%d cases run: %d keep every rule, %d break one or more.\n" % (
                 len(outcomes), len(outcomes) - broken, broken),
             "| way | window | variant | in front | key | drawn active | ⌘W | rules |",
             "|---|---|---|---|---|---|---|---|"]
    for case in cases:
        cols = [case.way.name, case.window.name, case.variant]
        if not case.applies():
            why = ("no sheet" if case.variant == "sheet" and case.window.sheet is None
                   else "the way does not apply")
            lines.append("| %s | — | — | — | — (%s) | — |" % (" | ".join(cols), why))
            continue
        o = done.get(case.name)
        if o is None:
            continue
        if o.cells is None:
            lines.append("| %s | — | — | — | — | ✗ %s |" % (" | ".join(cols), md(o.error)))
            continue
        rules = "ok" if not o.broken else "✗ " + "; ".join(o.broken)
        lines.append("| %s | %s | %s |" % (" | ".join(cols), " | ".join(md(c) for c in o.cells), md(rules)))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def md(text):
    return text.replace("|", "\\|")


# --- Main -------------------------------------------------------------------------------------

def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("source")
    parser.add_argument("--all", action="store_true", help="run the whole product, not the covering subset")
    parser.add_argument("--table", help="write the outcome of the cases as a markdown table")
    parser.add_argument("--jobs", type=int, default=max(1, min(2, len(os.sched_getaffinity(0)))))
    parser.add_argument("--case", help="only the cases whose name holds this text")
    parser.add_argument("--script", action="store_true", help="print the scripts of the cases instead of running them")
    args = parser.parse_args()

    product = all_cases()
    applicable = [c for c in product if c.applies()]
    cases = applicable if args.all or args.case else covering_subset(applicable)
    if args.case:
        cases = [c for c in cases if args.case in c.name]
    if args.script:
        for case in cases:
            print("# " + case.name + "\n" + "\n".join(case.script()) + "\n")
        return 0

    work = tempfile.mkdtemp(prefix="tk-window-order-")
    try:
        with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
            outcomes = list(pool.map(lambda c: judge(c, *run_case(args.program, work, c)), cases))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    if args.table:
        write_table(args.table, outcomes, product if args.all else cases)
    failed = [o for o in outcomes if o.broken]
    for o in failed:
        print("FAILED: %s:\n  - %s" % (o.case.name, "\n  - ".join(o.broken)), file=sys.stderr)
    if failed:
        print("(--case NAME --script prints the script of a case)", file=sys.stderr)
    print("window-order-matrix: %d cases, %d passed, %d failed"
          % (len(outcomes), len(outcomes) - len(failed), len(failed)))
    return 1 if failed else 0


sys.exit(main())
