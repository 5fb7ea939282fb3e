/*
 * Wraps a platform event tap on one process, or on the whole session when the process id is 0.
 * startTap creates the tap and its run-loop source and runs that source on its own serial queue.
 * The platform calls back through a shared context that holds the tap, and handle filters each
 * event before passing it to the delegate. stopTap, and startTap before it builds anew, invalidate
 * the running tap and empty the context. One mutex guards the port, source, queue and context.
 */
#include "model/EventTap.h"

#include <fmt/format.h>

#include "model/ApplicationDelegate.h"
#include "model/Environment.h"
#include "model/Logger.h"
#include "model/ProcessUtils.h"

namespace tuckaway {

// What the platform tap's callback holds: the tap while it is started.
struct EventTap::CallbackContext {
    std::mutex mutex;
    // While the tap is started, this forms a cycle with the tap's selfPtr_, which keeps the tap
    // alive while events can arrive; clear breaks the cycle.
    std::shared_ptr<EventTap> tap;

    std::shared_ptr<EventTap> get() {
        std::lock_guard lock(mutex);
        return tap;
    }
    void clear() {
        // Declared before the lock, so the tap is released after the mutex is unlocked rather than
        // while it is held.
        std::shared_ptr<EventTap> dropped;
        std::lock_guard lock(mutex);
        dropped.swap(tap);
    }
};

namespace {
std::string nameOf(pid_t pid) {
    auto app = runningApplication(pid);
    return describeOptional(app ? app->localizedName() : std::nullopt);
}
}  // namespace

EventTap::EventTap(pid_t pid, platform::EventMask mask, std::shared_ptr<EventTapDelegate> delegate)
    : pid_(pid), eventMask_(mask), delegate_(std::move(delegate)) {}

std::shared_ptr<EventTap> EventTap::create(pid_t forProcess, platform::EventMask eventMask,
                                           std::shared_ptr<EventTapDelegate> delegate) {
    TKLOG_AT(LogCategory::memory, LogType::info, "init(forProcess:eventMask:delegate:)",
             fmt::format("for {}", nameOf(forProcess)));
    // Made as a shared_ptr so that startTap can call shared_from_this.
    return std::shared_ptr<EventTap>(new EventTap(forProcess, eventMask, std::move(delegate)));
}

EventTap::~EventTap() = default;

std::shared_ptr<platform::EventTap> EventTap::eventTapPort() const {
    std::lock_guard lock(mutex_);
    return eventTapPort_;
}

std::shared_ptr<kit::RunLoopSource> EventTap::runLoopSource() const {
    std::lock_guard lock(mutex_);
    return runLoopSource_;
}

std::shared_ptr<kit::dispatch::SerialQueue> EventTap::runLoopQueue() const {
    std::lock_guard lock(mutex_);
    return runLoopQueue_;
}

std::shared_ptr<platform::EventTap> EventTap::createEventTap(pid_t forProcess, platform::EventTapPlacement place,
                                                             platform::EventMask eventMask,
                                                             platform::EventTapCallback callback) {
    TKLOG(LogCategory::eventtap, LogType::info, fmt::format("for {}", nameOf(forProcess)));
    auto taps = platform().eventTaps;
    auto port = taps ? taps->createTapForProcess(forProcess, place, platform::EventTapOptions::defaultTap, eventMask,
                                                 std::move(callback))
                     : nullptr;
    if (!port) TKLOG(LogCategory::eventtap, LogType::error, "Failed to create event tap");
    return port;
}

std::shared_ptr<platform::EventTap> EventTap::createEventTap(platform::EventTapLocation location,
                                                             platform::EventTapPlacement place,
                                                             platform::EventMask eventMask,
                                                             platform::EventTapCallback callback) {
    TKLOG(LogCategory::eventtap, LogType::info, "Creating a System-Wide EventTap");
    auto taps = platform().eventTaps;
    auto port = taps ? taps->createTap(location, place, platform::EventTapOptions::defaultTap, eventMask,
                                       std::move(callback))
                     : nullptr;
    if (!port) TKLOG(LogCategory::eventtap, LogType::error, "Failed to create system-wide event tap");
    return port;
}

void EventTap::startTap() {
    TKLOG(LogCategory::eventtap, LogType::info, fmt::format("for {}", nameOf(pid_)));
    // Invalidates any earlier tap first, so a restart does not leave it delivering events.
    invalidateRunningTap();

    auto context = std::make_shared<CallbackContext>();
    context->tap = shared_from_this();
    // Once the context is cleared, the callback returns no event and no longer reaches the tap.
    platform::EventTapCallback callback = [context](platform::EventType type,
                                                    const platform::Event& event) -> std::optional<platform::Event> {
        auto tap = context->get();
        if (!tap) return std::nullopt;
        return tap->eventTapCallback(type, event);
    };

    std::shared_ptr<platform::EventTap> port =
        pid_ != 0 ? createEventTap(pid_, platform::EventTapPlacement::headInsert, eventMask_, std::move(callback))
                  : createEventTap(platform::EventTapLocation::annotatedSession,
                                   platform::EventTapPlacement::headInsert, eventMask_, std::move(callback));
    // When the platform gives no tap, createEventTap has already logged it; startTap returns
    // without throwing and with no tap running.
    if (!port) {
        context->clear();
        return;
    }

    auto source = port->createRunLoopSource();
    // A missing source throws, but first the port is invalidated and the context cleared, so no
    // tap is left half-started.
    if (!source) {
        context->clear();
        port->invalidate();
        throw EventTapError(EventTapError::runLoopSourceCreationFailure);
    }

    auto queue = std::make_shared<kit::dispatch::SerialQueue>("TK EventTap Runloop");
    // The previous queue is moved out under the lock and released when this method returns,
    // outside the lock.
    std::shared_ptr<kit::dispatch::SerialQueue> previousQueue;
    {
        std::lock_guard lock(mutex_);
        runLoopSource_ = source;
        eventTapPort_ = port;
        previousQueue = std::move(runLoopQueue_);
        runLoopQueue_ = queue;
        selfPtr_ = context;
    }
    // The run loop blocks this queue while the tap runs. The source is added and the tap enabled
    // on the queue's own thread before the loop starts.
    queue->async([source, port] {
        auto& loop = kit::RunLoop::current();
        loop.addSource(source);
        port->enable(true);
        // Returns once the source is invalidated (stopTap), the loop then
        // having no source left.
        loop.run();
    });
}

void EventTap::stopTap() {
    TKLOG(LogCategory::eventtap, LogType::info, fmt::format("for {}", nameOf(pid_)));
    invalidateRunningTap();
}

void EventTap::invalidateRunningTap() {
    std::shared_ptr<kit::RunLoopSource> source;
    std::shared_ptr<platform::EventTap> port;
    std::shared_ptr<CallbackContext> context;
    {
        std::lock_guard lock(mutex_);
        source = runLoopSource_;
        port = eventTapPort_;
        context = std::move(selfPtr_);
    }
    if (source) source->invalidate();
    if (port) port->invalidate();
    if (context) context->clear();
}

std::optional<platform::Event> EventTap::eventTapCallback(platform::EventType type, const platform::Event& event) {
    TKLOG(LogCategory::eventtap, LogType::info, "Tapping: eventTapCallback");
    // A tap disabled by user input is left off, and one disabled by timeout is switched back on;
    // in both cases no event is passed on.
    if (type == platform::EventType::tapDisabledByUserInput) return std::nullopt;
    if (type == platform::EventType::tapDisabledByTimeout) {
        if (auto port = eventTapPort()) port->enable(true);
        return std::nullopt;
    }
    return handle(event, type);
}

std::optional<platform::Event> EventTap::handle(const platform::Event& event, platform::EventType ofType) {
    TKLOG(LogCategory::eventtap, LogType::info, "Tapping: handle event");
    auto p = platformPtr();
    // An event passes only when the input service accepts it as an application event, its type is
    // not application-defined, its target process id is positive and not this application's,
    // launching has finished, and a delegate is set. Every other case returns no event.
    if (!p || !p->input || !p->input->applicationEvent(event)) return std::nullopt;
    if (ofType == platform::EventType::applicationDefined) return std::nullopt;
    const auto target = event.integerValue(platform::EventField::eventTargetUnixProcessID);
    if (target <= 0 || target == p->system->processIdentifier()) return std::nullopt;
    auto delegate = appDelegate();
    if (!delegate || !delegate->appHasFinishedLaunching()) return std::nullopt;
    if (!delegate_) return std::nullopt;
    return delegate_->handle(event, ofType);
}

}  // namespace tuckaway
