#pragma once
// Input: the pointer and the modifier keys, synthetic events, global mouse
// monitors, and the delivery of our own application's events.
//
// The path of one input event (user input or posted): the window server finds
// its target (mouse events: the owner of the frontmost window under the
// pointer that does not ignore mouse events, or the window that took the
// mouse-down for drags and the mouse-up; key events: the frontmost
// application), runs it through the system-wide taps and the taps of the
// target process (EventTaps.h), then hands it to the target. A registered hot
// key (HotKeyMonitor) is taken out before that and reaches no one. When the
// target is another process, global monitors whose mask holds the type get it
// (queued to the main run loop); when the target is us, the application
// event handler gets it (queued to the main run loop), which is where the
// kit's event queue and its local monitors take over.
//
// Threads: queries, making and posting events and conversion may be called
// from any thread. Monitors and the application event handler are set on the
// main thread; their handlers run on the main run loop, in event order.

#include <cstdint>
#include <functional>
#include <optional>

#include "kit/Geometry.h"
#include "platform/AppEvent.h"
#include "platform/Event.h"
#include "platform/Identifiers.h"

namespace platform {

class Input {
public:
    virtual ~Input() = default;

    // Where the pointer is, global bottom-left coordinates.
    virtual kit::Point pointerLocation() const = 0;
    // The modifier keys held now (EventFlags bits, device-independent part).
    virtual std::uint64_t modifierFlags() const = 0;

    // A mouse event at a global top-left point, with both location forms, the
    // current time, the current modifier flags and our pid as source filled in.
    virtual Event makeMouseEvent(EventType type, kit::Point topLeft, MouseButton button) const = 0;
    // A key-down or key-up event for a virtual key code; set its flags before
    // posting for modifier keys.
    virtual Event makeKeyboardEvent(std::uint16_t keyCode, bool keyDown) const = 0;
    // Posts an event at the hardware level, as if the user had made it: it goes
    // the whole path above; a mouse-moved event moves the pointer. Returns at
    // once; the window server delivers it on its own thread, so its effects
    // are seen after the main run loop has waited (a run-loop wait or
    // runUntilQuiet).
    virtual void post(const Event& event) = 0;

    // The application-level form of an event; absent when it has none (a
    // tap-disabled notice) or cannot be made.
    virtual std::optional<AppEvent> applicationEvent(const Event& event) const = 0;

    // Calls `handler` on the main run loop with every event of a type in
    // `mask` that goes to another process, until removed.
    using AppEventHandler = std::function<void(const AppEvent&)>;
    virtual ObserverId addGlobalMonitor(EventMask mask, AppEventHandler handler) = 0;
    virtual void removeGlobalMonitor(ObserverId id) = 0;

    // The one handler of the events that go to us: mouse events on our windows
    // (drags and the mouse-up following a mouse-down on one of our windows
    // included), every mouse-moved event wherever the pointer is (ownWindow
    // tells whether it is over one of ours), and key events while we are the
    // active application. Replaces the previous handler; an empty function
    // removes it (events for us are then dropped).
    virtual void setApplicationEventHandler(AppEventHandler handler) = 0;
};

}  // namespace platform
