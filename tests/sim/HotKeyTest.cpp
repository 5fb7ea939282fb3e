/*
 * Unit tests of sim::SimHotKeyMonitor, driven directly through take(). For each event, take()
 * reports whether it was consumed and, for a fresh key-down of a registered shortcut, returns an
 * action to run afterwards. The tests cover which flags count when matching, how repeats and
 * key-ups of a taken key are swallowed, replacing and removing registrations, and refusing a
 * reserved combination. They also cover suspension, which keeps registrations but lets keys
 * through. The monitor keeps both the registry and the keys whose key-down it took, so the order
 * of take() calls matters.
 */
#include "sim/SimHotKeyMonitor.h"

#include <gtest/gtest.h>

#include "platform/Shortcut.h"
#include "sim/UserInput.h"

namespace {

namespace EventFlags = platform::EventFlags;
using platform::Event;
using platform::EventField;
using platform::EventType;
using platform::Shortcut;
namespace KeyCode = platform::KeyCode;

// Builds a bare keyboard event of the given type. The autorepeat field is written only for
// repeats, so other events keep whatever the Event constructor gives it.
Event key(EventType type, std::uint16_t code, std::uint64_t flags, bool repeat = false) {
    Event e(type);
    e.setIntegerValue(EventField::keyboardEventKeycode, code);
    e.setFlags(flags);
    if (repeat) e.setIntegerValue(EventField::keyboardEventAutorepeat, 1);
    return e;
}

TEST(HotKeyTest, RegistryComparesKeyCodeAndTheFourModifierKeys) {
    sim::SimHotKeyMonitor monitor;
    int runs = 0;
    const Shortcut minimize(KeyCode::m, EventFlags::command | EventFlags::option);
    EXPECT_TRUE(monitor.registerShortcut(minimize, [&] { ++runs; }));
    // Caps Lock and device-dependent bits do not make another shortcut.
    EXPECT_TRUE(monitor.isShortcutRegistered(
        Shortcut(KeyCode::m, EventFlags::command | EventFlags::option | EventFlags::alphaShift | 0x128)));
    // Dropping Option makes a different shortcut, and so does another key code with the same
    // modifiers.
    EXPECT_FALSE(monitor.isShortcutRegistered(Shortcut(KeyCode::m, EventFlags::command)));
    EXPECT_FALSE(monitor.isShortcutRegistered(Shortcut(KeyCode::n, EventFlags::command | EventFlags::option)));

    // A key-down with extra bits is taken; Shift held too is another shortcut.
    auto taken = monitor.take(key(EventType::keyDown, KeyCode::m,
                                  sim::hardwareFlags(EventFlags::command | EventFlags::option | EventFlags::alphaShift)));
    // take() hands the action back instead of running it, so runs changes only when the test calls
    // it.
    EXPECT_TRUE(taken.consumed);
    ASSERT_TRUE(taken.action);
    taken.action();
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(monitor
                     .take(key(EventType::keyDown, KeyCode::m,
                               EventFlags::command | EventFlags::option | EventFlags::shift))
                     .consumed);
}

TEST(HotKeyTest, RepeatsAndTheKeyUpAreTakenWithoutRunningTheAction) {
    sim::SimHotKeyMonitor monitor;
    const Shortcut s(KeyCode::k, EventFlags::control);
    monitor.registerShortcut(s, [] {});
    // The first key-down returns an action and leaves K recorded as taken.
    EXPECT_TRUE(monitor.take(key(EventType::keyDown, KeyCode::k, EventFlags::control)).action);
    auto repeat = monitor.take(key(EventType::keyDown, KeyCode::k, EventFlags::control, true));
    EXPECT_TRUE(repeat.consumed);
    EXPECT_FALSE(repeat.action);
    // The key-up of a taken key is taken even after unregistering (the
    // modifier may be released first).
    monitor.unregisterShortcut(s);
    // The first key-up clears that record, so the second key-up passes. The key-down after
    // unregistering no longer matches anything.
    EXPECT_TRUE(monitor.take(key(EventType::keyUp, KeyCode::k, 0)).consumed);
    EXPECT_FALSE(monitor.take(key(EventType::keyUp, KeyCode::k, 0)).consumed);
    EXPECT_FALSE(monitor.take(key(EventType::keyDown, KeyCode::k, EventFlags::control)).consumed);
}

TEST(HotKeyTest, ReplaceUnregisterAndReservedShortcuts) {
    sim::SimHotKeyMonitor monitor;
    int first = 0, second = 0;
    const Shortcut a(KeyCode::a, EventFlags::command | EventFlags::shift);
    const Shortcut b(KeyCode::b, EventFlags::command | EventFlags::shift);
    monitor.registerShortcut(a, [&] { ++first; });
    // Registering the same shortcut again replaces its action rather than adding a second one, so
    // only second counts.
    monitor.registerShortcut(a, [&] { ++second; });
    monitor.registerShortcut(b, [] {});
    monitor.take(key(EventType::keyDown, KeyCode::a, EventFlags::command | EventFlags::shift)).action();
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    monitor.unregisterShortcut(Shortcut(KeyCode::z, 0));  // not registered: nothing happens
    EXPECT_TRUE(monitor.isShortcutRegistered(a));
    monitor.unregisterAllShortcuts();
    EXPECT_FALSE(monitor.isShortcutRegistered(a));
    EXPECT_FALSE(monitor.isShortcutRegistered(b));

    // Command-Tab is refused: registerShortcut returns false and nothing is registered.
    EXPECT_FALSE(monitor.registerShortcut(Shortcut(KeyCode::tab, EventFlags::command), [] {}));
    EXPECT_FALSE(monitor.isShortcutRegistered(Shortcut(KeyCode::tab, EventFlags::command)));
}

}  // namespace

namespace {

TEST(HotKeyTest, SuspendedShortcutsLetTheirKeysPassAndKeepTheirRegistration) {
    sim::SimHotKeyMonitor monitor;
    int runs = 0;
    const Shortcut s(KeyCode::t, EventFlags::control);
    monitor.registerShortcut(s, [&] { ++runs; });
    // Pressed before the suspension: its key-up is still taken out.
    monitor.take(key(EventType::keyDown, KeyCode::t, EventFlags::control)).action();
    monitor.setSuspended(true);
    EXPECT_TRUE(monitor.isSuspended());
    // Suspension does not clear the record left by the key-down above, so its key-up is still
    // consumed.
    EXPECT_TRUE(monitor.take(key(EventType::keyUp, KeyCode::t, 0)).consumed);
    // While suspended the combination travels on, down and up, and runs nothing.
    auto passed = monitor.take(key(EventType::keyDown, KeyCode::t, EventFlags::control));
    EXPECT_FALSE(passed.consumed);
    EXPECT_FALSE(passed.action);
    // Its key-down was not taken, so this key-up has no record and passes too.
    EXPECT_FALSE(monitor.take(key(EventType::keyUp, KeyCode::t, 0)).consumed);
    EXPECT_TRUE(monitor.isShortcutRegistered(s));
    monitor.setSuspended(false);
    auto taken = monitor.take(key(EventType::keyDown, KeyCode::t, EventFlags::control));
    EXPECT_TRUE(taken.consumed);
    taken.action();
    // Two runs: the press before the suspension and this one. Nothing ran while suspended.
    EXPECT_EQ(runs, 2);
}

}  // namespace
