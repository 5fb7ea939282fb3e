// The Dock and its application switcher.
#include "sim/Desktop.h"

#include <utility>

#include "platform/AXNames.h"
#include "sim/DesktopNames.h"

namespace sim {

// Scans launchOrder_ and returns the first live application whose bundle identifier is the Dock's,
// or 0 when none runs; callers treat 0 as no Dock.
pid_t Desktop::dockPid() const {
    for (auto pid : launchOrder_) {
        auto* a = app(pid);
        if (a && !a->terminated && a->bundleIdentifier == names::kDockBundleIdentifier) return pid;
    }
    return 0;
}

// If the switcher is shown but no Dock runs, keys fall back to the active application.
pid_t Desktop::keyTargetPid() const {
    if (config_.switcher.shown)
        if (auto dock = dockPid()) return dock;
    return activePid_;
}

bool Desktop::showSwitcher(std::string name) {
    auto l = lock();
    pid_t dock = dockPid();
    if (!dock) return false;
    const bool wasShown = config_.switcher.shown;
    config_.switcher.shown = true;
    config_.switcher.selectedName = std::move(name);
    // The switcher takes the keyboard: no menu stays open under it.
    if (!wasShown) endMenuTrackingLocked(0);
    // Posted on every call, including a selection change on a switcher already shown.
    postAX(dock, platform::kNullWindow, platform::kAXFocusedUIElementChangedNotification);
    return true;
}

void Desktop::hideSwitcher() {
    auto l = lock();
    if (!config_.switcher.shown) return;
    config_.switcher.shown = false;
    if (auto dock = dockPid()) postAX(dock, platform::kNullWindow, platform::kAXFocusedUIElementChangedNotification);
}

bool Desktop::chooseInSwitcher() {
    // The selection is matched by name under the lock, and the last live match in launch order
    // wins. The lock is released before hideSwitcher, which takes it itself. Returns true even
    // when nothing matched.
    pid_t chosen = 0;
    {
        auto l = lock();
        if (!config_.switcher.shown) return false;
        for (auto pid : launchOrder_)
            if (auto* a = app(pid); a && !a->terminated && a->name == config_.switcher.selectedName) chosen = pid;
    }
    hideSwitcher();
    if (chosen) activate(chosen, platform::kActivateAllWindows);
    return true;
}

}  // namespace sim
