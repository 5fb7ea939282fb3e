// The stored shortcuts of our menus on their items, live, and the status item
// and agent mode following their settings while the program runs.

#include "collapsed/WindowMenuController.h"
#include "engine/AppShortcuts.h"
#include "engine/EngineFixture.h"
#include "model/ApplicationDelegate.h"
#include "ui/SystemMenus.h"

namespace enginetest {
namespace {

using tuckaway::AppShortcuts;

// Each test launches the engine first, except where it stores settings beforehand so that launch
// reads them; the helpers below look up menu items, check hot-key registration and build stored
// shortcut values.
class MenuShortcutTest : public EngineFixture {
protected:
    // A null menu gives null without being asked. A missing item fails the test with its tag in
    // the message and still returns null, so the caller's next expectations report against null.
    std::shared_ptr<kit::MenuItem> item(const std::shared_ptr<kit::Menu>& menu, int tag) {
        auto found = menu ? menu->itemWithTag(tag) : nullptr;
        EXPECT_TRUE(found) << "no item tagged " << tag;
        return found;
    }
    // Tag 1303 in the application menu is the item of the key shortcutApplicationQuit, as the
    // table of the first test lists it.
    std::shared_ptr<kit::MenuItem> quitApplicationItem() { return item(shell->applicationMenu(), 1303); }
    // Tells whether the platform's hot-key registry holds the shortcut, which is how the universal
    // Quit registration is seen to follow the stored setting.
    bool registered(const platform::Shortcut& shortcut) {
        return platformObject->hotKeys->isShortcutRegistered(shortcut);
    }
    // The stored form of a shortcut. Both entries are needed: a dictionary without modifierFlags
    // counts as damaged and is not applied.
    static kit::Dictionary shortcutDictionary(std::int64_t keyCode, std::int64_t flags) {
        return kit::Dictionary{{"keyCode", keyCode}, {"modifierFlags", flags}};
    }
};

// Each menu has its own range of tags: 12xx for our own menu, 13xx for the application menu and
// 14xx for the Window menu. Tag 1403 has no key.
TEST_F(MenuShortcutTest, EachKeyNamesItsMenuAndTagAndNoneWithoutAllThreeMenus) {
    launch();
    auto& shortcuts = AppShortcuts::shared();
    std::shared_ptr<kit::Menu> own = shell->mainApplicationMenu(), application = shell->applicationMenu(),
                               window = shell->windowMenu();
    const struct {
        const char* key;
        std::shared_ptr<kit::Menu> menu;
        int tag;
    } cases[] = {
        {"shortcutTkPrefs", own, 1201},          {"shortcutTkHide", own, 1202},
        {"shortcutTkHideOthers", own, 1203},     {"shortcutTkQuit", own, 1204},
        {"shortcutApplicationNew", application, 1301}, {"shortcutApplicationHide", application, 1302},
        {"shortcutApplicationQuit", application, 1303}, {"shortcutWinClose", window, 1401},
        {"shortcutWinCycleWindows", window, 1402},     {"shortcutWinRestore", window, 1404},
        {"shortcutWinRestoreAll", window, 1405},
    };
    // menuAndTag resolves the pair, and menuItem must then find a real item for every key in the
    // table.
    for (const auto& c : cases) {
        auto [menu, tag] = shortcuts.menuAndTag(c.key);
        EXPECT_EQ(menu, c.menu) << c.key;
        EXPECT_EQ(tag, c.tag) << c.key;
        EXPECT_TRUE(shortcuts.menuItem(c.key)) << c.key;
    }
    // A key with no entry gives the pair of a null menu and -1, not an error.
    EXPECT_EQ(shortcuts.menuAndTag("shortcutWinMinimize"), std::make_pair(std::shared_ptr<kit::Menu>(), -1));

    // Before the Window menu exists no key has an item.
    shortcuts.setMenus({own, application, {}});
    // With only the Window menu missing, even a key of our own menu gets no pair, so the lookup
    // depends on all three menus being set.
    EXPECT_EQ(shortcuts.menuAndTag("shortcutTkQuit"), std::make_pair(std::shared_ptr<kit::Menu>(), -1));
    EXPECT_FALSE(shortcuts.menuItem("shortcutTkQuit"));
}

TEST_F(MenuShortcutTest, AtLaunchItemsCarryTheStoredShortcutsAndAClearedOneStaysCleared) {
    // Restore All on Shift-Command-R, Quit Application cleared, Close Window
    // damaged (no modifier flags).
    defaults().set("shortcutWinRestoreAll", shortcutDictionary(15, Mods::command | Mods::shift));
    // An empty dictionary means the user cleared the shortcut. It is not the same as having no
    // stored value.
    defaults().set("shortcutApplicationQuit", kit::Dictionary{});
    defaults().set("shortcutWinClose", kit::Dictionary{{"keyCode", std::int64_t(13)}});
    launch();
    auto restoreAll = item(shell->windowMenu(), 1405);
    EXPECT_EQ(restoreAll->keyEquivalent(), "r");
    EXPECT_EQ(restoreAll->keyEquivalentModifierMask(), Mods::command | Mods::shift);
    auto quit = quitApplicationItem();
    EXPECT_EQ(quit->keyEquivalent(), "");
    EXPECT_EQ(quit->keyEquivalentModifierMask(), 0u);
    // Clearing Quit also drops the universal Quit shortcut, so Command-Q is not registered either.
    EXPECT_FALSE(tuckaway::appDelegate()->universalQuitShortcut());
    EXPECT_FALSE(registered(platform::Shortcut(platform::KeyCode::q, Mods::command)));
    // The damaged value leaves the item as the menu resource made it.
    auto close = item(shell->windowMenu(), 1401);
    // The damaged value is ignored, so the resource's Command-W stays on the item.
    EXPECT_EQ(close->keyEquivalent(), "w");
    EXPECT_EQ(close->keyEquivalentModifierMask(), Mods::command);
    // The others carry their defaults, e.g. Hide Others: Option-Command-H.
    auto hideOthers = item(shell->mainApplicationMenu(), 1203);
    EXPECT_EQ(hideOthers->keyEquivalent(), "h");
    EXPECT_EQ(hideOthers->keyEquivalentModifierMask(), Mods::command | Mods::option);
}

TEST_F(MenuShortcutTest, AChangedStoredShortcutReachesItsItemAtOnce) {
    launch();
    const platform::Shortcut cmdQ(platform::KeyCode::q, Mods::command);
    const platform::Shortcut ctrlOptQ(platform::KeyCode::q, Mods::control | Mods::option);
    auto quit = quitApplicationItem();
    // At launch the default Command-Q is the registered universal Quit.
    ASSERT_TRUE(registered(cmdQ));

    // A new universal Quit replaces the old registration.
    defaults().set("shortcutApplicationQuit", shortcutDictionary(12, Mods::control | Mods::option));
    EXPECT_EQ(quit->keyEquivalent(), "q");
    EXPECT_EQ(quit->keyEquivalentModifierMask(), Mods::control | Mods::option);
    EXPECT_FALSE(registered(cmdQ));
    EXPECT_TRUE(registered(ctrlOptQ));
    EXPECT_EQ(tuckaway::appDelegate()->universalQuitShortcut(), ctrlOptQ);

    // Cleared: no key equivalent, nothing registered, no universal Quit.
    defaults().set("shortcutApplicationQuit", kit::Dictionary{});
    EXPECT_EQ(quit->keyEquivalent(), "");
    EXPECT_EQ(quit->keyEquivalentModifierMask(), 0u);
    EXPECT_FALSE(registered(ctrlOptQ));
    EXPECT_FALSE(tuckaway::appDelegate()->universalQuitShortcut());

    // A value that is no dictionary changes nothing; removing the stored
    // value brings the default back.
    defaults().set("shortcutApplicationQuit", "q");
    EXPECT_EQ(quit->keyEquivalent(), "");
    // Removing the value, unlike storing an empty dictionary, brings back the default Command-Q
    // together with its registration.
    defaults().removeObject("shortcutApplicationQuit");
    EXPECT_EQ(quit->keyEquivalent(), "q");
    EXPECT_EQ(quit->keyEquivalentModifierMask(), Mods::command);
    EXPECT_TRUE(registered(cmdQ));

    // Another menu's item: Cycle Through Windows on Control-`.
    defaults().set("shortcutWinCycleWindows", shortcutDictionary(platform::KeyCode::grave, Mods::control));
    auto cycle = item(shell->windowMenu(), 1402);
    EXPECT_EQ(cycle->keyEquivalent(), "`");
    EXPECT_EQ(cycle->keyEquivalentModifierMask(), Mods::control);
}

TEST_F(MenuShortcutTest, TheStatusItemFollowsItsSetting) {
    defaults().set("showStatusMenuItem", true);
    launch();
    ASSERT_TRUE(shell->statusItem());
    EXPECT_EQ(shell->statusItem()->menu(), shell->statusMenu());
    // Turning the setting off removes the item from the system's status bar entirely, not only
    // from the shell.
    defaults().set("showStatusMenuItem", false);
    EXPECT_FALSE(shell->statusItem());
    EXPECT_TRUE(kit::SystemMenus::shared().statusItems().empty());
    // Turning it back on makes a new item, with the status menu and a template image.
    defaults().set("showStatusMenuItem", true);
    ASSERT_TRUE(shell->statusItem());
    auto shown = shell->statusItem();
    EXPECT_EQ(shown->menu(), shell->statusMenu());
    EXPECT_TRUE(shown->image() && shown->image()->isTemplate());
    // Storing true again when it is already true must keep the same item and must not add a second
    // one, so the system still lists one.
    defaults().set("showStatusMenuItem", true);
    EXPECT_EQ(shell->statusItem(), shown);
    EXPECT_EQ(kit::SystemMenus::shared().statusItems().size(), 1u);
}

// Turning agent mode on restores every tucked window, including one whose application is hidden,
// and switches to the accessory policy. Turning it off switches back to regular and makes us
// active.
TEST_F(MenuShortcutTest, AgentModeOnRestoresEveryTuckedWindowAlsoOfAHiddenApplicationAndOffBringsUsBack) {
    launch();
    // Registering the default at launch switched nothing.
    EXPECT_EQ(activePid(), kTextEdit);
    EXPECT_EQ(kit::SystemMenus::shared().activationPolicy(), platform::ActivationPolicy::regular);

    doubleClickTitleBar(kNotes);
    doubleClickTitleBar(kMobyDick);
    ASSERT_EQ(collapsedWindows().size(), 2u);
    // Hiding kBooks gives the case in the test's name: a tucked window whose application is
    // hidden.
    desktop->hide(kBooks);
    time.settle();

    defaults().set("launchAsAgentApp", true);
    time.settle();
    EXPECT_TRUE(collapsedWindows().empty());
    EXPECT_FALSE(minimised(kNotes));
    EXPECT_FALSE(minimised(kMobyDick));
    EXPECT_EQ(kit::SystemMenus::shared().activationPolicy(), platform::ActivationPolicy::accessory);

    // TextEdit is made active first, so that becoming active again after agent mode is turned off
    // is seen as a change to kUs.
    desktop->activate(kTextEdit);
    time.settle();
    defaults().set("launchAsAgentApp", false);
    time.settle();
    EXPECT_EQ(kit::SystemMenus::shared().activationPolicy(), platform::ActivationPolicy::regular);
    EXPECT_EQ(activePid(), kUs);
}

}  // namespace
}  // namespace enginetest
