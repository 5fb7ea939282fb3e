#pragma once
// The window server's delivery of input events, on a thread of its own (a
// kit::dispatch::SerialQueue), as the platform's window server does it.
//
// For each posted event, in the order posted:
// 1. Routing, on the main thread (one synchronous hop): the pointer follows
//    mouse events and the held modifier keys follow flagsChanged events; the
//    target is found (mouse events: the owner of the frontmost window under
//    the pointer that does not ignore mouse events; drags and the button-up:
//    whoever took the button-down; key events: the active application, or the
//    Dock while its switcher shows) and written into the event
//    (eventTargetUnixProcessID, and the window fields below); a key of a
//    registered hot key is taken out here (not while the Dock's switcher
//    shows: the Dock has the keyboard then), its action queued to the main
//    run loop, and the event ends.
// 2. The taps, on the delivery thread: the system-wide taps (hid, session,
//    annotated session; head-inserted first), then the target process's taps,
//    each called on its own thread through its run-loop source while this
//    thread waits (SimEventTap::call, with the desktop's tapTimeout). An
//    answered event replaces the one passed on.
// 3. The rest, queued to the main run loop (kit::dispatch::mainAsync): the
//    target application's reaction (a press activates it and raises the
//    window, title-bar buttons act on release, a title-bar drag moves the
//    window, the second press of a title-bar double click follows
//    "AppleActionOnDoubleClick", a click on the Dock restores or activates,
//    keys go to the application), then the global monitors (events for other
//    processes) or our application's event handler (events for us, and every
//    mouse-moved event), all in that one main-loop item. When a handler of an
//    earlier event is still running (it ran the main loop), the handlers of
//    this event wait until it is done: they run in the order of the events.
//
// Why routing is a main-thread hop: every change to the desktop happens on the
// main thread in a fixed order; the hop for event N+1 runs after event N's
// item of step 3 (the main loop runs its work in the order queued), so its
// target, and what the taps of event N+1 read (a monitor may have written
// it), never depend on how fast the threads run.
//
// The end: the delivery's owner (the program's session, through
// sim::stopPlatform) stops it on the main thread before the main loop stops
// being run. From then on nothing is delivered: the events waiting are
// dropped, one under way is given up at the wait it is in or comes to (its
// routing hop, a tap's callback), and an item of step 3 still queued does
// nothing. Each of those waits is armed with a way to end it before it
// begins (DeliveryStop), so the delivery thread never waits on the main
// loop or a tap once stopped, whichever thread comes first; the owner then
// joins the thread. Without that, the end of a run on the real clock could
// find the thread waiting for a routing hop that no main loop would run
// any more, and wait for it until the program's end gave up.

#include <sys/types.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "kit/Dispatch.h"
#include "platform/AppEvent.h"
#include "platform/Event.h"
#include "platform/Identifiers.h"

namespace sim {

class Desktop;
class SimEventTap;
class SimHotKeyMonitor;

// Fields the window server writes into a routed mouse event (the platform's
// numbers): the window under the pointer, and the window that takes the event
// (the one that took the button-down, for drags and the button-up).
inline constexpr auto kWindowUnderPointerField = static_cast<platform::EventField>(91);
inline constexpr auto kWindowTakingEventField = static_cast<platform::EventField>(92);

// The delivery's stop as the delivery thread's waits see it: each wait is
// armed with a way to end it before it begins, and the stop ends the armed
// one. Any thread.
class DeliveryStop {
public:
    // Arms the stop with `wake`, which ends the wait about to begin; false,
    // with nothing armed, once stopped (the wait must not begin then).
    bool arm(std::function<void()> wake);
    // The armed wait is over.
    void disarm();
    // Stops: the armed wait is ended (its `wake` called, outside the lock),
    // and every later arm() answers false.
    void stop();
    bool stopped() const;

private:
    mutable std::mutex mutex_;
    bool stopped_ = false;         // guarded by mutex_
    std::function<void()> wake_;  // guarded by mutex_
};

class EventDelivery : public std::enable_shared_from_this<EventDelivery> {
public:
    explicit EventDelivery(std::shared_ptr<Desktop> desktop);
    ~EventDelivery();
    EventDelivery(const EventDelivery&) = delete;
    EventDelivery& operator=(const EventDelivery&) = delete;

