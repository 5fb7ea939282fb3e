#pragma once
// Event taps of the simulated desktop: the tap objects and the service that
// creates them. The window server's delivery thread (EventDelivery) calls a
// tap with call(): the callback is performed through the tap's run-loop
// source on the tap's thread, and the delivery thread waits for its answer
// with a kit::Handoff. A time-out timer on the main run loop (process clock,
// counted from the moment the event is handed to the tap's loop, so that a
// loop that never runs the callback cannot hold the event for ever) ends the
// wait when the callback is too slow: the tap is disabled, the
// event goes on unchanged, and once the late callback has returned the tap is
// sent tapDisabledByTimeout on its own thread, before any later event.
// Invalidating a tap ends a wait for it at once (the event goes on
// unchanged; a callback still running has its answer dropped) and never
// waits for the tap's thread; so does stopping the delivery (DeliveryStop).

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "kit/RunLoop.h"
#include "platform/EventTaps.h"

namespace sim {

class DeliveryStop;
class Desktop;
class EventDelivery;

class SimEventTap final : public platform::EventTap, public std::enable_shared_from_this<SimEventTap> {
public:
    // pid 0: a system-wide tap at `location`.
    SimEventTap(pid_t pid, platform::EventTapLocation location, platform::EventTapPlacement placement,
                platform::EventTapOptions options, platform::EventMask mask, platform::EventTapCallback callback);
    ~SimEventTap() override;

    pid_t pid() const override { return pid_; }
    platform::EventMask eventMask() const override { return mask_; }
    std::shared_ptr<kit::RunLoopSource> createRunLoopSource() override;
    void enable(bool enabled) override;
    bool isEnabled() const override;
    void invalidate() override;
    bool isValid() const override;

    platform::EventTapLocation location() const { return location_; }
    platform::EventTapPlacement placement() const { return placement_; }
    bool isListenOnly() const { return options_ == platform::EventTapOptions::listenOnly; }

    // Delivery thread: hands the event to the callback and waits for the
    // answer (at most `timeout` seconds of the process clock). Absent: the
    // event goes on unchanged (no answer, a tap passed by, a time-out or an
    // invalidation meanwhile). A listen-only tap is called without waiting.
    // With `stop`, the wait is armed on it: once the delivery stops, the
    // wait ends at once (or the callback is not called at all).
    std::optional<platform::Event> call(const platform::Event& event, double timeout, DeliveryStop* stop = nullptr);

    // The user's input disabled the tap (secure input): it is disabled and
    // its callback is sent tapDisabledByUserInput.
    void disableByUserInput();

    // Callbacks that have started (events and notices), for tests and dumps.
    std::uint64_t callbackCount() const { return callbacks_.load(); }

    struct Call;

private:
    void runCallback(const std::shared_ptr<Call>& call, const platform::Event& event);
    void sendNotice(platform::EventType type);

    const pid_t pid_;
    const platform::EventTapLocation location_;
    const platform::EventTapPlacement placement_;
    const platform::EventTapOptions options_;
    const platform::EventMask mask_;
    const platform::EventTapCallback callback_;
    std::shared_ptr<kit::RunLoopSource> source_;
    std::atomic<bool> enabled_{true};
    std::atomic<std::uint64_t> callbacks_{0};

    mutable std::mutex mutex_;
    bool valid_ = true;                 // guarded by mutex_
    std::shared_ptr<Call> pending_;     // the call the delivery thread waits for
};

class SimEventTaps final : public platform::EventTaps {
public:
    SimEventTaps(std::shared_ptr<Desktop> desktop, std::shared_ptr<EventDelivery> delivery);

    std::shared_ptr<platform::EventTap> createTapForProcess(pid_t pid, platform::EventTapPlacement placement,
                                                            platform::EventTapOptions options,
                                                            platform::EventMask mask,
                                                            platform::EventTapCallback callback) override;
    std::shared_ptr<platform::EventTap> createTap(platform::EventTapLocation location,
                                                  platform::EventTapPlacement placement,
                                                  platform::EventTapOptions options, platform::EventMask mask,
                                                  platform::EventTapCallback callback) override;

private:
    std::shared_ptr<Desktop> desktop_;
    std::shared_ptr<EventDelivery> delivery_;
};

}  // namespace sim
