// The Actions pane on the running application: the add sheet's Continue
// button, the new rule's hot key, a sound stored in the selected rule of a
// sorted list, and removal of the rows selected when the alert was shown.

#include <gtest/gtest.h>

#include <functional>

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

// A rule's shortcut runs the very rule the pane edits, however the list came
// to be: with its tuck sound unticked in the pane, the shortcut tucks in
// silence and restores with the restore sound.
TEST_F(ActionsPaneTest, AShortcutRunsTheRuleAsThePaneLeftItHoweverTheListCameToBe) {
    openPane();
    // The default rule for the title bar of one window, on Command-M.
    const std::string titleBarRule =
        R"({"actionEnabled": true, "targetedAction": 0, "modifiers": 1, "minimizeSoundEnabled": true,)"
        R"( "minimizeSoundInfo": {"name": "TK Roll Up", "suffix": "wav", "domainKey": 0}, "restoreSoundEnabled": true,)"
        R"( "restoreSoundInfo": {"name": "TK Roll Down", "suffix": "wav", "domainKey": 0}, "hideAnimations": true,)"
        R"( "showProgress": false, "shortcutEnabled": true, "globalShortcut": {"keyCode": 46, "modifierFlags": 1048576}})";
    struct Case {
        const char* how;
        std::string steps;
        int row;  // of the Command-M rule afterwards
    };
    const Case cases[] = {
        {"at start-up", "", 0},
        {"after Reset Actions...", "click Actions control \"Reset Actions...\"\nanswer Continue\nwait 1", 0},
        {"after the reset of all preferences",
         "click Actions control Advanced\nclick Advanced control \"Reset ALL Preferences to Default Settings...\"\n"
         "answer Continue\nwait 1\nclick Advanced control Actions",
         0},
        {"after the rule was removed and added again",
         "pick Actions control actionsTable row 0\nclick Actions control removeAction\nanswer Continue\n"
         "click Actions control addAction\nchoose \"New Action\" control actionPopup item \"Reduce to Title Bar\"\n"
         "choose \"New Action\" control targetPopup item \"One Window\"\nclick \"New Action\" control Continue",
         6},
        {"after the stored list was written elsewhere", "defaults write actionRules [" + titleBarRule + "]", 0},
    };
    const std::string openPrefs = "dock click Tuckaway\nmenu Tuckaway/Preferences…";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        const std::string pick = "\npick Actions control actionsTable row " + std::to_string(c.row);
        // The rule as the change left it: its tuck sound on.
        runOk(openPrefs + (c.steps.empty() ? "" : "\n" + c.steps) + pick + "\napp activate TextEdit\nwait 0.5");
        runOk("key cmd+m\nwait 1");
        EXPECT_EQ(at("tuckaway.collapsedWindows[0].title"), "Notes.txt");
        EXPECT_EQ(at("tuckaway.sounds.played").back(), "application/TK Roll Up.wav");
        runOk("key cmd+m\nwait 1");
        EXPECT_EQ(at("tuckaway.collapsedWindows"), nlohmann::json::array());
        // Unticked in the pane: the next tuck is silent.
        runOk(openPrefs + pick + "\nuntick Actions control minimizeSoundCheckbox\napp activate TextEdit\nwait 0.5");
        const auto played = at("tuckaway.sounds.played");
        runOk("key cmd+m\nwait 1");
        EXPECT_EQ(at("tuckaway.collapsedWindows[0].title"), "Notes.txt");
        EXPECT_EQ(at("tuckaway.sounds.played"), played);
        runOk("key cmd+m\nwait 1");
        EXPECT_EQ(at("tuckaway.collapsedWindows"), nlohmann::json::array());
        EXPECT_EQ(at("tuckaway.sounds.played").back(), "application/TK Roll Down.wav");
    }
}

