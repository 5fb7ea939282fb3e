// The Actions pane on the running application: the add sheet's Continue
// button, the new rule's hot key, a sound stored in the selected rule of a
// sorted list, and removal of the rows selected when the alert was shown.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/AppLauncher.h"
#include "driver/DriverFixture.h"
#include "engine/PathInfo.h"
#include "kit/UserDefaults.h"
#include "model/ActionRuleItem.h"
#include "model/Environment.h"
#include "prefs/ActionsPaneController.h"
#include "ui/MenuItem.h"

namespace apptest {
namespace {

using tuckaway::ActionRuleItem;
using tuckaway::ActionsPaneController;

class ActionsPaneTest : public drivertest::DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        driver::AppLauncher::install(*session_);
    }
    void openPane(const std::string& before = "") {
        runOk(before + "launch\nwait 1\ndock click Tuckaway\nmenu Tuckaway/Preferences…");
        pane = ActionsPaneController::loaded();
        ASSERT_TRUE(pane);
    }
    static kit::Array stored() { return kit::UserDefaults::standard().arrayForKey("actionRules").value_or(kit::Array{}); }
    static std::vector<std::int64_t> storedTargetedActions() {
        std::vector<std::int64_t> out;
        for (const auto& r : stored()) out.push_back(*r.asDictionary()->at("targetedAction").asInteger());
        return out;
    }
    static bool registered(const ActionRuleItem& rule) {
        auto shortcut = rule.keyShortcut();
        auto platform = tuckaway::platformPtr();
        return shortcut && platform && platform->hotKeys && platform->hotKeys->isShortcutRegistered(*shortcut);
    }
    std::shared_ptr<ActionRuleItem> ruleAtRow(std::size_t row) {
        return std::dynamic_pointer_cast<ActionRuleItem>(pane->arrayController()->arrangedObjects().at(row));
    }
    std::shared_ptr<ActionsPaneController> pane;
};

TEST_F(ActionsPaneTest, ContinueIsOffExactlyForAPairThatHasAStoredRuleEnabledOrNot) {
    // Two stored rules: title bar for one window, and a disabled thumbnail
    // rule for one window.
    openPane(
        "defaults write actionRules [{\"actionEnabled\": true, \"targetedAction\": 0, \"modifiers\": 1}, "
        "{\"actionEnabled\": false, \"targetedAction\": 256, \"modifiers\": 0}]\n");
    runOk("click Actions control addAction");
    struct Case {
        const char* action;
        const char* target;
        bool enabled;
    };
    const Case cases[] = {
        {"Reduce to Thumbnail", "One Window", false},  // the disabled rule counts
        {"Reduce to Title Bar", "One Window", false},
        {"Reduce to Title Bar", "All Windows in One Application", true},
        {"Make Transparent", "One Window", true},
        {"Minimize to Dock", "All Windows in All Applications", true},
        {"Reduce to Thumbnail", "All Windows in All Applications", true},
    };
    for (const auto& c : cases) {
        runOk(std::string("choose \"New Action\" control actionPopup item \"") + c.action + "\"\n" +
              "choose \"New Action\" control targetPopup item \"" + c.target + "\"");
        EXPECT_EQ(at("ownWindows[title=\"New Action\"].controls[identifier=actionSheetContinue].enabled"), c.enabled)
            << c.action << " / " << c.target;
    }
}

