// The model's parts that run threads: application taps on their queues, the
// tap filter and its re-enabling after a time-out, and rule shortcuts pressed
// on the simulated desktop.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <vector>

#include "kit/Dispatch.h"
#include "kit/RunLoop.h"
#include "model/ActionRuleItem.h"
#include "model/AppInfo.h"
#include "model/AppInfoArrayController.h"
#include "model/EventTap.h"
#include "model/ShortcutProcessor.h"
#include "model/SimModelFixture.h"
#include "sim/UserInput.h"

namespace {

using namespace tuckaway;
using platform::EventType;

// Records each event's type and click-state field under a mutex, because handle runs on the tap's
// thread while the test reads seen() on the main thread. It returns nullopt, and the tests still
// expect the click to reach the application.
class RecordingTapDelegate : public EventTapDelegate {
public:
    std::optional<platform::Event> handle(const platform::Event& cgEvent, EventType ofType) override {
        {
            std::lock_guard lock(mutex_);
            seen_.emplace_back(ofType, cgEvent.integerValue(platform::EventField::mouseEventClickState));
        }
        // onEvent runs after the lock is released, so the callback may call seen() itself without
        // deadlocking on the non-recursive mutex.
        if (onEvent) onEvent();
        return std::nullopt;
    }
    std::vector<std::pair<EventType, std::int64_t>> seen() const {
        std::lock_guard lock(mutex_);
        return seen_;
    }
    std::function<void()> onEvent;  // set before any event, read on the tap's thread

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<EventType, std::int64_t>> seen_;
};

// Keeps raw pointers to the rules it receives, so tests can check they got the very object they
// created.
class RecordingProcessor : public ShortcutProcessor {
public:
    void processShortcut(const std::shared_ptr<ActionRuleItem>& forActionRule) override {
        rules.push_back(forActionRule.get());
    }
    std::vector<const ActionRuleItem*> rules;
};

class ModelThreadTest : public testsupport::SimModelFixture {
protected:
    static constexpr pid_t kEditor = 901, kOther = 902;

    void SetUp() override {
        SimModelFixture::SetUp();
        addApp(kEditor, "TextEdit", "com.apple.TextEdit");
        addWindow(kEditor, "Notes", kit::Rect(100, 100, 600, 400));
        addApp(kOther, "Preview", "com.apple.Preview");
        addWindow(kOther, "Picture", kit::Rect(800, 100, 400, 400));
        // Our own process starts active, so an application becoming active later shows that a
        // click reached it.
        description.activePid = kOurPid;
    }
    void startDesktop() {
        start();
        // input exists only after startDesktop, so tests that click or press keys must call
        // startDesktop first.
        input = std::make_unique<sim::UserInput>(desktop, platformObject->input);
    }
    static std::string status(const std::shared_ptr<AppInfo>& record) {
        return AppInfoArrayController::tapStatus(*record);
    }
    static void setDefault(std::int64_t value) { kit::UserDefaults::standard().set("eventHandlingDefault", value); }
    static void storeRules(kit::Array rules) { kit::UserDefaults::standard().set("appRules", std::move(rules)); }
    static kit::Dictionary rule(const char* bundleId, std::int64_t eventHandling) {
        return kit::Dictionary{{"bundleId", bundleId}, {"eventHandling", eventHandling}};
    }
    // A single click somewhere in the editor's content (each at another
    // place, so that no two make a double click).
    void clickEditorContent() {
        // Each click lands 20 points right of the last (x = 400, 420, 440, ...). The 0.1 s wait
        // lets the click be delivered before the test reads results.
        input->click({400.0 + 20 * clicks_++, 300});
        time.wait(0.1);
    }

