#pragma once
// The screens and the desktop spaces.
//
// Screens come in the window system's order: screen 0 holds the menu bar and
// its frame has its origin at (0, 0) of the global bottom-left coordinates;
// the other screens lie around it (also at negative coordinates). Frames are
// in global bottom-left coordinates (kit/Geometry.h).
//
// Spaces: the desktop has an ordered list of spaces and one current space.
// Every window belongs to one space, or to all of them (kAllSpaces). Only the
// current space's windows (and those on all spaces) can be on screen.
// Switching spaces posts the workspace notification
// kActiveSpaceDidChangeNotification (Workspace.h) on the main run loop, after
// currentSpace() has changed.
//
// Threads: every query may be made from any thread (the title-bar test reads
// the screens on a tap's thread) and answers a consistent snapshot. Observers
// are called on the main run loop, after the change, never inside the call
// that caused it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/Geometry.h"
#include "kit/Value.h"
#include "platform/Identifiers.h"

namespace platform {

struct Screen {
    // The display identifier ("NSScreenNumber" of the device description);
    // stays the same while the screen is attached.
    std::int64_t number = 0;
    // The whole screen, global bottom-left coordinates.
    kit::Rect frame;
    // The frame less the menu bar and the Dock.
    kit::Rect visibleFrame;
    // Pixels per point of the screen's backing store (1 or 2).
    double backingScaleFactor = 1;
    std::string localizedName;

    // The device description as the window system gives it: {"NSScreenNumber": number}.
    kit::Dictionary deviceDescription() const { return kit::Dictionary{{"NSScreenNumber", number}}; }

    friend bool operator==(const Screen&, const Screen&) = default;
};

struct Space {
    SpaceId id = 0;     // never kAllSpaces
    std::string name;  // "Desktop 1", ...
    friend bool operator==(const Space&, const Space&) = default;
};

class Screens {
public:
    virtual ~Screens() = default;

    // All screens in order; screen 0 first. Empty only while no screen is
    // attached (callers that need a screen must cope).
    virtual std::vector<Screen> screens() const = 0;

    // Called on the main run loop after screens were added, removed, moved or
    // resized (the screen-parameters change), until removed.
    virtual ObserverId addScreenParametersObserver(std::function<void()> handler) = 0;
    virtual void removeScreenParametersObserver(ObserverId id) = 0;

    // The desktop spaces in order; never empty.
    virtual std::vector<Space> spaces() const = 0;
    virtual SpaceId currentSpace() const = 0;
    // The space of a window (kAllSpaces for a window on every space); absent
    // for an unknown window number.
    virtual std::optional<SpaceId> spaceOfWindow(WindowNumber window) const = 0;
};

}  // namespace platform
