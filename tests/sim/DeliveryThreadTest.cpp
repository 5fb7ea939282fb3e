#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "InputFixture.h"
#include "kit/Clock.h"

namespace {

using namespace simtest;
namespace EventFlags = platform::EventFlags;
using platform::AppEvent;
using platform::Event;
using platform::EventField;
using platform::EventType;

constexpr platform::EventMask kLeftButton =
    platform::eventMaskBit(EventType::leftMouseDown) | platform::eventMaskBit(EventType::leftMouseUp);

std::int64_t clickOf(const Event& e) { return e.integerValue(EventField::mouseEventClickState); }
pid_t targetOf(const Event& e) { return pid_t(e.integerValue(EventField::eventTargetUnixProcessID)); }

class DeliveryThreadTest : public InputFixture {
protected:
    std::vector<std::string> runScript();
};

TEST_F(DeliveryThreadTest, TitleBarDoubleClickReachesTheTapFirstThenTheApplicationUnchanged) {
    start();
    kit::dispatch::SerialQueue tapQueue("TK EventTap Runloop");
    Log log;
    std::mutex mutex;
    std::vector<Event> tapped, received;
    auto tap = platform->eventTaps->createTapForProcess(
        kViewer, platform::EventTapPlacement::headInsert, platform::EventTapOptions::defaultTap, kLeftButton,
        [&](EventType type, const Event& e) -> std::optional<Event> {
            log.add("tap " + typeName(type) + " " + std::to_string(clickOf(e)) + " for " +
                    std::to_string(targetOf(e)));
            std::lock_guard lock(mutex);
            tapped.push_back(e);
            return std::nullopt;
        });
    ASSERT_TRUE(tap);
    runTap(tap, tapQueue);
    delivery->setDeliveryObserver([&](pid_t target, const Event& e) {
        if (e.type() != EventType::leftMouseDown && e.type() != EventType::leftMouseUp) return;
        log.add("app " + typeName(e.type()) + " " + std::to_string(clickOf(e)) + " for " + std::to_string(target));
        std::lock_guard lock(mutex);
        received.push_back(e);
    });
    std::vector<AppEvent> global, local;
    platform->input->addGlobalMonitor(kLeftButton, [&](const AppEvent& e) { global.push_back(e); });
    platform->input->setApplicationEventHandler([&](const AppEvent& e) { local.push_back(e); });

    const auto p = titleBarPoint(kPhoto);
    user->doubleClick(p);
    time.settle();

    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "tap down 1 for 300", "app down 1 for 300", "tap up 1 for 300", "app up 1 for 300",
                               "tap down 2 for 300", "app down 2 for 300", "tap up 2 for 300", "app up 2 for 300"}));
    EXPECT_EQ(tapped, received);

    // The global monitor sees all four presses with their click counts, over
    // the viewer's window, in bottom-left coordinates.
    ASSERT_EQ(global.size(), 4u);
    const std::int64_t counts[] = {1, 1, 2, 2};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(global[i].type, i % 2 ? EventType::leftMouseUp : EventType::leftMouseDown);
        EXPECT_EQ(global[i].clickCount, counts[i]);
        EXPECT_EQ(global[i].windowNumber, kPhoto);
        EXPECT_EQ(global[i].ownWindow, platform::kNullWindow);
        EXPECT_EQ(global[i].location, (kit::Point{p.x, 900 - p.y}));
    }
    // Our application's handler saw only the pointer moving there.
    ASSERT_EQ(local.size(), 1u);
    EXPECT_EQ(local[0].type, EventType::mouseMoved);

    // The viewer took the click: active, its window in front, not minimised
    // (the desktop's double-click action is "None").
    auto l = desktop->lock();
    EXPECT_EQ(desktop->activePid(), kViewer);
    EXPECT_EQ(desktop->stack().front(), kPhoto);
    EXPECT_FALSE(desktop->window(kPhoto)->minimized);
    EXPECT_EQ(desktop->pointer(), (kit::Point{p.x, 900 - p.y}));
}

TEST_F(DeliveryThreadTest, DragsAndTheReleaseGoToWhoeverTookThePress) {
    start();
    std::vector<std::string> seen;
    delivery->setDeliveryObserver([&](pid_t target, const Event& e) {
        if (e.type() == EventType::mouseMoved) return;
        seen.push_back(typeName(e.type()) + "->" + std::to_string(target) + " under " +
                       std::to_string(e.integerValue(sim::kWindowUnderPointerField)) + " taking " +
                       std::to_string(e.integerValue(sim::kWindowTakingEventField)));
    });
    // From the editor's content into the viewer's window.
    user->drag({400, 300}, {1000, 300});  // steps at x = 550, 700, 850, 1000
    time.settle();
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "down->200 under 11 taking 11", "dragged->200 under 11 taking 11",
                        "dragged->200 under 12 taking 11", "dragged->200 under 21 taking 11",
                        "dragged->200 under 21 taking 11", "up->200 under 21 taking 11"}));
    // The next press goes by the pointer again.
    seen.clear();
    user->click({1000, 300});
    time.settle();
    EXPECT_EQ(seen, (std::vector<std::string>{"down->300 under 21 taking 21", "up->300 under 21 taking 21"}));
}

