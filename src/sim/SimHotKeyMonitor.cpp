/*
 * Decides which key events belong to registered shortcuts and hands back the action to run. The
 * registry, the set of keys held down and the suspended flag share one mutex, so registration and
 * take() may run on different threads.
 */
#include "sim/SimHotKeyMonitor.h"

namespace sim {

using platform::EventField;
namespace EventFlags = platform::EventFlags;
using platform::EventType;
using platform::Shortcut;

bool SimHotKeyMonitor::isReserved(const Shortcut& shortcut) {
    return shortcut == Shortcut(platform::KeyCode::tab, EventFlags::command) ||
           shortcut == Shortcut(platform::KeyCode::tab, EventFlags::command | EventFlags::shift);
}

bool SimHotKeyMonitor::registerShortcut(const Shortcut& shortcut, std::function<void()> action) {
    if (isReserved(shortcut)) return false;
    std::lock_guard lock(mutex_);
    // A second registration replaces the action. The shared_ptr lets an action already handed out
    // by take() outlive its erasure.
    actions_[shortcut] = std::make_shared<std::function<void()>>(std::move(action));
    return true;
}

void SimHotKeyMonitor::unregisterShortcut(const Shortcut& shortcut) {
    std::lock_guard lock(mutex_);
    actions_.erase(shortcut);
}

void SimHotKeyMonitor::unregisterAllShortcuts() {
    std::lock_guard lock(mutex_);
    actions_.clear();
}

bool SimHotKeyMonitor::isShortcutRegistered(const Shortcut& shortcut) const {
    std::lock_guard lock(mutex_);
    return actions_.count(shortcut) != 0;
}

void SimHotKeyMonitor::setSuspended(bool suspended) {
    std::lock_guard lock(mutex_);
    suspended_ = suspended;
}

bool SimHotKeyMonitor::isSuspended() const {
    std::lock_guard lock(mutex_);
    return suspended_;
}

SimHotKeyMonitor::Take SimHotKeyMonitor::take(const platform::Event& event) {
    const auto type = event.type();
    if (type != EventType::keyDown && type != EventType::keyUp) return {};
    const auto keyCode = std::uint16_t(event.integerValue(EventField::keyboardEventKeycode));
    std::lock_guard lock(mutex_);
    // A key-up is taken only if its key-down was; erasing the key code lets a later key-up of the
    // same key pass.
    if (type == EventType::keyUp) return Take{down_.erase(keyCode) != 0, {}};
    // Suspension lets key-downs pass, but key-ups of keys taken before still go through the check
    // above.
    if (suspended_) return {};
    auto it = actions_.find(Shortcut(keyCode, event.flags()));
    if (it == actions_.end()) return {};
    down_.insert(keyCode);
    // Repeats are swallowed without an action, so holding the shortcut runs it once.
    if (event.integerValue(EventField::keyboardEventAutorepeat) != 0) return Take{true, {}};
    // The action is copied out: it runs later on the main loop, after a
    // possible unregistration.
    auto action = it->second;
    return Take{true, [action] {
                    // An empty std::function registered as the action is skipped here.
                    if (*action) (*action)();
                }};
}

}  // namespace sim
