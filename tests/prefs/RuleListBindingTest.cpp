// The rule lists as the panes bind them: the stored "actionRules" through
// the registered transformer into an array controller, controls bound to its
// selection, and the application rules as a sorted list.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/UserDefaults.h"
#include "model/ActionRuleItem.h"
#include "model/AppRuleItem.h"
#include "model/LogFixture.h"
#include "prefs/MinimizeDefaults.h"
#include "ui/ArrayController.h"
#include "ui/Binding.h"
#include "ui/BoundTestControl.h"
#include "ui/UserDefaultsController.h"

namespace {

using kit::Array;
using kit::Binding;
using kit::Dictionary;
using kit::Value;
using tuckaway::ActionRuleItem;
using uitest::TestControl;

// Each test starts with the minimise defaults registered and an array controller whose content is
// bound to values.actionRules through the named transformer. An observer raises stores on every
// write of actionRules, so a test can count how many times the whole list was stored.
class RuleListBindingTest : public testsupport::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        tuckaway::registerMinimizeDefaults();
        rules = kit::ArrayController::create();
        rules->bindContent(kit::UserDefaultsController::shared(), "values.actionRules", "ActionRuleTransformer");
        defaults().addObserver("actionRules", nullptr, [this](const kit::DefaultsChange&) { ++stores; });
    }
    void TearDown() override {
        rules.reset();
        LogFixture::TearDown();
    }

    static kit::UserDefaults& defaults() { return kit::UserDefaults::standard(); }
    // Returns the stored list, or an empty array when the key reads as nothing, so the indexing
    // and comparisons below always have an array to work on.
    static Array stored() { return defaults().arrayForKey("actionRules").value_or(Array{}); }
    static std::shared_ptr<TestControl> control() { return std::make_shared<TestControl>(); }

    std::shared_ptr<kit::ArrayController> rules;
    int stores = 0;
};

TEST_F(RuleListBindingTest, TheControllerHoldsTheStoredRules) {
    ASSERT_EQ(rules->content().size(), 7u);
    std::vector<std::int64_t> actions;
    for (auto& o : rules->content()) {
        auto rule = std::dynamic_pointer_cast<ActionRuleItem>(o);
        ASSERT_TRUE(rule);
        // Each content item must be an ActionRuleItem; its m_targetedAction getter gives the same
        // numbers the stored dictionaries hold, in stored order.
        actions.push_back(rule->m_targetedAction());
    }
    // The default list: positions 0, 1, 2, 6, 3, 4, 9.
    EXPECT_EQ(actions, (std::vector<std::int64_t>{0, 1, 2, 512, 256, 257, 768}));
    EXPECT_EQ(stores, 0);  // reading stores nothing
}

// With no selection, the bound control shows nothing and is disabled; selecting the first rule
// shows its flag and enables the control. One user tick then writes the whole array in a single
// store, changing only the first entry, while the controller keeps the same rule objects.
TEST_F(RuleListBindingTest, TickingACheckBoxOfTheSelectedRuleStoresTheWholeListOnce) {
    const Array before = stored();
    auto command = control();
    Binding::bind(*command, "value", rules, "selection.command");
    EXPECT_EQ(command->shown["value"], Value());  // nothing selected yet
    EXPECT_EQ(command->enabled(), false);

    rules->setSelectionIndex(0);  // reduce to title bar, one window: modifiers 0x1
    EXPECT_EQ(command->shown["value"], Value(false));
    EXPECT_TRUE(command->enabled());

    auto kept = rules->content();
    Value seenByAction;
    // The action reads the store rather than the rule, so seenByAction proves that the new
    // modifiers (0x100001 here) were stored before the control's action ran.
    command->action = [&] { seenByAction = *stored()[0].find("modifiers"); };
    command->userSets("value", 1);

    EXPECT_EQ(stores, 1);
    EXPECT_EQ(seenByAction, Value(0x100001));
    Array expected = before;
    expected[0].asDictionary()->insert_or_assign("modifiers", 0x100001);
    EXPECT_EQ(stored(), expected);
    EXPECT_EQ(rules->content(), kept);  // the same rule objects

    // A reset of the list (removing the stored value) shows the default rules.
    defaults().removeObject("actionRules");
    EXPECT_EQ(command->shown["value"], Value(false));
    // After the reset, the selection stays on index 0 while the content is replaced by new objects
    // built from the default rules.
    EXPECT_EQ(rules->selectionIndexes(), std::vector<std::size_t>{0});
    EXPECT_NE(rules->content(), kept);
}

