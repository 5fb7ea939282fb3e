#pragma once
// One of our own windows as the window server knows it. The kit's windows
// register here (WindowServer::createWindow) and are then listed, hit-tested,
// captured and drawn into snapshots like every other window. The server knows
// only what it needs for that: frame, level, order, alpha, shadow, whether
// mouse events pass through, the title, and the pixels. Everything else (key
// and main state, views, delegates) is the kit's.
//
// Threads: main thread only. The content provider is called on the main
// thread, when the server needs the pixels (a capture or a snapshot).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kit/Bitmap.h"
#include "kit/Geometry.h"
#include "platform/Identifiers.h"
#include "platform/WindowInfo.h"

namespace platform {

struct OwnWindowConfiguration {
    // Global bottom-left coordinates, as the kit's window frames.
    kit::Rect frame;
    std::int32_t level = kNormalWindowLevel;
    double alpha = 1;
    bool opaque = true;
    bool hasShadow = true;
    bool ignoresMouseEvents = false;
    std::string title;
    WindowSharingState sharingState = WindowSharingState::readOnly;
};

// How order() places a window, with the platform's numbers.
enum class WindowOrderingMode : int { above = 1, out = 0, below = -1 };

class OwnWindow {
public:
    virtual ~OwnWindow() = default;

    // Assigned at creation; listed in WindowInfo::number.
    virtual WindowNumber number() const = 0;

    virtual kit::Rect frame() const = 0;
    virtual void setFrame(const kit::Rect& frame) = 0;  // bottom-left coordinates
    virtual std::int32_t level() const = 0;
    virtual void setLevel(std::int32_t level) = 0;
    virtual double alpha() const = 0;
    virtual void setAlpha(double alpha) = 0;
    virtual void setOpaque(bool opaque) = 0;
    virtual void setHasShadow(bool hasShadow) = 0;
    // A window that ignores mouse events is skipped by hit-testing: clicks
    // reach the windows below it.
    virtual void setIgnoresMouseEvents(bool ignores) = 0;
    virtual void setTitle(std::string title) = 0;

    // Orders the window in or out. above/below with relativeTo 0: in front of
    // (behind) every window of its level; with a window number: directly above
    // (below) that window, which must be on screen. out: off the screen (still
    // registered). A window joins the current space when it is ordered in
    // from off the screen (the first time, and again after each order-out)
    // and stays on that space while it is ordered in.
    virtual void order(WindowOrderingMode mode, WindowNumber relativeTo) = 0;
    void orderFront() { order(WindowOrderingMode::above, kNullWindow); }
    void orderBack() { order(WindowOrderingMode::below, kNullWindow); }
    void orderOut() { order(WindowOrderingMode::out, kNullWindow); }
    // Ordered in (on whichever space).
    virtual bool isOrderedIn() const = 0;
    // A child window (a sheet) stands directly above its parent, one of our
    // windows, and goes with it in the stack: ordering the parent (in front,
    // behind, relative to another window) takes the child along, ordering
    // the child orders the parent with it, and no window is ordered between
    // them; ordered in, it joins its parent's space. Its own level does not
    // place it: it stands at its parent's. kNullWindow frees it (it keeps its
    // place). A parent that is not one of our windows, or that would become
    // its own ancestor (the window's own child, or a child's child), is
    // refused, and so is any parent of a window that is gone: a refused call
    // changes nothing. Answers whether it took (the window is then the
    // child of `parent`, or free).
    virtual bool setParentWindow(WindowNumber parent) = 0;
    // Ordered in and on the current space.
    virtual bool isOnScreen() const = 0;
    // Brings the window forward where it stands: ordered in on another
    // space, the desktop takes the person to that space (the current space
    // changes, kActiveSpaceDidChangeNotification follows) and the window
    // stands in front of its level there, as the desktop does when an
    // application brings forward one of its windows that lives on another
    // space. No other application is activated by it. Otherwise the same as
    // orderFront().
    virtual void orderFrontOnItsSpace() = 0;

    // The pixels, drawn into the frame (scaled when the bitmap's point size
    // differs from the frame's size). Either a fixed bitmap, kept until
    // replaced, or a provider the server asks whenever it needs the pixels; the
    // later call wins. Until either is set the window is transparent.
    virtual void setContent(std::shared_ptr<const kit::Bitmap> content) = 0;
    using ContentProvider = std::function<std::shared_ptr<const kit::Bitmap>()>;
    virtual void setContentProvider(ContentProvider provider) = 0;

    // The server moves a window by itself when the screen under it goes
    // away. The handler hears of the new frame (bottom-left coordinates) on
    // the main thread, before the change of the screens is announced.
    using FrameHandler = std::function<void(const kit::Rect& frame)>;
    virtual void setFrameHandler(FrameHandler handler) = 0;

    // Removes the window from the server for good; later calls do nothing.
    virtual void close() = 0;
    virtual bool isClosed() const = 0;
};

}  // namespace platform
