#!/usr/bin/python3
"""Seeded random gestures of a person at the tuckaway program, with the
window invariants (docs/ui.md, "Window invariants") checked after every
command (`--check-windows`).

Each seed drives one run of the program at its prompt on standard input:
a few settings, `launch`, then gestures — clicks and double-clicks on
title bars and collapsed windows, our windows' close buttons, keys, our
menus and the status item's, contextual menus, the Dock, the switcher,
applications hidden, shown and quit, screens and spaces, tucks and
restores by every way, the preference panes' sheets and settings, the
feedback form. Each next gesture is picked (with `random.Random(seed)`)
from what the last `dump` shows, so that it aims at what is on screen.

A gesture the program refuses (it aimed at something covered, a menu item
that is disabled) is no finding: the run starts again, replays the
gestures taken so far and picks another. A broken invariant ends the seed
and fails the run: it names the invariant and the line.

Options: `--seeds A-B` (default: the fixed set run in CI), `--commands N`
gestures per seed, `--jobs N`, `--script` (print each seed's script),
`--minimise` (cut a failing seed's script down by delta debugging to a
small script that still breaks the same invariant; a cut-down script
that stops on a gesture error does not count as breaking it).

Usage: random_gestures.py TUCKAWAY_PROGRAM SOURCE_DIR [--seeds A-B] [--commands N] [--jobs N] [--script] [--minimise]
"""
import argparse
import concurrent.futures
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

# The network work a gesture may start (the privacy page, an update check)
# goes to a closed port on this machine and fails at once.
OPTIONS = ["--check-windows",
           "--info", "TKUpdateFeedURL=https://127.0.0.1:9/tk/appcast.xml",
           "--info", "TKPrivacyPolicyURL=https://127.0.0.1:9/privacy.php"]
# Far more than a seed takes even under a sanitizer on a loaded machine.
RUN_TIMEOUT = 600
# The seeds CI runs, and the gestures of each.
CI_SEEDS = range(1, 17)
CI_COMMANDS = 50
# A seed whose gestures are refused this often in a row ends early.
MAX_REFUSED = 12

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
        self.collapsed = [c for c in tk["collapsedWindows"] if self.own.get(c["number"], {}).get("onScreen")]
        self.waiting = [a for a in d["alerts"] if a["kind"] == "sheet" and a["answer"] is None]
        self.switcher = d["switcher"]["shown"]
        self.active = tk["activeWindow"]
        self.front = d["onScreen"][0] if d["onScreen"] else None

    def running(self, name):
        return name in self.apps

    def hidden(self, name):
        return self.apps.get(name, {}).get("hidden", False)

    def real_windows(self, names=None):
        """(app, title) of the other applications' titled windows on screen."""
        return [(name, w["title"]) for name, a in self.apps.items()
                if name not in (US, "Dock") and (names is None or name in names) and not a["hidden"]
                for w in a["windows"] if w["onScreen"] and w["title"] and not w["minimised"]]

    def ours(self, cls=None):
        """Our windows on screen (not collapsed ones), by class."""
        collapsed = {c["number"] for c in self.d["tuckaway"]["collapsedWindows"]}
        return [w for w in self.own.values() if w["onScreen"] and w["number"] not in collapsed
                and (cls is None or w["class"] in cls)]

    def in_front(self, window):
        """Whether the window stands in front of every other (so that a click lands on it)."""
        return window["number"] == self.front

    def active_collapsed(self):
        return any(c["number"] == self.active for c in self.d["tuckaway"]["collapsedWindows"])

    def prefs(self):
        shown = [w for w in self.ours(["PrefsWindow"]) if self.in_front(w)]
        return shown[0] if shown else None

    def sheets(self):
        return [w for w in self.ours(["SheetWindow", "InfoWindow"]) if w["title"]]

    def control(self, window, identifier):
        for c in window.get("controls", []):
            if identifier in (c.get("identifier"), c.get("title")):
                return c
        return None


def quoted(text):
    return '"%s"' % text.replace("\\", "\\\\").replace('"', '\\"')


def ref(app, title):
    return "%s/%s" % (quoted(app), quoted(title))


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
    what = r.choice(["tab", "tab", "tick", "popup", "sheet", "sheet"])
    if what == "tick" and pane in TICKS:
        box = r.choice(TICKS[pane])
        return ["%s %s control %s" % (r.choice(["tick", "untick"]), here, box), "wait 0.5"]
    if what == "popup" and pane in POPUPS:
        name, items = r.choice(POPUPS[pane])
        return ["choose %s control %s item %s" % (here, name, quoted(r.choice(items))), "wait 0.5"]
    if what == "sheet" and pane in SHEET_BUTTONS:
        return ["click %s control %s" % (here, r.choice(SHEET_BUTTONS[pane])), "wait 0.5"]
    return ["click %s control %s" % (here, quoted(r.choice([p for p in PANES if p != pane]))), "wait 0.2"]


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
    if ends and s.in_front(sheet) and r.random() < 0.7:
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
        return ["type %s control %s %s" % (here, field, quoted(r.choice(["Ann", "ann@example.com", "It hid."]))),
                "key tab"]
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
            (g_screens, 1), (g_menu, 9), (g_status, 4), (g_key, 7), (g_quit, 1), (g_quit_application, 1),
            (g_click_real, 3), (g_tuck, 7), (g_collapsed, 7), (g_close_button, 3), (g_prefs, 5), (g_sheet, 4),
            (g_feedback, 2), (g_defaults, 2), (g_wait, 1)]


