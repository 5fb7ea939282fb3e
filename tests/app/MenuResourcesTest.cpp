// Start-up with the interface resources of the main menu: the menus come
// from the resource "MainMenu", and a missing or damaged resource stops
// start-up in order (logged, our application quits, nothing runs).

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "collapsed/WindowMenuController.h"
#include "engine/EngineFixture.h"
#include "engine/GlobalEventMonitor.h"
#include "engine/LocalEventMonitor.h"
#include "kit/TempFolder.h"
#include "ui/SystemMenus.h"

namespace apptest {
namespace {

using namespace enginetest;

// Launches the engine fixture's application either against its own resources or against a copy
// with one file damaged, then checks what start-up built. The healthy tests read the shell's
// menus, its status item and the activation policy. The parameterised test points the main bundle
// at a temporary copy in which one file has been rewritten or removed. It then launches and
// expects start-up to stop with a logged message, no records, no local monitor and our application
// no longer running. replaced makes these edits and fails the current test when the text is
// absent, so a changed resource cannot pass unedited.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

class MenuResourcesTest : public EngineFixture {
protected:
    // TearDown points the bundle back at the real resources once the fixture is done, so a damaged
    // copy never carries into the next test.
    void TearDown() override {
        EngineFixture::TearDown();
        kit::Bundle::configureMain(TK_RESOURCES_DIR);
    }
    // A copy of our resources with MainMenu.json changed by `damage` (which
    // gets its text; an empty answer removes the file).
    void useDamagedCopy(const std::function<std::string(std::string)>& damage, const char* name = "MainMenu.json") {
        // The whole resource folder is copied, so only the one named file differs from the real
        // resources.
        std::filesystem::copy(TK_RESOURCES_DIR, copy.path() / "Resources", std::filesystem::copy_options::recursive);
        const auto file = copy.path() / "Resources" / name;
        std::stringstream text;
        text << std::ifstream(file).rdbuf();
        auto changed = damage(text.str());
        // An empty result means removal, so a damage that yields no text deletes the file instead
        // of writing an empty one.
        if (changed.empty()) std::filesystem::remove(file);
        else std::ofstream(file, std::ios::trunc) << changed;
        // From here until TearDown the main bundle reads the copy.
        kit::Bundle::configureMain(copy.path() / "Resources");
    }