// One combination on two rules: whichever way the rule that holds it gives
// it up, it goes on to the other rule, whose shortcut still shows on.
TEST_F(ActionsPaneTest, ACombinationOneRuleGivesUpGoesOnToTheOtherRuleThatHoldsIt) {
    openPane();
    const auto& content = pane->arrayController()->content();
    auto titleBar = std::dynamic_pointer_cast<ActionRuleItem>(content.at(0));     // reduce to title bar
    auto transparent = std::dynamic_pointer_cast<ActionRuleItem>(content.at(3));  // make transparent
    ASSERT_TRUE(titleBar && transparent);
    const platform::Shortcut shared(platform::KeyCode::k, platform::EventFlags::command | platform::EventFlags::option);
    const platform::Shortcut controlT(platform::KeyCode::t, platform::EventFlags::control);
    struct Case {
        const char* how;
        std::function<void()> giveUp, undo;
    };
    const Case cases[] = {
        {"shortcut switched off", [&] { transparent->setShortcutEnabled(false); },
         [&] { transparent->setShortcutEnabled(true); }},
        {"rule disabled", [&] { transparent->setActionEnabled(false); }, [&] { transparent->setActionEnabled(true); }},
        {"another combination recorded", [&] { transparent->setKeyShortcut(controlT); }, [] {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        titleBar->setKeyShortcut(shared);
        transparent->setKeyShortcut(shared);  // registered last: it has the key
        c.giveUp();
        EXPECT_TRUE(registered(*titleBar));
        runOk("app activate TextEdit\nwait 0.5\nkey cmd+opt+k\nwait 1");
        EXPECT_EQ(at("tuckaway.collapsedWindows[0].tkAction"), 0);
        runOk("key cmd+opt+k\nwait 1");
        EXPECT_EQ(at("tuckaway.collapsedWindows"), nlohmann::json::array());
        c.undo();
    }
    // Given up by the rule that has no other holder, it is free.
    transparent->setKeyShortcut(controlT);
    titleBar->setShortcutEnabled(false);
    EXPECT_FALSE(tuckaway::platformPtr()->hotKeys->isShortcutRegistered(shared));
}

// The players made from the rules' sounds follow every change of a sound
// (also to "None"), of the list and of the volume, and come back to the
// default rules' sounds with both resets.
TEST_F(ActionsPaneTest, ThePlayersFollowEveryChangeOfTheSoundsTheListAndTheVolume) {
    openPane();
    auto player = [](const char* tag, int targetedAction, const char* file, double volume) {
        return nlohmann::json{{"tag", tag}, {"targetedAction", targetedAction}, {"file", file}, {"volume", volume}};
    };
    auto rollUp = [&](double v) { return player("minimize", 0, "application/TK Roll Up.wav", v); };
    auto rollDown = [&](double v) { return player("restore", 0, "application/TK Roll Down.wav", v); };
    auto fadeOut = [&](double v) { return player("minimize", 512, "application/TK Magical Fade Out.aiff", v); };
    auto fadeIn = [&](double v) { return player("restore", 512, "application/TK Magical Fade In.aiff", v); };
    auto pop = [&](int targetedAction, double v) {
        return player("minimize", targetedAction, "application/TK Pop.aiff", v);
    };
    auto pop2 = [&](double v) { return player("restore", 256, "application/TK Pop2.aiff", v); };
    auto submarine = [&](double v) { return player("minimize", 768, "system/Submarine.aiff", v); };
    // The default rules in their stored order, at a volume.
    auto defaultPlayers = [&](double v) {
        return nlohmann::json::array(
            {rollUp(v), rollDown(v), fadeOut(v), fadeIn(v), pop(256, v), pop2(v), submarine(v)});
    };
    ASSERT_EQ(at("tuckaway.sounds.players"), defaultPlayers(0.5));

    struct Case {
        const char* change;
        const char* steps;
        nlohmann::json players;
    };
    const Case cases[] = {
        {"\"None\" as the restore sound of the title-bar rule",
         "pick Actions control actionsTable row 0\nchoose Actions control soundRestorePopup item None",
         {rollUp(0.5), fadeOut(0.5), fadeIn(0.5), pop(256, 0.5), pop2(0.5), submarine(0.5)}},
        {"the transparency rule removed",
         "pick Actions control actionsTable row 3\nclick Actions control removeAction\nanswer Continue",
         {rollUp(0.5), pop(256, 0.5), pop2(0.5), submarine(0.5)}},
        {"the transparency rule added again",
         "click Actions control addAction\nchoose \"New Action\" control actionPopup item \"Make Transparent\"\n"
         "choose \"New Action\" control targetPopup item \"One Window\"\nclick \"New Action\" control Continue",
         {rollUp(0.5), pop(256, 0.5), pop2(0.5), submarine(0.5), fadeOut(0.5), fadeIn(0.5)}},
        {"another tuck sound and the volume",
         "pick Actions control actionsTable row 0\nchoose Actions control soundMinimizePopup item \"TK Pop\"\n"
         "slide Actions control soundVolumeSlider to 0.2",
         {pop(0, 0.2), pop(256, 0.2), pop2(0.2), submarine(0.2), fadeOut(0.2), fadeIn(0.2)}},
        {"Reset Actions...", "click Actions control \"Reset Actions...\"\nanswer Continue\nwait 1", defaultPlayers(0.2)},
        {"the reset of all preferences",
         "click Actions control Advanced\nclick Advanced control \"Reset ALL Preferences to Default Settings...\"\n"
         "answer Continue\nwait 1",
         defaultPlayers(0.5)},
    };
    for (const auto& c : cases) {
        runOk(c.steps);
        EXPECT_EQ(at("tuckaway.sounds.players"), c.players) << c.change;
    }
}

// With several rules selected a global shortcut has no one rule to belong
// to: the recorder is disabled. A sound chosen goes to every selected rule.
TEST_F(ActionsPaneTest, WithSeveralRulesSelectedTheRecorderIsOffAndAChosenSoundGoesToEach) {
    openPane();
    struct Case {
        const char* picks;
        bool recorderEnabled;
    };
    const Case cases[] = {
        {"pick Actions control actionsTable row 0", true},
        {"pick Actions control actionsTable row 3 with cmd", false},
        {"pick Actions control actionsTable row 3", true},
        {"pick Actions control actionsTable row 1\npick Actions control actionsTable row 2 with shift", false},
        {"pick Actions control actionsTable row 2 with cmd", true},
    };
    for (const auto& c : cases) {
        runOk(c.picks);
        EXPECT_EQ(at("ownWindows[class=PrefsWindow].controls[identifier=shortcutView].enabled"), c.recorderEnabled)
            << c.picks;
    }

    // Title bar and transparency for one window: their restore sounds differ.
    runOk("pick Actions control actionsTable row 0\npick Actions control actionsTable row 3 with cmd");
    EXPECT_EQ(at("ownWindows[class=PrefsWindow].controls[identifier=soundRestorePopup].selectedIndex"), -1);
    kit::Array expected = stored();
    runOk("choose Actions control soundRestorePopup item \"TK Pop2\"");
    const kit::Dictionary pop2{{"name", "TK Pop2"}, {"suffix", "aiff"}, {"domainKey", 0}};
    expected[0].asDictionary()->insert_or_assign("restoreSoundInfo", pop2);
    expected[3].asDictionary()->insert_or_assign("restoreSoundInfo", pop2);
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(at("ownWindows[class=PrefsWindow].controls[identifier=soundRestorePopup].value"), "TK Pop2");
}

}  // namespace
}  // namespace apptest
