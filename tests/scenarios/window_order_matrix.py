#!/usr/bin/python3
"""Every way of showing or activating Tuckaway, tried on every window of
ours, through the tuckaway program as a person meets it.

A case is a way × a window × a variant (× a context, below):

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

Beside those ways, the ways by which the active window goes or is left
behind, each with what takes over:

- "close button", "⌘W": the window closed by its own close button or by
  Command-W, with nothing of ours behind it (variant "alone"), another window
  of ours behind it ("behind") or two ("two behind": the feedback form in
  front of the other, or behind the Window List when a preference window
  goes): the one in front of those behind takes over — active, key, drawn
  active, the letters typed reach the form when it is the one, and never
  when it is not —, and Command-W closes it; with none, nothing of ours is
  active and Command-W beeps;
- "strip gone: …": our window shown, then a strip of TextEdit's «Notes.txt»
  made active by a click, then the strip goes (restored by a double-click,
  Command-R, Option-Command-R, its contextual menu or the rule's shortcut;
  closed by Command-W or by TextEdit; brought back from the Dock or raised;
  TextEdit hidden or quit): our window takes over at once (active; key and
  drawn active while Tuckaway is the active application; the application
  menu titled "Application" again), and after a click on our Dock icon,
  `app activate` or the switcher (the variants; "no activation" goes
  straight on) it is in front, key and drawn active, takes typed text in its
  field, and Command-W closes it;
- "left on another space", "… another window here", "asked for from
  another space": our window active on space 1, the person goes to space 2
  (Stickies in front there); an activation gives the keys to no window of
  ours there, or to the one opened on space 2, and Command-W closes nothing
  left on space 1; asking for the window again (the main menu, the status
  item) brings the person to space 1 with it in front, key and active;
  "… windows of ours there": About (or the preference window, next to
  About) opened on space 2 first, then our window made active on space 1:
  going to space 2 gives the active window to the one there, and the
  activation brings it in front with the keys;
- "strip gone while hidden: …": as "strip gone", but Tuckaway is hidden
  before TextEdit closes «Notes.txt», quits or hides: the strip gives up the
  active window with nothing of ours on screen to take it, and the
  activation (the variant) finds no active window: our window, shown again,
  takes over;
- "cycle …": strips of two or three TextEdit and Finder windows (variant
  "floating": one on the floating layer), cycled by Command-` or the
  Window menu's Cycle Through Windows: each press makes the next strip
  active, the one drawn active, every strip taking its turn within as many
  presses as there are strips; then Command-W closes the active strip.

The families in which the active window goes or an activation finds none
(all but the ways of showing Tuckaway and the cycles) run in two contexts:
as they stand, and with "a floating strip in front": the floating layer on
(`windowLayeringDefault` 1) and Books' «Moby-Dick» tucked before any window
of ours shows, so that its strip stands in front of every normal window,
never clicked (on space 2 of the space family, TextEdit's «Memo.txt» tucked
there too). What takes over is the front-most window of ours on the current
space at the normal level that can be active; the strip takes over only
when none at the normal level can (then it is active and drawn active, and
Command-W closes it with its real window). Otherwise it stays tucked, in
front, inactive, and Command-W leaves it.

By default a covering subset runs (every way, window, variant and context at least
once, every way with every variant, every context and every kind of window it has, and a
menu item asking for the window made active with every variant); `--all` runs the whole
product; `--table FILE` writes the outcome of every case run as a markdown
table; `--case TEXT` (given once or more) runs only the cases whose name holds
one of the texts, and `--script` prints their scripts instead of running them;
`--pictures DIR` writes a PNG of the screens at each state a case reads
(DIR/NNNN/STATE.png, the cases numbered in DIR/cases.txt).

Usage: window_order_matrix.py TUCKAWAY_PROGRAM SOURCE_DIR [--all] [--table FILE] [--jobs N] [--case TEXT]… [--script]
       [--pictures DIR]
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
         "tuckaway.sounds.beeps", "tuckaway.collapsedWindows", "keyPresses", "menuBar.mainMenuTitles",
         "currentSpace"]
# The key code of W: Command-W reaching another application shows in
# `keyPresses` as "PID:13:FLAGS".
W_KEY_CODE = 13


# --- The windows ----------------------------------------------------------------------------

class Window:
    """One window of ours: how a person shows it (and makes it active), how
    the dump finds it, its sheet, and the menu items that ask for it."""

    def __init__(self, name, show, find, sheet=None, status=None, menu=None, collapsed=None, kind=None,
                 title=None, field=None):
        self.name = name
        self.kind = kind or collapsed or name  # About, preference pane, diagnostic window …
        self.show = show
        self.find = find          # (member, value) of ownWindows
        self.title = title or (find[1] if find[0] == "title" else None)  # what `collapsed TITLE` names
        self.field = field        # the field that takes typed text when the window takes the keys
        self.sheet = sheet        # (lines, (member, value)) or None
        self.status = status      # the status item's item that shows it
        self.menu = menu          # the main menu's MENU/ITEM that shows it
        self.collapsed = collapsed  # "strip" or "thumbnail"


def pane(name, sheet=None):
    show = ["menu Tuckaway/Preferences…"] + ([] if name == "Actions" else ['click Actions control "%s"' % name])
    return Window("Prefs " + name, show, ("class", "PrefsWindow"), sheet, "Preferences…", "Tuckaway/Preferences…",
                  kind="preference pane", title=name)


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
           status="Send Feedback…", menu="Tuckaway/Send Feedback…", field="nameField"),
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
    front, "restore" restores the active collapsed window.

    The ways of the other families (`family`: "closed", "strip gone",
    "hidden", "other space", "cycle") write their scripts and are judged by
    their own functions below; each has its own variants, windows and
    contexts (None: as it stands; FLOATING: a floating strip in front)."""

    def __init__(self, name, start, lines, kind, asks=None, applies=None, family="show", variants=None,
                 windows=None, applies_variant=None, effect=None, stays=False, contexts=None):
        self.name = name
        self.start = start
        self.lines = lines
        self.kind = kind
        self.asks = asks          # window -> the window asked for
        self.applies = applies or (lambda window: True)
        self.family = family
        self.variants = variants or VARIANTS
        self.windows = windows or WINDOWS
        self.applies_variant = applies_variant or (lambda window, variant: True)
        self.effect = effect      # what a way of ending a strip does to its real window
        self.stays = stays        # the way leaves Tuckaway the active application
        self.contexts = contexts or [None]


