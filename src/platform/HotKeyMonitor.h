#pragma once
// The shared hot-key monitor: system-wide keyboard shortcuts with actions.
// The platform may have none (Platform::hotKeys is then null); callers must
// cope with its absence.
//
// A key press whose key code and modifier keys equal a registered shortcut
// (Shortcut equality: the key code and the four modifier keys, whatever else
// the flags carry) is taken out of the input stream before any tap sees it:
// no application receives it. Its action then runs on the main run loop.
// Key repeats of a held shortcut do not run the action again.
//
// Threads: main thread only. Actions run on the main run loop, never inside
// the call that registered them.

#include <functional>

#include "platform/Shortcut.h"

namespace platform {

class HotKeyMonitor {
public:
    virtual ~HotKeyMonitor() = default;

    // Registers a shortcut with its action; a shortcut registered already
    // gets the new action in place of the old one. False when the shortcut
    // cannot be registered (the system or another application holds it).
    virtual bool registerShortcut(const Shortcut& shortcut, std::function<void()> action) = 0;
    // Nothing happens for a shortcut that is not registered.
    virtual void unregisterShortcut(const Shortcut& shortcut) = 0;
    virtual void unregisterAllShortcuts() = 0;
    virtual bool isShortcutRegistered(const Shortcut& shortcut) const = 0;

    // Holding the shortcuts back: while suspended, the key press of a
    // registered shortcut runs no action and is not taken out; it travels on
    // like any other key (to our key window when we are active). A shortcut
    // recorder suspends them while it records, so that a combination in use
    // reaches it. Registrations stay as they are; the key-up of a shortcut
    // pressed before the suspension is still taken out.
    virtual void setSuspended(bool suspended) = 0;
    virtual bool isSuspended() const = 0;
};

}  // namespace platform
