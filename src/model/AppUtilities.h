#pragma once
// Functions over screens and bundles, the system beep, and the extra height
// of a collapsed window's frame.
//
// Threads: the screen functions may be called from any thread (the title-bar
// test reads them on a tap's thread); the rest on the main thread.

#include <cstdint>
#include <optional>
#include <string>

#include "kit/Geometry.h"
#include "kit/Value.h"
#include "platform/Screens.h"

namespace tuckaway {

// The screen's "NSScreenNumber" (its display identifier).
std::int64_t screenNumber(const platform::Screen& of);

// The first screen whose frame contains the point (bottom-left
// coordinates; minimum edges in, maximum edges out), or absent.
std::optional<platform::Screen> screen(kit::Point containingPoint);

// The first screen in the list, or absent when no screen is attached.
std::optional<platform::Screen> firstScreen();

// The top edge of the screen that contains (0, 0), else of the first screen;
// 0 when no screen is attached.
double primaryScreenMaxY();

// The information dictionary's "CFBundleDisplayName" when it is text.
std::optional<std::string> bundleDisplayName(const kit::Dictionary& infoDictionary);

void systemBeep();

// The height a collapsed window's frame has beyond its content: 0 when
// "disableWindowResizing" is set or on systems 10.14 to 11, else 0.01.
double titleBarExtraHeight();

}  // namespace tuckaway