def status_way(item, start):
    asked = ASKED_BY_STATUS[item]
    return Way("status %s%s" % (item, " (hidden)" if start == "hidden" else ""), start,
               lambda w: ["menu status/" + item], "ask",
               asks=lambda w: w if w.status == item else asked)


def hot_key(window):
    # The default rules' global shortcuts: Command-M (strip), Control-B (thumbnail).
    return ["key cmd+m" if window.collapsed == "strip" else "key ctrl+b"]


VARIANTS = ["plain", "sheet", "floating", "behind"]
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


# --- The ways the active window goes, or is left behind ---------------------------------------

# Our windows with a title bar and a close button: all but the collapsed ones.
TITLED = [w for w in WINDOWS if w.collapsed is None]
# The middle of a title bar's close button, from the window's top-left
# corner: 7 points in, 12 wide, centred in a bar of 22 or 27 points.
CLOSE_BUTTON = "13,13"
ACTIVATIONS = {
    "no activation": [],
    "Dock click": ["dock click Tuckaway"],
    "app activate": ["app activate Tuckaway"],
    "switcher": ["switcher show Tuckaway", "switcher choose"],
}
STRIP = "collapsed " + TUCKED[1]
REAL = "%s/%s" % TUCKED


# The context of the families in which the active window goes or an
# activation finds none: the floating layer on, and a strip of Books'
# «Moby-Dick» (FLOATING_STRIP) tucked before any window of ours shows, so
# that it stands in front of all of them; nobody clicks it.
FLOATING = "floating strip in front"
CONTEXTS = [None, FLOATING]


def strip_gone(name, lines, effect, stays=False):
    """A way the active strip of TextEdit's «Notes.txt» goes; `effect` is
    what becomes of Notes.txt ("restored", "closed"), or of TextEdit
    ("hidden", "quit"); `stays`: Tuckaway stays the active application."""
    return Way("strip gone: " + name, None, lambda w: lines, "strip gone", family="strip gone",
               variants=list(ACTIVATIONS), windows=TITLED, effect=effect, stays=stays, contexts=CONTEXTS)


def gone_while_hidden(name, lines, effect):
    """A way TextEdit makes the active strip of «Notes.txt» go while
    Tuckaway is hidden; then an activation finds no active window."""
    return Way("strip gone while hidden: " + name, None, lambda w: lines, "strip gone", family="hidden",
               variants=[v for v in ACTIVATIONS if v != "no activation"], windows=TITLED, effect=effect,
               contexts=CONTEXTS)


# The spaces (the default desktop's ids) and the application in front on
# space 2, whose window Ideas lives there. In the context FLOATING a window
# of TextEdit's opened on space 2 (on the second screen, clear of ours) is
# tucked there too, so that a floating strip stands in front on each space
# (Stickies' notes are not tucked).
HOME_SPACE, OTHER_SPACE = 1, 2
OTHER_SPACE_APP = "Stickies"
FLOATING_THERE = ("TextEdit", "Memo.txt", "1500,120,640,300")


def here(window):
    """The second window of ours, opened on space 2 by the status item."""
    return WINDOW["Prefs Actions"] if window is WINDOW["About"] else WINDOW["About"]


def ask_again(window, variant):
    if variant == "main menu":
        return ["dock click Tuckaway", "wait 0.5", "menu " + window.menu]
    return ["menu status/" + window.status]


def strips(count):
    w = Window("%d strips" % count, [], ("title", CYCLED[0][1]), collapsed="strip", kind="strips")
    w.strips = CYCLED[:count]
    return w


# The windows tucked into strips and cycled, in the order they are tucked;
# in the variant "floating" the second one stands on the floating layer.
CYCLED = [("TextEdit", "Notes.txt"), ("Finder", "Documents"), ("TextEdit", "Letter.rtf")]
FLOATING_CYCLED = 1
STRIP_SETS = [strips(2), strips(3)]