    // The temporary folder that holds the copy lives exactly as long as the fixture.
    kittest::TempFolder copy;
};

TEST_F(MenuResourcesTest, TheMenusComeFromTheResource) {
    launch();
    ASSERT_TRUE(shell->appHasFinishedLaunching());
    // All four menus must exist before the comparisons below dereference them.
    ASSERT_TRUE(shell->windowMenu() && shell->mainApplicationMenu() && shell->statusMenu() && shell->applicationMenu());
    EXPECT_EQ(app().windowsMenu(), shell->windowMenu());
    // The Window menu is its own delegate.
    EXPECT_EQ(shell->windowMenu()->delegate(), shell->windowMenu());
    auto main = app().mainMenu();
    ASSERT_TRUE(main);
    // At least four items, which guards the indexes 0 to 2 used below.
    ASSERT_GE(main->numberOfItems(), 4);
    EXPECT_EQ(main->itemAtIndex(0)->submenu(), shell->mainApplicationMenu());
    EXPECT_EQ(main->itemAtIndex(1)->submenu(), shell->applicationMenu());
    EXPECT_EQ(main->itemAtIndex(2)->submenu(), shell->windowMenu());
    ASSERT_TRUE(shell->debugMainMenuItem());
    EXPECT_TRUE(shell->debugMainMenuItem()->isHidden());
    EXPECT_EQ(shell->mainApplicationMenu()->itemAtIndex(3)->title(), "Check for Updates...");
    EXPECT_EQ(shell->statusMenu()->itemAtIndex(3)->title(), "Check for Updates...");
    // The Window menu's fixed items act on the menu itself.
    auto close = shell->windowMenu()->itemWithTag(tuckaway::WindowMenuController::kCloseWindowTag);
    ASSERT_TRUE(close);
    // The menu is cast to its kit::ActionTarget base before void*, so the address compared is that
    // of the base object that target() holds, which can differ from the menu's own address.
    EXPECT_EQ(close->target().get(), static_cast<void*>(static_cast<kit::ActionTarget*>(shell->windowMenu().get())));
    // Five items are fixed.
    EXPECT_EQ(shell->windowMenu()->permanentWindowMenuItems(), 5);
    // On a fresh installation the registered "showStatusMenuItem" shows the status item.
    ASSERT_TRUE(shell->statusItem());
    EXPECT_EQ(shell->statusItem()->menu(), shell->statusMenu());
}

TEST_F(MenuResourcesTest, AStoredFalseKeepsTheStatusItemAway) {
    defaults().set("showStatusMenuItem", false);
    launch();
    ASSERT_TRUE(shell->appHasFinishedLaunching());
    // A stored false wins over the registered default, and the program keeps the regular policy.
    EXPECT_FALSE(shell->statusItem());
    EXPECT_EQ(kit::SystemMenus::shared().activationPolicy(), platform::ActivationPolicy::regular);
}

TEST_F(MenuResourcesTest, AStoredSwitchShowsTheStatusItemAndAgentModeDropsDockIconAndMenus) {
    defaults().set("showStatusMenuItem", true);
    defaults().set("launchAsAgentApp", true);
    launch();
    ASSERT_TRUE(shell->appHasFinishedLaunching());
    ASSERT_TRUE(shell->statusItem());
    EXPECT_EQ(shell->statusItem()->menu(), shell->statusMenu());
    ASSERT_TRUE(shell->statusItem()->image());
    EXPECT_TRUE(shell->statusItem()->image()->isTemplate());
    // Agent mode shows as the accessory activation policy.
    EXPECT_EQ(kit::SystemMenus::shared().activationPolicy(), platform::ActivationPolicy::accessory);
}

// Each case gives its test name, the edit to make (an empty result removes the file), the file it
// hits and the log text that start-up must leave.
struct Damage {
    const char* name;
    std::function<std::string(std::string)> change;
    const char* file = "MainMenu.json";
    const char* logged = "Failed to load the main menu";
};

// It inherits MenuResourcesTest, so useDamagedCopy and the TearDown that restores the bundle apply
// to every case.
class DamagedMenuResourcesTest : public MenuResourcesTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedMenuResourcesTest, StopsStartUpInOrder) {
    useDamagedCopy(GetParam().change, GetParam().file);
    launch();
    // The wait gives a failing start-up time to log its message and quit before the checks.
    wait(1);
    EXPECT_FALSE(shell->appHasFinishedLaunching());
    EXPECT_TRUE(logged(GetParam().logged));
    EXPECT_TRUE(recordPids().empty());
    EXPECT_FALSE(shell->localEventMonitor());
    EXPECT_FALSE(running(kUs));
}

// The last argument names each case by Damage::name. CutShort keeps the first half of the text, so
// for 1000 characters only 500 remain.
INSTANTIATE_TEST_SUITE_P(
    Damages, DamagedMenuResourcesTest,
    ::testing::Values(
        Damage{"Missing", [](std::string) { return std::string(); }},
        Damage{"CutShort", [](std::string t) { return t.substr(0, t.size() / 2); }},
        Damage{"NoStatusMenu", [](std::string t) { return replaced(t, "\"StatusMenu\"", "\"OtherMenu\""); }},
        Damage{"WindowMenuOfAnotherClass",
               [](std::string t) { return replaced(t, "\"class\": \"WindowMenuController\"", "\"class\": \"Menu\""); }},
        Damage{"UnknownAction", [](std::string t) { return replaced(t, "\"about:\"", "\"aboot:\""); }},
        // The preference window and the feedback form are made at start-up too.
        Damage{"NoPreferences", [](std::string) { return std::string(); }, "Prefs.json",
               "Failed to load PrefsWindowController."},
        Damage{"NoPaneOfThePreferences", [](std::string) { return std::string(); }, "PrefsActions.json",
               "Failed to load PrefsWindowController."},
        Damage{"NoFeedbackForm", [](std::string) { return std::string(); }, "Feedback.json",
               "Failed to load FeedbackWindowController."},
        Damage{"FeedbackFormOfAnotherClass",
               [](std::string t) { return replaced(t, "\"FeedbackWindowController\"", "\"WindowController\""); },
               "Feedback.json", "Failed to load FeedbackWindowController."}),
    [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace apptest