    const std::shared_ptr<Desktop>& desktop() const { return desktop_; }

    // Queues an event for delivery (dropped once stopped). Any thread;
    // returns at once.
    void post(const platform::Event& event);

    // Its owner's end (see above): stops the delivery and joins its thread,
    // waiting for nothing but the delivery thread's return (at most what is
    // left of the program's end bound, kit/ProgramEnd.h); answers whether it
    // has ended. Main thread.
    bool stop();

    // Taps (creation is checked here; the taps themselves are SimEventTap).
    bool canTapProcess(pid_t pid) const;
    bool canTapSystem() const;
    void addTap(const std::shared_ptr<SimEventTap>& tap);
    // The valid taps in the order they see events: system-wide ones, then
    // per process (by pid).
    std::vector<std::shared_ptr<SimEventTap>> taps() const;

    // The hot-key monitor consulted at routing (may be null).
    void setHotKeys(std::shared_ptr<SimHotKeyMonitor> hotKeys);

    // The application-level form of an event (Input::applicationEvent). Any thread.
    std::optional<platform::AppEvent> applicationEvent(const platform::Event& event) const;

    // Called on the main run loop with each event as it reaches its target
    // (after the taps, before the target's reaction): what the target
    // application receives. For tests and transcripts.
    using DeliveryObserver = std::function<void(pid_t target, const platform::Event& event)>;
    void setDeliveryObserver(DeliveryObserver observer);

    // Events delivered so far (routed through taps to their targets, hot keys
    // included). For tests that wait for a number of deliveries.
    std::uint64_t deliveredCount() const;

    // Where an event goes, decided on the main thread.
    struct Route {
        pid_t target = 0;
        bool hotKey = false;  // taken out by the hot-key monitor
        bool menuBar = false;  // taken by the menu bar's tracking (SimMenuBar.h)
        // Mouse events: the window under the pointer and the window taking
        // the event, and which of its parts the press hit.
        platform::WindowNumber under = platform::kNullWindow;
        platform::WindowNumber taking = platform::kNullWindow;
    };

private:
    void drain();
    void deliver(platform::Event event);
    Route route(platform::Event& event);
    void finish(const platform::Event& event, const Route& route);
    void react(const platform::Event& event, const Route& route);
    void handToApplication(const platform::AppEvent& event, bool forUs);
    std::vector<std::shared_ptr<SimEventTap>> tapsFor(pid_t target) const;

    std::shared_ptr<Desktop> desktop_;
    std::unique_ptr<kit::dispatch::SerialQueue> queue_;
    DeliveryStop stop_;

    mutable std::mutex mutex_;
    // Events waiting for the delivery thread. They are not counted as work
    // of the process (kit::activity): while the thread waits for a slow tap,
    // the virtual clock must be free to reach the tap's time-out.
    std::deque<platform::Event> pending_;            // guarded by mutex_
    bool draining_ = false;                          // guarded by mutex_
    std::vector<std::weak_ptr<SimEventTap>> taps_;  // guarded by mutex_
    std::shared_ptr<SimHotKeyMonitor> hotKeys_;      // guarded by mutex_
    std::uint64_t delivered_ = 0;                    // guarded by mutex_
    DeliveryObserver observer_;                      // guarded by mutex_

    // Main thread only (routing and reactions).
    struct Press {
        pid_t pid = 0;
        platform::WindowNumber window = platform::kNullWindow;
    };
    std::map<std::uint32_t, Press> presses_;  // by button number
    // The press the target application is tracking: a title-bar button held
    // down, or a title-bar drag with the offset of the pointer in the window.
    enum class Tracking { none, closeButton, minimizeButton, zoomButton, fullScreenButton, titleBarDrag, dockItem };
    Tracking tracking_ = Tracking::none;
    platform::WindowNumber trackedWindow_ = platform::kNullWindow;
    kit::Point dragOffset_;
    kit::Point pressPoint_;
    // Application events whose handlers have not run yet, in order; taken
    // by the outermost finish() on the stack (a handler may run the loop).
    struct HandOver {
        platform::AppEvent event;
        bool forUs = false;
    };
    std::deque<HandOver> handOver_;
    bool handingOver_ = false;
};

}  // namespace sim
