/*
 * Holds the guided tour as one raw string literal in the driver's command language. Its echo lines
 * narrate, snapshot writes image files, and dump prints values picked out by a value path such as
 * applications[name=TextEdit].windows[title="Notes.txt"]. The window, space, app and switcher
 * commands act on the simulated desktop, and each wait sits between an action and the dump or
 * snapshot that observes it. The double-click setting is written twice and set back to "None"
 * before the last section.
 */
#include "driver/Tour.h"

namespace driver {

// The literal has static storage, so the returned view stays valid for the whole run and can be
// kept without copying. The TOUR delimiter lets the text hold quotes and parentheses unescaped.
// The text begins with its first line directly after the opening parenthesis and ends with a
// newline.
std::string_view Tour::script() {
    // Played by `tuckaway --tour` (./scripts/run with no arguments). The
    // commands are shown as they run; `echo` lines are the narration.
    return R"TOUR(# The guided tour of the embedded desktop.
echo == Tuckaway on a simulated desktop ==
echo Tuckaway works on other applications' windows. Here they live on a simulated
echo desktop: two screens, two spaces, a Dock, and Finder, TextEdit, Books and Stickies.
echo Time is virtual: waits cost nothing and every run is the same (--realtime waits for real).
echo
snapshot 01-desktop.png
echo The desktop as a person sees it is in 01-desktop.png. TextEdit is in front:
dump frontmost

echo
echo -- Windows go to the Dock and come back --
echo Tuckaway minimises a window through its accessibility attribute, like this:
window minimize TextEdit/Notes.txt
wait 0.1
dump applications[name=TextEdit].windows[title="Notes.txt"]
snapshot 02-minimised.png 0
echo The window has left the screen; its thumbnail sits in the Dock (02-minimised.png).
echo A click on the thumbnail brings it back, and TextEdit says so with a notification:
window restore-from-dock TextEdit/Notes.txt
wait 0.1
dump notifications

echo
echo -- A title-bar double-click reaches the application --
echo What a window does with it is a system setting:
defaults read -g AppleActionOnDoubleClick
echo With "Minimize", Finder's window goes to the Dock:
defaults write -g AppleActionOnDoubleClick "Minimize"
double-click Finder/Documents
wait 0.1
dump applications[name=Finder].windows[title=Documents].minimised
window restore-from-dock Finder/Documents
wait 0.1
echo With "Maximize", a Books window fills its screen:
defaults write -g AppleActionOnDoubleClick "Maximize"
double-click Books/Moby-Dick
wait 0.1
dump applications[name=Books].windows[title="Moby-Dick"].frame
snapshot 03-zoomed.png 1
defaults write -g AppleActionOnDoubleClick "None"

echo
echo -- Spaces, applications and the switcher --
echo The second space holds one of Stickies' notes:
space switch 2
wait 0.1
snapshot 04-space-2.png 0
space switch 1
wait 0.1
echo Applications launch and hide; Command-Tab shows the Dock's switcher:
app launch Messages
wait 0.5
app hide Finder
wait 0.1
switcher show Messages
snapshot 05-switcher.png 0
switcher hide
dump frontmost

echo
echo That is the desktop. Run tuckaway without --tour to drive it yourself:
echo type help for the commands, or see docs/commands.md.
)TOUR";
}

}  // namespace driver
