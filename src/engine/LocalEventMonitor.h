#pragma once
// The monitor of left-button events in our own windows. Its handler
// restores a collapsed window on a double-click whose modifier keys select
// a rule of the action that tucked it, makes a collapsed window the active
// one on a single click, and brings the preference window and the feedback
// window (known through FeedbackWindowHook) forward. The event always goes
// on to the window as well.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "ui/Application.h"
#include "ui/Event.h"

namespace tuckaway {

class LocalEventMonitor {
public:
    using Handler = std::function<std::optional<kit::Event>(const kit::Event&)>;

    LocalEventMonitor(platform::EventMask mask, Handler handler);
    ~LocalEventMonitor();
    LocalEventMonitor(const LocalEventMonitor&) = delete;
    LocalEventMonitor& operator=(const LocalEventMonitor&) = delete;

    // The monitor the program uses: left mouse down and up (mask 6) with
    // localEventMonitorBlock().
    static std::shared_ptr<LocalEventMonitor> make();

    platform::EventMask mask() const { return mask_; }
    bool isStarted() const { return monitor_.has_value(); }
    void start();
    void stop();

    static Handler localEventMonitorBlock();

private:
    std::optional<std::uint64_t> monitor_;
    platform::EventMask mask_;
    Handler handler_;
};

}  // namespace tuckaway
