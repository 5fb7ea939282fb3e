#include "sim/SimEventTaps.h"

#include <utility>

#include "kit/Clock.h"
#include "sim/Desktop.h"
#include "sim/EventDelivery.h"

namespace sim {

using platform::Event;
using platform::EventType;

// One event handed to a tap's callback, shared by the delivery thread (which
// waits), the tap's thread (which answers) and the time-out timer.
struct SimEventTap::Call {
    enum class Outcome { pending, answered, timedOut, abandoned };
    kit::Handoff done;
    std::mutex mutex;
    Outcome outcome = Outcome::pending;  // guarded by mutex
    std::optional<Event> answer;         // guarded by mutex

    // Settles the call once; answers whether this call settled it.
    bool settle(Outcome o, std::optional<Event> a = std::nullopt) {
        {
            std::lock_guard lock(mutex);
            if (outcome != Outcome::pending) return false;
            outcome = o;
            answer = std::move(a);
        }
        done.signal();
        return true;
    }
};

SimEventTap::SimEventTap(pid_t pid, platform::EventTapLocation location, platform::EventTapPlacement placement,
                         platform::EventTapOptions options, platform::EventMask mask,
                         platform::EventTapCallback callback)
    : pid_(pid),
      location_(location),
      placement_(placement),
      options_(options),
      mask_(mask),
      callback_(std::move(callback)),
      source_(std::make_shared<kit::RunLoopSource>()) {}

SimEventTap::~SimEventTap() { invalidate(); }

std::shared_ptr<kit::RunLoopSource> SimEventTap::createRunLoopSource() {
    std::lock_guard lock(mutex_);
    return valid_ ? source_ : nullptr;
}

void SimEventTap::enable(bool enabled) {
    std::lock_guard lock(mutex_);
    if (valid_) enabled_ = enabled;
}

bool SimEventTap::isEnabled() const { return enabled_.load(); }

bool SimEventTap::isValid() const {
    std::lock_guard lock(mutex_);
    return valid_;
}

void SimEventTap::invalidate() {
    std::shared_ptr<Call> pending;
    {
        std::lock_guard lock(mutex_);
        if (!valid_) return;
        valid_ = false;
        enabled_ = false;
        pending = std::move(pending_);
    }
    // Ends the loop's run() once it has no other source; never waits.
    source_->invalidate();
    if (pending) pending->settle(Call::Outcome::abandoned);
}

std::optional<Event> SimEventTap::call(const Event& event, double timeout, DeliveryStop* stop) {
    if (!enabled_.load() || !platform::maskContains(mask_, event.type())) return std::nullopt;
    // Work performed on the tap's loop holds the tap weakly: the loop
    // destroys finished work under its own lock, where the last reference
    // must not end the tap (its end invalidates the source on that loop).
    std::weak_ptr<SimEventTap> weak = shared_from_this();
    if (isListenOnly()) {
        source_->perform([weak, event] {
            auto self = weak.lock();
            if (!self) return;
            {
                std::lock_guard lock(self->mutex_);
                if (!self->valid_) return;
            }
            ++self->callbacks_;
            try {
                self->callback_(event.type(), event);
            } catch (...) {
            }
        });
        return std::nullopt;
    }

    auto call = std::make_shared<Call>();
    {
        std::lock_guard lock(mutex_);
        if (!valid_) return std::nullopt;
        pending_ = call;
    }
    const auto forget = [this, &call] {
        std::lock_guard lock(mutex_);
        if (pending_ == call) pending_.reset();
    };
    // Stopped before the callback was handed over: never called.
    if (stop && !stop->arm([call] { call->settle(Call::Outcome::abandoned); })) {
        forget();
        return std::nullopt;
    }
    if (!source_->perform([weak, call, event] {
            if (auto self = weak.lock()) self->runCallback(call, event);
        })) {
        if (stop) stop->disarm();
        forget();
        return std::nullopt;  // the source is invalid: passed by
    }
    auto timer = kit::RunLoop::main().scheduleTimer(timeout, [weak, call] {
        auto tap = weak.lock();
        // Disable first, so that the delivery thread sees it when it wakes.
        if (tap) {
            std::lock_guard lock(call->mutex);
            if (call->outcome == Call::Outcome::pending) tap->enabled_ = false;
        }
        call->settle(Call::Outcome::timedOut);
    });
    call->done.wait();
    if (stop) stop->disarm();
    timer->invalidate();
    forget();
    std::lock_guard lock(call->mutex);
    return call->outcome == Call::Outcome::answered ? call->answer : std::nullopt;
}

void SimEventTap::runCallback(const std::shared_ptr<Call>& call, const Event& event) {
    enum class Step { run, notice, skip } step;
    {
        std::lock_guard tapLock(mutex_);
        std::lock_guard lock(call->mutex);
        if (!valid_) {
            step = Step::skip;
        } else if (call->outcome == Call::Outcome::pending) {
            step = Step::run;
        } else {
            // Timed out before the callback could start: only the notice.
            step = call->outcome == Call::Outcome::timedOut ? Step::notice : Step::skip;
        }
    }
    if (step == Step::skip) return;
    if (step == Step::notice) {
        sendNotice(EventType::tapDisabledByTimeout);
        return;
    }
    ++callbacks_;
    std::optional<Event> answer;
    try {
        answer = callback_(event.type(), event);
    } catch (...) {
        answer.reset();
    }
    if (call->settle(Call::Outcome::answered, std::move(answer))) return;
    bool timedOut;
    {
        std::lock_guard lock(call->mutex);
        timedOut = call->outcome == Call::Outcome::timedOut;
    }
    // The late callback has returned: the tap learns that it was disabled
    // before it sees another event (it runs on this same thread).
    if (timedOut) sendNotice(EventType::tapDisabledByTimeout);
}

void SimEventTap::sendNotice(EventType type) {
    {
        std::lock_guard lock(mutex_);
        if (!valid_) return;
    }
    Event notice(type);
    notice.setTimestamp(kit::now());
    ++callbacks_;
    try {
        callback_(type, notice);
    } catch (...) {
    }
}

void SimEventTap::disableByUserInput() {
    {
        std::lock_guard lock(mutex_);
        if (!valid_) return;
        enabled_ = false;
    }
    std::weak_ptr<SimEventTap> weak = shared_from_this();
    source_->perform([weak] {
        if (auto tap = weak.lock()) tap->sendNotice(EventType::tapDisabledByUserInput);
    });
}

// ---------------------------------------------------------------- SimEventTaps

SimEventTaps::SimEventTaps(std::shared_ptr<Desktop> desktop, std::shared_ptr<EventDelivery> delivery)
    : desktop_(std::move(desktop)), delivery_(std::move(delivery)) {}

std::shared_ptr<platform::EventTap> SimEventTaps::createTapForProcess(pid_t pid,
                                                                      platform::EventTapPlacement placement,
                                                                      platform::EventTapOptions options,
                                                                      platform::EventMask mask,
                                                                      platform::EventTapCallback callback) {
    if (pid <= 0 || !callback || !delivery_->canTapProcess(pid)) return nullptr;
    auto tap = std::make_shared<SimEventTap>(pid, platform::EventTapLocation::annotatedSession, placement, options,
                                             mask, std::move(callback));
    delivery_->addTap(tap);
    return tap;
}

std::shared_ptr<platform::EventTap> SimEventTaps::createTap(platform::EventTapLocation location,
                                                            platform::EventTapPlacement placement,
                                                            platform::EventTapOptions options,
                                                            platform::EventMask mask,
                                                            platform::EventTapCallback callback) {
    if (!callback || !delivery_->canTapSystem()) return nullptr;
    auto tap = std::make_shared<SimEventTap>(0, location, placement, options, mask, std::move(callback));
    delivery_->addTap(tap);
    return tap;
}

}  // namespace sim
