#pragma once
// The monitor of left-button events going to other applications. Its
// handler tucks on a title-bar double-click in applications that are not
// served by their own event tap, makes the records of applications seen for
// the first time, and records the focused window at the second press of
// every double-click as the application delegate's lastElement, which the
// title-bar test of both paths compares against.
//
// Main thread only (the platform calls the handler on the main run loop).

#include <functional>
#include <memory>
#include <optional>

#include "platform/AppEvent.h"
#include "platform/Event.h"
#include "platform/Identifiers.h"

namespace tuckaway {

class GlobalEventMonitor {
public:
    using Handler = std::function<void(const platform::AppEvent&)>;

    GlobalEventMonitor(platform::EventMask mask, Handler handler);
    ~GlobalEventMonitor();
    GlobalEventMonitor(const GlobalEventMonitor&) = delete;
    GlobalEventMonitor& operator=(const GlobalEventMonitor&) = delete;

    // The monitor the program uses: left mouse down and up (mask 6) with
    // globalEventMonitorBlock().
    static std::shared_ptr<GlobalEventMonitor> make();

    platform::EventMask mask() const { return mask_; }
    bool isStarted() const { return monitor_.has_value(); }
    void start();
    void stop();

    static Handler globalEventMonitorBlock();

private:
    std::optional<platform::ObserverId> monitor_;
    platform::EventMask mask_;
    Handler handler_;
};

}  // namespace tuckaway
