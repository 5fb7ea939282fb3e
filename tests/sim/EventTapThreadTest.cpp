/*
 * Tests of the simulated event taps that InputFixture starts. A click or key from user passes the
 * system-wide taps first, then the target process's taps in their placement order, and then
 * reaches the application, where delivery's observer records it. Each tap's callback runs on a
 * serial queue whose run loop holds the tap's source; runTap sets this up, and two tests do it by
 * hand. An event waits for each tap's answer until desktop->tapTimeout(); after that the tap is
 * disabled and told so. Log lines are stamped with simulated time, which starts at 0.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "InputFixture.h"
#include "kit/Clock.h"

namespace {

using namespace simtest;
using platform::AppEvent;
using platform::Event;
using platform::EventField;
using platform::EventTapOptions;
using platform::EventTapPlacement;
using platform::EventType;

// A click produces both a down and an up, so a tap with this mask is called twice per click.
constexpr platform::EventMask kLeftMouse =
    platform::eventMaskBit(EventType::leftMouseDown) | platform::eventMaskBit(EventType::leftMouseUp);
constexpr platform::EventMask kKeyDown = platform::eventMaskBit(EventType::keyDown);

// Formats a time to two decimals, e.g. 1.0 becomes "1.00", to match the expected log lines.
std::string at(double t) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.2f", t);
    return buf;
}

class EventTapThreadTest : public InputFixture {
protected:
    // Creates a tap on one process, by default inserted at the head of its taps as an active, not
    // listen-only, tap.
    std::shared_ptr<platform::EventTap> tapOn(pid_t pid, platform::EventMask mask, platform::EventTapCallback callback,
                                              EventTapPlacement placement = EventTapPlacement::headInsert,
                                              EventTapOptions options = EventTapOptions::defaultTap) {
        return platform->eventTaps->createTapForProcess(pid, placement, options, mask, std::move(callback));
    }
};

TEST_F(EventTapThreadTest, AnAnsweredEventReplacesTheOnePassedOn) {
    start();
    // Each running tap keeps its queue busy with its run loop, so each tap needs a queue of its
    // own.
    kit::dispatch::SerialQueue q1("TK EventTap Runloop"), q2("TK EventTap Runloop"), q3("TK EventTap Runloop");
    Log log;
    // First in line (head-inserted last): turns a single press into a
    // Shift-held triple press.
    auto replacing = tapOn(kEditor, kLeftMouse, [&](EventType, const Event& e) -> std::optional<Event> {
        log.add("replacing sees " + std::to_string(e.integerValue(EventField::mouseEventClickState)));
        Event copy = e;
        copy.setIntegerValue(EventField::mouseEventClickState, 3);
        copy.setFlags(e.flags() | platform::EventFlags::shift);
        return copy;
    });
    // Appended at the tail, it runs after the replacing tap and sees that tap's answer.
    auto after = tapOn(
        kEditor, kLeftMouse,
        [&](EventType, const Event& e) -> std::optional<Event> {
            log.add("after sees " + std::to_string(e.integerValue(EventField::mouseEventClickState)));
            return std::nullopt;
        },
        EventTapPlacement::tailAppend);
    // System-wide taps see the event before any process's tap, unchanged.
    auto systemWide = platform->eventTaps->createTap(
        platform::EventTapLocation::annotatedSession, EventTapPlacement::headInsert, EventTapOptions::defaultTap,
        kLeftMouse, [&](EventType, const Event& e) -> std::optional<Event> {
            log.add("system sees " + std::to_string(e.integerValue(EventField::mouseEventClickState)) + " for " +
                    std::to_string(e.integerValue(EventField::eventTargetUnixProcessID)));
            return std::nullopt;
        });
    ASSERT_TRUE(replacing && after && systemWide);
    runTap(replacing, q1);
    runTap(after, q2);
    runTap(systemWide, q3);
    std::vector<Event> received;
    // Only the mouse-down is kept, so exactly one event should arrive.
    delivery->setDeliveryObserver([&](pid_t, const Event& e) {
        if (e.type() == EventType::leftMouseDown) received.push_back(e);
    });
    std::vector<AppEvent> global;
    platform->input->addGlobalMonitor(kLeftMouse, [&](const AppEvent& e) { global.push_back(e); });

    user->click({400, 300});
    time.settle();

    const auto lines = log.lines();
    // The mouse-up adds further lines, so only the first three are compared.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 3),
              (std::vector<std::string>{"system sees 1 for 200", "replacing sees 1", "after sees 3"}));
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].integerValue(EventField::mouseEventClickState), 3);
    // The global monitor sees both the down and the up. The down carries the replacement's click
    // count and Shift flag, so monitors see the event after the taps.
    ASSERT_EQ(global.size(), 2u);
    EXPECT_EQ(global[0].clickCount, 3);
    EXPECT_EQ(global[0].modifierFlags, platform::EventFlags::shift);
}

TEST_F(EventTapThreadTest, ASlowTapIsDisabledTheEventGoesOnAndTheTapIsToldAfterwards) {
    start();  // tapTimeout 1.0
    kit::dispatch::SerialQueue queue("TK EventTap Runloop");
    Log log;
    std::shared_ptr<platform::EventTap> tap;
    // Atomic because the tap's thread reads it while the main thread changes it.
    std::atomic<bool> slow{true};
    // The callback reads tap through the reference, so tap must be assigned before any event
    // arrives.
    tap = tapOn(kEditor, kKeyDown, [&](EventType type, const Event&) -> std::optional<Event> {
        // The timeout notice comes through the same callback as events; the tap turns itself back
        // on here.
        if (type == EventType::tapDisabledByTimeout) {
            log.add(at(kit::now()) + " tap told " + typeName(type) + ", enabled " + std::to_string(tap->isEnabled()));
            tap->enable(true);
            return std::nullopt;
        }
        log.add(at(kit::now()) + " tap " + typeName(type));
        // Waits for the main thread, which is busy for three seconds.
        if (slow) kit::dispatch::mainSync([] { kit::delayMainLoop(3.0); });
        log.add(at(kit::now()) + " tap returns");
        Event replaced(EventType::keyDown);
        replaced.setIntegerValue(EventField::keyboardEventKeycode, 99);
        return replaced;
    });
    runTap(tap, queue);
    delivery->setDeliveryObserver([&](pid_t target, const Event& e) {
        if (e.type() != EventType::keyDown) return;
        log.add(at(kit::now()) + " app " + std::to_string(target) + " key " +
                std::to_string(e.integerValue(EventField::keyboardEventKeycode)) + ", tap enabled " +
                std::to_string(tap->isEnabled()));
    });

    const double t0 = time.now();
    // The timestamps expected below assume the clock starts at 0.
    ASSERT_EQ(t0, 0.0);
    ASSERT_TRUE(user->key("x"));
    time.wait(5);
    // The sequence: the callback starts at 0. At 1.00 the timeout passes the original key on and
    // disables the tap. The callback returns at 3.00, its answer is dropped, and only then is the
    // tap told.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{
                               "0.00 tap keydown",
                               "1.00 app 200 key 7, tap enabled 0",  // unchanged: the late answer is dropped
                               "3.00 tap returns",
                               "3.00 tap told disabledByTimeout, enabled 0",
                           }));
    // The tap enabled itself again and sees the next key in time.
    log.clear();
    // Once the callback no longer waits on the main thread, the next key is answered at once. It
    // is delivered at 5.00 with the replacement keycode 99 and the tap enabled again.
    slow = false;
    ASSERT_TRUE(user->key("y"));
    time.settle();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"5.00 tap keydown", "5.00 tap returns",
                                                     "5.00 app 200 key 99, tap enabled 1"}));
}

TEST_F(EventTapThreadTest, InvalidatingATapWhileItsCallbackWaitsDoesNotDeadlock) {
    start();
    kit::dispatch::SerialQueue queue("TK EventTap Runloop");
    std::shared_ptr<platform::EventTap> tap;
    std::atomic<int> callbacks{0};
    std::atomic<bool> runEnded{false};
    // tap is read through the reference inside the callback, so it is assigned before any event.
    tap = tapOn(kEditor, kLeftMouse, [&](EventType, const Event& e) -> std::optional<Event> {
        ++callbacks;
        // The main thread stops the tap while this callback waits for it.
        kit::dispatch::mainSync([&] { tap->invalidate(); });
        Event changed = e;
        changed.setIntegerValue(EventField::mouseEventClickState, 7);
        return changed;
    });
    auto source = tap->createRunLoopSource();
    // The source is copied in and then reset, so the run loop holds the only reference.
    // Invalidation removes the tap's last source, which lets run() return.
    queue.async([&, source]() mutable {
        kit::RunLoop::current().addSource(source);
        source.reset();
        kit::RunLoop::current().run();
        runEnded = true;
    });
    // Settling first has the loop running with the source before the click.
    time.settle();
    std::vector<std::int64_t> clickStates;
    delivery->setDeliveryObserver([&](pid_t, const Event& e) {
        if (e.type() == EventType::leftMouseDown || e.type() == EventType::leftMouseUp)
            clickStates.push_back(e.integerValue(EventField::mouseEventClickState));
    });

    user->click({400, 300});
    time.settle();
    EXPECT_EQ(callbacks, 1);
    EXPECT_TRUE(runEnded);  // invalidating the only source ended the tap's loop
    EXPECT_FALSE(tap->isValid());
    EXPECT_FALSE(tap->isEnabled());
    // An invalid tap no longer hands out a run loop source.
    EXPECT_FALSE(tap->createRunLoopSource());
    tap->enable(true);  // nothing brings an invalid tap back
    EXPECT_FALSE(tap->isEnabled());
    tap->invalidate();  // twice is harmless
    // The event went on as it came; the mouse-up passed the invalid tap.
    EXPECT_EQ(clickStates, (std::vector<std::int64_t>{1, 1}));
    // No simulated activity is left pending after the tap and its loop have stopped.
    EXPECT_EQ(kit::activity::busy(), 0);
}

// None of these taps can take the click: one is disabled, one invalid, one has the wrong mask, one
// is on another process.
TEST_F(EventTapThreadTest, TapsThatCannotTakeAnEventArePassedBy) {
    start();
    kit::dispatch::SerialQueue queue("TK EventTap Runloop");
    std::atomic<int> calls{0};
    auto counting = [&](EventType, const Event&) -> std::optional<Event> {
        ++calls;
        return std::nullopt;
    };
    auto disabled = tapOn(kEditor, kLeftMouse, counting);
    runTap(disabled, queue);
    disabled->enable(false);
    auto invalid = tapOn(kEditor, kLeftMouse, counting);
    invalid->invalidate();
    auto otherMask = tapOn(kEditor, kKeyDown, counting);
    runTap(otherMask, queue);  // the queue is busy with the first tap's loop: never runs
    auto otherProcess = tapOn(kViewer, kLeftMouse, counting);
    kit::dispatch::SerialQueue queue2("TK EventTap Runloop");
    // Running on a second queue so its loop really runs; it still is not called, because the click
    // goes to kEditor.
    runTap(otherProcess, queue2);
    int delivered = 0;
    delivery->setDeliveryObserver([&](pid_t, const Event& e) {
        if (e.type() == EventType::leftMouseDown || e.type() == EventType::leftMouseUp) ++delivered;
    });
    user->click({400, 300});
    time.settle();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(delivered, 2);
    // Because every tap was passed by, the click was delivered without waiting for any timeout.
    EXPECT_EQ(time.now(), 0.0);  // no time-out was needed
}

TEST_F(EventTapThreadTest, ATapWhoseSourceIsOnNoLoopHoldsTheEventUntilTheTimeOut) {
    start();
    std::atomic<int> calls{0};
    auto neverRun = tapOn(kEditor, kLeftMouse, [&](EventType, const Event&) -> std::optional<Event> {
        ++calls;
        return std::nullopt;
    });
    // A source exists, so the tap counts as ready, yet no loop ever services it.
    neverRun->createRunLoopSource();  // made, but no thread ever runs it
    std::vector<double> deliveredAt;
    delivery->setDeliveryObserver([&](pid_t, const Event& e) {
        if (e.type() == EventType::leftMouseDown) deliveredAt.push_back(kit::now());
    });
    user->click({400, 300});
    // Two seconds covers the timeout, after which the held event must have been delivered.
    time.wait(2.0);
    EXPECT_EQ(calls, 0);
    ASSERT_EQ(deliveredAt.size(), 1u);
    // Delivery happens exactly at the timeout, and the tap is disabled for it.
    EXPECT_DOUBLE_EQ(deliveredAt[0], desktop->tapTimeout());
    EXPECT_FALSE(neverRun->isEnabled());
}

TEST_F(EventTapThreadTest, ATapStartedJustBeforeAClickSeesIt) {
    // The tap's thread adds the source while the click is already on its
    // way: the event waits in the source instead of passing the tap by.
    start();
    kit::dispatch::SerialQueue queue("TK EventTap Runloop");
    std::atomic<int> calls{0};
    auto tap = tapOn(kEditor, kLeftMouse, [&](EventType, const Event&) -> std::optional<Event> {
        ++calls;
        return std::nullopt;
    });
    auto source = tap->createRunLoopSource();
    // The source is handed to the loop and the local copy dropped, as in the invalidation test.
    queue.async([source]() mutable {
        kit::RunLoop::current().addSource(source);
        source.reset();
        kit::RunLoop::current().run();
    });
    user->click({400, 300});  // no settling in between
    time.settle();
    // Both the down and the up reach the callback.
    EXPECT_EQ(calls, 2);
    // The events waited in the source only until the loop ran, well before a timeout.
    EXPECT_EQ(time.now() < desktop->tapTimeout(), true);
}

TEST_F(EventTapThreadTest, AListenOnlyTapDoesNotHoldTheEvent) {
    start();
    kit::dispatch::SerialQueue queue("TK EventTap Runloop");
    Log log;
    // A listen-only tap is still called, but its answer is ignored and the event is not held.
    auto tap = tapOn(
        kEditor, kLeftMouse,
        [&](EventType type, const Event&) -> std::optional<Event> {
            log.add(at(kit::now()) + " listener " + typeName(type));
            Event other(EventType::keyDown);
            return other;  // ignored
        },
        EventTapPlacement::headInsert, EventTapOptions::listenOnly);
    runTap(tap, queue);
    std::vector<EventType> received;
    delivery->setDeliveryObserver([&](pid_t, const Event& e) { received.push_back(e.type()); });
    user->click({400, 300});
    time.settle();
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"0.00 listener down", "0.00 listener up"}));
    // The click first moves the pointer, so a mouse-moved event precedes the down and the up, all
    // unchanged.
    EXPECT_EQ(received, (std::vector<EventType>{EventType::mouseMoved, EventType::leftMouseDown,
                                                EventType::leftMouseUp}));
}

TEST_F(EventTapThreadTest, ATapDisabledByUserInputIsToldSoAndStaysDisabled) {
    start();
    kit::dispatch::SerialQueue queue("TK EventTap Runloop");
    Log log;
    auto tap = tapOn(kEditor, kLeftMouse, [&](EventType type, const Event&) -> std::optional<Event> {
        log.add(typeName(type));
        return std::nullopt;
    });
    runTap(tap, queue);
    // disableByUserInput belongs to the simulated tap, hence the cast.
    std::static_pointer_cast<sim::SimEventTap>(tap)->disableByUserInput();
    // Settling delivers the disabled notice to the callback before the click.
    time.settle();
    user->click({400, 300});
    time.settle();
    // The click is never seen: only the notice is logged.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"disabledByUserInput"}));
    EXPECT_FALSE(tap->isEnabled());
}

TEST_F(EventTapThreadTest, CreationFailsForMissingProcessesWithoutPermissionOrByFault) {
    auto description = smallDesktop();
    // The fault flag makes tap creation fail for this application even though its process exists.
    description.applications[3].tapCreationFails = true;  // the viewer
    start(description);
    auto none = [](EventType, const Event&) -> std::optional<Event> { return std::nullopt; };
    // No process has this pid, so creation fails.
    EXPECT_FALSE(platform->eventTaps->createTapForProcess(4242, EventTapPlacement::headInsert,
                                                          EventTapOptions::defaultTap, kLeftMouse, none));
    EXPECT_FALSE(platform->eventTaps->createTapForProcess(kViewer, EventTapPlacement::headInsert,
                                                          EventTapOptions::defaultTap, kLeftMouse, none));
    auto editorTap = platform->eventTaps->createTapForProcess(kEditor, EventTapPlacement::headInsert,
                                                              EventTapOptions::defaultTap, kLeftMouse, none);
    ASSERT_TRUE(editorTap);
    EXPECT_EQ(editorTap->pid(), kEditor);
    EXPECT_EQ(editorTap->eventMask(), kLeftMouse);
    EXPECT_TRUE(editorTap->isEnabled());
    // Repeated calls hand back the same run loop source.
    EXPECT_EQ(editorTap->createRunLoopSource(), editorTap->createRunLoopSource());

    // A process that has ended.
    desktop->forceTerminate(kEditor);
    // Waiting lets the termination complete before another tap is tried on that process.
    time.wait(1);
    EXPECT_FALSE(platform->eventTaps->createTapForProcess(kEditor, EventTapPlacement::headInsert,
                                                          EventTapOptions::defaultTap, kLeftMouse, none));

    // Without accessibility permission nothing can be tapped.
    desktop->setAccessibilityTrusted(false);
    EXPECT_FALSE(platform->eventTaps->createTapForProcess(kFinder, EventTapPlacement::headInsert,
                                                          EventTapOptions::defaultTap, kLeftMouse, none));
    EXPECT_FALSE(platform->eventTaps->createTap(platform::EventTapLocation::annotatedSession,
                                                EventTapPlacement::headInsert, EventTapOptions::defaultTap,
                                                kLeftMouse, none));
}

}  // namespace