TEST_F(DeliveryThreadTest, KeysGoToTheActiveApplicationOrToTheDockWhileItsSwitcherShows) {
    start();
    std::vector<pid_t> targets;
    delivery->setDeliveryObserver([&](pid_t target, const Event& e) {
        if (e.type() == EventType::keyDown) targets.push_back(target);
    });
    ASSERT_TRUE(user->key("x"));
    time.settle();
    desktop->showSwitcher("Preview");
    ASSERT_TRUE(user->key("cmd+q"));
    time.settle();
    desktop->hideSwitcher();
    desktop->activate(kUs);
    ASSERT_TRUE(user->key("y"));
    time.settle();
    EXPECT_EQ(targets, (std::vector<pid_t>{kEditor, kDock, kUs}));
    // The Dock takes Command-Q without quitting anyone; the editor typed "x".
    auto l = desktop->lock();
    EXPECT_FALSE(desktop->app(kViewer)->terminated);
    EXPECT_EQ(desktop->recorded().keyPresses.front().rfind("200:7:", 0), 0u);
}

TEST_F(DeliveryThreadTest, OurWindowsEventsGoToTheApplicationHandler) {
    start();
    platform::OwnWindowConfiguration config;
    config.frame = {300, 500, 200, 100};  // bottom-left: top-left y = 900 - 600 = 300
    config.level = platform::kFloatingWindowLevel;
    auto own = platform->windowServer->createWindow(config);
    own->orderFront();
    std::vector<AppEvent> local, global;
    platform->input->setApplicationEventHandler([&](const AppEvent& e) { local.push_back(e); });
    platform->input->addGlobalMonitor(~platform::EventMask{0}, [&](const AppEvent& e) { global.push_back(e); });

    // Pressed on our window, released over the editor's window.
    user->drag({350, 320}, {600, 200});
    time.settle();
    ASSERT_FALSE(local.empty());
    std::vector<std::string> types;
    for (auto& e : local) types.push_back(typeName(e.type));
    EXPECT_EQ(types, (std::vector<std::string>{"moved", "down", "dragged", "dragged", "dragged", "dragged", "up"}));
    const auto& down = local[1];
    EXPECT_EQ(down.windowNumber, own->number());
    EXPECT_EQ(down.ownWindow, own->number());
    EXPECT_EQ(down.location, (kit::Point{350, 580}));
    EXPECT_EQ(down.locationInWindow, (kit::Point{50, 80}));
    const auto& up = local.back();
    EXPECT_EQ(up.windowNumber, kNotes);          // under the pointer
    EXPECT_EQ(up.ownWindow, own->number());      // still the window that took the press
    EXPECT_EQ(up.locationInWindow, (kit::Point{300, 200}));
    // Nothing of it went to the global monitors but the first move (over the
    // editor's window, where the pointer started out).
    for (auto& e : global) EXPECT_EQ(e.type, EventType::mouseMoved);

    // The window ignoring mouse events: the click goes through to the editor.
    own->setIgnoresMouseEvents(true);
    local.clear();
    global.clear();
    user->click({350, 320});
    time.settle();
    std::erase_if(global, [](const AppEvent& e) { return e.type == EventType::mouseMoved; });
    ASSERT_EQ(global.size(), 2u);
    EXPECT_EQ(global[0].windowNumber, kNotes);
    for (auto& e : local) EXPECT_EQ(e.type, EventType::mouseMoved);
}

// One run of a small script of gestures on a fresh desktop: everything the
// applications, taps and monitors saw, and the desktop afterwards.
std::vector<std::string> DeliveryThreadTest::runScript() {
    const double t0 = time.now();
    Log log;
    auto stamp = [&] {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.3f", kit::now() - t0);
        return std::string(buf);
    };
    kit::dispatch::SerialQueue tapQueue("TK EventTap Runloop");
    auto tap = platform->eventTaps->createTapForProcess(
        kViewer, platform::EventTapPlacement::headInsert, platform::EventTapOptions::defaultTap, kLeftButton,
        [&](EventType type, const Event& e) -> std::optional<Event> {
            // The tap looks at the model on the main thread, as the title-bar test does.
            auto frame = kit::dispatch::mainSyncValue([&] {
                auto l = desktop->lock();
                return desktop->window(kPhoto)->frame;
            });
            log.add(stamp() + " tap " + typeName(type) + " " + std::to_string(clickOf(e)) + " frame " +
                    kit::toString(frame));
            return std::nullopt;
        });
    runTap(tap, tapQueue);  // the tap's loop runs before the first gesture
    delivery->setDeliveryObserver([&](pid_t target, const Event& e) {
        log.add(stamp() + " app " + std::to_string(target) + " " + typeName(e.type()) + " " +
                std::to_string(clickOf(e)) + " at " + kit::toString(e.location()) + " flags " +
                std::to_string(e.flags()));
    });
    platform->input->addGlobalMonitor(~platform::EventMask{0}, [&](const AppEvent& e) {
        log.add(stamp() + " global " + typeName(e.type) + " window " + std::to_string(e.windowNumber) + " count " +
                std::to_string(e.clickCount));
    });

    user->click({1000, 300});                                   // the viewer comes forward
    user->drag({400, 113}, {500, 163});                         // the editor's title bar, dragged
    user->doubleClick({550, 163}, EventFlags::option);          // minimises ("Minimize")
    user->key("cmd+m");                                         // the editor's other window too
    time.wait(0.5);
    user->rightClick({20, 600});                                // the desktop
    user->click({1000, 300}, EventFlags::command);              // nothing there any more
    time.wait(1.0);
    tap->invalidate();
    time.settle();

    auto lines = log.lines();
    auto l = desktop->lock();
    for (auto& post : desktop->recorded().axPosts) lines.push_back("ax " + post);
    for (auto n : desktop->stack()) {
        auto* w = desktop->window(n);
        lines.push_back("window " + std::to_string(n) + " " + kit::toString(w->frame) +
                        (w->minimized ? " minimised" : ""));
    }
    lines.push_back("active " + std::to_string(desktop->activePid()));
    return lines;
}

