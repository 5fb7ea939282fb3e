#pragma once
// New Finder windows: when "finderForceView" is set, a window that Finder
// has just created takes the Finder window options through the script bridge
// and is placed by the size and position settings (stacked on the Finder
// window already on screen, centred on the screen that holds it, or moved to
// a fixed position), then sized a moment later.
//
// Threads: main thread (the accessibility observer's callback).

#include <sys/types.h>

#include "kit/Geometry.h"
#include "platform/AXElement.h"
#include "platform/UIElement.h"

namespace tuckaway {

// The observer callback's handling of "AXWindowCreated" for the process.
// Answers false when it is not Finder's or "finderForceView" is off (the
// callback then goes on with its other cases).
bool handleFinderWindowCreated(pid_t pid);

// Moves (and later sizes) one new Finder window. `referenceFrame` is the
// frame of the Finder window it stacks on, top-left coordinates.
void placeNewFinderWindow(const platform::UIElement& window, kit::Rect referenceFrame);

}  // namespace tuckaway
