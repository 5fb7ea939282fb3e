/*
 * Tests AxWindowData, the record of one window, made from its accessibility element, a window
 * number and an action value. The first part checks the static documentURLPath on URL texts alone.
 * The fixture part builds windows with document URLs, missing titles and absent or disabled
 * buttons, and establishes owner records through AppInfoArrayController. It then checks the
 * record's path, title, frames, sizes, buttons and collapsed style mask. Creation needs the
 * owner's AppInfo to be established first, as the test without owner records shows.
 */
#include "model/AxWindowData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tuckaway::AxWindowData;

TEST(DocumentURLPathTest, OnlyLocalFileURLsGiveAPath) {
    struct Case {
        const char* url;
        const char* path;
    };
    // Only file URLs with no host, or with localhost in any letter case, give a path. Percent
    // escapes are decoded, including an escaped slash, and query and fragment are dropped.
    // Truncated or non-hex escapes, an escaped NUL, the last escaped byte pair, other hosts and
    // relative or non-file forms give an empty path.
    const std::vector<Case> cases{
        {"file:///Users/a/My%20File.txt", "/Users/a/My File.txt"},
        {"file://localhost/tmp/x", "/tmp/x"},
        {"FILE://LocalHost/tmp/x", "/tmp/x"},
        {"file:/tmp/plain", "/tmp/plain"},
        {"file:///tmp/a%2Fb", "/tmp/a/b"},
        {"file:///tmp/caf%C3%A9", "/tmp/caf\xC3\xA9"},
        {"file:///tmp/q?x=1#frag", "/tmp/q"},
        {"http://x", ""},
        {"http://localhost/tmp/x", ""},
        {"file://server/share/x", ""},
        {"file://localhostile/x", ""},
        {"file://", ""},
        {"file:relative/x", ""},
        {"/Users/a/plain path", ""},
        {"file:///tmp/bad%2", ""},
        {"file:///tmp/bad%zz", ""},
        {"file:///tmp/nul%00here", ""},
        {"file:///tmp/%FF%FE", ""},
        {"", ""},
    };
    for (auto& c : cases) EXPECT_EQ(AxWindowData::documentURLPath(c.url), c.path) << c.url;
}

}  // namespace

#include <gmock/gmock.h>

#include "kit/UserDefaults.h"
#include "model/AppInfoArrayController.h"
#include "model/AppInfoError.h"
#include "model/AppRuleItem.h"
#include "model/SimModelFixture.h"

namespace {

using namespace tuckaway;
using platform::UIElement;

class AxWindowDataTest : public testsupport::SimModelFixture {
protected:
    // Pids of the three applications SetUp adds.
    static constexpr pid_t kEditor = 801, kFinder = 802, kBooks = 803;

    void SetUp() override {
        SimModelFixture::SetUp();
        kit::UserDefaults::standard().set("eventHandlingDefault", 1);
        // Registered as a default, so document paths are shown unless a test turns the setting
        // off.
        kit::UserDefaults::standard().registerDefaults({{"showProxyPath", true}});
        addApp(kEditor, "TextEdit", "com.apple.TextEdit");
        addWindow(kEditor, "My File.txt", kit::Rect(100, 100, 600, 400)).document =
            "file:///Users/a/My%20File.txt";                                                    // 100
        addWindow(kEditor, "Web", kit::Rect(100, 100, 300, 200)).document = "http://x";        // 101
        addWindow(kEditor, "", kit::Rect(120, 140, 300, 200));                                  // 102
        auto& noTitle = addWindow(kEditor, "Listed Title", kit::Rect(130, 150, 310, 210));     // 103
        // Reading this window's title fails, so its title must come from elsewhere.
        noTitle.faults.failingAttributes["AXTitle"] = platform::AXError::noValue;
        addApp(kFinder, "Finder", "com.apple.finder");
        addWindow(kFinder, "Documents", kit::Rect(200, 200, 500, 300));                         // 104
        // The folder path the Finder window answers with once a script object exists.
        description.finderWindowPaths[104] = "/Users/a/Documents";
        addApp(kBooks, "Books", "com.apple.iBooksX");
        auto& book = addWindow(kBooks, "A Book", kit::Rect(50, 50, 500, 600));                  // 105
        // Only the reported state is off here, and the record still finds all four buttons. Window
        // 106, whose minimise button is really disabled, fails creation.
        book.minimizeButton.reportedEnabled = false;
        book.closeButton.reportedEnabled = false;
        auto& stuck = addWindow(kEditor, "Stuck", kit::Rect(300, 300, 300, 300));             // 106
        stuck.minimizeButton.enabled = false;
        auto& bare = addWindow(kEditor, "Bare", kit::Rect(400, 400, 300, 300));               // 107
        bare.minimizeButton.present = false;
        bare.closeButton.present = false;
        auto& noZoom = addWindow(kEditor, "NoZoom", kit::Rect(400, 400, 300, 300));           // 108
        noZoom.zoomButton.present = false;
    }