// Sorted by m_targetedAction in descending order, arranged index 0 is the rule with 768, which is
// stored at index 6. An edit through the selection must land at stored index 6 and leave stored
// index 0 alone, and each edit makes exactly one store.
TEST_F(RuleListBindingTest, AnEditOfASortedListReachesTheSelectedRule) {
    rules->setSortDescriptors({{.key = "m_targetedAction", .ascending = false}});
    rules->setSelectionIndex(0);  // minimise to Dock, one window: the last stored rule
    auto selected = std::dynamic_pointer_cast<ActionRuleItem>(rules->selectedObjects().front());
    ASSERT_EQ(selected->m_targetedAction(), 768);

    auto soundText = control();
    Binding::bind(*soundText, "value", rules, "selection.minimizeSoundText");
    EXPECT_EQ(soundText->shown["value"], Value("Submarine"));

    const Dictionary pop{{"name", "TK Pop"}, {"suffix", "aiff"}, {"domainKey", 0}};
    ASSERT_TRUE(rules->setValueForKeyPath("selection.restoreSoundInfo", pop));
    EXPECT_EQ(stores, 1);
    EXPECT_EQ(*stored()[6].find("restoreSoundInfo"), Value(pop));
    EXPECT_NE(*stored()[0].find("restoreSoundInfo"), Value(pop));

    // A derived text follows the switch it depends on.
    auto box = control();
    Binding::bind(*box, "value", rules, "selection.minimizeSoundEnabled");
    // Unticking minimizeSoundEnabled stores false and changes the derived minimizeSoundText shown
    // by the other control from the sound's name to Off.
    box->userSets("value", 0);
    EXPECT_EQ(soundText->shown["value"], Value("Off"));
    EXPECT_EQ(*stored()[6].find("minimizeSoundEnabled"), Value(false));
    EXPECT_EQ(stores, 2);
}

// The items here are made directly rather than read from defaults. Sorted by title, arranged index
// 2 is the item whose name sorts last. The pop-up's tag reaches that item and its dictionary
// through the selection, and a change made on the item shows back in the pop-up.
TEST_F(RuleListBindingTest, ApplicationRulesSortByTitleAndTakeEditsThroughTheSelection) {
    auto apps = kit::ArrayController::create();
    auto rule = [](const std::string& name) {
        auto r = tuckaway::AppRuleItem::create(Dictionary{});
        r->setAppBundle({"/Applications/" + name + ".app", {{"CFBundleName", name}}});
        return r;
    };
    auto xcode = rule("Xcode"), books = rule("Books"), things = rule("Things");
    apps->setContent({xcode, books, things});
    apps->setSortDescriptors({{.key = "title"}});
    EXPECT_EQ(apps->valueForKeyPath("arrangedObjects.title"), Value(Array{"Books", "Things", "Xcode"}));

    auto popup = control();
    Binding::bind(*popup, "selectedTag", apps, "selection.eventHandling");
    int arrangedChanges = 0;
    auto token = apps->observe("arrangedObjects", [&] { ++arrangedChanges; });
    apps->setSelectionIndex(2);
    popup->userSets("selectedTag", 4);
    EXPECT_EQ(xcode->eventHandling(), 4);
    EXPECT_EQ(kit::integerIn(xcode->toDictionary(), "eventHandling"), 4);

    // An outside change of the rule shows in the pop-up.
    xcode->setEventHandling(1);
    EXPECT_EQ(popup->shown["selectedTag"], Value(1));
    // setValueForKey refuses a text value for eventHandling and reports it by returning false.
    EXPECT_FALSE(xcode->setValueForKey("eventHandling", "2"));  // text is no number

    // Removing the selected item changes arrangedObjects once, and the other two titles keep their
    // sorted order.
    apps->removeSelectedObjects();
    EXPECT_EQ(arrangedChanges, 1);
    EXPECT_EQ(apps->valueForKeyPath("arrangedObjects.title"), Value(Array{"Books", "Things"}));
}

}  // namespace
