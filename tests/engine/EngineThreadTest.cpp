// The engine's threads: the mouse tap tucks on its synchronous hop before
// the application sees the mouse-up, taps hand every event on unchanged, a
// time-out disable re-enables the tap, stopping a tap inside the tuck it
// started never waits, the Dock's key tap quits the switcher's application,
// and the restore sound is played from the background queue.

#include "engine/EngineFixture.h"
#include "engine/KeyEventTap.h"
#include "engine/MouseEventTap.h"
#include "engine/SoundController.h"
#include "engine/SoundFiles.h"
#include "kit/NotificationCenter.h"
#include "model/ApplicationDelegate.h"
#include "model/EventTap.h"
#include "sim/EventDelivery.h"
#include "sim/SimInput.h"

namespace enginetest {
namespace {

using platform::Event;
using platform::EventField;
using platform::EventType;
using TA = tuckaway::ActionRuleItem::TargetedAction;

constexpr const char* kTextEditPath = "/System/Applications/TextEdit.app";

class EngineThreadTest : public EngineFixture {
protected:
    // Both hooks are undone before the fixture shuts the application down, because the delivery
    // observers capture the test body's locals by reference and those locals are gone by the time
    // TearDown runs.
    void TearDown() override {
        if (delivery) delivery->setDeliveryObserver(nullptr);
        // A zero `observing` means no test added a notification observer, so there is nothing to
        // remove.
        if (observing) kit::NotificationCenter::defaultCenter().removeObserver(observing);
        EngineFixture::TearDown();
    }
    // Must run after launch(), since launch() creates `platformObject`; the cast expects the
    // simulated platform's input to be a sim::SimInput, which is what gives access to the delivery
    // that reports each event as a process receives it.
    void launchWithDelivery() {
        launch();
        delivery = std::dynamic_pointer_cast<sim::SimInput>(platformObject->input)->delivery();
    }
    // Null when the pid has no record, as well as when the record has no tap.
    std::shared_ptr<tuckaway::EventTap> tapOf(pid_t pid) {
        auto r = record(pid);
        return r ? r->eventTap() : nullptr;
    }
    // Builds a left-button event by hand, with its click state and target pid written straight
    // into the fields, so a tap's handle() can be fed events that no gesture produced.
    Event mouseEvent(EventType type, kit::Point topLeft, std::int64_t clickState, pid_t target) {
        auto e = platformObject->input->makeMouseEvent(type, topLeft, platform::MouseButton::left);
        e.setIntegerValue(EventField::mouseEventClickState, clickState);
        e.setIntegerValue(EventField::eventTargetUnixProcessID, target);
        return e;
    }

