/*
 * Tests the process, activation, screen and window-list helpers of the model against the simulated
 * desktop. Before each test the fixture describes four named applications and one bare one, then
 * each test calls start() and queries the helpers. Some tests change the desktop by activating,
 * terminating or switching OS version, and wait on the simulated clock before checking again.
 */
#include "model/ProcessUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model/AppUtilities.h"
#include "model/CGWindowList.h"
#include "model/SimModelFixture.h"

namespace {

using namespace tuckaway;

class ProcessUtilsTest : public testsupport::SimModelFixture {
protected:
    // None of these equals the fixture's own pid, 1000, so the lists below show whether our own
    // process is left out.
    static constexpr pid_t kEditor = 1101, kEditor2 = 1102, kAgent = 1103, kHidden = 1104;
    void SetUp() override {
        SimModelFixture::SetUp();
        addApp(kEditor, "TextEdit", "com.apple.TextEdit");
        // As the first window added it gets number 100, which WindowListAndHardwareIdentifiers
        // reads back with cgTitleForWindowID.
        addWindow(kEditor, std::nullopt, kit::Rect(100, 100, 600, 400));  // 100, no title
        addApp(kEditor2, "TextEdit", "com.apple.TextEdit");
        addApp(kAgent, "Helper", "com.example.Helper");
        // An accessory application is expected to be missing from regularApplicationPids, yet
        // runningApplication still finds it.
        appDescription(kAgent).policy = platform::ActivationPolicy::accessory;
        addApp(kHidden, "Hidden", "com.example.Hidden");
        appDescription(kHidden).hidden = true;
        // Pid 1105 has no identifier and no bundle; it still counts as regular, but pid("") must
        // not match it.
        addApp(1105, "bare", "", false);
    }
};

TEST_F(ProcessUtilsTest, ListsOfProcessesLeaveOurOwnOut) {
    start();
    // The order is the order of addApp; kAgent is left out by its policy and kOurPid as our own.
    EXPECT_THAT(regularApplicationPids(), ::testing::ElementsAre(kEditor, kEditor2, kHidden, 1105));
    EXPECT_THAT(hiddenApplicationPids(), ::testing::ElementsAre(kHidden));
    EXPECT_EQ(pid("com.apple.TextEdit"), kEditor);
    EXPECT_EQ(pid("com.example.none"), -1);
    EXPECT_EQ(pid(""), -1);  // applications without an identifier never match
    ASSERT_TRUE(runningApplication(kAgent));
    EXPECT_EQ(runningApplication(kAgent)->processIdentifier(), kAgent);
    EXPECT_FALSE(runningApplication(4242));
}

TEST_F(ProcessUtilsTest, FrontmostApplicationIsTheRealWindowsOwnerWhileWeAreActive) {
    description.activePid = kEditor;
    start();
    EXPECT_EQ(frontmostApplicationPid(), kEditor);
    EXPECT_FALSE(isOwnApplicationActive());
    EXPECT_EQ(activeApplication()->processIdentifier(), kEditor);

    // Once we are active, frontmostApplicationPid no longer answers with the active pid and falls
    // back to the collapsed-window provider.
    ASSERT_TRUE(desktop->activate(kOurPid));
    EXPECT_TRUE(isOwnApplicationActive());
    EXPECT_EQ(frontmostApplicationPid(), std::nullopt);  // no collapsed window: not our own pid
    setFrontCollapsedWindowPidProvider([] { return std::optional<pid_t>(812); });
    EXPECT_EQ(frontmostApplicationPid(), 812);
    // The provider is set through a free function, so the test clears it before it ends.
    setFrontCollapsedWindowPidProvider(nullptr);
}

TEST_F(ProcessUtilsTest, FirstProcessWithWindowsSkipsOurOwn) {
    start();
    EXPECT_EQ(firstProcessWithWindows(), kEditor);
    // Only kEditor owns a window, so the logged array of candidate pids holds just 1101.
    EXPECT_TRUE(logged("pidArray [1101]"));
    desktop->forceTerminate(kEditor);
    // Termination completes on the simulated clock, so the second query waits a second first.
    time.wait(1.0);
    EXPECT_EQ(firstProcessWithWindows(), -1);
}

TEST_F(ProcessUtilsTest, ActivationAndTerminationReportFailures) {
    start();
    EXPECT_TRUE(activateIgnoringOtherApps(kEditor2));
    EXPECT_EQ(desktop->activePid(), kEditor2);
    EXPECT_FALSE(activateWithOptions(4242, platform::kActivateIgnoringOtherApps));
    // A pid that names no process makes the activation fail and is logged.
    EXPECT_TRUE(logged("Could not Activate Application for [4242]"));

    // Terminating an unknown identifier prints to stdout and beeps once, and both are checked.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(terminateApplication("com.example.none"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: Unable to terminate application\n");
    EXPECT_EQ(desktop->recorded().beeps, 1);

    EXPECT_TRUE(terminateApplication("com.example.Hidden"));
    // Termination takes effect only after simulated time passes.
    time.wait(2.0);
    EXPECT_FALSE(platformObject->workspace->runningApplication(kHidden));
}

TEST_F(ProcessUtilsTest, OpeningAnApplicationLaunchesIt) {
    addBundle("/Applications/Calculator.app", "com.apple.calculator", "Calculator");
    addBundle("/Applications/Chess.app", "com.apple.Chess", "Chess");
    // On 10.14.6 a launch that fails is logged at once. After the switch to 12.6 below, the
    // failure appears as a failed activation, and only after the wait.
    description.osVersion = {10, 14, 6};
    start();
    openApplication("/Applications/Chess.app", false);
    time.wait(2.0);
    EXPECT_NE(pid("com.apple.Chess"), -1);
    openApplication("/nowhere/Thing.app", true);
    EXPECT_TRUE(logged("Failed to launch app"));

    desktop->setOSVersion({12, 6, 0});
    openApplication("/Applications/Calculator.app", true);
    time.wait(2.0);
    EXPECT_NE(pid("com.apple.calculator"), -1);
    EXPECT_TRUE(logged("com.apple.calculator"));
    openApplication("/nowhere/Thing.app", true);
    time.wait(2.0);
    EXPECT_TRUE(logged("Could not activate Application"));
}

TEST_F(ProcessUtilsTest, ScreensAndHeights) {
    platform::Screen left;
    // A second screen, 1280 wide, lies left of the primary and starts 100 points lower.
    left.frame = kit::Rect(-1280, 100, 1280, 800);
    description.screens.push_back(left);
    start();
    ASSERT_TRUE(screen(kit::Point{0, 0}));
    EXPECT_EQ(screen(kit::Point{0, 0})->frame, kit::Rect(0, 0, 1440, 900));
    // Frames are half-open, so x = 1440 on a screen 1440 wide is on no screen.
    EXPECT_FALSE(screen(kit::Point{1440, 10}));  // the right edge is outside
    EXPECT_EQ(screen(kit::Point{-1, 500})->frame, kit::Rect(-1280, 100, 1280, 800));
    // The primary frame (0, 0, 1440, 900) has a maximum y of 0 + 900.
    EXPECT_EQ(primaryScreenMaxY(), 900);
    EXPECT_EQ(screenNumber(*screen(kit::Point{0, 0})), 1);

    struct Case {
        platform::OperatingSystemVersion version;
        std::int64_t titleBar;
        double extra;
    };
    // The title bar is 22 up to 10.15 and 27 from 10.16 on. The extra height is 0.01 on 10.12,
    // 10.13 and 12.0, and 0 from 10.14 through 11.
    for (auto c : std::vector<Case>{{{10, 12, 6}, 22, 0.01},
                                    {{10, 13, 6}, 22, 0.01},
                                    {{10, 14, 0}, 22, 0},
                                    {{10, 15, 7}, 22, 0},
                                    {{10, 16, 0}, 27, 0},
                                    {{11, 7, 0}, 27, 0},
                                    {{12, 0, 0}, 27, 0.01}}) {
        desktop->setOSVersion(c.version);
        EXPECT_EQ(systemTitleBarHeight(), c.titleBar) << c.version.toString();
        EXPECT_EQ(titleBarExtraHeight(), c.extra) << c.version.toString();
    }
    // The loop leaves the version at 12.0, where the extra height was 0.01, so a 0 here comes from
    // the setting.
    kit::UserDefaults::standard().set("disableWindowResizing", true);
    EXPECT_EQ(titleBarExtraHeight(), 0);
}

TEST_F(ProcessUtilsTest, WindowListAndHardwareIdentifiers) {
    description.macAddresses = {"a0:b1:c2:d3:e4:f5"};
    start();
    // Window 100 has no title, and 9999 names no window; both read as "".
    EXPECT_EQ(cgTitleForWindowID(100), "");
    EXPECT_EQ(cgTitleForWindowID(9999), "");
    EXPECT_EQ(macAddress(), "a0:b1:c2:d3:e4:f5");
    EXPECT_EQ(platformUUID(), "00000000-0000-4000-8000-000000000000");
    auto owners = windowListStrings("kCGWindowOwnerName", platform::kWindowListOptionAll, platform::kNullWindow,
                                    [](const platform::WindowInfo& w) { return w.ownerPid == kEditor; });
    EXPECT_EQ(owners, std::vector<std::string>{"TextEdit"});
    // A filter that refuses every window gives an empty list.
    EXPECT_TRUE(filteredWindowList(0, 0, [](const platform::WindowInfo&) { return false; }).empty());
}

TEST_F(ProcessUtilsTest, NoPrimaryInterfaceGivesZeroBytes) {
    start();
    // With no MAC addresses described, the address reads as six zero bytes.
    EXPECT_EQ(macAddress(), "00:00:00:00:00:00");
}

}  // namespace
