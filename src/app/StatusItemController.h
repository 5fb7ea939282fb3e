#pragma once
// The status item and agent mode, following their settings live:
// "showStatusMenuItem" shows or removes our item in the menu bar, and
// "launchAsAgentApp" (registered false here) switches us between a regular
// application (Dock icon and main menu) and an agent (neither). Whichever
// pane, binding or outside write changes them, the change applies at once.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace tuckaway {

class StatusItemController {
public:
    // showStatusItem shows (true) or removes (false) the item.
    explicit StatusItemController(std::function<void(bool)> showStatusItem);
    ~StatusItemController();
    StatusItemController(const StatusItemController&) = delete;
    StatusItemController& operator=(const StatusItemController&) = delete;

    // Registers "launchAsAgentApp" = false, observes both settings and shows
    // the item as "showStatusMenuItem" says. Only the first call does this.
    void awake();
    bool isInitialized() const { return isInitialized_; }

    // Agent mode on: every collapsed window of every application comes back
    // (a hidden application's too), the preference window is ordered out and
    // we become an accessory application. Off: a regular application again,
    // the Dock is asked to launch, and then (queued on the main run loop) we
    // are activated and a visible preference window comes to the front.
    static void applyAgentMode(bool on);

private:
    void changed(const std::optional<bool>& oldValue, bool newValue, bool agentMode);

    std::function<void(bool)> showStatusItem_;
    bool isInitialized_ = false;
    std::vector<std::uint64_t> observers_;
    std::uint64_t configuration_ = 0;
};

}  // namespace tuckaway
