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