CLOSED_VARIANTS = ["alone", "behind", "two behind"]
WAYS += [
    Way("close button", None, lambda w: ['click collapsed "%s" at %s' % (w.title, CLOSE_BUTTON)], "closed",
        family="closed", variants=CLOSED_VARIANTS, windows=TITLED, contexts=CONTEXTS),
    Way("⌘W", None, lambda w: ["key cmd+w"], "closed", family="closed", variants=CLOSED_VARIANTS, windows=TITLED,
        contexts=CONTEXTS),
    strip_gone("double-click", ["double-click " + STRIP], "restored"),
    strip_gone("⌘R", ["key cmd+r"], "restored"),
    strip_gone("⌥⌘R", ["key cmd+opt+r"], "restored"),
    strip_gone("contextual menu", ["right-click " + STRIP, "menu contextual/" + TUCKED[1]], "restored"),
    strip_gone("rule's global shortcut", ["key cmd+m"], "restored"),
    strip_gone("⌘W", ["key cmd+w"], "closed"),
    strip_gone("TextEdit closes it", ["window close " + REAL], "closed", stays=True),
    strip_gone("back from the Dock", ["window restore-from-dock " + REAL], "restored"),
    strip_gone("raised", ["window raise " + REAL], "restored", stays=True),
    strip_gone("TextEdit hidden", ["app hide TextEdit"], "hidden", stays=True),
    strip_gone("TextEdit quits", ["app quit TextEdit", "wait 1"], "quit", stays=True),
    gone_while_hidden("TextEdit closes it", ["window close " + REAL], "closed"),
    gone_while_hidden("TextEdit quits", ["app quit TextEdit", "wait 1"], "quit"),
    gone_while_hidden("TextEdit hidden", ["app hide TextEdit"], "hidden"),
    Way("left on another space", None, lambda w: [], "none here", family="other space",
        variants=["Dock click", "app activate", "switcher"], windows=TITLED, contexts=CONTEXTS),
    Way("left on another space, another window here", None, lambda w: [], "another here", family="other space",
        variants=["Dock click", "app activate", "switcher"], windows=TITLED, contexts=CONTEXTS),
    Way("left on another space, windows of ours there", None, lambda w: [], "ours there", family="other space",
        variants=["Dock click", "app activate", "switcher"], windows=TITLED, contexts=CONTEXTS),
    Way("asked for from another space", None, lambda w: [], "ask", family="other space",
        variants=["main menu", "status item"], windows=TITLED,
        applies_variant=lambda w, v: (w.menu if v == "main menu" else w.status) is not None, contexts=CONTEXTS),
    Way("cycle ⌘`", None, lambda w: ["key cmd+`"], "cycle", family="cycle", variants=["plain", "floating"],
        windows=STRIP_SETS),
    Way("cycle: Window menu", None, lambda w: ["menu Window/Cycle Through Windows"], "cycle", family="cycle",
        variants=["plain", "floating"], windows=STRIP_SETS),
]


def behind(window):
    """The window of ours shown before `window` in the variant "behind", so
    that it stands behind it."""
    return WINDOW["Window List"] if window is WINDOW["About"] else WINDOW["About"]


def shown_behind(window, variant):
    """The windows of ours shown before `window` in a variant of the family
    "closed", back to front: the last one takes over when it goes. With two,
    the feedback form is the one in front (About over the form over the
    preference window), or the one behind when a preference window goes
    (the Window List in front of it), so that typed text shows which of the
    two has the keys."""
    if variant == "alone":
        return []
    if variant == "behind":
        return [behind(window)]
    if window is WINDOW["Feedback"]:
        return [WINDOW["Prefs Actions"], WINDOW["About"]]
    if window.kind == "preference pane":
        return [WINDOW["Feedback"], WINDOW["Window List"]]
    if window is WINDOW["About"]:
        return [WINDOW["Prefs Actions"], WINDOW["Feedback"]]
    return [WINDOW["About"], WINDOW["Feedback"]]


class Case:
    def __init__(self, way, window, variant, context=None):
        self.way, self.window, self.variant, self.context = way, window, variant, context
        self.name = "%s × %s × %s" % (way.name, window.name, variant) + (" × " + context if context else "")
        self.asked = way.asks(window) if way.asks else window

    def applies(self):
        return (self.way.applies(self.window) and self.way.applies_variant(self.window, self.variant)
                and (self.variant != "sheet" or self.window.sheet is not None))

    def snapshots(self):
        """The names of the snapshots the script takes, in order."""
        family = self.way.family
        if family in ("strip gone", "hidden"):
            return ["made", "gone", "after"] + (["typed"] if self.window.field else []) + ["closed"]
        if family == "cycle":
            return ["made"] + ["press%d" % i for i in range(1, len(self.window.strips) + 1)] + ["closed"]
        if family == "closed":
            return ["made", "after"] + (["typed"] if self.types_in_closed() else []) + ["closed"]
        if family == "other space" and self.way.kind == "ours there":
            return ["made", "there", "covered", "after", "closed"]
        return ["made", "covered", "after", "closed"]

    def types_in_closed(self):
        """Letters are typed after the window went while the form is open."""
        return any(w.field for w in shown_behind(self.window, self.variant))

    def script(self):
        return {"show": self.show_script, "closed": self.closed_script,
                "strip gone": self.strip_gone_script, "hidden": self.strip_gone_script,
                "other space": self.other_space_script, "cycle": self.cycle_script}[self.way.family]()

    def start(self, floating=None):
        """Tuckaway launched and in front; `floating` (by default in the
        context FLOATING): the floating layer on and «Moby-Dick» tucked."""
        floating = self.context == FLOATING if floating is None else floating
        lines = ["defaults write enableDebugMenu true"]
        if floating:
            lines.append("defaults write windowLayeringDefault 1")
        lines += ["launch", "wait 1", "dock click %s" % TUCKAWAY, "wait 0.5"]
        if floating:
            lines += ["double-click %s/%s" % FLOATING_STRIP, "wait 0.5"]
        return lines

    def show_script(self):
        lines = self.start(floating=self.variant == "floating")
        if self.variant == "behind":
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

    def closed_script(self):
        lines = self.start()
        for w in shown_behind(self.window, self.variant):
            lines += w.show + ["wait 0.5"]
        lines += self.window.show + ["wait 0.5"]
        lines += snapshot("made")
        lines += self.way.lines(self.window) + ["wait 0.5"]
        lines += snapshot("after")
        if self.types_in_closed():
            lines += TYPED + snapshot("typed")
        return lines + ["key cmd+w", "wait 1"] + snapshot("closed")

    def strip_gone_script(self):
        # TextEdit in front first: its window is tucked as a person does it,
        # then the strip is clicked, which makes it the active window.
        lines = self.start() + self.window.show + ["wait 0.5"]
        lines += ["click " + REAL, "double-click " + REAL, "wait 0.5", "click " + STRIP, "wait 0.5"]
        lines += snapshot("made")
        if self.way.family == "hidden":
            lines += ["menu %s/Hide %s" % (TUCKAWAY, TUCKAWAY), "wait 0.5"]
        lines += self.way.lines(self.window) + ["wait 1"]
        lines += snapshot("gone")
        lines += ACTIVATIONS[self.variant] + ["wait 0.5"]
        lines += snapshot("after")
        if self.window.field:
            lines += TYPED + snapshot("typed")
        return lines + ["key cmd+w", "wait 1"] + snapshot("closed")

    def other_space_script(self):
        lines = self.start()
        if self.way.kind == "ours there":
            # Our other window opened on space 2 first (with the floating
            # strip there), then back on space 1 our window made active.
            lines += ["space switch %d" % OTHER_SPACE, "wait 0.5"] + self.floating_there()
            lines += ["menu status/" + here(self.window).status, "wait 0.5"]
            lines += ["space switch %d" % HOME_SPACE, "wait 0.5", "dock click %s" % TUCKAWAY, "wait 0.5"]
        lines += self.window.show + ["wait 0.5"]
        lines += snapshot("made")
        lines += ["space switch %d" % OTHER_SPACE, "wait 0.5"]
        if self.way.kind == "ours there":
            lines += snapshot("there")
        else:
            lines += self.floating_there()
        if self.way.kind == "another here":
            lines += ["menu status/" + here(self.window).status, "wait 0.5"]
        lines += ["app activate " + OTHER_SPACE_APP, "wait 0.5"]
        lines += snapshot("covered")
        if self.way.kind == "ask":
            lines += ask_again(self.window, self.variant)
        else:
            lines += ACTIVATIONS[self.variant]
        lines += ["wait 0.5"] + snapshot("after")
        return lines + ["key cmd+w", "wait 1"] + snapshot("closed")

    def floating_there(self):
        """In the context FLOATING, TextEdit's window on space 2 tucked there."""
        if self.context != FLOATING:
            return []
        app, title, frame = FLOATING_THERE
        return ['window open %s "%s" %s' % (app, title, frame), "wait 0.5",
                "click %s/%s" % (app, title), "double-click %s/%s" % (app, title), "wait 0.5"]

    def cycle_script(self):
        lines = ["launch", "wait 1"]
        for i, (app, title) in enumerate(self.window.strips):
            floating = self.variant == "floating" and i == FLOATING_CYCLED
            if floating:
                lines.append("defaults write windowLayeringDefault 1")
            # In front first: a double-click on a window in the background
            # may not reach it.
            lines += ["click %s/%s" % (app, title), "double-click %s/%s" % (app, title), "wait 0.5"]
            if floating:
                lines.append("defaults write windowLayeringDefault 0")
        lines += ["click collapsed " + self.window.strips[0][1], "wait 0.5"]
        lines += snapshot("made")
        for i in range(1, len(self.window.strips) + 1):
            lines += self.way.lines(self.window) + ["wait 0.5"] + snapshot("press%d" % i)
        return lines + ["key cmd+w", "wait 1"] + snapshot("closed")