// The delivery's owner stops it while a click is on its way, the main loop
// not running: whether its thread is waiting for the routing hop yet or
// not, stop() joins it without the main loop, the hop does nothing when the
// loop runs it later, and input posted afterwards is dropped.
TEST_F(DeliveryThreadTest, StoppingJoinsTheThreadWithoutTheMainLoop) {
    start();
    std::atomic<int> seen{0};
    delivery->setDeliveryObserver([&](pid_t, const Event&) { ++seen; });
    user->click(titleBarPoint(kPhoto));
    EXPECT_TRUE(delivery->stop());
    time.settle();
    user->click(titleBarPoint(kPhoto));
    time.settle();
    EXPECT_EQ(seen.load(), 0);
    EXPECT_EQ(delivery->deliveredCount(), 0u);
    auto l = desktop->lock();
    EXPECT_EQ(desktop->activePid(), kEditor) << "the click never reached the viewer";
}

// ... and while its thread waits for a tap's callback that does not return:
// the wait ends at once, the event goes no further, and the tap's thread is
// left to finish its callback (its late answer is dropped).
TEST_F(DeliveryThreadTest, StoppingEndsAWaitForATap) {
    start();
    kit::dispatch::SerialQueue tapQueue("TK EventTap Runloop");
    kit::Handoff release;
    std::atomic<int> callbacks{0};
    auto tap = platform->eventTaps->createTapForProcess(
        kViewer, platform::EventTapPlacement::headInsert, platform::EventTapOptions::defaultTap, kLeftButton,
        [&](EventType, const Event&) -> std::optional<Event> {
            ++callbacks;
            // The test goes on once the callback has begun; posted before
            // this thread waits, so the virtual clock cannot reach the
            // tap's time-out first.
            kit::dispatch::mainAsync([] { kit::RunLoop::main().stop(); });
            release.wait();
            return std::nullopt;
        });
    ASSERT_TRUE(tap);
    runTap(tap, tapQueue);
    std::atomic<int> presses{0};
    delivery->setDeliveryObserver([&](pid_t, const Event& e) {
        if (e.type() == EventType::leftMouseDown || e.type() == EventType::leftMouseUp) ++presses;
    });
    user->click(titleBarPoint(kPhoto));
    kit::RunLoop::main().run();  // until the tap has the press
    EXPECT_TRUE(delivery->stop());
    release.signal();
    time.settle();
    EXPECT_EQ(callbacks.load(), 1) << "the release never reached the tap";
    EXPECT_EQ(presses.load(), 0);
    EXPECT_TRUE(tap->isEnabled()) << "a stop is no time-out";
    tap->invalidate();
    time.settle();
}

TEST_F(DeliveryThreadTest, TheSameScriptGivesTheSameResultsEveryRun) {
    auto description = smallDesktop();
    description.globalDefaults["AppleActionOnDoubleClick"] = "Minimize";
    start(description);
    const auto first = runScript();
    start(description);
    const auto second = runScript();
    EXPECT_EQ(first, second);
    // And the script did what it says.
    auto has = [&](const std::string& text) {
        for (auto& line : first)
            if (line.find(text) != std::string::npos) return true;
        return false;
    };
    EXPECT_TRUE(has("window 11 {{200, 150}, {600, 400}} minimised")) << ::testing::PrintToString(first);
    EXPECT_TRUE(has("window 12 {{150, 150}, {600, 400}} minimised"));
    EXPECT_TRUE(has("window 21 {{800, 200}, {500, 400}}"));
    EXPECT_TRUE(has("ax 200/11/AXWindowMiniaturized"));
    EXPECT_TRUE(has("app 100 rdown"));
}

}  // namespace
