#pragma once
// What a window tells its delegate, and what it asks. Every call is
// synchronous, on the main thread, inside the window operation that causes it
// (a frame change calls windowDidMove/windowDidResize before setFrame
// returns; close() calls windowWillClose before the window leaves the
// screen).
//
// The questions answer std::nullopt by default, meaning "the delegate does
// not answer this": the window then decides as if it had no delegate.

#include <optional>

#include "kit/Geometry.h"

namespace kit {

class Window;
class Menu;

class WindowDelegate {
public:
    virtual ~WindowDelegate() = default;

    // Before a close command (performClose) closes the window.
    virtual std::optional<bool> windowShouldClose(Window&) { return std::nullopt; }
    virtual void windowWillClose(Window&) {}

    virtual void windowDidMove(Window&) {}
    virtual void windowDidResize(Window&) {}
    // During a live resize by the user: the size to take instead of the proposed one.
    virtual Size windowWillResize(Window&, Size proposedFrameSize) { return proposedFrameSize; }
    virtual void windowWillStartLiveResize(Window&) {}
    virtual void windowDidEndLiveResize(Window&) {}

    virtual void windowDidBecomeKey(Window&) {}
    virtual void windowDidResignKey(Window&) {}
    virtual void windowDidBecomeMain(Window&) {}
    virtual void windowDidResignMain(Window&) {}

    // Before a zoom command zooms the window to the frame.
    virtual std::optional<bool> windowShouldZoom(Window&, const Rect& /*toFrame*/) { return std::nullopt; }
    // Before the title's document path menu is shown.
    virtual std::optional<bool> windowShouldPopUpDocumentPathMenu(Window&, Menu&) { return std::nullopt; }

    virtual void windowDidMiniaturize(Window&) {}
    virtual void windowDidDeminiaturize(Window&) {}
};

}  // namespace kit