# A name the form takes («Ann»): its field ends its editing as ⌘W closes it.
TYPED = ["key shift+a", "key n", "key n", "wait 0.2"]


def snapshot(name):
    # One whole dump: each `dump PATH` costs as much as the whole state.
    return ["echo @@ " + name, "dump"]


def all_cases():
    return [Case(way, window, variant, context) for way in WAYS for window in way.windows for variant in way.variants
            for context in way.contexts]


def covering_subset(cases):
    """A few cases that together hold every way, every window, every variant,
    every context, every way with every variant and every context it has and
    with every kind of window it applies to, every variant of a family in
    every context, and every way that asks for a window with every variant of
    the window asked for being the one made active: each pick is the case
    that adds the most of those not held yet (of those, the one whose window
    was picked least, then the first in the product's order). The ways of
    showing or activating Tuckaway are picked apart from the other families,
    so that adding to those changes none of their picks."""
    shows = [c for c in cases if c.way.family == "show"]
    others = [c for c in cases if c.way.family != "show"]
    return sorted(covering(shows) + covering(others), key=cases.index)


def covering(cases):
    if not cases:
        return []

    def items(case):
        held = {("way", case.way.name), ("window", case.window.name), ("variant", case.variant),
                ("way×variant", case.way.name, case.variant), ("way×kind", case.way.name, case.window.kind),
                ("context", case.context), ("way×context", case.way.name, case.context),
                ("variant×context", case.way.family, case.variant, case.context)}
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

def run_case(program, work, case, pictures=None):
    """Runs a case's script; with `pictures` (a folder) a PNG of the screens
    beside each dump too, as pictures/NAME.png."""
    folder = tempfile.mkdtemp(prefix="case-", dir=work)
    script = os.path.join(folder, "case.tk")
    lines, extra = case.script(), []
    if pictures:
        os.makedirs(pictures, exist_ok=True)
        lines = [out for line in lines for out in (
            [line, "snapshot %s.png" % line.split()[2]] if line.startswith("echo @@ ") else [line])]
        extra = ["--snapshots", pictures]
    with open(script, "w") as f:
        f.write("\n".join(lines) + "\n")
    try:
        p = subprocess.run([program, "--script", script, "--home", os.path.join(folder, "home"), *OPTIONS, *extra],
                           capture_output=True, text=True, timeout=RUN_TIMEOUT,
                           env=dict(os.environ, SDL_AUDIODRIVER="dummy"))
        return p.returncode, p.stdout, p.stderr
    except subprocess.TimeoutExpired:
        return None, "", "the program did not end within %d s" % RUN_TIMEOUT
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def parse(stdout):
    """The snapshots a run printed: {name: {part: value}}, with the parts of
    PARTS that each dump holds."""
    snaps, name, text = {}, None, []

    def flush():
        if name is None:
            return
        try:
            state = json.loads("".join(text))
        except ValueError:
            return  # cut short: the snapshot counts as missing
        parts = snaps.setdefault(name, {})
        for part in PARTS:
            value = state
            for member in part.split("."):
                if not isinstance(value, dict) or member not in value:
                    break
                value = value[member]
            else:
                parts[part] = value

    for line in stdout.splitlines(keepends=True):
        if line.startswith("@@ "):
            flush()
            name = line.split()[1]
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
        self.menu_titles = snap["menuBar.mainMenuTitles"]
        self.space = snap["currentSpace"]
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

    def is_open(self, number):
        """Not closed nor ordered out (it may live on another space)."""
        return number in self.own and self.own[number]["visible"]

    def field(self, number, identifier):
        """The text of the field of our window `number`, or None."""
        for c in self.own.get(number, {}).get("controls") or []:
            if c.get("identifier") == identifier:
                return c.get("value")
        return None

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
    names = case.snapshots()
    if returncode != 0 or any(len(snaps.get(s, {})) != len(PARTS) for s in names):
        reason = [line for line in stderr.splitlines() if line.strip()][-3:]
        out.error = "the script stopped: " + " / ".join(reason)
        out.broken.append(out.error)
        return out
    states = {s: State(snaps[s]) for s in names}
    {"show": judge_show, "closed": judge_closed, "strip gone": judge_strip_gone, "hidden": judge_strip_gone,
     "other space": judge_other_space, "cycle": judge_cycle}[case.way.family](out, case, states)
    return out