TEST_F(ActionsPaneTest, TheAddedRuleIsSelectedStoredAndItsShortcutIsAHotKeyAtOnce) {
    openPane();
    // The factory rules: thumbnails of all applications has its shortcut
    // Shift-Option-Control-B switched on; Dock for one application has
    // Option-Control-D switched off.
    struct Case {
        const char* action;
        const char* target;
        std::int64_t targetedAction;
        std::int64_t keyCode, modifierFlags;
        bool registered;
    };
    const Case cases[] = {
        {"Reduce to Thumbnail", "All Windows in All Applications", 258, 11, 0xE0000, true},
        {"Minimize to Dock", "All Windows in One Application", 769, 2, 0xC0000, false},
    };
    std::vector<std::int64_t> expected{0, 1, 2, 512, 256, 257, 768};
    for (const auto& c : cases) {
        runOk(std::string("click Actions control addAction\n") + "choose \"New Action\" control actionPopup item \"" +
              c.action + "\"\n" + "choose \"New Action\" control targetPopup item \"" + c.target + "\"\n" +
              "click \"New Action\" control Continue");
        expected.push_back(c.targetedAction);
        EXPECT_EQ(storedTargetedActions(), expected);
        auto selected = pane->arrayController()->selectedObjects();
        ASSERT_EQ(selected.size(), 1u);
        auto rule = std::dynamic_pointer_cast<ActionRuleItem>(selected.front());
        ASSERT_TRUE(rule);
        EXPECT_EQ(rule->m_targetedAction(), c.targetedAction);
        ASSERT_TRUE(rule->keyShortcut());
        EXPECT_EQ(rule->keyShortcut()->dictionary(),
                  (kit::Dictionary{{"keyCode", c.keyCode}, {"modifierFlags", c.modifierFlags}}));
        EXPECT_EQ(registered(*rule), c.registered) << c.targetedAction;
        // Scrolled to: the new last row shows.
        EXPECT_EQ(at("ownWindows[class=PrefsWindow].controls[identifier=actionsTable].visibleRows[-1]"),
                  expected.size() - 1);
    }
}

TEST_F(ActionsPaneTest, ASoundChosenInASortedListIsStoredInTheSelectedRuleOnly) {
    openPane();
    auto& defaults = kit::UserDefaults::standard();
    int stores = 0;
    defaults.addObserver("actionRules", nullptr, [&](const kit::DefaultsChange&) { ++stores; });
    const kit::Array before = stored();

    // No rule selected: nothing is stored.
    kit::MenuItem pop;
    pop.setTag(1);
    pop.setRepresentedObject(tuckaway::PathInfo{"TK Pop", "aiff", 0});
    pane->saveItemsToDefaults(pop);
    EXPECT_EQ(stores, 0);

    // Sorted by targeted action, last first: row 0 is the Dock rule, stored last.
    pane->arrayController()->setSortDescriptors({{.key = "m_targetedAction", .ascending = false}});
    pane->arrayController()->setSelectionIndex(0);
    pane->saveItemsToDefaults(pop);
    EXPECT_EQ(stores, 1);
    kit::Array expected = before;
    expected[6].asDictionary()->insert_or_assign(
        "restoreSoundInfo", kit::Dictionary{{"name", "TK Pop"}, {"suffix", "aiff"}, {"domainKey", 0}});
    EXPECT_EQ(stored(), expected);

    // The minimise pop-up's tag; the none entry.
    kit::MenuItem none;
    none.setTag(0);
    none.setRepresentedObject(tuckaway::PathInfo{"None", "", 0});
    pane->saveItemsToDefaults(none);
    expected[6].asDictionary()->insert_or_assign("minimizeSoundInfo",
                                                 kit::Dictionary{{"name", "None"}, {"suffix", ""}, {"domainKey", 0}});
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(stores, 2);
}

TEST_F(ActionsPaneTest, RemovalTakesTheRowsSelectedWhenTheAlertWasShown) {
    openPane();
    // Nothing selected: no alert.
    runOk("click Actions control removeAction");
    pane->removeActionAlert();
    EXPECT_EQ(at("alerts").size(), 0u);

    runOk("pick Actions control actionsTable row 1\npick Actions control actionsTable row 2 with shift");
    auto oneApp = ruleAtRow(1), allApps = ruleAtRow(2), oneWindow = ruleAtRow(0);
    ASSERT_TRUE(registered(*oneApp));
    ASSERT_TRUE(registered(*allApps));
    ASSERT_TRUE(registered(*oneWindow));

    // Cancel changes nothing.
    runOk("click Actions control removeAction\nanswer Cancel");
    EXPECT_EQ(stored().size(), 7u);
    EXPECT_TRUE(registered(*oneApp));

    // The selection moves while the alert waits; the rows shown selected
    // when it opened are the ones removed, with their hot keys.
    runOk("click Actions control removeAction");
    pane->arrayController()->setSelectionIndex(5);
    runOk("answer Continue");
    EXPECT_EQ(storedTargetedActions(), (std::vector<std::int64_t>{0, 512, 256, 257, 768}));
    EXPECT_FALSE(registered(*oneApp));
    EXPECT_FALSE(registered(*allApps));
    EXPECT_TRUE(registered(*oneWindow));
}

}  // namespace
}  // namespace apptest
