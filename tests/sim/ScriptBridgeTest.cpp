/*
 * Tests the script bridge that the simulated platform exposes. The fixture builds one script
 * object from the bridge before every test, and each test drives that object and then inspects the
 * shared desktop. Reads of desktop state take desktop_->lock() inside a scoped block, so the lock
 * is released before the next script call is made.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/DesktopFixture.h"

namespace simtest {
namespace {

using ::testing::ElementsAre;

class ScriptBridgeTest : public DesktopFixture {
protected:
    void SetUp() override {
        DesktopFixture::SetUp();
        // The object is built from the one class name the bridge accepts, and the ASSERT ends
        // SetUp so that no test runs with a null script_.
        script_ = platform_->scriptBridge->makeObject(platform::kScriptClassName);
        ASSERT_TRUE(script_);
    }
    std::shared_ptr<platform::ScriptObject> script_;
};

TEST_F(ScriptBridgeTest, OnlyTheScriptClassMakesObjects) {
    EXPECT_EQ(platform_->scriptBridge->makeObject("OtherScripts"), nullptr);
}

TEST_F(ScriptBridgeTest, ForwardedShortcutReachesTheFrontmostApplication) {
    // Command-N in TextEdit opens a window.
    std::size_t before;
    {
        auto l = desktop_->lock();
        before = desktop_->app(kTextEditPid)->windows.size();
    }
    // These are two forwarded presses, and the recorded list below must hold exactly these two, in
    // the same order, each as a colon-separated triple.
    script_->forwardShortcut(45, true, false, false, false);
    script_->forwardShortcut(0, false, true, true, true);
    auto l = desktop_->lock();
    EXPECT_EQ(desktop_->app(kTextEditPid)->windows.size(), before + 1);
    EXPECT_THAT(desktop_->recorded().keyPresses, ElementsAre("102:45:100000", "102:0:e0000"));
}

TEST_F(ScriptBridgeTest, FinderWindowOptionsAreKeptPerWindowAndUnchangedValuesStay) {
    auto documents = windowNamed(kFinderPid, "Documents");
    auto first = script_->setFinderWindowOptions(documents, 240, 1, 0, 1, 2);
    // The width of -1 keeps the earlier 240, and toolbar and statusbar, both passed 2 here, keep
    // the first call's values, while pathbar takes the new 0, as the expected dictionary shows.
    auto second = script_->setFinderWindowOptions(documents, -1, 2, 2, 0, 5);
    ASSERT_TRUE(second.asDictionary());
    EXPECT_EQ(*second.asDictionary(), (kit::Dictionary{{"sidebarWidth", std::int64_t(240)},
                                                       {"toolbar", true},
                                                       {"statusbar", false},
                                                       {"pathbar", false},
                                                       {"view", "list view"}}));
    // Not a Finder window: nothing is kept.
    auto other = script_->setFinderWindowOptions(windowNamed(kTextEditPid, "Notes.txt"), 0, 0, 0, 0, 1);
    // A window not owned by kFinderPid answers the script value "missing value" and adds no entry,
    // so the recorded map holds only the Documents window's options.
    EXPECT_EQ(other, kit::Value("missing value"));
    auto l = desktop_->lock();
    EXPECT_EQ(desktop_->recorded().finderWindowOptions.size(), 1u);
}

TEST_F(ScriptBridgeTest, LoginItems) {
    EXPECT_EQ(script_->willOpenAtLogin("Tuckaway"), "false");
    script_->addToLoginItems("Tuckaway", "/Applications/Tuckaway.app");
    EXPECT_EQ(script_->willOpenAtLogin("Tuckaway"), "true");
    script_->removeFromLoginItems("Tuckaway");
    // Removing an item that is already gone is allowed, and it leaves the answer false.
    script_->removeFromLoginItems("Tuckaway");
    EXPECT_EQ(script_->willOpenAtLogin("Tuckaway"), "false");
}

TEST_F(ScriptBridgeTest, FinderWindowPaths) {
    auto documents = windowNamed(kFinderPid, "Documents");
    EXPECT_EQ(script_->getFinderWindowPosixPath(documents), "/Users/user/Documents");
    // Unknown window numbers, and -1, answer an empty string rather than failing.
    EXPECT_EQ(script_->getFinderWindowPosixPath(999), "");
    EXPECT_EQ(script_->getFinderWindowPosixPath(-1), "");
    // A Finder window without a configured folder answers its document's path.
    auto n = desktop_->openWindow(kFinderPid, std::string("Shared Folder"), {});
    {
        auto l = desktop_->lock();
        // This is a file URL with a percent-escaped space, and the expected answer shows it
        // decoded into a plain POSIX path.
        desktop_->window(n)->document = "file:///Users/Shared/My%20Folder";
    }
    EXPECT_EQ(script_->getFinderWindowPosixPath(n), "/Users/Shared/My Folder");
}

}  // namespace
}  // namespace simtest
