/*
 * Tests of the simulated input service on the small fixture desktop. They check how it builds
 * mouse and keyboard events, and how applicationEvent turns a raw event into the form an
 * application sees. They also check how global monitors and the application event handler behave
 * when removed or emptied. Locations convert between global top-left and bottom-left against the
 * 900-point screen, so y becomes 900 minus y.
 */
#include <gtest/gtest.h>

#include "InputFixture.h"
#include "kit/Clock.h"

namespace {

using namespace simtest;
namespace EventFlags = platform::EventFlags;
using platform::Event;
using platform::EventField;
using platform::EventType;
using platform::MouseButton;

class InputTest : public InputFixture {};

TEST_F(InputTest, MadeEventsCarryBothLocationsTimeFlagsAndOurPid) {
    start();
    // The clock at 2.5 and the Option flag set on the desktop show up in the new event's timestamp
    // and flags.
    time.wait(2.5);
    desktop->setModifierFlags(EventFlags::option);
    auto e = platform->input->makeMouseEvent(EventType::rightMouseDown, {300, 100}, MouseButton::right);
    EXPECT_EQ(e.type(), EventType::rightMouseDown);
    EXPECT_EQ(e.location(), (kit::Point{300, 100}));
    // The unflipped location counts from the bottom of the 900-point screen: 900 - 100 = 800.
    EXPECT_EQ(e.unflippedLocation(), (kit::Point{300, 800}));
    EXPECT_EQ(e.timestamp(), 2.5);
    EXPECT_EQ(e.flags(), EventFlags::option);
    EXPECT_EQ(e.integerValue(EventField::mouseEventButtonNumber), 1);
    EXPECT_EQ(e.integerValue(EventField::mouseEventClickState), 1);
    EXPECT_EQ(e.integerValue(EventField::eventSourceUnixProcessID), kUs);
    // A move has click state 0, while a button press has 1.
    EXPECT_EQ(platform->input->makeMouseEvent(EventType::mouseMoved, {1, 2}, MouseButton::left)
                  .integerValue(EventField::mouseEventClickState),
              0);

    auto k = platform->input->makeKeyboardEvent(platform::KeyCode::period, false);
    EXPECT_EQ(k.type(), EventType::keyUp);
    EXPECT_EQ(k.integerValue(EventField::keyboardEventKeycode), platform::KeyCode::period);
    EXPECT_EQ(k.characters(), ".");
    // Keyboard events also take the desktop's current modifier flags.
    EXPECT_EQ(k.flags(), EventFlags::option);
    EXPECT_EQ(platform->input->modifierFlags(), EventFlags::option);
}

TEST_F(InputTest, ApplicationEventsOfUnroutedEvents) {
    start();
    platform::OwnWindowConfiguration config;
    config.frame = {300, 500, 200, 100};  // top-left (300, 300)
    config.level = platform::kFloatingWindowLevel;
    auto own = platform->windowServer->createWindow(config);
    own->orderFront();

    struct Case {
        kit::Point topLeft;
        platform::WindowNumber window;
        platform::WindowNumber ownWindow;
        kit::Point inWindow;  // bottom-left
    };
    // For our own window, locationInWindow is relative to its bottom-left corner: (400, 300) gives
    // (400 - 300, 400 - 300) = (100, 100). For other windows and empty places it is the
    // whole-screen bottom-left location, so (400, 400) gives (400, 900 - 400) = (400, 500).
    const Case cases[] = {
        {{400, 300}, own->number(), own->number(), {100, 100}},  // our window's top edge is inside,
        {{400, 399}, own->number(), own->number(), {100, 1}},
        {{400, 400}, kNotes, platform::kNullWindow, {400, 500}},  // its bottom edge is not
        {{299, 350}, kNotes, platform::kNullWindow, {299, 550}},
        {{720, 200}, kDraft, platform::kNullWindow, {720, 700}},
        {{20, 700}, platform::kNullWindow, platform::kNullWindow, {20, 200}},    // the desktop
        {{700, 880}, platform::kNullWindow, platform::kNullWindow, {700, 20}},   // the Dock
        {{700, 10}, platform::kNullWindow, platform::kNullWindow, {700, 890}},   // the menu bar
    };
    for (const auto& c : cases) {
        auto e = platform->input->makeMouseEvent(EventType::leftMouseDown, c.topLeft, MouseButton::left);
        e.setFlags(EventFlags::command | EventFlags::alphaShift | 0x10A);
        e.setIntegerValue(EventField::mouseEventClickState, 2);
        auto app = platform->input->applicationEvent(e);
        ASSERT_TRUE(app);
        EXPECT_EQ(app->type, EventType::leftMouseDown);
        EXPECT_EQ(app->windowNumber, c.window) << kit::toString(c.topLeft);
        EXPECT_EQ(app->ownWindow, c.ownWindow) << kit::toString(c.topLeft);
        EXPECT_EQ(app->location, (kit::Point{c.topLeft.x, 900 - c.topLeft.y}));
        EXPECT_EQ(app->locationInWindow, c.inWindow) << kit::toString(c.topLeft);
        // Only the modifier-key bits survive; the extra bits set on the raw event are dropped.
        EXPECT_EQ(app->modifierFlags, EventFlags::command | EventFlags::alphaShift);
        EXPECT_EQ(app->clickCount, 2);
    }

    // Keys: the key window of the application they go to.
    auto key = platform->input->makeKeyboardEvent(platform::KeyCode::a, true);
    key.setFlags(EventFlags::shift | 0x2);
    key.setCharacters("A");
    key.setIntegerValue(EventField::keyboardEventAutorepeat, 1);
    // A key event goes to the key window of its target application: the editor by default, and the
    // viewer once the target process ID is set to it.
    auto k = platform->input->applicationEvent(key);
    ASSERT_TRUE(k);
    EXPECT_EQ(k->windowNumber, kNotes);
    EXPECT_EQ(k->keyCode, platform::KeyCode::a);
    EXPECT_EQ(k->characters, "A");
    EXPECT_EQ(k->charactersIgnoringModifiers, "A");
    EXPECT_TRUE(k->isARepeat);
    EXPECT_EQ(k->modifierFlags, EventFlags::shift);
    key.setIntegerValue(EventField::eventTargetUnixProcessID, kViewer);
    EXPECT_EQ(platform->input->applicationEvent(key)->windowNumber, kPhoto);

    // Tap notices have no application form.
    EXPECT_FALSE(platform->input->applicationEvent(Event(EventType::tapDisabledByTimeout)));
    EXPECT_FALSE(platform->input->applicationEvent(Event(EventType::tapDisabledByUserInput)));
}

TEST_F(InputTest, AMonitorRemovedBeforeItsEventIsDeliveredGetsNothing) {
    start();
    int calls = 0;
    auto id = platform->input->addGlobalMonitor(~platform::EventMask{0}, [&](const platform::AppEvent&) { ++calls; });
    EXPECT_NE(id, 0u);
    user->click({400, 300});
    platform->input->removeGlobalMonitor(id);
    time.settle();
    // The monitor is removed after the click is posted but before settling, so its queued calls
    // are never made.
    EXPECT_EQ(calls, 0);
    platform->input->removeGlobalMonitor(id);  // twice: nothing happens
    // An empty handler drops our events.
    platform->input->setApplicationEventHandler(nullptr);
    user->moveTo({10, 10});
    time.settle();
    // Applications still got events: the count is four although the monitor was removed and our
    // handler emptied.
    EXPECT_EQ(delivery->deliveredCount(), 4u);
}

}  // namespace