def start_failed(out, text):
    out.error = "the start failed: " + text
    out.broken.append(out.error)


def judge_show(out, case, states):
    made, covered, after, closed = (states[s] for s in ("made", "covered", "after", "closed"))
    window = case.window
    w = made.find(*window.find)
    s = made.find(*window.sheet[1]) if case.variant == "sheet" else None
    floating = (made.find("title", FLOATING_STRIP[1]) if case.variant == "floating" else None)
    sheets = {w: s} if s is not None else {}

    # The start: the window is active and in front of ours; a person can see
    # what the way starts from.
    if w is None or made.active != w or made.frontmost != TUCKAWAY:
        return start_failed(out, "%s is not the active window (active %s, frontmost %s)" % (
            window.name, made.label(made.active), made.frontmost))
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


def judge_closed(out, case, states):
    """The active window closed by its close button or by ⌘W: of the windows
    of ours behind it, the one in front takes over — active, key, drawn
    active, the typed «Ann» in the form's field only when the form is the
    one — and ⌘W closes it. The floating strip takes over only when nothing
    of ours at the normal level is left; with neither, nothing of ours is
    active and ⌘W beeps."""
    made, after, closed = states["made"], states["after"], states["closed"]
    typed = states.get("typed")
    last = typed or after
    window = case.window
    under = [made.find(*b.find) for b in shown_behind(window, case.variant)]
    w = made.find(*window.find)
    if (w is None or None in under or made.active != w or made.frontmost != TUCKAWAY
            or not all(map(made.shown, under))):
        return start_failed(out, "%s is not the active window with %s behind it (active %s, frontmost %s)" % (
            window.name, ", ".join(b.name for b in shown_behind(window, case.variant)) or "nothing",
            made.label(made.active), made.frontmost))
    floating = check_floating_start(out, case, made, w)
    out.rule(made.key() == [w], "at the start: %s takes the keys (key: %s)" % (made.label(w), labels(made, made.key())))
    for state, when in ((made, "at the start"), (after, "after the " + case.way.name), (typed, "after typing"),
                        (closed, "after ⌘W")):
        if state is not None:
            check_always(out, state, {}, when)
    out.rule(not after.shown(w), "the %s closes %s" % (case.way.name, made.label(w)))
    taker = under[-1] if under else floating
    if taker is None:
        out.rule(after.active is None and not after.key() and not after.drawn(),
                 "with nothing of ours left, nothing is active, key or drawn active (active: %s, key: %s, drawn: %s)"
                 % (after.label(after.active), labels(after, after.key()), labels(after, after.drawn())))
        check_close_nothing(out, last, closed)
    else:
        check_activated(out, made, after, taker, None, all_windows=False)
        if typed is not None:
            form = made.find(*WINDOW["Feedback"].find)
            check_typed(out, after, typed, form, form == taker)
        check_close(out, last, closed, {})
        out.rule(not closed.is_open(taker), "⌘W then closes %s" % after.label(taker))
    check_floating_stays(out, closed, floating, taker, "after ⌘W")
    out.cells = cells(last, closed)


