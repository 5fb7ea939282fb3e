// The Keyboard and Applications panes of the preference window, used the way
// a person uses them: recorded and cleared shortcuts reach the stored
// settings, the menu items and the universal Quit; applications are added
// through the open panel and removed from the table, bringing back the
// collapsed windows of a running application, hidden ones too.

#include <gtest/gtest.h>

#include "collapsed/CollapsedWindow.h"
#include "app/AppDelegate.h"
#include "app/SettingsLifeCycle.h"
#include "collapsed/BaseWindowController.h"
#include "driver/AppLauncher.h"
#include "driver/DriverFixture.h"
#include "kit/UserDefaults.h"
#include "model/AppInfoArrayController.h"
#include "model/AppRuleItem.h"
#include "model/ApplicationDelegate.h"

namespace apptest {
namespace {

// Launches the program through the driver, opens the preference window from the Dock and the
// application menu, and works the Keyboard and Applications panes with driver commands. Each test
// then checks the stored defaults, the menu items and windows in the dump, and the delegate's
// universal Quit shortcut. The fixture's helpers read the "appRules" array back as bundle paths
// and find TextEdit's record in the shared controller. tuckAndHideTextEdit prepares the collapsed
// windows that adding or removing a rule has to bring back. The two constants are the modifier
// flags the tests combine, as seen in the stored "modifierFlags" and in the items' "modifiers".
constexpr std::int64_t kPrefsPanesCommand = 0x100000, kPrefsPanesOption = 0x80000;
// The bundle path of TextEdit, used as the rule that is added and removed and as the key for
// finding its record.
const char* const kPrefsPanesTextEdit = "/System/Applications/TextEdit.app";

class PrefsPanesTest : public drivertest::DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        // The launcher is installed after the fixture's SetUp, so the session exists and the
        // "launch" command works.
        driver::AppLauncher::install(*session_);
    }
    static kit::UserDefaults& defaults() { return kit::UserDefaults::standard(); }
    // Takes the bundlePath of each stored rule. Entries that are not dictionaries or have no
    // string bundlePath are skipped, and a missing array gives an empty list.
    static std::vector<std::string> storedRulePaths() {
        std::vector<std::string> paths;
        for (const auto& v : defaults().arrayForKey("appRules").value_or(kit::Array{}))
            if (auto d = v.asDictionary()) if (auto* p = kit::stringIn(*d, "bundlePath")) paths.push_back(*p);
        return paths;
    }
    static bool hasRule(const std::string& path) {
        auto paths = storedRulePaths();
        return std::find(paths.begin(), paths.end(), path) != paths.end();
    }
    // Matches on bundle path, not on pid. Returns nullptr when the controller has no array or no
    // record matches.
    static std::shared_ptr<tuckaway::AppInfo> textEditRecord() {
        if (auto records = tuckaway::AppInfoArrayController::shared().appInfoArray())
            for (const auto& r : *records)
                if (r->bundlePathString() == kPrefsPanesTextEdit) return r;
        return nullptr;
    }
    // TextEdit with both of its windows tucked, then hidden (its collapsed
    // windows ordered out with it).
    void tuckAndHideTextEdit() {
        // With cmd+opt the double-click leaves both of TextEdit's windows collapsed, as the count
        // of two checks.
        runOk("app activate TextEdit\nwait 0.5\ndouble-click TextEdit/Notes.txt with cmd+opt\nwait 0.5");
        ASSERT_EQ(at("tuckaway.collapsedWindows").size(), 2u);
        // The collapsed windows are ordered out before TextEdit is hidden, and the expect below
        // confirms the first one is not visible.
        for (const auto& cw : tuckaway::BaseWindowController::shared().allCollapsedWindows()) cw->orderOut();
        runOk("app hide TextEdit\nwait 0.5\nexpect tuckaway.collapsedWindows[0].visible == false");
    }
    // Windows count as back when no collapsed window is left and neither of TextEdit's two windows
    // is minimised.
    void expectTextEditWindowsBack() {
        EXPECT_EQ(at("tuckaway.collapsedWindows"), nlohmann::json::array());
        EXPECT_EQ(at("applications[name=TextEdit].windows[title=\"Notes.txt\"].minimised"), false);
        EXPECT_EQ(at("applications[name=TextEdit].windows[title=\"Letter.rtf\"].minimised"), false);
    }
    // Dump paths to the Quit item in the second main menu and to Restore All in the third.
    const std::string quitItem = "menuBar.mainMenu[1].submenu.items[3]";
    const std::string restoreAllItem = "menuBar.mainMenu[2].submenu.items[4]";
};