    std::unique_ptr<sim::UserInput> input;

private:
    int clicks_ = 0;
};

// With eventHandlingDefault 0, a new record starts a tap on the "TK EventTap Runloop" queue. With
// 1, or with a rule whose value makes the effective handling 4, the record still has an EventTap
// object but no running tap.
TEST_F(ModelThreadTest, RecordStartsItsTapOnlyForTheEventTapMode) {
    startDesktop();
    setDefault(0);
    auto tapped = AppInfo::create(kEditor);
    EXPECT_EQ(status(tapped), "enabled");
    ASSERT_TRUE(tapped->eventTap()->runLoopQueue());
    EXPECT_EQ(tapped->eventTap()->runLoopQueue()->label(), "TK EventTap Runloop");
    EXPECT_EQ(tapped->eventTap()->eventMask(), 6u);
    tapped->eventTap()->stopTap();

    setDefault(1);
    auto monitored = AppInfo::create(kEditor);
    EXPECT_EQ(status(monitored), "no tap");
    ASSERT_TRUE(monitored->eventTap());

    setDefault(0);
    storeRules(kit::Array{rule("com.apple.TextEdit", 4)});
    auto off = AppInfo::create(kEditor);
    EXPECT_EQ(off->effectiveEventHandling(), 4);
    EXPECT_EQ(status(off), "no tap");
}

// Reading the rows: Books (rule 1) keeps its tap under either default, and Xcode (rule 2) never
// has one. The editor without a rule and Preview with rule 0 have a tap only while the default is
// 0. Broken never gets one, because creating its tap fails.
TEST_F(ModelThreadTest, UpdatingTapsFollowsTheRulesAndTheDefault) {
    addApp(903, "Xcode", "com.apple.dt.Xcode");
    addApp(904, "Books", "com.apple.iBooksX");
    addApp(905, "Broken", "com.example.Broken");
    appDescription(905).tapCreationFails = true;
    startDesktop();
    setDefault(1);
    storeRules(kit::Array{rule("com.apple.dt.Xcode", 2), rule("com.apple.iBooksX", 1), rule("com.apple.Preview", 0),
                          rule("com.example.Broken", 1)});
    auto& registry = AppInfoArrayController::shared();
    // The failing application is established first, so the later records show that one failed
    // creation does not stop the others.
    for (pid_t pid : {905, kEditor, 903, 904, kOther}) ASSERT_TRUE(registry.establishAppInfo(pid));
    auto running = [&](pid_t pid) { return status(registry.appInfo(pid)) == "enabled"; };

    struct Row {
        std::int64_t setting;
        bool noRule, rule2, rule1, rule0;
    };
    for (auto row : std::vector<Row>{{1, false, false, true, false},
                                     {0, true, false, true, true},
                                     {1, false, false, true, false}}) {
        setDefault(row.setting);
        // Called after each change of the default, because changing the setting alone does not
        // start or stop taps.
        registry.updateEventTaps();
        EXPECT_EQ(running(kEditor), row.noRule) << row.setting;
        EXPECT_EQ(running(903), row.rule2) << row.setting;
        EXPECT_EQ(running(904), row.rule1) << row.setting;
        EXPECT_EQ(running(kOther), row.rule0) << row.setting;
        EXPECT_FALSE(running(905));  // cannot be created; the others went on
    }
    EXPECT_TRUE(logged("Failed to create event tap"));

    // The rule of Books is deleted: the record gives it up, and the default
    // alone decides, so the global monitor serves it.
    storeRules(kit::Array{rule("com.apple.dt.Xcode", 2)});
    registry.updateEventTaps();
    EXPECT_FALSE(registry.appInfo(904)->appRuleItem());
    // With its rule gone, Books' effective handling is 2 under default 1, so it has no tap until
    // the default becomes 0.
    EXPECT_EQ(registry.appInfo(904)->effectiveEventHandling(), 2);
    EXPECT_FALSE(running(904));
    setDefault(0);
    registry.updateEventTaps();
    EXPECT_TRUE(running(904));
}

// The delegate sees nothing until the app delegate reports that launching has finished. Either way
// the click reaches and activates the editor, and a click on Preview's window never reaches the
// editor's tap.
TEST_F(ModelThreadTest, DelegateSeesEventsOnlyAfterLaunchingAndEventsPassOn) {
    auto recorder = std::make_shared<RecordingTapDelegate>();
    setMouseEventTapDelegate(recorder);
    startDesktop();
    setDefault(0);
    auto record = AppInfoArrayController::shared().establishAppInfo(kEditor);
    ASSERT_EQ(status(record), "enabled");

    clickEditorContent();
    EXPECT_TRUE(recorder->seen().empty());
    EXPECT_EQ(desktop->activePid(), kEditor);  // the click reached the application

    // Activating Preview first makes the editor's reactivation by the next click observable.
    desktop->activate(kOther);
    delegate->setAppHasFinishedLaunching(true);
    clickEditorContent();
    // One click gives a mouse-down and a mouse-up, both with click state 1.
    EXPECT_THAT(recorder->seen(), ::testing::ElementsAre(std::pair{EventType::leftMouseDown, std::int64_t(1)},
                                                         std::pair{EventType::leftMouseUp, std::int64_t(1)}));
    EXPECT_EQ(desktop->activePid(), kEditor);

    // A click on another application's window goes to that application's taps only.
    input->click({900, 300});
    time.wait(0.1);
    EXPECT_EQ(recorder->seen().size(), 2u);
}

TEST_F(ModelThreadTest, TimedOutTapIsEnabledAgain) {
    auto recorder = std::make_shared<RecordingTapDelegate>();
    // Shared and atomic because the callback runs on the tap's thread; exchange(false) lets only
    // the first mouse-up stall the main loop.
    auto first = std::make_shared<std::atomic<bool>>(true);
    // A weak pointer, because a strong capture would make the delegate own itself through its own
    // callback and never be freed.
    std::weak_ptr<RecordingTapDelegate> weakRecorder = recorder;
    recorder->onEvent = [first, weakRecorder] {
        auto recorder = weakRecorder.lock();
        if (!recorder) return;
        // The first mouse-up keeps the main thread busy past the desktop's
        // tap time-out. (The last event of the click: the simulated desktop
        // cannot time a tap out while further events wait behind it.)
        auto seen = recorder->seen();
        if (seen.back().first == EventType::leftMouseUp && first->exchange(false))
            kit::dispatch::mainSync([] { kit::delayMainLoop(2.0); });
    };
    setMouseEventTapDelegate(recorder);
    startDesktop();
    delegate->setAppHasFinishedLaunching(true);
    setDefault(0);
    auto record = AppInfoArrayController::shared().establishAppInfo(kEditor);

    clickEditorContent();
    // The 3 s wait outlasts the 2 s stall. Afterwards the tap must be enabled again and must see
    // both events of the next click.
    time.wait(3.0);
    EXPECT_EQ(status(record), "enabled");
    auto before = recorder->seen().size();
    // Asks only for at least one event from the stalled click, not for an exact count.
    EXPECT_GE(before, 1u);
    clickEditorContent();
    EXPECT_EQ(recorder->seen().size(), before + 2);
}

// A started tap stays alive after the last outside shared_ptr is gone and keeps delivering events.
// stopTap disables its port and lets it be freed, so the weak pointer expires and later clicks
// reach nothing.
TEST_F(ModelThreadTest, StartedTapOutlivesItsLastReferenceUntilStopped) {
    auto recorder = std::make_shared<RecordingTapDelegate>();
    startDesktop();
    delegate->setAppHasFinishedLaunching(true);
    std::weak_ptr<EventTap> weak;
    {
        auto tap = EventTap::create(kEditor, 6, recorder);
        tap->startTap();
        weak = tap;
    }
    clickEditorContent();
    EXPECT_EQ(recorder->seen().size(), 2u);
    ASSERT_FALSE(weak.expired());

    // The port is taken before stopTap, because the tap object may be freed as soon as the
    // temporary from lock() is gone.
    auto port = weak.lock()->eventTapPort();
    weak.lock()->stopTap();
    EXPECT_FALSE(port->isEnabled());
    clickEditorContent();
    EXPECT_EQ(recorder->seen().size(), 2u);
    EXPECT_TRUE(weak.expired());
    time.wait(1.0);  // the main loop goes on
}

// Starting a running tap again invalidates the first port and source before making new ones. Each
// event therefore reaches the delegate once, not once per start.
TEST_F(ModelThreadTest, StartingARunningTapAgainReplacesItAndDeliversEachEventOnce) {
    auto recorder = std::make_shared<RecordingTapDelegate>();
    startDesktop();
    delegate->setAppHasFinishedLaunching(true);
    auto tap = EventTap::create(kEditor, 6, recorder);
    tap->startTap();
    auto firstPort = tap->eventTapPort();
    auto firstSource = tap->runLoopSource();
    tap->startTap();
    ASSERT_TRUE(firstPort && firstSource);
    // The first start's port and source are given up, not left running.
    EXPECT_NE(tap->eventTapPort(), firstPort);
    EXPECT_FALSE(firstPort->isValid());
    EXPECT_FALSE(firstSource->isValid());

    clickEditorContent();
    EXPECT_EQ(recorder->seen().size(), 2u);  // one mouse-down and one mouse-up
    tap->stopTap();
    clickEditorContent();
    EXPECT_EQ(recorder->seen().size(), 2u);
    time.wait(1.0);
}

// A rule registers its shortcut only when one of its writers runs. Turning the action off
// unregisters the shortcut even though shortcutEnabled stays stored as true, and turning the
// action back on registers it again.
TEST_F(ModelThreadTest, RuleShortcutIsRegisteredWhileEnabledAndHandsOverTheVeryRule) {
    auto processor = std::make_shared<RecordingProcessor>();
    setShortcutProcessor(processor);
    startDesktop();
    auto& monitor = *platformObject->hotKeys;
    const platform::Shortcut commandM(platform::KeyCode::m, platform::EventFlags::command);

    auto rule = ActionRuleItem::create(ActionRuleItem::defaultActionRule(ActionRuleItem::TargetedAction::reduceToTitlebarOne));
    EXPECT_TRUE(rule->shortcutEnabled());
    EXPECT_FALSE(monitor.isShortcutRegistered(commandM));  // a stored rule registers nothing by itself

    // Writing back the value already stored is enough to register the shortcut.
    rule->setShortcutEnabled(rule->shortcutEnabled());
    EXPECT_TRUE(monitor.isShortcutRegistered(commandM));
    ASSERT_TRUE(input->key("cmd+m"));
    time.wait(0.1);
    // Pointer equality shows the processor received this very rule object, not a copy.
    EXPECT_EQ(processor->rules, std::vector<const ActionRuleItem*>{rule.get()});

    rule->setActionEnabled(false);
    EXPECT_FALSE(monitor.isShortcutRegistered(commandM));
    ASSERT_TRUE(input->key("cmd+m"));
    time.wait(0.1);
    EXPECT_EQ(processor->rules.size(), 1u);

    rule->setShortcutEnabled(true);  // stored, but the rule is off
    EXPECT_TRUE(rule->shortcutEnabled());
    EXPECT_FALSE(monitor.isShortcutRegistered(commandM));
    rule->setActionEnabled(true);
    EXPECT_TRUE(monitor.isShortcutRegistered(commandM));

    // A new shortcut replaces the old one and is stored in its dictionary form.
    const platform::Shortcut controlB(platform::KeyCode::b, platform::EventFlags::control);
    rule->setKeyShortcut(controlB);
    EXPECT_FALSE(monitor.isShortcutRegistered(commandM));
    EXPECT_TRUE(monitor.isShortcutRegistered(controlB));
    EXPECT_EQ(rule->toDictionary().at("globalShortcut"),
              kit::Value(kit::Dictionary{{"keyCode", 11}, {"modifierFlags", 0x40000}}));
    ASSERT_TRUE(input->key("ctrl+b"));
    time.wait(0.1);
    EXPECT_EQ(processor->rules, (std::vector<const ActionRuleItem*>{rule.get(), rule.get()}));

    // Clearing it empties the stored shortcut and refreshes the table.
    const int refreshes = delegate->tableRefreshes;
    rule->setKeyShortcut(std::nullopt);
    EXPECT_FALSE(monitor.isShortcutRegistered(controlB));
    EXPECT_EQ(rule->toDictionary().at("globalShortcut"), kit::Value(kit::Dictionary{}));
    // "-" is the text shown when the rule has no shortcut.
    EXPECT_EQ(rule->keyShortcutText(), "-");
    EXPECT_EQ(delegate->tableRefreshes, refreshes + 1);
    EXPECT_TRUE(logged("Shortcut was DELETED so newValue is nil. DO NOT SET"));
}

// Without a hot-key monitor, enabling the shortcut leaves it false and clearing it only logs. The
// rule's dictionary still equals that of a fresh rule made from the same input.
TEST_F(ModelThreadTest, WithoutAHotKeyMonitorTheShortcutWritersChangeNothing) {
    description.hotKeysAvailable = false;
    startDesktop();
    ASSERT_FALSE(platformObject->hotKeys);
    auto d = ActionRuleItem::defaultActionRule(ActionRuleItem::TargetedAction::reduceToTitlebarOne);
    // Starting from a stored false shows that setShortcutEnabled(true) was refused, rather than
    // leaving the default in place.
    d["shortcutEnabled"] = false;
    auto rule = ActionRuleItem::create(d);
    rule->setShortcutEnabled(true);
    EXPECT_FALSE(rule->shortcutEnabled());
    rule->setKeyShortcut(std::nullopt);
    EXPECT_TRUE(logged("The shortcut monitor is unavailable"));
    EXPECT_EQ(rule->toDictionary(), ActionRuleItem::create(d)->toDictionary());
}

}  // namespace