def judge_strip_gone(out, case, states):
    """Our window shown, the strip of «Notes.txt» made active, then the strip
    goes: our window takes over at once (active; key and drawn active while
    Tuckaway is the active application), and after the activation it is in
    front, key and drawn active, takes typed text and closes by ⌘W.

    The family "hidden": Tuckaway is hidden before TextEdit makes the strip
    go, so the strip gives up the active window with nothing of ours on the
    screen to take it; the activation finds none, and our window, shown
    again, takes over."""
    made, gone, after, closed = (states[s] for s in ("made", "gone", "after", "closed"))
    typed = states.get("typed")
    hidden = case.way.family == "hidden"
    w = made.find(*case.window.find)
    strip = made.find("title", TUCKED[1])
    if w is None or strip is None or made.active != strip or made.frontmost != TUCKAWAY or not made.shown(w):
        return start_failed(out, "the strip «%s» is not the active window with %s shown (active %s, frontmost %s)" % (
            TUCKED[1], case.window.name, made.label(made.active), made.frontmost))
    name = made.label(w)
    last = typed or after
    floating = check_floating_start(out, case, made, w)
    for state, when in ((made, "at the start"), (gone, "once the strip is gone"), (after, "after the activation"),
                        (typed, "after typing"), (closed, "after ⌘W")):
        if state is not None:
            check_always(out, state, {}, when)
    out.rule(not gone.shown(strip), "the strip «%s» goes" % TUCKED[1])
    check_strip_effect(out, case.way.effect, gone)
    if hidden:
        out.rule([a["hidden"] for a in gone.apps if a["name"] == TUCKAWAY] == [True],
                 "%s stays hidden while the strip goes" % TUCKAWAY)
        out.rule(gone.active is None, "the strip gives up the active window, and nothing of ours shows to take "
                 "it while %s is hidden (activeWindow: %s)" % (TUCKAWAY, gone.label(gone.active)))
    else:
        if case.way.stays:
            out.rule(gone.frontmost == TUCKAWAY,
                     "%s stays the active application (frontmost: %s)" % (TUCKAWAY, gone.frontmost))
        out.rule(gone.active == w, "%s takes over at once as the active window (activeWindow: %s)"
                 % (name, gone.label(gone.active)))
        if gone.frontmost == TUCKAWAY:
            out.rule(gone.key() == [w], "%s takes the keys at once (key: %s)" % (name, labels(gone, gone.key())))
            out.rule(gone.drawn() == [w],
                     "%s draws active at once (drawn active: %s)" % (name, labels(gone, gone.drawn())))
        check_application_menu(out, gone, "once the strip is gone")
    if case.variant != "no activation":
        # `app activate` of Tuckaway while it is the active application is
        # no activation: nothing comes forward by it.
        check_activated(out, made, after, w, None, all_windows=case.variant in ("Dock click", "switcher"),
                        in_front=not (case.variant == "app activate" and gone.frontmost == TUCKAWAY))
        check_application_menu(out, after, "after the activation")
    if typed is not None and after.frontmost == TUCKAWAY:
        check_typed(out, after, typed, w, True)
    check_close(out, last, closed, {})
    if last.frontmost == TUCKAWAY:
        out.rule(not closed.is_open(w), "⌘W then closes %s" % name)
    check_floating_stays(out, closed, floating, None, "after ⌘W")
    out.cells = cells(last, closed)


def check_typed(out, after, typed, form, takes):
    """The typed «Ann» reaches the form's name field when the form has the
    keys (`takes`), and nothing of it when another window has them."""
    field = WINDOW["Feedback"].field
    before, now = after.field(form, field), typed.field(form, field)
    if takes:
        out.rule(before is not None and now == before + "Ann", "the typed «Ann» reaches %s's field %s (%s, then %s)"
                 % (after.label(form), field, json.dumps(before), json.dumps(now)))
    else:
        out.rule(now == before, "the typed «Ann» does not reach %s's field %s behind (%s, then %s)"
                 % (after.label(form), field, json.dumps(before), json.dumps(now)))


def check_floating_start(out, case, made, w, title=FLOATING_STRIP[1]):
    """In the context FLOATING: the strip of «Moby-Dick» stands on the
    floating layer in front of our window `w`, and nobody made it active.
    Answers its number (None outside the context)."""
    if case.context != FLOATING:
        return None
    s = made.find("title", title)
    ok = s is not None and s in made.collapsed and made.shown(s)
    out.rule(ok and made.level(s) > 0 and w in made.on_screen and made.on_screen.index(s) < made.on_screen.index(w),
             "at the start: the strip «%s» stands on the floating layer in front of %s (level %s, on screen: %s)"
             % (title, made.label(w), made.level(s) if ok else "—", order_text(made)))
    out.rule(not ok or made.active != s, "at the start: the strip «%s» is not the active window" % title)
    return s if ok else None


def check_floating_stays(out, closed, floating, taker, when, title=FLOATING_STRIP[1]):
    """The floating strip that did not take over stays tucked: ⌘W leaves it."""
    if floating is None or floating == taker:
        return
    out.rule(floating in closed.collapsed and closed.is_open(floating),
             "%s: the strip «%s» stays tucked, ⌘W closing something else" % (when, title))


def check_strip_effect(out, effect, state):
    """What the way did to «Notes.txt» or to TextEdit."""
    real = state.real_window(*TUCKED)
    app = [a for a in state.apps if a["name"] == TUCKED[0]]
    if effect == "restored":
        out.rule(real is not None and not real["minimised"], "the way brings %s's «%s» back" % TUCKED)
    elif effect == "closed":
        out.rule(real is None, "%s's «%s» closes" % TUCKED)
    elif effect == "hidden":
        out.rule([a["hidden"] for a in app] == [True], "%s is hidden" % TUCKED[0])
    else:
        out.rule(not app, "%s quits" % TUCKED[0])


def check_application_menu(out, state, when):
    titles = state.menu_titles or []
    out.rule(len(titles) > 1 and titles[1] == "Application",
             '%s: the application menu is titled "Application" (menus: %s)' % (when, ", ".join(titles)))