TEST_F(PrefsPanesTest, RecordingAndClearingTheQuitApplicationShortcut) {
    runOk("launch\nwait 1\ndock click Tuckaway\nmenu Tuckaway/Preferences…\nclick Actions control Keyboard");
    const std::string recorder = "ownWindows[class=PrefsWindow].controls[identifier=applicationQuitShortcutView]";
    // Before any recording, the recorder shows Command-Q from the registered default.
    EXPECT_EQ(at(recorder + ".title"), "\u2318Q");  // the stored default shows
    EXPECT_EQ(at("ownWindows[class=PrefsWindow].controls[identifier=applicationQuitTextField].title"),
              "Quit Application");

    // Option-Command-K (key code 40).
    runOk("record Keyboard control applicationQuitShortcutView cmd+opt+k");
    // The stored form is a dictionary holding the key code and the combined flags.
    EXPECT_EQ(defaults().dictionaryForKey("shortcutApplicationQuit"),
              (kit::Dictionary{{"keyCode", std::int64_t(40)}, {"modifierFlags", kPrefsPanesCommand | kPrefsPanesOption}}));
    EXPECT_EQ(at(quitItem + ".tag"), 1303);
    EXPECT_EQ(at(quitItem + ".keyEquivalent"), "k");
    EXPECT_EQ(at(quitItem + ".modifiers"), kPrefsPanesCommand | kPrefsPanesOption);
    auto universal = tuckaway::appDelegate()->universalQuitShortcut();
    ASSERT_TRUE(universal);
    EXPECT_EQ(*universal, platform::Shortcut(40, kPrefsPanesCommand | kPrefsPanesOption));

    // Cleared: an empty dictionary is stored, the item and the universal Quit lose it.
    runOk("record Keyboard control applicationQuitShortcutView delete");
    // Clearing stores an empty dictionary rather than removing the key, and the universal Quit
    // becomes empty.
    EXPECT_EQ(defaults().dictionaryForKey("shortcutApplicationQuit"), kit::Dictionary{});
    EXPECT_EQ(at(quitItem + ".keyEquivalent"), "");
    EXPECT_EQ(at(quitItem + ".modifiers"), 0);
    EXPECT_FALSE(tuckaway::appDelegate()->universalQuitShortcut());

    // Recorded again: on again with the new value.
    runOk("record Keyboard control applicationQuitShortcutView cmd+j");
    EXPECT_EQ(at(quitItem + ".keyEquivalent"), "j");
    EXPECT_EQ(tuckaway::appDelegate()->universalQuitShortcut(), platform::Shortcut(38, kPrefsPanesCommand));
}

TEST_F(PrefsPanesTest, CommandOptionForRestoreAllAndAValueWrittenElsewhereShowInTheRecorder) {
    runOk("launch\nwait 1\ndock click Tuckaway\nmenu Tuckaway/Preferences…\nclick Actions control Keyboard");
    runOk("record Keyboard control windowRestoreAllShortcutView cmd+opt+x");
    EXPECT_EQ(at(restoreAllItem + ".tag"), 1405);
    EXPECT_EQ(at(restoreAllItem + ".keyEquivalent"), "x");
    EXPECT_EQ(at(restoreAllItem + ".modifiers"), kPrefsPanesCommand | kPrefsPanesOption);

    // A stored value that is no dictionary shows no shortcut and changes no item.
    runOk("defaults write shortcutWinRestoreAll \"R\"");
    // A string stored under the key leaves the recorder on its placeholder title, while the menu
    // item keeps the last valid "x".
    EXPECT_EQ(at("ownWindows[class=PrefsWindow].controls[identifier=windowRestoreAllShortcutView].title"),
              "Record Shortcut");
    EXPECT_EQ(at(restoreAllItem + ".keyEquivalent"), "x");
}

