#pragma once
// The simulated desktop's shared hot-key monitor. The registry is read by the
// event delivery (EventDelivery) when it routes a key event: a key-down whose
// key code and modifier keys equal a registered shortcut is taken out of the
// input stream (with its repeats and its key-up) and its action is queued to
// the main run loop -- unless the monitor is suspended: then key-downs pass.
//
// Threads: register/unregister/isShortcutRegistered on the main thread (as the
// interface says); take() from the delivery side, any thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

#include "platform/Event.h"
#include "platform/HotKeyMonitor.h"
#include "platform/Shortcut.h"

namespace sim {

class SimHotKeyMonitor final : public platform::HotKeyMonitor {
public:
    SimHotKeyMonitor() = default;

    bool registerShortcut(const platform::Shortcut& shortcut, std::function<void()> action) override;
    void unregisterShortcut(const platform::Shortcut& shortcut) override;
    void unregisterAllShortcuts() override;
    bool isShortcutRegistered(const platform::Shortcut& shortcut) const override;
    void setSuspended(bool suspended) override;
    bool isSuspended() const override;

    // What the monitor does with a key event.
    struct Take {
        // The event belongs to a registered shortcut: it reaches no one.
        bool consumed = false;
        // The action to run (a first key-down; not repeats or key-ups).
        std::function<void()> action;
    };
    Take take(const platform::Event& event);

    // Shortcuts the system keeps for itself (the application switcher):
    // registering them fails.
    static bool isReserved(const platform::Shortcut& shortcut);

private:
    mutable std::mutex mutex_;
    std::unordered_map<platform::Shortcut, std::shared_ptr<std::function<void()>>> actions_;
    // Key codes of registered shortcuts whose key is down now: their key-ups
    // are taken out too, even when the shortcut was unregistered meanwhile.
    std::unordered_set<std::uint16_t> down_;
    bool suspended_ = false;
};

}  // namespace sim
