/*
 * Tests the per-application record that AppInfo::create builds against the simulated desktop of
 * SimModelFixture. Each test adds its own applications and windows before start(), then creates a
 * record and checks several things: its fields, key-value access, observer registrations, window
 * list, effective settings, and the errors creation throws. The fixture's delegate keeps state
 * that tests read after creating records: the owner names observers were made for, observers
 * stopped, observers kept, and notifications delivered. The trailing numbers on addWindow calls
 * note the window number each window is expected to get.
 */
#include "model/AppInfo.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model/AccessibilityError.h"
#include "model/AppInfoError.h"
#include "model/SimModelFixture.h"

namespace {

using namespace tuckaway;
using platform::AXError;

class AppInfoTest : public testsupport::SimModelFixture {
protected:
    // Pid under which SetUp registers the TextEdit application; tests pass it to AppInfo::create.
    static constexpr pid_t kEditor = 601;

    void SetUp() override {
        SimModelFixture::SetUp();
        // Taps stay off here (the global monitor serves); the tap states are
        // shown in the thread tests.
        kit::UserDefaults::standard().set("eventHandlingDefault", 1);
        addApp(kEditor, "TextEdit", "com.apple.TextEdit");
        // Four windows of different kinds: a standard one, a minimised one, a floating panel and a
        // dialog. The first test checks which of them the record follows.
        addWindow(kEditor, "Standard", kit::Rect(100, 100, 600, 400));                     // 100
        addWindow(kEditor, "Minimised", kit::Rect(120, 120, 600, 400)).minimized = true;   // 101
        addWindow(kEditor, "Panel", kit::Rect(800, 100, 200, 300), "AXFloatingWindow");    // 102
        addWindow(kEditor, "Sheet", kit::Rect(150, 150, 300, 200), "AXDialog");            // 103
    }
};

TEST_F(AppInfoTest, FollowsWindowCreationAndTheStandardWindowsOnly) {
    start();
    auto record = AppInfo::create(kEditor);
    ASSERT_TRUE(record->observer());
    // One observer was made, for the record's application name.
    EXPECT_EQ(delegate->owners, std::vector<std::string>{"TextEdit"});
    auto& observer = record->observer();
    EXPECT_TRUE(registered(observer, appElement(kEditor), platform::kAXWindowCreatedNotification));
    // The standard window and the dialog are followed; the minimised window and the floating panel
    // must have neither notification registered.
    for (auto [window, followed] : std::vector<std::pair<platform::WindowNumber, bool>>{
             {100, true}, {101, false}, {102, false}, {103, true}}) {
        auto e = windowElement(kEditor, window);
        EXPECT_EQ(registered(observer, e, platform::kAXTitleChangedNotification), followed) << window;
        EXPECT_EQ(registered(observer, e, platform::kAXWindowDeminiaturizedNotification), followed) << window;
    }

    // The registrations deliver: a title change of the standard window.
    desktop->retitleWindow(100, std::string("Renamed"));
    // Delivery runs on the simulated clock, so half a second passes before the delegate's
    // delivered list is read.
    time.wait(0.5);
    EXPECT_THAT(delegate->delivered, ::testing::Contains(::testing::StartsWith("AXTitleChanged")));
}

TEST_F(AppInfoTest, FieldsComeFromTheRunningApplicationAndItsBundle) {
    start();
    auto record = AppInfo::create(kEditor);
    EXPECT_EQ(record->pid(), kEditor);
    EXPECT_EQ(record->appTitle(), "TextEdit");
    EXPECT_EQ(record->localizedName(), "TextEdit");
    EXPECT_EQ(record->bundleIdString(), "com.apple.TextEdit");
    EXPECT_EQ(record->bundlePathString(), "/Applications/TextEdit.app");
    EXPECT_EQ(record->bundleURL(), "/Applications/TextEdit.app");
    EXPECT_EQ(record->nameAtPath(), "TextEdit");
    EXPECT_EQ(record->executableName(), "TextEdit");
    EXPECT_EQ(record->versionString(), "1.2");
    // The rule-free title-bar height on the fixture's system version; the rule tests show 22 on
    // 10.15.
    EXPECT_EQ(record->titleBarHeight(), 27);
    EXPECT_FALSE(record->appRuleItem());
    EXPECT_FALSE(record->didQuitInEventTap());
    ASSERT_TRUE(record->eventTap());  // made, not started
    // A tap that was made but not started has no port yet.
    EXPECT_FALSE(record->eventTap()->eventTapPort());
    // The format is name(pid):version:executable:bundle id; the test without a bundle shows the
    // empty fields.
    EXPECT_EQ(record->description(), "AppInfo: TextEdit(601):1.2:TextEdit:com.apple.TextEdit");
}

TEST_F(AppInfoTest, FieldsAreReadByNameAndNameAtPathIsWrittenByName) {
    start();
    auto record = AppInfo::create(kEditor);
    // titleBarHeight reads as Null by key, like the empty key, even though its accessor gives 27.
    const std::vector<std::pair<std::string, kit::Value>> cases{
        {"appTitle", "TextEdit"},
        {"pid", kEditor},
        {"executableName", "TextEdit"},
        {"localizedName", "TextEdit"},
        {"nameAtPath", "TextEdit"},
        {"bundleIdString", "com.apple.TextEdit"},
        {"bundlePath", "/Applications/TextEdit.app"},
        {"bundlePathString", "/Applications/TextEdit.app"},
        {"versionString", "1.2"},
        {"tapStatus", "no tap"},  // made, not started
        {"titleBarHeight", kit::Null{}},
        {"", kit::Null{}},
    };
    for (const auto& [key, value] : cases) EXPECT_EQ(record->valueForKey(key), value) << key;

    int changes = 0;
    // Counts change notifications for nameAtPath, so the writes below can be checked for
    // notifying.
    auto token = record->observe("nameAtPath", [&changes] { ++changes; });
    EXPECT_TRUE(record->setValueForKey("nameAtPath", "Editor"));
    EXPECT_EQ(record->nameAtPath(), "Editor");
    EXPECT_EQ(changes, 1);
    // Null is accepted and clears the name, leaving the accessor empty.
    EXPECT_TRUE(record->setValueForKey("nameAtPath", kit::Null{}));
    EXPECT_FALSE(record->nameAtPath());
    // Not a text, or a key that is only read: nothing changes.
    EXPECT_FALSE(record->setValueForKey("nameAtPath", 12));
    EXPECT_FALSE(record->setValueForKey("appTitle", "Other"));
    EXPECT_EQ(record->appTitle(), "TextEdit");
    // Only the two accepted writes notified; the two refused ones left the count unchanged.
    EXPECT_EQ(changes, 2);
}

TEST_F(AppInfoTest, ApplicationWithoutBundleHasEmptyTextsAndNoRule) {
    addApp(602, "tool", "", false);
    start();
    // A stored rule whose identifier matches no installed bundle, so a process without a bundle
    // still gets no rule from it.
    kit::UserDefaults::standard().set("appRules", kit::Array{kit::Dictionary{{"bundleId", "com.example.none"}}});
    auto record = AppInfo::create(602);
    EXPECT_EQ(record->nameAtPath(), "");
    EXPECT_EQ(record->bundlePathString(), "");
    EXPECT_EQ(record->executableName(), "");
    EXPECT_EQ(record->versionString(), "");
    EXPECT_EQ(record->bundleIdString(), "");
    EXPECT_FALSE(record->bundleURL());
    EXPECT_FALSE(record->appRuleItem());
    // Empty version, executable and bundle id still leave their separators in place.
    EXPECT_EQ(record->description(), "AppInfo: tool(602):::");
}

TEST_F(AppInfoTest, TitleFallsBackToTheNameAndATitleErrorFailsCreation) {
    addApp(603, "Quiet", "com.example.Quiet");
    appDescription(603).failingAttributes["AXTitle"] = AXError::noValue;
    addApp(604, "", "com.example.Nameless");
    appDescription(604).name.reset();
    appDescription(604).failingAttributes["AXTitle"] = AXError::noValue;
    addApp(605, "Stuck", "com.example.Stuck");
    appDescription(605).failingAttributes["AXTitle"] = AXError::cannotComplete;
    start();
    EXPECT_EQ(AppInfo::create(603)->appTitle(), "Quiet");
    // With neither a title nor a name, the literal "App Title" is used.
    EXPECT_EQ(AppInfo::create(604)->appTitle(), "App Title");
    try {
        AppInfo::create(605);
        FAIL() << "created";
    } catch (const AccessibilityError& e) {
        EXPECT_EQ(e.error(), AXError::cannotComplete);
        EXPECT_STREQ(e.what(), "kAXErrorCannotComplete");
    }
    EXPECT_EQ(delegate->owners.size(), 2u);  // no observer was asked for the failing one
}

TEST_F(AppInfoTest, NoElementOrNoObserverFailsCreation) {
    addApp(606, "Locked", "com.example.Locked");
    appDescription(606).accessibilityFails = true;
    start();
    // Gives the AppInfoError code that creation threw, or an empty optional when creation
    // succeeded.
    auto code = [](pid_t pid) {
        try {
            AppInfo::create(pid);
        } catch (const AppInfoError& e) {
            return std::optional(e.code());
        }
        return std::optional<AppInfoError::Code>();
    };
    EXPECT_EQ(code(606), AppInfoError::axApplicationCreationFailure);
    delegate->refuseObservers = true;
    EXPECT_EQ(code(kEditor), AppInfoError::axObserverCreationFailure);
    // With no delegate at all, creation fails with the same code as when the delegate refuses.
    tuckaway::setAppDelegate(nullptr);
    EXPECT_EQ(code(kEditor), AppInfoError::axObserverCreationFailure);
}

TEST_F(AppInfoTest, ObserverIsGivenBackWhenTheApplicationIsGoneMeanwhile) {
    start();
    // Runs inside creation right after the observer is made, so the process disappears between
    // making the observer and the check that follows.
    delegate->afterObserverMade = [this] {
        desktop->forceTerminate(kEditor);
        time.wait(1.0);  // the application leaves the running list
    };
    try {
        AppInfo::create(kEditor);
        FAIL() << "created";
    } catch (const AppInfoError& e) {
        EXPECT_EQ(e.code(), AppInfoError::axObserverCreationFailure);
    }
    // The observer already made is stopped once and not left in the delegate's array.
    EXPECT_EQ(delegate->stopped, 1);
    EXPECT_TRUE(delegate->observerArray.empty());
}

TEST_F(AppInfoTest, ConsoleWindowsFollowDeminiaturisingOnlyAndGiveItBackCleanly) {
    addApp(607, "Console", "com.apple.Console");
    addWindow(607, "system.log", kit::Rect(0, 30, 500, 400));  // 104
    start();
    auto record = AppInfo::create(607);
    auto window = windowElement(607, 104);
    auto& observer = record->observer();
    EXPECT_FALSE(registered(observer, window, platform::kAXTitleChangedNotification));
    EXPECT_TRUE(registered(observer, window, platform::kAXWindowDeminiaturizedNotification));

    // Clears the log so the checks below see only the messages from these removals.
    sink->clear();
    record->removeWindowNotifications(window);
    EXPECT_FALSE(logged("Could not remove notifications from: ["));
    EXPECT_FALSE(registered(observer, window, platform::kAXWindowDeminiaturizedNotification));

    // Removing twice reports the first failure.
    record->removeWindowNotifications(window);
    EXPECT_TRUE(logged("Could not remove notifications from: ["));
}

TEST_F(AppInfoTest, TuckableWindowsAndBooksFocusedWindow) {
    addApp(608, "Books", "com.apple.iBooksX");
    addWindow(608, "Library", kit::Rect(0, 30, 500, 400));                         // 104
    addWindow(608, "Reader", kit::Rect(0, 30, 500, 400), "AXFloatingWindow");      // 105
    // Books lists only its focused window, here the floating one, and leaves out its standard
    // Library window.
    appDescription(608).focusedWindow = 105;
    addApp(609, "Empty", "com.example.Empty");
    start();
    auto editor = AppInfo::create(kEditor);
    auto windows = editor->axWindows();
    ASSERT_TRUE(windows);
    EXPECT_EQ(*windows, (std::vector<platform::UIElement>{windowElement(kEditor, 100), windowElement(kEditor, 103)}));

    auto books = AppInfo::create(608)->axWindows();
    ASSERT_TRUE(books);
    EXPECT_EQ(*books, std::vector<platform::UIElement>{windowElement(608, 105)});

    auto empty = AppInfo::create(609)->axWindows();
    ASSERT_TRUE(empty);
    // An application with no windows gives an empty list, not an absent one.
    EXPECT_TRUE(empty->empty());
}

TEST_F(AppInfoTest, EffectiveValuesComeFromTheRuleOrTheDefault) {
    start();
    auto record = AppInfo::create(kEditor);
    auto& defaults = kit::UserDefaults::standard();
    struct Case {
        std::optional<std::int64_t> ruleValue;  // absent: no rule
        std::int64_t setting;
        std::int64_t effective;
    };
    // Without a rule, setting 1 gives 2 and any other setting gives 1. A rule value of 0 defers to
    // the setting in the same way. Any other rule value is used as it stands, e.g. rule 4 with
    // setting 0 gives 4.
    for (auto c : std::vector<Case>{{std::nullopt, 0, 1},
                                    {std::nullopt, 1, 2},
                                    // "1 acts as value 2, any other value acts as value 1"
                                    {std::nullopt, 5, 1},
                                    {std::nullopt, 7, 1},
                                    {std::nullopt, -3, 1},
                                    {0, 5, 1},
                                    {0, 1, 2},
                                    {4, 1, 4},
                                    {4, 0, 4},
                                    {1, 1, 1},
                                    {2, 0, 2},
                                    {7, 0, 7}}) {
        // Stays empty for the no-rule rows, so setAppRuleItem clears any rule left by the row
        // before.
        std::shared_ptr<AppRuleItem> rule;
        if (c.ruleValue) {
            rule = AppRuleItem::create(kit::Dictionary{{"bundleId", "com.apple.TextEdit"}});
            rule->setEventHandling(*c.ruleValue);
            rule->setWindowLayering(*c.ruleValue);
        }
        record->setAppRuleItem(rule);
        defaults.set("eventHandlingDefault", c.setting);
        defaults.set("windowLayeringDefault", c.setting);
        EXPECT_EQ(record->effectiveEventHandling(), c.effective);
        EXPECT_EQ(record->effectiveWindowLayering(), c.effective);
    }
}

}  // namespace
