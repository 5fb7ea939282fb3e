#pragma once
// One event tap on one process (or, for pid 0, on every process), run on a
// serial queue of its own ("TK EventTap Runloop") whose thread runs a run loop
// holding only the tap's source. Every event that passes the filter goes to
// the delegate; whatever the delegate answers is handed on, and a tapped
// event is never swallowed.
//
// Life: created (not running) -> started (port, source and queue set) ->
// stopped (source and port invalidated; their thread's run loop ends) -> may
// be started again with a new port, source and queue. While started, the
// platform tap's callback holds the tap object, so a started tap keeps
// delivering events when every other reference is gone; stopping gives that
// reference up.
//
// Threads: create, start and stop on the main thread. The callback, the
// filter and the delegate run on the tap's thread; eventTapPort() may be read
// from any thread.

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <optional>

#include "kit/Dispatch.h"
#include "kit/RunLoop.h"
#include "model/EventTapDelegate.h"
#include "model/EventTapError.h"
#include "platform/EventTaps.h"

namespace tuckaway {

class EventTap : public std::enable_shared_from_this<EventTap> {
public:
    // A tap that is not started yet. Logs "for " and the name of the running
    // application with that pid (category memory).
    static std::shared_ptr<EventTap> create(pid_t forProcess, platform::EventMask eventMask,
                                            std::shared_ptr<EventTapDelegate> delegate);
    ~EventTap();
    EventTap(const EventTap&) = delete;
    EventTap& operator=(const EventTap&) = delete;

    pid_t pid() const { return pid_; }
    platform::EventMask eventMask() const { return eventMask_; }
    const std::shared_ptr<EventTapDelegate>& delegate() const { return delegate_; }

    // The platform tap of the last start that created one; null until then.
    std::shared_ptr<platform::EventTap> eventTapPort() const;
    std::shared_ptr<kit::RunLoopSource> runLoopSource() const;
    std::shared_ptr<kit::dispatch::SerialQueue> runLoopQueue() const;

    // Creates the platform tap and runs it on a new queue. When the platform
    // tap cannot be created this logs the failure and returns normally, the
    // tap staying off; throws runLoopSourceCreationFailure when its source
    // cannot be made. A tap that is running is stopped first, so that one
    // start never leaves an earlier thread delivering beside the new one.
    void startTap();
    // Invalidates the source and the port. Harmless when never started or
    // already stopped; never waits for the tap's thread.
    void stopTap();

    // The filter in front of the delegate (tap thread): answers the event to
    // hand on, or nothing for the event unchanged.
    std::optional<platform::Event> handle(const platform::Event& event, platform::EventType ofType);
    // What the platform tap calls (tap thread).
    std::optional<platform::Event> eventTapCallback(platform::EventType type, const platform::Event& event);

    struct CallbackContext;

private:
    // Invalidates the running source and port and detaches their callback.
    void invalidateRunningTap();

    EventTap(pid_t pid, platform::EventMask mask, std::shared_ptr<EventTapDelegate> delegate);

    std::shared_ptr<platform::EventTap> createEventTap(pid_t forProcess, platform::EventTapPlacement place,
                                                       platform::EventMask eventMask,
                                                       platform::EventTapCallback callback);
    std::shared_ptr<platform::EventTap> createEventTap(platform::EventTapLocation location,
                                                       platform::EventTapPlacement place,
                                                       platform::EventMask eventMask,
                                                       platform::EventTapCallback callback);

    const pid_t pid_;
    const platform::EventMask eventMask_;
    const std::shared_ptr<EventTapDelegate> delegate_;

    mutable std::mutex mutex_;
    // The reference to this tap that the platform tap's callback holds while
    // the tap is started.
    std::shared_ptr<CallbackContext> selfPtr_;
    std::shared_ptr<platform::EventTap> eventTapPort_;
    std::shared_ptr<kit::RunLoopSource> runLoopSource_;
    std::shared_ptr<kit::dispatch::SerialQueue> runLoopQueue_;
};

}  // namespace tuckaway
