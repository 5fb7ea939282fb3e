// Our windows take the keyboard as soon as they open, whichever way they were
// opened: from a menu of the menu bar, from the status item, and again after
// a sheet of theirs ended or another application was in front. Every step uses real menus, clicks and keys.

#include <gtest/gtest.h>

#include "driver/AppLauncher.h"
#include "driver/DriverFixture.h"
#include "kit/UserDefaults.h"

namespace apptest {
namespace {

class TypingIntoOurWindowsTest : public drivertest::DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        driver::AppLauncher::install(*session_);
    }
    // The stored rule of the application at that bundle path.
    static kit::Value storedRule(const std::string& bundlePath) {
        if (auto rules = kit::UserDefaults::standard().arrayForKey("appRules"))
            for (const auto& rule : *rules)
                if (auto d = rule.asDictionary(); d && d->count("bundlePath") && d->at("bundlePath") == kit::Value(bundlePath))
                    return rule;
        return {};
    }
};

TEST_F(TypingIntoOurWindowsTest, EachWindowTakesKeysRightAfterItOpens) {
    runOk("defaults write enableDebugMenu true\nlaunch\nwait 1\ndock click Tuckaway");
    const std::string table = "ownWindows[class=PrefsWindow].controls[identifier=appTableView]";
    struct Step {
        const char* what;
        const char* script;  // opens the window (if it must), then keys
        std::string path;
        nlohmann::json expected;
    };
    const Step steps[] = {
        {"the preference window from the menu: the list takes the arrow keys once the pane shows",
         "menu Tuckaway/Preferences…\nclick Actions control Applications\nwait 0.5\nkey down\nkey down",
         table + ".selection", {1}},
        {"a height typed into the field of the rule picked",
         "pick Applications control appTableView row 0\n"
         "type Applications control titlebarHeightTextField \"50\"\nkey tab",
         "ownWindows[class=PrefsWindow].controls[identifier=titlebarHeightTextField].value", "50"},
        {"after a confirmation sheet of the window ended",
         "pick Applications control appTableView row 0\nclick Applications control \"Reset Applications...\"\n"
         "answer Cancel\nkey down",
         table + ".selection", {1}},
        {"the preference window from the status item, after it was closed",
         "click collapsed Applications at 13,13\nmenu status/Preferences…\nwait 0.5\nkey down",
         table + ".selection", {2}},
        {"the preference window again after another application was in front",
         "app activate TextEdit\nwait 0.5\napp activate Tuckaway\nwait 0.5\nkey down", table + ".selection", {3}},
        {"the feedback form from the menu: its name field",
         "menu Tuckaway/Send Feedback…\nkey a\nkey n\nkey n",
         "ownWindows[title=\"Tuckaway Feedback\"].controls[identifier=nameField].value", "ann"},
        {"a diagnostic window from the Debug menu: its table",
         "menu Debug/Running Applications\npick \"Running Applications\" control runningApps row 1\nkey down",
         "ownWindows[title=\"Running Applications\"].controls[identifier=runningApps].selection", {2}},
        {"another diagnostic window from the Debug menu",
         "menu Debug/Window List\npick \"Window List\" control windowList row 0\nkey down\nkey down",
         "ownWindows[title=\"Window List\"].controls[identifier=windowList].selection", {2}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        runOk(step.script);
        EXPECT_EQ(at(step.path), step.expected);
    }
    // The height typed is Books' rule at once.
    const kit::Value books = storedRule("/System/Applications/Books.app");
    ASSERT_TRUE(books.asDictionary());
    EXPECT_EQ(books.asDictionary()->at("titlebarHeight"), kit::Value(50));
}

}  // namespace
}  // namespace apptest