def setup(r):
    lines = ["defaults write enableDebugMenu true", "defaults write confirmQuit true"]
    if r.random() < 0.3:
        lines.append("defaults write windowLayeringDefault 1")
    return lines + ["launch", "wait 1"]


def pick(s, r):
    # A sheet waiting for its answer, or an open menu, is seen to first most of the time.
    if s.waiting and r.random() < 0.5:
        return g_sheet(s, r)
    if s.open_menu and r.random() < 0.8:
        return g_open_menu(s, r)
    while True:
        gesture = r.choices([g for g, _ in GESTURES], [w for _, w in GESTURES])[0]
        lines = gesture(s, r)
        if lines:
            return lines


# --- Running ----------------------------------------------------------------------------------

class Broken(Exception):
    def __init__(self, invariant, message, script):
        super().__init__(message)
        self.invariant = invariant
        self.message = message
        self.script = script


CHECK_FAILED = re.compile(r"check windows failed: ([a-z-]+):")


class Program:
    """One run of the program at its prompt; lines in, dumps out."""

    def __init__(self, program, folder):
        self.err_path = os.path.join(folder, "stderr.txt")
        home = os.path.join(folder, "home")
        shutil.rmtree(home, ignore_errors=True)
        self.err = open(self.err_path, "w")
        self.p = subprocess.Popen([program, "--home", home, *OPTIONS], stdin=subprocess.PIPE,
                                  stdout=subprocess.PIPE, stderr=self.err, text=True, bufsize=1,
                                  env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
        self.sent = []  # every line given, for the line numbers of errors

    def send(self, lines):
        try:
            for line in lines:
                self.sent.append(line)
                self.p.stdin.write(line + "\n")
            self.p.stdin.flush()
        except BrokenPipeError:
            pass

    def dump(self):
        """The dump after the lines sent, or None when the program stopped."""
        self.send(["dump", "echo @@end"])
        text = []
        while True:
            line = self.p.stdout.readline()
            if not line:
                return None
            if line == "@@end\n":
                return json.loads("".join(text))
            text.append(line)

    def failure(self):
        """(line index, message) of the line the program stopped at."""
        self.close()
        with open(self.err_path, errors="replace") as f:
            for line in f:
                m = re.match(r"<stdin>:(\d+): (.*)", line)
                if m:
                    return int(m.group(1)) - 1, m.group(2)
        return None, "the program stopped (status %s)" % self.p.returncode

    def close(self):
        if self.p.poll() is None:
            try:
                self.p.stdin.close()
            except BrokenPipeError:
                pass
            try:
                self.p.wait(timeout=RUN_TIMEOUT)
            except subprocess.TimeoutExpired:
                self.p.kill()
                self.p.wait()
        self.err.close()


class Tally:
    def __init__(self):
        self.commands = 0   # lines of the seeds' scripts
        self.checks = 0     # command lines the program ran with the check on
        self.refused = 0    # gestures the program refused (picked again)


def run_seed(program, work, seed, commands):
    """Answers (script, broken or None, tally)."""
    r = random.Random(seed)
    folder = tempfile.mkdtemp(prefix="seed-%d-" % seed, dir=work)
    tally = Tally()
    script = setup(r)
    prog = Program(program, folder)
    try:
        prog.send(script)
        tally.checks += len(script)
        state = prog.dump()
        if state is None:
            index, message = prog.failure()
            m = CHECK_FAILED.search(message)
            if m and index is not None and index < len(script):
                return script[:index + 1], Broken(m.group(1), message, script[:index + 1]), tally
            raise RuntimeError("seed %d: the start failed: %s" % (seed, message))
        gestures = refused_in_a_row = 0
        while gestures < commands:
            s = Screen(state)
            if not s.launched:
                break  # Tuckaway quit
            lines = pick(s, r)
            start = len(prog.sent)
            prog.send(lines)
            tally.checks += len(lines)
            after = prog.dump()
            if after is not None:
                script += lines
                state = after
                gestures += 1
                refused_in_a_row = 0
                continue
            index, message = prog.failure()
            m = CHECK_FAILED.search(message)
            if m and index is not None and start <= index < start + len(lines):
                broken = script + lines[:index - start + 1]
                return broken, Broken(m.group(1), message, broken), tally
            # Refused: the same again without this gesture.
            tally.refused += 1
            refused_in_a_row += 1
            if refused_in_a_row > MAX_REFUSED:
                break
            prog = Program(program, folder)
            prog.send(script)
            tally.checks += len(script)
            state = prog.dump()
            if state is None:
                index, message = prog.failure()
                raise RuntimeError("seed %d: replaying its gestures failed: %s" % (seed, message))
        return script, None, tally
    finally:
        prog.close()
        tally.commands += len(script)
        shutil.rmtree(folder, ignore_errors=True)


def run_script(program, work, lines):
    """Runs a script with the check on: (status, message of the line it stopped at, its index)."""
    folder = tempfile.mkdtemp(prefix="script-", dir=work)
    try:
        path = os.path.join(folder, "s.tk")
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        p = subprocess.run([program, "--script", path, "--home", os.path.join(folder, "home"), *OPTIONS],
                           capture_output=True, text=True, timeout=RUN_TIMEOUT,
                           env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
        for line in p.stderr.splitlines():
            m = re.match(re.escape(path) + r":(\d+): (.*)", line)
            if m:
                return p.returncode, m.group(2), int(m.group(1)) - 1
        return p.returncode, "", None
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def minimise(program, work, lines, invariant):
    """Delta debugging over the script's lines: the smallest script found whose
    last line breaks `invariant` (any other stop does not count)."""
    def breaks(candidate):
        if not candidate:
            return False
        status, message, index = run_script(program, work, candidate)
        m = CHECK_FAILED.search(message)
        return status != 0 and m is not None and m.group(1) == invariant and index == len(candidate) - 1

    def cut(candidate):
        """The candidate cut after the line that breaks the invariant, or None."""
        status, message, index = run_script(program, work, candidate)
        m = CHECK_FAILED.search(message)
        if status != 0 and m is not None and m.group(1) == invariant and index is not None:
            return candidate[:index + 1]
        return None

    current = cut(lines) or lines
    n = 2
    while len(current) >= 2:
        size = len(current) // n
        chunks = [current[i:i + size] for i in range(0, len(current), size)] if size else [[x] for x in current]
        reduced = False
        for i in range(len(chunks)):
            complement = [x for j, c in enumerate(chunks) if j != i for x in c]
            found = cut(complement)
            if found is not None:
                current = found
                n = max(n - 1, 2)
                reduced = True
                break
        if not reduced:
            if n >= len(current):
                break
            n = min(len(current), n * 2)
    # One line at a time, from the end.
    i = len(current) - 2
    while i >= 0:
        candidate = current[:i] + current[i + 1:]
        if breaks(candidate):
            current = candidate
        i -= 1
    return current


def parse_seeds(text):
    m = re.fullmatch(r"(\d+)(?:-(\d+))?", text)
    if not m:
        raise argparse.ArgumentTypeError("seeds are A-B or A, not %r" % text)
    a = int(m.group(1))
    b = int(m.group(2) or a)
    return range(a, b + 1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("source")
    parser.add_argument("--seeds", type=parse_seeds, default=CI_SEEDS)
    parser.add_argument("--commands", type=int, default=CI_COMMANDS, help="gestures per seed")
    parser.add_argument("--jobs", type=int, default=max(1, min(2, len(os.sched_getaffinity(0)))))
    parser.add_argument("--script", action="store_true", help="print each seed's script")
    parser.add_argument("--minimise", action="store_true", help="cut each failing seed's script down")
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="tk-random-gestures-")
    try:
        with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
            outcomes = list(pool.map(lambda seed: (seed, run_seed(args.program, work, seed, args.commands)),
                                     args.seeds))
        commands = sum(t.commands for _, (_, _, t) in outcomes)
        checks = sum(t.checks for _, (_, _, t) in outcomes)
        refused = sum(t.refused for _, (_, _, t) in outcomes)
        failed = [(seed, script, broken) for seed, (script, broken, _) in outcomes if broken]
        for seed, (script, broken, _) in outcomes:
            if args.script:
                print("# seed %d%s\n%s\n" % (seed, " breaks " + broken.invariant if broken else "",
                                             "\n".join(script)))
        for seed, script, broken in failed:
            print("FAILED: seed %d: %s (line %d: %s)" % (seed, broken.message, len(script), script[-1]),
                  file=sys.stderr)
            if args.minimise:
                small = minimise(args.program, work, script, broken.invariant)
                print("# seed %d, %s, minimised:\n%s\ncheck windows\n" % (seed, broken.invariant, "\n".join(small)))
        if failed and not args.minimise:
            print("(--seeds N --script prints a seed's script, --minimise cuts it down)", file=sys.stderr)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("random-gestures: %d seeds, %d commands, %d invariant checks, %d gestures refused and picked again"
          % (len(outcomes), commands, checks, refused))
    print("random-gestures: %d passed, %d failed" % (len(outcomes) - len(failed), len(failed)))
    return 1 if failed else 0


sys.exit(main())
