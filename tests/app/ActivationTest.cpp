// Our activation: becoming active makes the collapsed window in front the
// active window, resigning deactivates it, and a reopen from the Dock brings
// the frontmost window of ours forward.

#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "driver/AppLauncher.h"
#include "driver/DriverFixture.h"

namespace apptest {
namespace {

class ActivationTest : public drivertest::DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        driver::AppLauncher::install(*session_);
    }
};

TEST_F(ActivationTest, ResigningDeactivatesAndBecomingActiveReactivatesTheFrontCollapsedWindow) {
    runOk("defaults write enableDebugLogs true\nlaunch\nwait 1\ndouble-click TextEdit/Notes.txt\nwait 0.5");
    ASSERT_EQ(at("tuckaway.collapsedWindows[0].key"), true);

    runOk("app activate Finder\nwait 0.5");
    EXPECT_EQ(at("frontmost.name"), "Finder");
    EXPECT_EQ(at("tuckaway.collapsedWindows[0].key"), false);
    EXPECT_EQ(at("tuckaway.collapsedWindows[0].main"), false);
    EXPECT_EQ(at("tuckaway.log[message=\"Deactivating main window\"].category"), "application");

    runOk("app activate Tuckaway\nwait 0.5");
    EXPECT_EQ(at("frontmost.name"), "Tuckaway");
    EXPECT_EQ(at("tuckaway.collapsedWindows[0].key"), true);
    EXPECT_EQ(at("tuckaway.collapsedWindows[0].main"), true);
}

// A status-item command chosen while another application is in front
// activates us to show one of our windows: that window, not the collapsed
// window behind it, is in front and the one active window, and the
// Application menu speaks for no other application.
struct ShownWindow {
    const char* command;
    const char* title;
};
class ActivationToShowTest : public ActivationTest, public ::testing::WithParamInterface<ShownWindow> {};

TEST_P(ActivationToShowTest, LeavesTheCollapsedWindowBehindTheWindowShownAndInactive) {
    runOk("launch\nwait 1\ndouble-click TextEdit/Notes.txt\nwait 0.5\napp activate Finder\nwait 0.5");
    ASSERT_EQ(at("tuckaway.collapsedWindows[0].key"), false);
    runOk(std::string("menu status/") + GetParam().command + "\nwait 0.5");
    EXPECT_EQ(at("frontmost.name"), "Tuckaway");
    const auto shown = at(std::string("ownWindows[title=\"") + GetParam().title + "\"]");
    EXPECT_EQ(shown["key"], true);
    EXPECT_EQ(at("onScreen[0]"), shown["number"]);
    EXPECT_EQ(at("tuckaway.collapsedWindows[0].key"), false);
    EXPECT_EQ(at("tuckaway.collapsedWindows[0].main"), false);
    EXPECT_EQ(at("menuBar.shown[1]"), "Application");
}

INSTANTIATE_TEST_SUITE_P(StatusItemCommands, ActivationToShowTest,
                         ::testing::Values(ShownWindow{"About Tuckaway", "About Tuckaway"},
                                           ShownWindow{"Send Feedback\u2026", "Tuckaway Feedback"}));

TEST_F(ActivationTest, AReopenFromTheDockBringsTheFrontmostWindowOfOursForward) {
    runOk("defaults write enableDebugLogs true\nlaunch\nwait 1\ndouble-click TextEdit/Notes.txt\nwait 0.5");
    runOk("app activate Finder\nwait 0.5");
    ASSERT_EQ(at("tuckaway.collapsedWindows[0].key"), false);
    auto shell = std::dynamic_pointer_cast<tuckaway::AppDelegate>(tuckaway::appDelegate());
    ASSERT_TRUE(shell);
    EXPECT_FALSE(shell->applicationShouldHandleReopen(true));
    runOk("wait 0.1");
    EXPECT_EQ(at("frontmost.name"), "Tuckaway");
    EXPECT_EQ(at("tuckaway.collapsedWindows[0].key"), true);
    EXPECT_EQ(at("tuckaway.log[message=\"\u2713 Activated via Dock\"].category"), "application");
    EXPECT_TRUE(shell->openFile("/Users/user/Documents/Notes.txt"));
}

}  // namespace
}  // namespace apptest
