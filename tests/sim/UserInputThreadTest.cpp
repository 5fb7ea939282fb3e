/*
 * Drives the simulated user through the input thread and checks what the applications and the
 * desktop see. The areas covered are click counts, held modifiers, title-bar double clicks, drags,
 * window buttons, the Dock and click targets. Each test calls start, optionally with a desktop
 * description, before acting. It then advances virtual time with wait or settle before checking,
 * and it takes desktop->lock() before reading desktop state. Delivery observers record events as
 * they reach a process, and the global monitor records what the platform's input service reports.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "InputFixture.h"
#include "sim/Renderer.h"

namespace {

using namespace simtest;
namespace EventFlags = platform::EventFlags;
using platform::AppEvent;
using platform::Event;
using platform::EventField;
using platform::EventType;

class UserInputThreadTest : public InputFixture {
protected:
    // The left-button presses the applications received: "type count".
    void recordPresses() {
        // Only left-button downs and ups are kept, so other buttons and moves are left out.
        // Presses made before this call are not recorded.
        delivery->setDeliveryObserver([this](pid_t, const Event& e) {
            if (e.type() == EventType::leftMouseDown || e.type() == EventType::leftMouseUp)
                presses.push_back(typeName(e.type()) + " " +
                                  std::to_string(e.integerValue(EventField::mouseEventClickState)));
        });
    }
    std::vector<std::string> axPosts() {
        // The list is copied under the lock, so callers can count its entries after the lock is
        // released.
        auto l = desktop->lock();
        return desktop->recorded().axPosts;
    }
    std::vector<std::string> presses;
};

TEST_F(UserInputThreadTest, ClicksAreCountedByTimeAndDistance) {
    start();
    recordPresses();
    // The virtual gaps between clicks are 0.2, 0.2, 0.6, 0.1 and 0.1 s. The 0.6 s gap restarts the
    // count, and the move to x 420 restarts it again, even after only 0.1 s.
    user->click({400, 300});
    time.wait(0.2);
    user->click({402, 302});  // close enough in time and space
    time.wait(0.2);
    user->click({402, 302});
    time.wait(0.6);
    user->click({402, 302});  // too late
    time.wait(0.1);
    user->click({420, 302});  // too far
    time.wait(0.1);
    // The third argument forces the click state to 5 regardless of timing. The second argument is
    // the modifier flags, which are 0 here.
    user->click({420, 302}, 0, 5);  // told
    time.settle();
    EXPECT_EQ(presses, (std::vector<std::string>{"down 1", "up 1", "down 2", "up 2", "down 3", "up 3", "down 1",
                                                 "up 1", "down 1", "up 1", "down 5", "up 5"}));
    // A double click is always 1 then 2, a few virtual milliseconds apart.
    presses.clear();
    const double t0 = time.now();
    user->doubleClick({420, 302});
    time.settle();
    EXPECT_EQ(presses, (std::vector<std::string>{"down 1", "up 1", "down 2", "up 2"}));
    // The whole double click advances virtual time by exactly doubleClickGap, within rounding.
    EXPECT_NEAR(time.now() - t0, sim::UserInput::doubleClickGap, 1e-9);
}

TEST_F(UserInputThreadTest, ModifiersAreHeldDuringAGestureWithTheirDeviceBits) {
    start();
    std::vector<std::string> seen;
    // The all-ones mask listens to every event type, and moves are dropped so that only flag
    // changes and button events are logged.
    platform->input->addGlobalMonitor(~platform::EventMask{0}, [&](const AppEvent& e) {
        if (e.type == EventType::mouseMoved) return;
        seen.push_back(typeName(e.type) + " event " + std::to_string(e.modifierFlags) + " held " +
                       std::to_string(platform->input->modifierFlags()));
    });
    std::vector<std::uint64_t> raw;
    delivery->setDeliveryObserver([&](pid_t, const Event& e) {
        if (e.type() == EventType::leftMouseDown) raw.push_back(e.flags());
    });
    user->click({400, 300}, EventFlags::command | EventFlags::alphaShift);
    time.settle();
    const auto cmd = std::to_string(EventFlags::command);
    const auto both = std::to_string(EventFlags::command | EventFlags::alphaShift);
    // Command goes down before caps lock and comes up after it, so flags events bracket the click
    // in the order cmd, both, down, up, cmd, 0. The held flags match each event's flags at every
    // step.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "flags event " + cmd + " held " + cmd, "flags event " + both + " held " + both,
                        "down event " + both + " held " + both, "up event " + both + " held " + both,
                        "flags event " + cmd + " held " + cmd, "flags event 0 held 0"}));
    ASSERT_EQ(raw.size(), 1u);
    // Only the delivered event carries device bits, because the monitor above saw the plain
    // device-independent values.
    EXPECT_EQ(raw[0], EventFlags::command | EventFlags::alphaShift | sim::DeviceFlags::leftCommand |
                          sim::DeviceFlags::nonCoalesced);
    // No modifier is left held once the gesture is over.
    EXPECT_EQ(platform->input->modifierFlags(), 0u);
}

TEST_F(UserInputThreadTest, TitleBarDoubleClickFollowsTheGlobalSetting) {
    struct Case {
        const char* setting;
        bool minimised;
        bool zoomed;
    };
    const Case cases[] = {{"None", false, false}, {"Minimize", true, false}, {"Maximize", false, true}};
    for (const auto& c : cases) {
        // Each case starts a fresh desktop, so a window minimised or zoomed under one setting does
        // not carry over into the next case.
        auto description = smallDesktop();
        description.globalDefaults["AppleActionOnDoubleClick"] = c.setting;
        start(description);
        const auto before = frameOf(kPhoto);
        user->doubleClick(titleBarPoint(kPhoto));
        time.wait(0.5);
        auto posts = axPosts();
        // Minimised on the second press: exactly one notice.
        EXPECT_EQ(std::count(posts.begin(), posts.end(), "300/21/AXWindowMiniaturized"), c.minimised ? 1 : 0);
        auto l = desktop->lock();
        EXPECT_EQ(desktop->window(kPhoto)->minimized, c.minimised) << c.setting;
        // Zoom is detected only as a change of frame, so "None" must leave the frame exactly as it
        // was before.
        EXPECT_EQ(desktop->window(kPhoto)->frame != before, c.zoomed) << c.setting;
    }
}

TEST_F(UserInputThreadTest, TitleBarDragsButtonsAndTheDock) {
    start();
    // A title-bar drag moves the window by the pointer's way.
    user->drag(titleBarPoint(kNotes), {titleBarPoint(kNotes).x + 120, titleBarPoint(kNotes).y + 80});
    time.settle();
    EXPECT_EQ(frameOf(kNotes), (kit::Rect{220, 180, 600, 400}));
    // A drag in the content moves nothing.
    user->drag({500, 400}, {600, 450});
    time.settle();
    EXPECT_EQ(frameOf(kNotes), (kit::Rect{220, 180, 600, 400}));

    // The minimise button acts on release over it; released elsewhere, nothing.
    sim::WindowParts parts;
    {
        auto l = desktop->lock();
        parts = desktop->parts(*desktop->window(kNotes));
    }
    const kit::Point minimize{parts.minimizeButton.midX(), parts.minimizeButton.midY()};
    // The press lands on the minimise button and the release is 40 points to its right. The window
    // neither moves nor minimises, so a drag begun on a button is not treated as a title-bar drag.
    user->drag(minimize, {minimize.x + 40, minimize.y});
    time.settle();
    EXPECT_EQ(frameOf(kNotes), (kit::Rect{220, 180, 600, 400}));
    {
        auto l = desktop->lock();
        EXPECT_FALSE(desktop->window(kNotes)->minimized);
    }
    user->click(minimize);
    time.wait(0.5);
    sim::DockLayout dock;
    {
        auto l = desktop->lock();
        EXPECT_TRUE(desktop->window(kNotes)->minimized);
        // The layout is computed under the lock and copied out, so it can be used after the lock
        // is released.
        dock = sim::Renderer::dockLayout(*desktop);
    }
    // The Dock: Finder, TextEdit, Preview and us, then the minimised window.
    ASSERT_EQ(dock.items.size(), 5u);
    EXPECT_EQ(dock.items[0].pid, kFinder);
    EXPECT_EQ(dock.items[4].kind, sim::DockItem::Kind::window);
    EXPECT_EQ(dock.items[4].window, kNotes);

    // A click on its thumbnail brings it back, once.
    const auto thumb = dock.items[4].frame;
    user->click({thumb.midX(), thumb.midY()});
    time.wait(0.5);
    {
        auto l = desktop->lock();
        EXPECT_FALSE(desktop->window(kNotes)->minimized);
        // Restoring the window also raises it to the front of the stack and activates its owner,
        // kEditor.
        EXPECT_EQ(desktop->stack().front(), kNotes);
        EXPECT_EQ(desktop->activePid(), kEditor);
    }
    auto posts = axPosts();
    EXPECT_EQ(std::count(posts.begin(), posts.end(), "200/11/AXWindowDeminiaturized"), 1);

    // A click on an application's icon activates it; the close button closes.
    {
        auto l = desktop->lock();
        dock = sim::Renderer::dockLayout(*desktop);
    }
    // With the window restored its thumbnail is gone, which leaves four application items; index 2
    // is kViewer's icon.
    ASSERT_EQ(dock.items.size(), 4u);
    ASSERT_EQ(dock.items[2].pid, kViewer);
    const auto viewerIcon = dock.items[2].frame;
    user->click({viewerIcon.midX(), viewerIcon.midY()});
    time.settle();
    {
        auto l = desktop->lock();
        EXPECT_EQ(desktop->activePid(), kViewer);
        parts = desktop->parts(*desktop->window(kPhoto));
    }
    user->click({parts.closeButton.midX(), parts.closeButton.midY()});
    time.wait(0.5);
    auto l = desktop->lock();
    // The closed window may either be removed outright or kept and marked closed, and either
    // outcome passes.
    EXPECT_TRUE(desktop->window(kPhoto) == nullptr || desktop->window(kPhoto)->closed);
}

TEST_F(UserInputThreadTest, CommandClickLeavesABackgroundWindowBehind) {
    start();
    // The plain click below shows that x 1000 lies over kPhoto, the viewer's window. With command
    // held, neither the active application nor the front of the stack changes.
    user->click({1000, 300}, EventFlags::command);
    time.settle();
    {
        auto l = desktop->lock();
        EXPECT_EQ(desktop->activePid(), kEditor);
        EXPECT_EQ(desktop->stack().front(), kNotes);
    }
    user->click({1000, 300});
    time.settle();
    auto l = desktop->lock();
    EXPECT_EQ(desktop->activePid(), kViewer);
    EXPECT_EQ(desktop->stack().front(), kPhoto);
}

TEST_F(UserInputThreadTest, ClicksOnTheDesktopAndTheMenuBar) {
    start();
    std::vector<pid_t> targets;
    delivery->setDeliveryObserver([&](pid_t target, const Event& e) {
        if (e.type() == EventType::rightMouseDown || e.type() == EventType::leftMouseDown) targets.push_back(target);
    });
    // Both clicks are queued before a single settle, and the observer records the right and left
    // downs in that order.
    user->rightClick({30, 700});  // the desktop belongs to the Finder
    user->click({300, 10});       // the menu bar: the active application's
    time.settle();
    EXPECT_EQ(targets, (std::vector<pid_t>{kFinder, kEditor}));
}

}  // namespace
