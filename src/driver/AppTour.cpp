/*
 * Holds the second part of the guided tour as one script of driver commands, one command per line,
 * played in order on the desktop left by the first part. It starts the application with `launch`
 * before any command that reads the "tuckaway" section. It then exercises each title-bar
 * double-click variant in turn, the Command-M rule, the switcher's Quit, the status menu, the
 * preference panes, agent mode and About, and finally quits with a confirmation. Numbered
 * `snapshot` files record each stage; the `dump` lines show the state the accompanying text
 * describes.
 */
#include "driver/AppTour.h"

namespace driver {

// The result views a string literal, which has static storage duration, so the view stays valid
// for the whole run. The raw delimiter TOUR lets quotes and parentheses appear unescaped. Each
// reduction is undone with the same modifiers before the next one starts, so `collapsedWindows[0]`
// names the window just reduced. The `wait` lines give animations and tucking time to finish
// before a dump reads the result. Quitting comes last: once the application has ended, later
// Tuckaway commands fail, and only dumps and desktop commands follow.
std::string_view AppTour::script() {
    // Played after Tour::script(), on the desktop that part left: Finder
    // hidden, Messages in front, Moby-Dick zoomed.
    return R"TOUR(# The guided tour, second part: Tuckaway at work.
echo
echo == Tuckaway at work ==
echo Now Tuckaway itself starts on this desktop. It keeps a record of every running
echo application (never of Stickies), and watches title-bar double-clicks and its
echo rules' keyboard shortcuts.
app unhide Finder
app activate TextEdit
wait 0.2
launch
dump tuckaway.records

echo
echo -- Reduce to title bar: double-click a title bar --
double-click TextEdit/Notes.txt
wait 0.5
echo Notes.txt went to the Dock; a strip of its title bar stays in its place (06-title-bar.png):
dump tuckaway.collapsedWindows[0]
snapshot 06-title-bar.png 0
echo A double-click on the strip brings the window back, and TextEdit to the front:
double-click collapsed Notes.txt
wait 0.5
dump applications[name=TextEdit].windows[title="Notes.txt"].onScreen
dump frontmost.name

echo
echo -- Reduce to thumbnail: Command-double-click --
double-click TextEdit/Notes.txt with cmd
wait 0.5
echo The thumbnail takes the first cell of the screen's grid (07-thumbnail.png):
dump tuckaway.collapsedWindows[0].frame
snapshot 07-thumbnail.png 0
double-click collapsed Notes.txt with cmd
wait 0.5

echo
echo -- Make transparent: Shift-double-click --
double-click TextEdit/Notes.txt with shift
wait 0.5
echo A see-through copy stands where the window was (08-transparent.png):
dump tuckaway.collapsedWindows[0].alpha
snapshot 08-transparent.png 0
double-click collapsed Notes.txt with shift
wait 0.5

echo
echo -- Minimise to the Dock: Option-double-click --
double-click TextEdit/Notes.txt with opt
wait 0.5
echo Only the Dock holds it now; there is no collapsed window (09-dock.png):
dump tuckaway.collapsedWindows
snapshot 09-dock.png 0
window restore-from-dock TextEdit/Notes.txt
wait 0.5

echo
echo -- Every window of one application: Command-Option-double-click --
double-click TextEdit/Notes.txt with cmd+opt
wait 0.5
dump tuckaway.tuckedWindows
snapshot 10-application.png 0
echo The same modifiers on one of them bring them all back:
double-click collapsed Letter.rtf with cmd+opt
wait 0.5
dump tuckaway.collapsedWindows

echo
echo -- Books, through its Window menu --
echo Books' windows are reached through its Window menu; the pointer visits each
echo minimise button and comes back.
click Books/Moby-Dick
wait 1
double-click Books/Moby-Dick with cmd+opt
wait 3
dump tuckaway.tuckedWindows
snapshot 11-books.png 1
double-click collapsed Moby-Dick with cmd+opt
wait 1

echo
echo -- A rule's keyboard shortcut: Command-M --
app activate TextEdit
wait 0.2
key cmd+m
wait 0.5
dump tuckaway.collapsedWindows[0].title
echo Pressed again while the strip is in front, it restores:
key cmd+m
wait 0.5
dump tuckaway.collapsedWindows

echo
echo -- The universal Quit in the application switcher --
echo Messages' window is tucked; then Command-Q while Command-Tab shows Messages brings
echo the window back and quits Messages (12-after.png: no Messages in the Dock).
app activate Messages
wait 0.2
double-click Messages/Untitled
wait 3
dump tuckaway.collapsedWindows[0].title
switcher show Messages
key cmd+q
wait 1
switcher hide
dump tuckaway.collapsedWindows
snapshot 12-after.png 0

echo
echo -- The status menu --
echo Tuckaway's status item sits at the right of the menu bar, also while another
echo application is in front; a click on it opens its menu (13-status-menu.png).
app activate TextEdit
wait 0.2
menu status
dump menuBar.open.menu
snapshot 13-status-menu.png 0
echo A click beside the menu closes it without choosing anything.
click 700,450
dump menuBar.open

echo
echo -- Preferences, from Tuckaway's own menu --
echo A click on Tuckaway's Dock icon brings it to the front with its menus;
echo Preferences… in the Tuckaway menu opens the preference window on its first pane,
echo Actions: the rules, one a row (14-preferences.png). A click on a tab switches the
echo pane (15-general.png).
dock click Tuckaway
menu Tuckaway/Preferences…
dump ownWindows[class=PrefsWindow].title
snapshot 14-preferences.png 0
click Actions control General
dump ownWindows[class=PrefsWindow].title
snapshot 15-general.png 0

echo
echo -- A new rule, on the Actions tab --
echo Back on Actions, "+" opens the "New Action" sheet. It offers only a pair of action
echo and target that has no rule yet: "Reduce to Thumbnail" for "All Windows in All
echo Applications" has none, so Continue is on (16-new-action.png).
click General control Actions
click Actions control addAction
choose "New Action" control actionPopup item "Reduce to Thumbnail"
choose "New Action" control targetPopup item "All Windows in All Applications"
dump ownWindows[title="New Action"].controls[identifier=actionSheetContinue].enabled
snapshot 16-new-action.png 0
echo Continue adds the rule at the end of the list, selected, with a shortcut of its own
echo (17-rule-added.png).
click "New Action" control Continue
dump ownWindows[class=PrefsWindow].controls[identifier=actionsTable].rows[-1]
dump ownWindows[class=PrefsWindow].controls[identifier=actionsTable].selection
snapshot 17-rule-added.png 0

echo
echo -- The Title Bar tab --
echo How a window reduced to its title bar looks: its opacity and that of a see-through
echo copy, the icon and the path in the strip, and options for new Finder windows
echo (18-title-bar-pane.png).
click Actions control "Title Bar"
dump ownWindows[class=PrefsWindow].title
snapshot 18-title-bar-pane.png 0

echo
echo -- The Thumbnails tab: a change applies at once --
echo Notes.txt becomes a thumbnail again; then the Thumbnails tab shows the thumbnails'
echo opacity, size and grid (19-thumbnails-pane.png).
app activate TextEdit
wait 0.2
double-click TextEdit/Notes.txt with cmd
wait 0.5
dump tuckaway.collapsedWindows[0].frame
dock click Tuckaway
click "Title Bar" control Thumbnails
dump ownWindows[class=PrefsWindow].title
snapshot 19-thumbnails-pane.png 0
echo A smaller size, and the grid along the top edge instead of the bottom: the thumbnail
echo on screen is laid out again at once, smaller and at the top left (20-thumbnail-moved.png).
slide Thumbnails control thumbnailSizeSlider to 4
choose Thumbnails control thumbnailArrangeAlongPopup item "Top edge"
dump tuckaway.collapsedWindows[0].frame
snapshot 20-thumbnail-moved.png 0
echo Back to the bottom edge; a Command-double-click on the thumbnail restores Notes.txt.
choose Thumbnails control thumbnailArrangeAlongPopup item "Bottom edge"
double-click collapsed Notes.txt with cmd
wait 0.5
dump tuckaway.collapsedWindows
dock click Tuckaway

echo
echo -- Agent mode: no Dock icon, no menus --
echo With "launchAsAgentApp" on, Tuckaway leaves the Dock and the menu bar, and its
echo preference window goes with them; the status item stays (21-agent.png).
defaults write launchAsAgentApp true
wait 1
dump menuBar.activationPolicy
dump menuBar.shown
snapshot 21-agent.png 0
echo Off again, the Dock icon and the menus come back, with Tuckaway in front
echo (22-regular.png).
defaults write launchAsAgentApp false
wait 0.5
dump menuBar.activationPolicy
dump menuBar.shown
snapshot 22-regular.png 0

echo
echo -- About Tuckaway --
echo The application menu's About Tuckaway shows the name, version and build, the
echo copyright and the credits (23-about.png).
menu Tuckaway/About Tuckaway
dump ownWindows[title="About Tuckaway"].controls[identifier=appVersion].value
snapshot 23-about.png 0
click collapsed "About Tuckaway" at 13,13

echo
echo -- Quitting Tuckaway brings every tucked window back --
echo TextEdit's windows are tucked, and a Finder window too; then Finder is hidden, which
echo takes its strip away with it. With "confirmQuit" on, Tuckaway asks first when
echo Quit is chosen from its status menu (24-quit-alert.png); "Quit" with the box ticked
echo switches the question off, and every tucked window returns before it ends, the
echo hidden Finder's too (25-quit.png).
app activate TextEdit
wait 0.2
double-click TextEdit/Notes.txt with cmd+opt
wait 0.5
app activate Finder
wait 0.2
double-click Finder/Documents
wait 0.5
app hide Finder
wait 0.5
dump tuckaway.tuckedWindows
defaults write confirmQuit true
answer Quit suppress snapshot 24-quit-alert.png
menu status/Quit
wait 0.5
dump alerts[-1]
dump userNotifications[-1].title
dump tuckaway.ended
dump tuckaway.collapsedWindows
dump applications[name=Finder].windows[title="Documents"].minimised
echo Finder, shown again, has its Documents window in place:
app unhide Finder
wait 0.5
snapshot 25-quit.png 0

echo
echo That is Tuckaway: run tuckaway without --tour to try it yourself (launch first).
)TOUR";
}

}  // namespace driver