TEST_F(PrefsPanesTest, AddingARunningApplicationBringsBackItsHiddenCollapsedWindows) {
    runOk("launch\nwait 1");
    ASSERT_FALSE(hasRule(kPrefsPanesTextEdit));
    tuckAndHideTextEdit();
    runOk("dock click Tuckaway\nmenu Tuckaway/Preferences…\nclick Actions control Applications");
    // Answers the open panel with TextEdit's path, then presses the add button that shows the
    // panel.
    runOk(std::string("answer open ") + kPrefsPanesTextEdit + "\nclick Applications control addButton\nwait 0.5");
    EXPECT_TRUE(hasRule(kPrefsPanesTextEdit));
    auto record = textEditRecord();
    ASSERT_TRUE(record);
    ASSERT_TRUE(record->appRuleItem());
    EXPECT_EQ(record->appRuleItem()->bundlePath(), kPrefsPanesTextEdit);
    // Adding a rule for a running application brings its collapsed windows back, even though they
    // were hidden.
    expectTextEditWindowsBack();

    // Added again: nothing changes.
    const auto before = storedRulePaths();
    // Adding the same path a second time leaves the stored list unchanged, so no duplicate rule
    // appears.
    runOk(std::string("answer open ") + kPrefsPanesTextEdit + "\nclick Applications control addButton");
    EXPECT_EQ(storedRulePaths(), before);
}

TEST_F(PrefsPanesTest, RemovingARuleClearsTheRecordsRuleAndBringsBackItsWindows) {
    runOk("launch\nwait 1\ndock click Tuckaway\nmenu Tuckaway/Preferences…\nclick Actions control Applications");
    runOk(std::string("answer open ") + kPrefsPanesTextEdit + "\nclick Applications control addButton\nwait 0.5");
    ASSERT_TRUE(hasRule(kPrefsPanesTextEdit));
    // The preference window is closed while TextEdit is tucked and hidden. Reopening it below
    // lists the rules with the new one selected.
    runOk("click collapsed Applications at 13,13");  // the preference window's close button
    tuckAndHideTextEdit();
    runOk("dock click Tuckaway\nmenu Tuckaway/Preferences…");
    // The list is sorted by name; the new rule is the selected row.
    auto rows = at("ownWindows[class=PrefsWindow].controls[identifier=appTableView]");
    // Exactly one row is selected, so the remove button removes only TextEdit's rule.
    ASSERT_EQ(rows["selection"].size(), 1u) << rows.dump();
    runOk("click Applications control removeButton\nwait 0.5");
    EXPECT_FALSE(hasRule(kPrefsPanesTextEdit));
    auto record = textEditRecord();
    ASSERT_TRUE(record);
    // The record loses its rule at once, not only the stored array.
    EXPECT_FALSE(record->appRuleItem());
    expectTextEditWindowsBack();
}