    std::shared_ptr<sim::EventDelivery> delivery;
    kit::NotificationCenter::ObserverId observing = 0;
};

// With event handling 1 for TextEdit, its own tap serves the double-click: the observer fires as
// the double-click's mouse-up reaches TextEdit and records whether Notes was already collapsed and
// minimised, and exactly one true is expected.
TEST_F(EngineThreadTest, AnApplicationServedByItsTapIsTuckedBeforeItSeesTheMouseUp) {
    addAppRule(kTextEditPath, 1);
    launchWithDelivery();
    ASSERT_EQ(tuckaway::AppInfoArrayController::tapStatus(*record(kTextEdit)), "enabled");
    std::vector<bool> tuckedAtMouseUp;
    delivery->setDeliveryObserver([&](pid_t target, const Event& e) {
        if (target == kTextEdit && e.type() == EventType::leftMouseUp &&
            e.integerValue(EventField::mouseEventClickState) == 2)
            tuckedAtMouseUp.push_back(collapsedWindow("Notes.txt") && minimised(kNotes));
    });
    doubleClickTitleBar(kNotes);
    EXPECT_EQ(tuckedAtMouseUp, std::vector<bool>{true});
    EXPECT_TRUE(logged("******** MouseEventTap - DOUBLE-CLICK UP ********"));
    // The tuck's log line has to come before the line where TextEdit's tap says it let the event
    // through, and only one tuck may be logged.
    const int tuck = lineIndex("Starting point");
    const int ignored = lineIndex("Event ignored. Processed by EventTap: TextEdit - enabled");
    ASSERT_GE(tuck, 0);
    EXPECT_GT(ignored, tuck);
    EXPECT_EQ(count("Starting point"), 1);
}

// Calls the taps' handle() directly with hand-made events aimed at Notes' title bar; the last
// element is set to the Notes window beforehand, since the events carry no element of their own.
TEST_F(EngineThreadTest, TheTapsHandEveryEventOnUnchanged) {
    launch();
    const kit::Point title = titleBarPoint(kNotes);
    tuckaway::appDelegate()->setLastElement(windowElement(kTextEdit, kNotes));
    auto mouse = tuckaway::MouseEventTap::shared();
    struct Case {
        EventType type;
        std::int64_t clickState;
        pid_t target;
        bool tucks;
    };
    // Only the mouse-up of a double-click (click state 2) in TextEdit's own
    // title bar tucks: each case is looked at on its own, so that a tuck on
    // any earlier one shows at that case.
    for (auto c : {Case{EventType::leftMouseDown, 1, kTextEdit, false},
                   Case{EventType::leftMouseDown, 2, kTextEdit, false},
                   Case{EventType::leftMouseUp, 1, kTextEdit, false}, Case{EventType::leftMouseUp, 3, kTextEdit, false},
                   Case{EventType::leftMouseUp, 2, kFinder, false}, Case{EventType::leftMouseUp, 2, 4242, false},
                   Case{EventType::leftMouseUp, 2, kTextEdit, true}}) {
        SCOPED_TRACE(testing::Message() << "event type " << int(c.type) << ", click state " << c.clickState
                                        << ", target " << c.target);
        auto e = mouseEvent(c.type, title, c.clickState, c.target);
        // A std::nullopt result is how the test sees an event passed on unchanged; Books' tap is
        // given the same events even though none is aimed at Books.
        EXPECT_EQ(mouse->handle(e, c.type), std::nullopt);
        EXPECT_EQ(tapOf(kBooks)->handle(e, c.type), std::nullopt);
        // Lets any tuck the event started finish before the collapsed list and the minimised state
        // are checked.
        time.settle();
        // Tucked or not, the event is still handed on as it came.
        EXPECT_EQ(collapsedTitles(), c.tucks ? std::vector<std::string>{"Notes.txt"} : std::vector<std::string>{});
        EXPECT_EQ(minimised(kNotes), c.tucks);
    }

    // Command-Q and then Command-W, both aimed at the Dock with no switcher showing, must each
    // come back as std::nullopt.
    auto keyTap = tuckaway::KeyEventTap::shared();
    auto q = platformObject->input->makeKeyboardEvent(platform::KeyCode::q, true);
    q.setFlags(platform::EventFlags::command);
    q.setIntegerValue(EventField::eventTargetUnixProcessID, kDock);
    auto w = q;
    w.setIntegerValue(EventField::keyboardEventKeycode, platform::KeyCode::w);
    EXPECT_EQ(keyTap->handle(q, EventType::keyDown), std::nullopt);
    EXPECT_EQ(keyTap->handle(w, EventType::keyDown), std::nullopt);
    // Runs any work the key events queued before teardown starts.
    time.settle();
}

TEST_F(EngineThreadTest, ATapDisabledByItsTimeOutIsEnabledAgain) {
    // The tap's time-out is set to 0.01 s, which the tuck outlasts, so the simulated desktop
    // disables the tap by time-out partway through the tuck.
    description.tapTimeout = 0.01;
    addAppRule(kTextEditPath, 1);
    launchWithDelivery();
    std::vector<bool> minimisedAtMouseUp;
    delivery->setDeliveryObserver([&](pid_t target, const Event& e) {
        if (target == kTextEdit && e.type() == EventType::leftMouseUp &&
            e.integerValue(EventField::mouseEventClickState) == 2)
            minimisedAtMouseUp.push_back(minimised(kNotes));
    });
    doubleClickTitleBar(kNotes);
    // The tuck outlasted the time-out: the mouse-up went on before the real
    // window was minimised, and the tap came back on.
    EXPECT_EQ(minimisedAtMouseUp, std::vector<bool>{false});
    EXPECT_TRUE(minimised(kNotes));
    auto tap = tapOf(kTextEdit);
    ASSERT_TRUE(tap && tap->eventTapPort());
    EXPECT_TRUE(tap->eventTapPort()->isEnabled());

    // A second tuck proves the tap is working again: both windows collapse and two starting points
    // are logged.
    doubleClickTitleBar(kLetter);
    EXPECT_EQ(collapsedTitles(), (std::vector<std::string>{"Letter.rtf", "Notes.txt"}));
    EXPECT_EQ(count("Starting point"), 2);
}

TEST_F(EngineThreadTest, StoppingATapInsideTheTuckItStartedDoesNotWaitForIt) {
    addAppRule(kTextEditPath, 1);
    launchWithDelivery();
    auto tap = tapOf(kTextEdit);
    ASSERT_TRUE(tap);
    int stops = 0;
    // The observer stops the tap from inside the first change notification posted by the tuck that
    // this same tap started; the counter makes sure stopTap() runs only once. The test can finish
    // only if stopTap() returns without waiting for that tuck.
    observing = kit::NotificationCenter::defaultCenter().addObserver(
        tuckaway::AxWindowDataController::didChangeNotification, nullptr, [&](const kit::Notification&) {
            if (stops++ == 0) tap->stopTap();
        });
    doubleClickTitleBar(kNotes);
    EXPECT_EQ(stops, 1);
    EXPECT_EQ(collapsedTitles(), (std::vector<std::string>{"Notes.txt"}));
    EXPECT_TRUE(minimised(kNotes));
    // After the stop, the tap's port and its run-loop source are both invalid.
    EXPECT_FALSE(tap->eventTapPort()->isValid());
    EXPECT_FALSE(tap->runLoopSource()->isValid());

    // The stopped tap sees nothing more; the main loop runs on.
    doubleClickTitleBar(kLetter);
    // Letter's double-click no longer reaches the stopped tap, so the double-click-up line is
    // logged just once.
    EXPECT_EQ(count("******** MouseEventTap - DOUBLE-CLICK UP ********"), 1);
}

// TextEdit ends up with a collapsed window on each of the two spaces: Notes on space 1 and Draft
// on space 2. The quit must restore both before TextEdit quits.
TEST_F(EngineThreadTest, TheUniversalQuitInTheSwitcherRestoresTheSelectedApplicationEverywhereAndQuitsIt) {
    launch();
    doubleClickTitleBar(kNotes);
    ASSERT_TRUE(desktop->switchSpace(2));
    const auto draft = desktop->openWindow(kTextEdit, std::string("Draft"), {200, 200, 500, 300});
    time.settle();
    doubleClickTitleBar(draft);
    ASSERT_TRUE(desktop->switchSpace(1));
    time.settle();
    ASSERT_EQ(collapsedTitles(), (std::vector<std::string>{"Draft", "Notes.txt"}));
    auto textEdit = record(kTextEdit);

    ASSERT_TRUE(desktop->showSwitcher("TextEdit"));
    time.settle();
    key("cmd+q");
    wait(1);
    EXPECT_TRUE(collapsedWindows().empty());
    EXPECT_FALSE(running(kTextEdit));
    EXPECT_TRUE(textEdit->didQuitInEventTap());
    EXPECT_TRUE(logged("Quitting TextEdit via Application Switcher (Dock.app)"));
    // The Dock took the key press as well.
    const auto presses = keyPresses();
    // The recorded key-press strings begin with the receiving pid, so this prefix begins with the
    // Dock's pid, 100.
    EXPECT_TRUE(std::any_of(presses.begin(), presses.end(), [](auto& p) { return p.rfind("100:12:", 0) == 0; }));
}

TEST_F(EngineThreadTest, TheSwitcherQuitLeavesFinderAndApplicationsWithoutShortcutsAlone) {
    // TextEdit gets event handling 0 and has its global shortcuts disabled.
    addAppRule(kTextEditPath, 0, true);
    launch();
    // Command-Q is pressed in the switcher on Finder and then on TextEdit; the switcher is hidden
    // between the two so that each round starts fresh.
    for (const char* name : {"Finder", "TextEdit"}) {
        ASSERT_TRUE(desktop->showSwitcher(name));
        time.settle();
        key("cmd+q");
        wait(1);
        desktop->hideSwitcher();
        time.settle();
    }
    EXPECT_TRUE(running(kFinder));
    EXPECT_TRUE(running(kTextEdit));
    EXPECT_TRUE(logged("Shortcuts are disabled in \"TextEdit\""));
    EXPECT_EQ(count("via Application Switcher"), 0);
}

TEST_F(EngineThreadTest, WithoutAUniversalQuitOrForAHeldKeyTheDockTapOnlyLogs) {
    launch();
    // A held key's repeat.
    auto repeat = platformObject->input->makeKeyboardEvent(platform::KeyCode::q, true);
    repeat.setFlags(platform::EventFlags::command);
    repeat.setIntegerValue(EventField::keyboardEventAutorepeat, 1);
    repeat.setIntegerValue(EventField::eventTargetUnixProcessID, kDock);
    ASSERT_TRUE(desktop->showSwitcher("TextEdit"));
    time.settle();
    EXPECT_EQ(tuckaway::KeyEventTap::shared()->handle(repeat, EventType::keyDown), std::nullopt);
    wait(1);
    EXPECT_TRUE(running(kTextEdit));

    // Once the universal quit shortcut is cleared, a real Command-Q only produces a log line.
    tuckaway::appDelegate()->setUniversalQuitShortcut(std::nullopt);
    key("cmd+q");
    wait(1);
    EXPECT_TRUE(running(kTextEdit));
    EXPECT_TRUE(logged("No Quit shortcut. Exiting tap."));
}

TEST_F(EngineThreadTest, TheRestoreSoundOfATitleBarRestorePlaysFromTheBackgroundQueue) {
    // The second sound info given to the rule, Down.wav, is the only sound expected to play; the
    // first is "None".
    writeWav(userSounds() / "Down.wav");
    storeRuleSounds(TA::reduceToTitlebarOne, soundInfo("None", "", 0), soundInfo("Down", "wav", 1));
    launch();
    doubleClickTitleBar(kNotes);
    // Double-clicking the middle of the collapsed strip restores Notes, which queues the restore
    // sound on the background queue.
    doubleClick(middleOf(*collapsedWindow("Notes.txt")));
    // The players are rebuilt while the background block may be reading them.
    for (int i = 0; i < 3; ++i) tuckaway::SoundController::shared().updatePlayers();
    // Gives the background queue time to play the sound before the recorded list is read.
    wait(1);
    // The desktop lock is held from here to the end of the test while the played list is read.
    auto l = desktop->lock();
    EXPECT_EQ(desktop->recorded().played, (std::vector<std::string>{(userSounds() / "Down.wav").string()}));
}

}  // namespace
}  // namespace enginetest
