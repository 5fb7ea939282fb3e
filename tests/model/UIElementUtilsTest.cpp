/*
 * Tests the accessibility-element helpers: title-bar hit testing, standard-window checks, reading
 * the process switcher, matching window numbers and plain attribute reads and writes. The fixture
 * runs TextEdit with a single window 100 at top-left (100, 100, 600, 400) and makes it active.
 * click turns top-left coordinates into the bottom-left form the events carry, using the primary
 * screen's height of 900. recordMouseDown stores that window as the delegate's last element, and
 * isPointInTitleBar accepts only clicks on that element.
 */
#include "model/UIElementUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model/AppInfo.h"
#include "model/AppInfoArrayController.h"
#include "model/AppRuleItem.h"
#include "model/SimModelFixture.h"

namespace {

using namespace tuckaway;
using platform::WindowNumber;

class UIElementUtilsTest : public testsupport::SimModelFixture {
protected:
    static constexpr pid_t kEditor = 301;
    static constexpr WindowNumber kWindow = 100;  // top-left frame (100, 100, 600, 400)

    void SetUp() override {
        SimModelFixture::SetUp();
        addApp(kEditor, "TextEdit", "com.apple.TextEdit");
        addWindow(kEditor, "Notes.txt", kit::Rect(100, 100, 600, 400));
        description.activePid = kEditor;
    }

    // A click at a top-left point, given in the bottom-left form the events carry.
    static kit::Point click(double x, double topLeftY) { return {x, 900 - topLeftY}; }

    // A title-bar test passes only for the element stored here, so most tests call this after
    // start().
    void recordMouseDown() { delegate->setLastElement(windowElement(kEditor, kWindow)); }

