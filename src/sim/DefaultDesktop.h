#pragma once
// The desktop the program runs on when no desktop file is given: two screens
// (1440 x 900 at the origin, 1920 x 1080 to its right), two spaces, OS 12.6,
// a Dock at the bottom, a Finder with two folder windows, TextEdit with two
// documents and a Window menu, Books ("com.apple.iBooksX") with two windows
// and a Window menu, Stickies ("com.apple.Stickies") with two notes, and the
// installed bundles of these and of Xcode, Messages and Things.
// "AppleActionOnDoubleClick" is "None". The same text lies in
// resources/desktops/default.json for the documentation.

#include <string_view>

#include "sim/Desktop.h"

namespace sim {

// The JSON text.
std::string_view defaultDesktopText();
// Its description (the text always loads).
DesktopDescription defaultDesktop();

}  // namespace sim