def judge_other_space(out, case, states):
    """Our window active on space 1, the person on space 2 with Stickies in
    front: an activation gives the keys to no window of ours left on space 1
    (to the one opened on space 2, if any), ⌘W closes nothing left there, and
    asking for the window again brings the person back to it. With our other
    window on space 2 before ("ours there"), going there gives it the active
    window at once. With a floating strip in front on space 2 (the context
    FLOATING), the strip takes over there only when no window of ours at the
    normal level is there."""
    made, covered, after, closed = (states[s] for s in ("made", "covered", "after", "closed"))
    there = states.get("there")
    w = made.find(*case.window.find)
    if w is None or made.active != w or made.frontmost != TUCKAWAY or made.space != HOME_SPACE:
        return start_failed(out, "%s is not the active window on space %d (active %s, frontmost %s, space %s)" % (
            case.window.name, HOME_SPACE, made.label(made.active), made.frontmost, made.space))
    name = made.label(w)
    kind = case.way.kind
    floating = check_floating_start(out, case, made, w)
    out.rule(made.key() == [w], "at the start: %s takes the keys (key: %s)" % (name, labels(made, made.key())))
    for state, when in ((made, "at the start"), (there, "once on space %d" % OTHER_SPACE),
                        (covered, "on space %d" % OTHER_SPACE), (after, "after the way"), (closed, "after ⌘W")):
        if state is not None:
            check_always(out, state, {}, when)
    out.rule(covered.space == OTHER_SPACE and covered.frontmost == OTHER_SPACE_APP
             and covered.own.get(w, {}).get("space") == HOME_SPACE,
             "the way starts on space %d with %s in front, %s left on space %d (space %s, frontmost %s, %s on %s)"
             % (OTHER_SPACE, OTHER_SPACE_APP, name, HOME_SPACE, covered.space, covered.frontmost, name,
                covered.own.get(w, {}).get("space")))
    out.rule(w not in covered.key(), "%s left on space %d gives up the keys (key: %s)"
             % (name, HOME_SPACE, labels(covered, covered.key())))
    # The floating strip on space 2, in front of whatever of ours is there.
    strip_there = None
    if case.context == FLOATING and kind != "ask":
        strip_there = covered.find("title", FLOATING_THERE[1])
        out.rule(strip_there in covered.collapsed and covered.level(strip_there) > 0
                 and covered.own[strip_there].get("space") == OTHER_SPACE,
                 "on space %d the strip «%s» stands on the floating layer (%s)"
                 % (OTHER_SPACE, FLOATING_THERE[1], order_text(covered)))
        if strip_there not in covered.collapsed:
            strip_there = None
    taker = None
    if kind == "ask":
        out.rule(after.space == HOME_SPACE, "asking for %s brings the person to space %d (current space: %s)"
                 % (name, HOME_SPACE, after.space))
        check_activated(out, made, after, w, None, all_windows=False)
        check_close(out, after, closed, {})
        out.rule(not closed.is_open(w), "⌘W then closes %s" % name)
        check_floating_stays(out, closed, floating, None, "after ⌘W")
    else:
        out.rule(after.space == OTHER_SPACE, "the activation leaves the person on space %d (current space: %s)"
                 % (OTHER_SPACE, after.space))
        if kind in ("another here", "ours there"):
            b = (covered if kind == "another here" else made).find(*here(case.window).find)
            if b is None or not covered.shown(b):
                return start_failed(out, "the status item's %s does not show %s on space %d" % (
                    here(case.window).status, here(case.window).name, OTHER_SPACE))
            taker = b
        else:
            taker = strip_there
        if kind == "ours there":
            # Going to space 2 gives the active window (and the keys) to the
            # window of ours there; Stickies coming forward leaves it so.
            check_activated(out, made, there, b, None, all_windows=False, in_front=False)
            out.rule(covered.active == b, "%s stays the active window while %s is in front (activeWindow: %s)"
                     % (covered.label(b), OTHER_SPACE_APP, covered.label(covered.active)))
        if taker is not None:
            check_activated(out, made, after, taker, None, all_windows=case.variant in ("Dock click", "switcher"))
            check_close(out, after, closed, {})
            out.rule(not closed.is_open(taker), "⌘W then closes %s" % after.label(taker))
        else:
            out.rule(after.frontmost == TUCKAWAY,
                     "%s is the active application (frontmost: %s)" % (TUCKAWAY, after.frontmost))
            out.rule(not after.key(), "no window of ours is key on space %d (key: %s)"
                     % (OTHER_SPACE, labels(after, after.key())))
            out.rule(not after.drawn(), "no window of ours draws active on space %d (drawn active: %s)"
                     % (OTHER_SPACE, labels(after, after.drawn())))
            check_close_nothing(out, after, closed)
        out.rule(closed.is_open(w), "⌘W leaves %s open on space %d" % (name, HOME_SPACE))
        check_floating_stays(out, closed, strip_there, taker, "after ⌘W", FLOATING_THERE[1])
    out.cells = cells(after, closed, space=True)


def check_close_nothing(out, after, closed):
    """⌘W with no window of ours to close here: it beeps, or is the active
    application's key when that is not Tuckaway."""
    gone = [n for n in after.own if after.is_open(n) and not closed.is_open(n)]
    beeps = closed.beeps - after.beeps
    out.rule(not gone, "⌘W closes nothing of ours (closed: %s)" % labels(after, gone))
    if after.frontmost == TUCKAWAY:
        out.rule(beeps == 1, "⌘W with no window of ours to close beeps once (beeps: %d)" % beeps)
    else:
        check_key_goes_to(out, after, closed)


def judge_cycle(out, case, states):
    """Strips cycled by ⌘` or the Window menu: each press makes the next
    strip the active one, the one drawn active; every strip takes its turn
    within as many presses as there are strips; ⌘W closes the active one."""
    made, closed = states["made"], states["closed"]
    count = len(case.window.strips)
    steps = [states["press%d" % i] for i in range(1, count + 1)]
    strips = [made.find("title", title) for _, title in case.window.strips]
    if None in strips or made.active != strips[0] or made.frontmost != TUCKAWAY or not all(map(made.shown, strips)):
        return start_failed(out, "the strips %s are not all shown with «%s» active (active %s, frontmost %s)" % (
            ", ".join("«%s»" % t for _, t in case.window.strips), case.window.strips[0][1], made.label(made.active),
            made.frontmost))
    if case.variant == "floating":
        floating = strips[FLOATING_CYCLED]
        out.rule(made.level(floating) > 0, "the floating layer puts %s above normal windows (level %s)"
                 % (made.label(floating), made.level(floating)))
    for state, when in [(made, "at the start")] + [(st, "after press %d" % i) for i, st in enumerate(steps, 1)] + [
            (closed, "after ⌘W")]:
        check_always(out, state, {}, when)
    previous, visited = strips[0], []
    for i, step in enumerate(steps, 1):
        now = step.active
        out.rule(now in strips and now != previous, "press %d makes the next strip active (active: %s, then %s)"
                 % (i, made.label(previous), step.label(now)))
        out.rule(step.frontmost == TUCKAWAY and step.drawn() == ([now] if now is not None else []),
                 "press %d: the active %s is the one drawn active (frontmost %s, drawn active: %s)"
                 % (i, step.label(now), step.frontmost, labels(step, step.drawn())))
        out.rule(set(step.key()) <= {now}, "press %d: no window of ours but the active one is key (key: %s)"
                 % (i, labels(step, step.key())))
        visited.append(now)
        previous = now
    missed = [n for n in strips if n not in visited]
    out.rule(not missed, "every strip takes its turn within %d presses (never active: %s)"
             % (count, labels(made, missed)))
    check_close(out, steps[-1], closed, {})
    out.cells = cells(steps[-1], closed)
    out.cells[0] = " → ".join(st.label(st.active) for st in [made] + steps)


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