TEST_F(PrefsPanesTest, TheHeightFieldRefusesAnInvalidTextAndTheResetGoesBackToTheDefaults) {
    runOk("launch\nwait 1\ndock click Tuckaway\nmenu Tuckaway/Preferences…\nclick Actions control Applications");
    runOk(std::string("answer open ") + kPrefsPanesTextEdit + "\nclick Applications control addButton");
    const std::string field = "ownWindows[class=PrefsWindow].controls[identifier=titlebarHeightTextField]";
    // "101" is refused: after Return and Tab the stored height is still 27, the value the rule had
    // before typing.
    runOk("type Applications control titlebarHeightTextField \"101\"\nkey return\nkey tab");
    auto rule = [&] {
        for (const auto& v : defaults().arrayForKey("appRules").value_or(kit::Array{}))
            if (auto d = v.asDictionary(); d && kit::stringIn(*d, "bundlePath") && *kit::stringIn(*d, "bundlePath") == kPrefsPanesTextEdit) return *d;
        return kit::Dictionary{};
    };
    EXPECT_EQ(kit::integerIn(rule(), "titlebarHeight"), 27);
    // Neither Return nor Tab ends the edit: the field keeps the focus, red.
    EXPECT_EQ(at(field + ".firstResponder"), true);
    // The refused text tints the field red at 0.2 opacity.
    EXPECT_EQ(at(field + ".background"), nlohmann::json::parse("[1, 0, 0, 0.2]"));
    // Three deletes remove the three typed characters of "101" before "40" is typed and accepted.
    runOk("key delete\nkey delete\nkey delete\ntype Applications control titlebarHeightTextField \"40\"\nkey return");
    EXPECT_EQ(kit::integerIn(rule(), "titlebarHeight"), 40);

    // Once confirmed, Reset Applications stores exactly the default rules, which drops TextEdit's
    // rule.
    runOk("click Applications control \"Reset Applications...\"\nanswer Continue");
    EXPECT_EQ(defaults().arrayForKey("appRules"), tuckaway::AppRuleItem::defaultAppRules());
    EXPECT_FALSE(hasRule(kPrefsPanesTextEdit));
}

TEST_F(PrefsPanesTest, AfterAFullResetTheMenusAndBothPanesShowTheDefaultsAgain) {
    runOk("launch\nwait 1\ndock click Tuckaway\nmenu Tuckaway/Preferences…\nclick Actions control Keyboard");
    runOk("record Keyboard control windowRestoreAllShortcutView cmd+opt+x");
    runOk("record Keyboard control applicationQuitShortcutView delete");
    runOk(std::string("click Keyboard control Applications\nanswer open ") + kPrefsPanesTextEdit +
          "\nclick Applications control addButton");
    ASSERT_EQ(at(restoreAllItem + ".keyEquivalent"), "x");
    ASSERT_TRUE(hasRule(kPrefsPanesTextEdit));

    // Called directly, without the Advanced pane's button or its confirmation. The wait lets the
    // change reach the menus and panes.
    tuckaway::resetAllPreferences();
    runOk("wait 0.5");
    // The defaults: Restore All on Option-Command-R, Quit Application on Command-Q.
    EXPECT_EQ(at(restoreAllItem + ".keyEquivalent"), "r");
    EXPECT_EQ(at(restoreAllItem + ".modifiers"), kPrefsPanesCommand | kPrefsPanesOption);
    EXPECT_EQ(at(quitItem + ".keyEquivalent"), "q");
    EXPECT_EQ(at(quitItem + ".modifiers"), kPrefsPanesCommand);
    // The universal Quit follows the restored Command-Q.
    EXPECT_EQ(tuckaway::appDelegate()->universalQuitShortcut(), platform::Shortcut(12, kPrefsPanesCommand));
    // The Applications pane lists the default rules again, and they are stored.
    EXPECT_FALSE(hasRule(kPrefsPanesTextEdit));
    EXPECT_EQ(defaults().arrayForKey("appRules"), tuckaway::AppRuleItem::defaultAppRules());
    auto rows = at("ownWindows[class=PrefsWindow].controls[identifier=appTableView].rows");
    // The table row count equals the number of default rules, so the pane reloaded from storage.
    EXPECT_EQ(rows.size(), tuckaway::AppRuleItem::defaultAppRules().size()) << rows.dump();
    // The recorders show the defaults.
    runOk("click Applications control Keyboard");
    EXPECT_EQ(at("ownWindows[class=PrefsWindow].controls[identifier=windowRestoreAllShortcutView].title"),
              "\u2325\u2318R");
    EXPECT_EQ(at("ownWindows[class=PrefsWindow].controls[identifier=applicationQuitShortcutView].title"), "\u2318Q");
}

}  // namespace
}  // namespace apptest
