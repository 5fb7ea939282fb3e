#pragma once
// Event taps: a callback that sees the input events going to one process
// (or to all processes) before they arrive, and may hand on a different event.
//
// How a tap runs: create it (EventTaps), make its run-loop source
// (EventTap::createRunLoopSource), and on the thread that is to receive the
// callbacks add that source to the thread's kit::RunLoop and run the loop. The
// window server delivers each event by performing the callback through the
// source (kit::RunLoopSource::perform) and waits for it: the event reaches its
// target only after the callback has returned, with the event the callback
// answered, or unchanged when it answered nothing. Events go to a tap one at a
// time, in order.
//
// Time-out: when a callback takes longer than the window server allows
// (measured on the process clock, so on the virtual clock the time a callback
// spends waiting for the main thread counts), the server disables the tap and
// lets the event go on unchanged; once the late callback has returned, it
// calls the callback with EventType::tapDisabledByTimeout (the callback may
// enable the tap again). tapDisabledByUserInput is sent likewise when the
// user's input disabled the tap (secure input). A disabled tap, and a tap whose
// source is invalid, is passed by: its events go on unchanged without a
// callback. Events for a tap whose source is not yet on a loop wait in the
// source, as they wait in a port, until a loop runs it or the time-out ends
// the wait.
//
// Threads: create taps on the main thread. enable(), isEnabled(),
// invalidate() and isValid() may be called from any thread (the callback
// re-enables its tap on the tap's thread; the main thread invalidates it).
// Invalidating never waits for the tap's thread: the source becomes invalid,
// which ends run() on the tap's loop once it has no other source, and no
// callback starts afterwards.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "kit/RunLoop.h"
#include "platform/Event.h"
#include "platform/Identifiers.h"

namespace platform {

// Where a system-wide tap sits, with the platform's numbers: at the hardware
// input (0), where events enter a login session (1), or where they have been
// annotated with their target process (2).
enum class EventTapLocation : std::uint32_t { hid = 0, session = 1, annotatedSession = 2 };
enum class EventTapPlacement : std::uint32_t { headInsert = 0, tailAppend = 1 };
enum class EventTapOptions : std::uint32_t { defaultTap = 0, listenOnly = 1 };

// Called on the tap's thread with the event's type and the event; answers the
// event to hand on, or nothing to hand on the event unchanged.
using EventTapCallback = std::function<std::optional<Event>(EventType type, const Event& event)>;

// One tap (the platform's tap port). Created enabled.
class EventTap {
public:
    virtual ~EventTap() = default;

    // The tapped process, 0 for a system-wide tap.
    virtual pid_t pid() const = 0;
    virtual EventMask eventMask() const = 0;

    // The run-loop source through which the tap's callbacks are performed. The
    // same source on every call; null when none can be made (a fault of the
    // desktop) or the tap is invalid.
    virtual std::shared_ptr<kit::RunLoopSource> createRunLoopSource() = 0;

    virtual void enable(bool enabled) = 0;
    // False once invalidated.
    virtual bool isEnabled() const = 0;

    // Ends the tap for good: its source is invalidated and no callback starts
    // afterwards. Safe to call twice.
    virtual void invalidate() = 0;
    virtual bool isValid() const = 0;
};

class EventTaps {
public:
    virtual ~EventTaps() = default;

    // A tap on the events going to one process. Null when it cannot be
    // created (the process does not exist, or we lack accessibility
    // permission).
    virtual std::shared_ptr<EventTap> createTapForProcess(pid_t pid, EventTapPlacement placement,
                                                          EventTapOptions options, EventMask mask,
                                                          EventTapCallback callback) = 0;
    // A tap on the events of every process at a location. Null when it cannot
    // be created.
    virtual std::shared_ptr<EventTap> createTap(EventTapLocation location, EventTapPlacement placement,
                                                EventTapOptions options, EventMask mask,
                                                EventTapCallback callback) = 0;
};

}  // namespace platform