    // The desktop is read under its lock, which is released when l leaves scope.
    sim::WindowParts parts() {
        auto l = desktop->lock();
        return desktop->parts(*desktop->window(kWindow));
    }
};

// The fixture's OS is 12.6, whose title bar is 27 high. Relative to the window top at y = 100,
// rows 101 to 127 are accepted, while row 100 and row 128 are not. Horizontally x = 100 is inside
// and x = 700 (100 + 600) is outside.
TEST_F(UIElementUtilsTest, TitleBarBandRunsFromBelowTheTopEdgeToTheBandHeight) {
    start();
    recordMouseDown();
    auto p = parts();
    auto text = p.titleText;
    ASSERT_FALSE(text.isEmpty());

    struct Case {
        const char* what;
        kit::Point point;
        bool accepted;
    };
    const std::vector<Case> cases{
        {"title text", click(text.midX(), text.midY()), true},
        {"bare band beside the title", click(650, 110), true},
        {"row H points below the top edge", click(400, 127), true},
        {"top edge row", click(400, 100), false},
        {"below the band", click(400, 128), false},
        {"left edge of the window", click(100, 110), true},
        {"right edge of the window", click(700, 110), false},
    };
    // A null rule leaves only the system title-bar height.
    for (auto& c : cases) EXPECT_EQ(isPointInTitleBar(c.point, kEditor, nullptr), c.accepted) << c.what;
    EXPECT_TRUE(logged("Not a title-bar click."));
}

TEST_F(UIElementUtilsTest, ButtonsAreRefusedByTheirRole) {
    start();
    recordMouseDown();
    auto close = parts().closeButton;
    // The log is cleared so that the refusal messages checked below come from this click alone.
    sink->clear();
    EXPECT_FALSE(isPointInTitleBar(click(close.midX(), close.midY()), kEditor, nullptr));
    EXPECT_TRUE(logged("Disallowed role: AXButton"));
    EXPECT_TRUE(logged("Invalid Role"));
}

TEST_F(UIElementUtilsTest, OnlyTheWindowRecordedAtTheMouseDownCounts) {
    addWindow(kEditor, "Other.txt", kit::Rect(300, 300, 400, 300));
    start();
    // Without recordMouseDown there is no last element, and the refusal is logged with the pid.
    EXPECT_FALSE(isPointInTitleBar(click(400, 110), kEditor, nullptr));
    EXPECT_TRUE(logged("Window Element is not the lastElement [301]"));

    // Window 101 is Other.txt; a click over window 100 is still refused.
    delegate->setLastElement(windowElement(kEditor, 101));  // another window of the same application
    EXPECT_FALSE(isPointInTitleBar(click(400, 110), kEditor, nullptr));
    recordMouseDown();
    EXPECT_TRUE(isPointInTitleBar(click(400, 110), kEditor, nullptr));
}

// A rule height of 40 moves the lower limit from row 127 to row 140: row 135 passes only with the
// rule, 140 is the last row accepted and 141 is refused.
TEST_F(UIElementUtilsTest, RuleHeightWidensTheBandAndTheSystemHeightIsTheFloor) {
    start();
    recordMouseDown();
    auto rule = AppRuleItem::create(kit::Dictionary{{"bundleId", "com.apple.TextEdit"}, {"titlebarHeight", 40}});
    EXPECT_FALSE(isPointInTitleBar(click(400, 135), kEditor, nullptr));
    EXPECT_TRUE(isPointInTitleBar(click(400, 135), kEditor, rule.get()));
    EXPECT_TRUE(isPointInTitleBar(click(400, 140), kEditor, rule.get()));
    EXPECT_FALSE(isPointInTitleBar(click(400, 141), kEditor, rule.get()));

    // 22 is below the system height of 27, so 27 still applies and row 127 stays inside.
    rule->setTitlebarHeight(22);  // below the system height: ignored
    EXPECT_TRUE(isPointInTitleBar(click(400, 127), kEditor, rule.get()));
}

// On 10.15.7 the band is 22 high (rows up to 122). After the switch to 10.16 it is 27, so row 125
// becomes accepted.
TEST_F(UIElementUtilsTest, OlderSystemsHaveTheLowerTitleBar) {
    description.osVersion = {10, 15, 7};
    start();
    recordMouseDown();
    EXPECT_TRUE(isPointInTitleBar(click(400, 122), kEditor, nullptr));
    EXPECT_FALSE(isPointInTitleBar(click(400, 125), kEditor, nullptr));
    desktop->setOSVersion({10, 16, 0});
    EXPECT_TRUE(isPointInTitleBar(click(400, 125), kEditor, nullptr));
}

// Window 101 is the floating Tools window. Window 102 fails to give its subrole.
TEST_F(UIElementUtilsTest, FloatingWindowIsStandardOnlyByTheRecordsRule) {
    addApp(302, "Palette", "com.example.Palette");
    addWindow(302, "Tools", kit::Rect(800, 100, 200, 300), "AXFloatingWindow");
    auto& noSubrole = addWindow(302, "Odd", kit::Rect(800, 500, 200, 200));
    noSubrole.faults.failingAttributes["AXSubrole"] = platform::AXError::noValue;
    start();
    auto app = appElement(302);
    auto tools = windowElement(302, 101);
    EXPECT_FALSE(isStandardWindow(tools, app));  // no record

    // A floating window counts as standard only when the application has a record whose rule
    // allows floating windows.
    auto record = AppInfoArrayController::shared().establishAppInfo(302);
    ASSERT_TRUE(record);
    EXPECT_FALSE(isStandardWindow(tools, app));  // a record without rule
    auto rule = AppRuleItem::create(kit::Dictionary{{"bundleId", "com.example.Palette"}});
    record->setAppRuleItem(rule);
    EXPECT_FALSE(isStandardWindow(tools, app));
    rule->setFloatingWindowsAreStandard(true);
    EXPECT_TRUE(isStandardWindow(tools, app));

    // A window whose subrole cannot be read is not standard.
    EXPECT_FALSE(isStandardWindow(windowElement(302, 102), app));
    // A standard window needs no record.
    EXPECT_TRUE(isStandardWindow(windowElement(kEditor, kWindow), appElement(kEditor)));
}

TEST_F(UIElementUtilsTest, SwitcherAnswersTheSelectedApplicationsRecord) {
    addApp(50, "Dock", "com.apple.dock");
    addApp(401, "MailMate", "com.freron.MailMate");
    addApp(402, "Mail", "com.apple.mail");
    addApp(403, "Mate", "com.example.Mate");
    start();
    auto& registry = AppInfoArrayController::shared();
    auto mailMate = registry.establishAppInfo(401);
    auto mail = registry.establishAppInfo(402);
    ASSERT_TRUE(mailMate && mail);

    // Pid 50 is the Dock; with no switcher shown, the answer is empty.
    EXPECT_FALSE(targetAppFromProcessSwitcher(50));  // the switcher is not shown

    ASSERT_TRUE(desktop->showSwitcher("Mail"));
    // MailMate was established first and contains "Mail", yet the exact name picks Mail's record.
    EXPECT_EQ(targetAppFromProcessSwitcher(50), mail);  // the exact name wins over an earlier "contains"
    EXPECT_TRUE(logged("Obtaining AppInfo for: Mail"));

    // Mate (403) has no record, so the first record whose name contains "Mate", MailMate, is
    // returned.
    ASSERT_TRUE(desktop->showSwitcher("Mate"));  // no record of its own: the first that contains it
    EXPECT_EQ(targetAppFromProcessSwitcher(50), mailMate);

    // No record's name contains TextEdit, so the answer is empty.
    ASSERT_TRUE(desktop->showSwitcher("TextEdit"));
    EXPECT_FALSE(targetAppFromProcessSwitcher(50));
}

// The windows get numbers 101 to 104 in the order they are added; 101 and 102 share exact bounds.
TEST_F(UIElementUtilsTest, WindowNumbersMatchByNameThenByOpacityWithExactBounds) {
    addApp(501, "Finder", "com.apple.finder");
    const kit::Rect bounds(50, 60, 500, 300);
    addWindow(501, "Documents", bounds);                       // 101
    addWindow(501, "Downloads", bounds);                       // 102
    addWindow(501, "Translucent", kit::Rect(0, 0, 10, 10)).alpha = 0.5;  // 103
    addWindow(501, "Documents", kit::Rect(600, 60, 200, 200));  // 104, same name elsewhere
    start();

    // The same answers from the live list and from a snapshot of it (the
    // tuck of every window of an application reads the list once).
    auto check = [&] {
        // The name pass picks 102. An empty or unknown name falls to the opacity pass, which gives
        // the first opaque window with those bounds, 101.
        EXPECT_EQ(windowIdMatchingData(501, bounds, "Downloads"), 102u);
        EXPECT_EQ(windowIdMatchingData(501, bounds, ""), 101u);                 // first opaque one
        EXPECT_EQ(windowIdMatchingData(501, bounds, "Gone"), 101u);             // name pass empty: opacity pass
        // Only the half-transparent window has these bounds, so the opacity pass finds nothing and
        // gives 0.
        EXPECT_EQ(windowIdMatchingData(501, kit::Rect(0, 0, 10, 10), ""), 0u);  // only the translucent one
        // Bounds must match exactly; a half-point shift gives 0.
        EXPECT_EQ(windowIdMatchingData(501, kit::Rect(50.5, 60, 500, 300), "Documents"), 0u);
        // Windows of another pid never match.
        EXPECT_EQ(windowIdMatchingData(kEditor, bounds, "Documents"), 0u);
    };
    check();
    EXPECT_TRUE(logged("Looking for: (501, Downloads, {{50, 60}, {500, 300}})"));
    {
        // Within this scope the snapshot is current, and check must give the same answers as from
        // the live list.
        tuckaway::WindowListSnapshot snapshot(501);
        SCOPED_TRACE("snapshot");
        check();
        // A window opened after the snapshot is found in the live list.
        const auto late = desktop->openWindow(501, "Late", kit::Rect(700, 500, 300, 200));
        // A window the snapshot lacks is still found, through the live list.
        EXPECT_EQ(windowIdMatchingData(501, kit::Rect(700, 500, 300, 200), "Late"), late);
    }
    // Leaving the scope leaves no current snapshot.
    EXPECT_FALSE(tuckaway::WindowListSnapshot::current());

    // Finder matching uses the name alone; the first Documents window, 101, wins over 104.
    EXPECT_EQ(finderWindowIdMatchingData(501, "Documents"), 101u);
    EXPECT_EQ(finderWindowIdMatchingData(501, "Nothing"), 0u);
}

TEST_F(UIElementUtilsTest, SimpleReadersAndWriters) {
    auto& minimized = addWindow(kEditor, "Minimised", kit::Rect(10, 10, 300, 200));
    minimized.minimized = true;
    start();
    auto window = windowElement(kEditor, kWindow);
    EXPECT_EQ(topLeftFrameOfUIElement(window), kit::Rect(100, 100, 600, 400));
    // An application element has no frame, so the result is an empty Rect.
    EXPECT_EQ(topLeftFrameOfUIElement(appElement(kEditor)), kit::Rect());
    EXPECT_EQ(titleAttr(window), "Notes.txt");
    EXPECT_FALSE(isMinimized(window));
    EXPECT_TRUE(isMinimized(windowElement(kEditor, 101)));
    // The minimized window counts as docked. The application element has no minimized attribute,
    // so it is not docked and the gap is logged.
    EXPECT_TRUE(isUIElementDocked(windowElement(kEditor, 101)));
    EXPECT_FALSE(isUIElementDocked(appElement(kEditor)));
    EXPECT_TRUE(logged("No .minimized attribute"));

    EXPECT_TRUE(moveElement(window, 200, 150));
    EXPECT_TRUE(sizeElement(window, 500, 300));
    // The move and the resize both show in the frame read back.
    EXPECT_EQ(topLeftFrameOfUIElement(window), kit::Rect(200, 150, 500, 300));
    // Resizing an application element fails and is logged.
    EXPECT_FALSE(sizeElement(appElement(kEditor), 10, 10));
    EXPECT_TRUE(logged("Could not set size attribute "));

    ASSERT_TRUE(focusedWindowAttribute(appElement(kEditor)));
    EXPECT_EQ(*uiFocusedWindowElement(appElement(kEditor)), window);
}

}  // namespace