def check_activated(out, made, after, target, sheet, all_windows, in_front=True):
    """`in_front`: the activation brings the window forward (an activation
    asked for while Tuckaway is the active application already changes
    nothing of the order)."""
    name = after.label(target)
    out.rule(after.frontmost == TUCKAWAY, "%s is the active application (frontmost: %s)" % (TUCKAWAY, after.frontmost))
    out.rule(after.active == target, "%s is the active window (activeWindow: %s)" % (name, after.label(after.active)))
    front = sheet if sheet is not None else target
    if not in_front:
        pass
    elif after.shown(front):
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
        check_key_goes_to(out, after, closed)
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


def check_key_goes_to(out, after, closed):
    """⌘W reached the active application, which is not Tuckaway."""
    front_pid = [a["pid"] for a in after.apps if a["name"] == after.frontmost]
    new = closed.key_presses[len(after.key_presses):]
    out.rule(any(p.split(":")[:2] == [str(front_pid[0] if front_pid else -1), str(W_KEY_CODE)] for p in new),
             "⌘W goes to %s, the active application (key presses: %s)" % (after.frontmost, new))


# --- The table --------------------------------------------------------------------------------

def labels(state, numbers):
    return ", ".join(state.label(n) for n in numbers) or "none"


def order_text(state):
    return " > ".join(state.label(n) for n in state.on_screen[:6])


def cells(after, closed, space=False):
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
    if space:
        in_front += " (space %s)" % after.space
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

The other families of ways:

- close button, ⌘W: the window closed by its title bar's close button or by
  Command-W, with nothing of ours behind it (alone), another window (behind)
  or two (two behind); for the feedback form among them a typed «Ann»; the
  columns show the state after it.
- strip gone: the window shown, then a strip of TextEdit's «Notes.txt» made
  active by a click; the way makes the strip go; then the variant: a click
  on our Dock icon, `app activate`, the switcher, or no activation; for the
  feedback form a typed «Ann»; the columns show the state after all that.
- left on another space (… another window here): the window active on
  space 1, the person on space 2 with Stickies in front (and About, or the
  preference window next to About, opened there by the status item); then
  the variant's activation. Asked for from another space: the same start,
  then the main menu's (after a Dock click) or the status item's item for
  the window. "(space N)": the current space after the way. … windows of
  ours there: About, or the preference window next to About, opened on
  space 2 first, then the window made active on space 1 and the person on
  space 2.
- strip gone while hidden: as strip gone, with Tuckaway hidden before
  TextEdit closes «Notes.txt», quits or hides; then the variant's
  activation.
- cycle: strips of TextEdit's «Notes.txt», Finder's «Documents» (on the
  floating layer in the variant "floating") and TextEdit's «Letter.rtf»,
  «Notes.txt» clicked, then one press per strip; "in front" is the active
  window at the start and after each press.
- "+ floating strip in front" after the variant: the floating layer on and
  a strip of Books' «Moby-Dick» tucked before our windows show (and one of
  TextEdit's «Memo.txt» on space 2 in the space family), never clicked.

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
        cols = [case.way.name, case.window.name, case.variant + (" + " + case.context if case.context else "")]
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
    parser.add_argument("--case", action="append",
                        help="only the cases whose name holds this text (given again: or that one)")
    parser.add_argument("--script", action="store_true", help="print the scripts of the cases instead of running them")
    parser.add_argument("--pictures", help="write a PNG of the screens at each state a case reads, "
                        "into a folder per case (numbered in the order run) under this folder")
    args = parser.parse_args()

    product = all_cases()
    applicable = [c for c in product if c.applies()]
    cases = applicable if args.all or args.case else covering_subset(applicable)
    if args.case:
        cases = [c for c in cases if any(text in c.name for text in args.case)]
        product = [c for c in product if any(text in c.name for text in args.case)]
    if args.script:
        for case in cases:
            print("# " + case.name + "\n" + "\n".join(case.script()) + "\n")
        return 0

    work = tempfile.mkdtemp(prefix="tk-window-order-")
    try:
        with concurrent.futures.ThreadPoolExecutor(max(1, args.jobs)) as pool:
            def run(numbered):
                i, c = numbered
                pictures = os.path.join(os.path.abspath(args.pictures), "%04d" % (i + 1)) if args.pictures else None
                return judge(c, *run_case(args.program, work, c, pictures))
            outcomes = list(pool.map(run, enumerate(cases)))
    finally:
        shutil.rmtree(work, ignore_errors=True)

    if args.table:
        write_table(args.table, outcomes, product if args.all else cases)
    failed = [o for o in outcomes if o.broken]
    for o in failed:
        print("FAILED: %s:\n  - %s" % (o.case.name, "\n  - ".join(o.broken)), file=sys.stderr)
    if failed:
        print("(--case NAME --script prints the script of a case; --pictures DIR shows its states)", file=sys.stderr)
    if args.pictures:
        with open(os.path.join(args.pictures, "cases.txt"), "w") as f:
            f.write("".join("%04d %s\n" % (i + 1, c.name) for i, c in enumerate(cases)))
    print("window-order-matrix: %d cases, %d passed, %d failed"
          % (len(outcomes), len(outcomes) - len(failed), len(failed)))
    return 1 if failed else 0


sys.exit(main())