    // Starts the desktop and establishes an owner record for each application; AxWindowData
    // creation depends on them.
    void startWithRecords() {
        start();
        for (pid_t pid : {kEditor, kFinder, kBooks})
            ASSERT_TRUE(AppInfoArrayController::shared().establishAppInfo(pid));
    }
    // window picks the element; wid is the number handed to the record, and 0 makes the record
    // find it; action is passed through.
    std::shared_ptr<AxWindowData> make(pid_t pid, platform::WindowNumber window, platform::WindowNumber wid,
                                       std::int64_t action = 0) {
        return AxWindowData::create(windowElement(pid, window), wid, action);
    }
};

TEST_F(AxWindowDataTest, DocumentPathFollowsTheSettingAndTheURLKind) {
    startWithRecords();
    EXPECT_EQ(make(kEditor, 100, 100)->axDocPath(), "/Users/a/My File.txt");
    EXPECT_EQ(make(kEditor, 101, 101)->axDocPath(), "");
    kit::UserDefaults::standard().set("showProxyPath", false);
    EXPECT_EQ(make(kEditor, 100, 100)->axDocPath(), "");
}

TEST_F(AxWindowDataTest, FinderPathComesFromTheScriptObject) {
    startWithRecords();
    EXPECT_EQ(make(kFinder, 104, 104)->axDocPath(), "");  // no script object yet
    setScriptObject(platformObject->scriptBridge->makeObject(platform::kScriptClassName));
    auto data = make(kFinder, 104, 104);
    EXPECT_EQ(data->axDocPath(), "/Users/a/Documents");
    EXPECT_TRUE(logged("Finder POSIX path: /Users/a/Documents"));
}

TEST_F(AxWindowDataTest, TitleFallsBackToTheOwnerAndTheWindowList) {
    startWithRecords();
    sink->clear();
    // An empty title falls back to the owner's name without logging a missing attribute.
    auto empty = make(kEditor, 102, 102);
    EXPECT_EQ(empty->axTitle(), "TextEdit");
    EXPECT_FALSE(logged("Element WAS missing"));

    // A failed title read falls back to the window list's title and logs that it did.
    auto known = make(kEditor, 103, 103);
    EXPECT_EQ(known->axTitle(), "Listed Title");
    EXPECT_TRUE(logged("Element WAS missing .title attribute. Now: Listed Title"));

    // No number given: the opacity pass finds it by the window's frame.
    auto found = make(kEditor, 103, 0);
    EXPECT_EQ(found->axTitle(), "Listed Title");
    EXPECT_EQ(found->axWindowID(), 103);
}

TEST_F(AxWindowDataTest, FramesAndSizesComeFromTheWindowAndTheOwner) {
    startWithRecords();
    auto strip = make(kEditor, 100, 100, 0);
    // The frame comes back with y flipped on a 900-high screen: 900 − 100 − 400 = 400.
    EXPECT_EQ(strip->axFrameRect(), kit::Rect(100, 400, 600, 400));
    // With action 0 the maximum height is the title-bar height, 27; action 1 keeps the full window
    // size.
    EXPECT_EQ(strip->axMaxSize(), kit::Size(600, 27));
    EXPECT_EQ(strip->axMinSize(), kit::Size(200, 27));
    // The title-bar strip is 27.01 high at the window's top edge, so its y is 900 − (100 + 27.01).
    EXPECT_EQ(strip->titleBarOnlyFrame(), kit::Rect(100, 900 - 127.01, 600, 27.01));
    EXPECT_EQ(make(kEditor, 100, 100, 1)->axMaxSize(), kit::Size(600, 400));
    EXPECT_EQ(strip->axPID(), kEditor);
    EXPECT_EQ(strip->axOwner(), "TextEdit");
    EXPECT_EQ(strip->description(), "AXWindowData:: `TextEdit(`801`):`My File.txt`:`100`:`/Users/a/My File.txt`");

    // The minimum height is the owner's title-bar height, not the system's.
    kit::UserDefaults::standard().set(
        "appRules", kit::Array{kit::Dictionary{{"bundleId", "com.apple.TextEdit"}, {"titlebarHeight", 40}}});
    // Clearing the array makes establishAppInfo rebuild the owner record with the new rule.
    AppInfoArrayController::shared().setAppInfoArray({});
    ASSERT_TRUE(AppInfoArrayController::shared().establishAppInfo(kEditor));
    EXPECT_EQ(make(kEditor, 100, 100)->axMinSize(), kit::Size(200, 40));
    // The maximum stays 27, so it does not follow the rule's height.
    EXPECT_EQ(make(kEditor, 100, 100)->axMaxSize(), kit::Size(600, 27));

    // On 10.15.7 the strip height drops to 22.
    desktop->setOSVersion({10, 15, 7});
    EXPECT_EQ(make(kEditor, 100, 100, 0)->axMaxSize(), kit::Size(600, 22));
}

TEST_F(AxWindowDataTest, ButtonsDecideWhetherTheWindowCanBeTucked) {
    startWithRecords();
    // A disabled minimise button makes creation throw.
    try {
        make(kEditor, 106, 106);
        FAIL() << "a window with a disabled minimise button was recorded";
    } catch (const AppInfoError& e) {
        EXPECT_EQ(e.code(), AppInfoError::axMinimizeButtonExistsFailure);
    }
    auto book = make(kBooks, 105, 105);
    EXPECT_TRUE(book->axMinimizeElement());
    EXPECT_TRUE(book->axCloseElement());
    EXPECT_TRUE(book->axZoomElement());
    EXPECT_TRUE(book->axFullscreenElement());

    // The record follows the window's deminiaturising once made.
    auto owner = AppInfoArrayController::shared().appInfo(kBooks);
    EXPECT_TRUE(registered(owner->observer(), windowElement(kBooks, 105), platform::kAXWindowDeminiaturizedNotification));
}

TEST_F(AxWindowDataTest, NoRecordOfTheOwnerFailsCreation) {
    start();
    try {
        make(kEditor, 100, 100);
        FAIL() << "recorded without an owner";
    } catch (const AppInfoError& e) {
        EXPECT_EQ(e.code(), AppInfoError::appInfoCreationFailure);
    }
    EXPECT_TRUE(logged("Unable to create AppInfo in AxWindowData init"));
}

TEST_F(AxWindowDataTest, StyleMaskFollowsActionButtonsAndResizing) {
    startWithRecords();
    auto& defaults = kit::UserDefaults::standard();
    struct Case {
        platform::WindowNumber window;
        std::int64_t action;
        bool disableResizing;
        std::uint64_t mask;
    };
    // Action 1 gives 0 whatever the buttons. With action 0: the full window gives 15, turning
    // resizing off gives 7, no zoom button gives 7, and no minimise or close button gives 3.
    // Action 2 without zoom and with resizing off gives 7.
    for (auto c : std::vector<Case>{{100, 1, false, 0},
                                    {107, 1, false, 0},
                                    {107, 0, false, 3},  // no minimise button, no close button either
                                    {100, 0, false, 15},
                                    {100, 0, true, 7},
                                    {108, 0, false, 7},
                                    {108, 2, true, 7}}) {
        defaults.set("disableWindowResizing", c.disableResizing);
        EXPECT_EQ(make(kEditor, c.window, c.window, c.action)->collapsedWindowStyleMask(), c.mask)
            << c.window << " " << c.action << " " << c.disableResizing;
    }
}

}  // namespace
