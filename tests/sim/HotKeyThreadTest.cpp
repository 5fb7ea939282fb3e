/*
 * End-to-end tests of the platform's hot-key monitor on a full simulated desktop. Keys typed
 * through UserInput or posted through the input service either trigger a registered action or
 * travel on to the editor. watchKeys installs three observers on the editor's path: a
 * head-inserted event tap on its own queue, a global monitor, and the delivery observer. All three
 * write to one thread-safe Log, so a test can check both whether and in what order a key was seen.
 * start() must run before watchKeys, which uses the platform and delivery objects that start()
 * creates.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "InputFixture.h"
#include "platform/Shortcut.h"

namespace {

using namespace simtest;
namespace EventFlags = platform::EventFlags;
using platform::AppEvent;
using platform::Event;
using platform::EventField;
using platform::EventType;
using platform::Shortcut;

constexpr platform::EventMask kKeys =
    platform::eventMaskBit(EventType::keyDown) | platform::eventMaskBit(EventType::keyUp);

class HotKeyThreadTest : public InputFixture {
protected:
    // Key codes of the keys that reached the editor, its tap and the global monitors.
    std::vector<std::string> seen() { return log.lines(); }
    // The callback returns std::nullopt, yet the expected logs show the editor and the global
    // monitors still receiving each key after the tap.
    void watchKeys() {
        tap = platform->eventTaps->createTapForProcess(
            kEditor, platform::EventTapPlacement::headInsert, platform::EventTapOptions::defaultTap, kKeys,
            [this](EventType type, const Event& e) -> std::optional<Event> {
                log.add("tap " + typeName(type) + " " +
                        std::to_string(e.integerValue(EventField::keyboardEventKeycode)));
                return std::nullopt;
            });
        runTap(tap, tapQueue);
        platform->input->addGlobalMonitor(kKeys, [this](const AppEvent& e) {
            log.add("global " + typeName(e.type) + " " + std::to_string(e.keyCode));
        });
        // Only key events are logged, so each observer adds one line per key-down and one per
        // key-up.
        delivery->setDeliveryObserver([this](pid_t target, const Event& e) {
            if (e.type() == EventType::keyDown || e.type() == EventType::keyUp)
                log.add("app " + std::to_string(target) + " " + typeName(e.type()) + " " +
                        std::to_string(e.integerValue(EventField::keyboardEventKeycode)));
        });
    }

    Log log;
    kit::dispatch::SerialQueue tapQueue{"TK EventTap Runloop"};
    std::shared_ptr<platform::EventTap> tap;
};

TEST_F(HotKeyThreadTest, ARegisteredHotKeyRunsItsActionAndTheApplicationNeverSeesTheKey) {
    start();
    ASSERT_TRUE(platform->hotKeys);
    watchKeys();
    int runs = 0;
    double ranAt = -1;
    ASSERT_TRUE(platform->hotKeys->registerShortcut(
        Shortcut(platform::KeyCode::m, EventFlags::command | EventFlags::option), [&] {
            ++runs;
            ranAt = time.now();
            log.add("action");
        }));
    ASSERT_TRUE(user->key("cmd+opt+m"));
    // The action is dispatched rather than run in the posting call. time.settle() runs it, and
    // ranAt shows that no virtual time passed first.
    EXPECT_EQ(runs, 0);  // never inside the call that posted
    time.settle();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(ranAt, 0.0);
    // Only the action line appears: neither the tap, the editor nor the global monitors saw the
    // key-down or the key-up.
    EXPECT_EQ(seen(), (std::vector<std::string>{"action"}));
    // Caps Lock and the keyboard's device bits make no difference.
    ASSERT_TRUE(user->key("caps+cmd+opt+m"));
    time.settle();
    EXPECT_EQ(runs, 2);
    {
        auto l = desktop->lock();
        // No key press recorded by the desktop contains the key code matched here, and the
        // editor's window was not minimised.
        for (auto& press : desktop->recorded().keyPresses) EXPECT_EQ(press.find(":46:"), std::string::npos) << press;
        EXPECT_FALSE(desktop->window(kNotes)->minimized);
    }

    // Unregistered, the same keys reach the editor (through its tap and the
    // global monitors), which minimises its window with Command-M.
    log.clear();
    platform->hotKeys->unregisterShortcut(Shortcut(platform::KeyCode::m, EventFlags::command | EventFlags::option));
    ASSERT_TRUE(user->key("cmd+opt+m"));
    time.settle();
    EXPECT_EQ(runs, 2);
    // Each key now appears three times per direction: tap first, then the editor, then the global
    // monitors.
    EXPECT_EQ(seen(), (std::vector<std::string>{"tap keydown 46", "app 200 keydown 46", "global keydown 46",
                                                "tap keyup 46", "app 200 keyup 46", "global keyup 46"}));
}

TEST_F(HotKeyThreadTest, OtherKeysPassAndRepeatsDoNotRunTheActionAgain) {
    start();
    watchKeys();
    int runs = 0;
    platform->hotKeys->registerShortcut(Shortcut(platform::KeyCode::k, EventFlags::control), [&] { ++runs; });
    // Control-Shift-K is another shortcut: it goes to the editor.
    ASSERT_TRUE(user->key("ctrl+shift+k"));
    time.settle();
    EXPECT_EQ(runs, 0);
    // Six lines: tap, editor and global monitor, for both the key-down and the key-up.
    EXPECT_EQ(seen().size(), 6u);
    // A held shortcut: its repeats are taken out too, without the action.
    log.clear();
    auto down = platform->input->makeKeyboardEvent(platform::KeyCode::k, true);
    down.setFlags(EventFlags::control);
    auto repeat = down;
    repeat.setIntegerValue(EventField::keyboardEventAutorepeat, 1);
    auto up = platform->input->makeKeyboardEvent(platform::KeyCode::k, false);
    platform->input->post(down);
    platform->input->post(repeat);
    platform->input->post(repeat);
    // The key-up carries no Control flag, yet it is taken because its key-down was. The two
    // repeats are taken without running the action again.
    platform->input->post(up);
    time.settle();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(seen().empty());
}

TEST_F(HotKeyThreadTest, ADesktopWithoutHotKeysHasNoMonitor) {
    auto description = smallDesktop();
    description.hotKeysAvailable = false;
    start(description);
    EXPECT_FALSE(platform->hotKeys);
    watchKeys();
    ASSERT_TRUE(user->key("cmd+opt+m"));
    time.settle();
    // With no monitor, every key reaches all three observers, giving six lines.
    EXPECT_EQ(seen().size(), 6u);
}

}  // namespace
