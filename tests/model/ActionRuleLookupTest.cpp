/*
 * Tests the static ActionRuleItem lookups over the "actionRules" array in the standard user
 * defaults. Lookup by modifier flags returns the first enabled rule whose modifier keys match;
 * lookup by targeted action returns the matching rule. The fixture registers the factory list as
 * the default, so tests that store nothing see those rules. Its helpers build a factory rule with
 * chosen modifiers and report the targeted action a flag lookup finds.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/UserDefaults.h"
#include "model/ActionRuleItem.h"
#include "model/ModelFixture.h"

namespace {

using tuckaway::ActionRuleItem;
using TA = ActionRuleItem::TargetedAction;

// These flag bits are not among the four modifier keys, and the lookup ignores them.
constexpr std::uint64_t kCapsLock = 0x10000;
constexpr std::uint64_t kDeviceBits = 0x0108;  // left Command key and the like
constexpr std::uint64_t kShift = 0x20000, kControl = 0x40000, kOption = 0x80000, kCommand = 0x100000;

class ActionRuleLookupTest : public testsupport::ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        kit::UserDefaults::standard().registerDefaults({{"actionRules", ActionRuleItem::defaultActionRules()}});
    }
    // The raw value must be one of the twelve valid ones, because the optional from
    // targetedActionFromRawValue is dereferenced without a check.
    static kit::Dictionary rule(std::int64_t targetedAction, std::int64_t modifiers, bool enabled = true) {
        auto d = ActionRuleItem::defaultActionRule(*ActionRuleItem::targetedActionFromRawValue(targetedAction));
        d["modifiers"] = modifiers;
        d["actionEnabled"] = enabled;
        return d;
    }
    static void store(kit::Array rules) { kit::UserDefaults::standard().set("actionRules", std::move(rules)); }
    // Reduces the found rule to its targeted action, so the cases compare plain numbers.
    static std::optional<std::int64_t> found(std::uint64_t flags) {
        auto r = ActionRuleItem::actionRuleItem(flags);
        return r ? std::optional(r->m_targetedAction()) : std::nullopt;
    }
};

// Only the Shift, Control, Option and Command bits are compared, and no default rule uses Control.
// Flags with none of the four find rule 0, whose stored modifiers are 1, so the rule side ignores
// its 0x1 bit too.
TEST_F(ActionRuleLookupTest, DefaultRulesAnswerTheModifierKeysWhateverElseTheFlagsCarry) {
    struct Case {
        std::uint64_t flags;
        std::optional<std::int64_t> targetedAction;
    };
    const std::vector<Case> cases{
        {0, 0},
        {kCommand, 256},
        {kCommand | kCapsLock, 256},
        {kCommand | kCapsLock | kDeviceBits | 0x800000, 256},
        {kOption | kCommand, 1},
        {kShift | kOption | kCommand, 2},
        {kShift, 512},
        {kOption, 768},
        {kControl, std::nullopt},
        {kControl | kCommand, std::nullopt},
        {0x1, 0},  // the double-click bit of the flags is not a modifier key
    };
    for (auto& c : cases) EXPECT_EQ(found(c.flags), c.targetedAction) << std::hex << c.flags;
}

TEST_F(ActionRuleLookupTest, StoredListIsWalkedInOrderSkippingWhatCannotMatch) {
    store(kit::Array{
        "not a dictionary",
        rule(768, 0x100001, false),                        // disabled
        kit::Dictionary{{"actionEnabled", 1}, {"modifiers", 0x100001}, {"targetedAction", 514}},  // not a boolean
        kit::Dictionary{{"actionEnabled", true}, {"modifiers", -0x100001}, {"targetedAction", 513}},  // negative
        kit::Dictionary{{"actionEnabled", true}, {"modifiers", "0x100001"}, {"targetedAction", 512}},  // text
        rule(258, 0),                                      // shortcut only
        rule(257, 0x100001 | 0x200000),                    // bit 21 besides Command and the double-click bit
        rule(256, 0x100001),                               // same modifiers, stored later
    });
    // The walk skips, in order: the string, the disabled rule, the rule whose actionEnabled is an
    // integer, the negative and text modifiers, and the rule with modifiers 0. It then takes 257
    // before 256, because its extra bit 21 and its 0x1 are not compared.
    EXPECT_EQ(found(kCommand), 257);
    EXPECT_EQ(found(0), std::nullopt);  // "modifiers" 0 is never found by modifier flags

    // A disabled rule is found by its targeted action, not by its modifiers.
    auto disabled = ActionRuleItem::actionRuleItem(TA::minimizeToDockOne);
    ASSERT_TRUE(disabled);
    EXPECT_FALSE(disabled->actionEnabled());
    // The targeted-action lookup also returns a rule that has no modifiers at all.
    EXPECT_EQ(ActionRuleItem::actionRuleItem(TA::reduceToThumbnailAll)->m_modifiers(), 0);
    // Its "actionEnabled" is no boolean, but the targeted action is an
    // integer: found, and read as not enabled.
    auto notBoolean = ActionRuleItem::actionRuleItem(TA::makeTransparentAll);
    ASSERT_TRUE(notBoolean);
    EXPECT_FALSE(notBoolean->actionEnabled());
    EXPECT_FALSE(ActionRuleItem::actionRuleItem(TA::reduceToTitlebarOne));  // not stored
}

// With a dictionary stored under actionRules, neither lookup falls back to the registered factory
// list.
TEST_F(ActionRuleLookupTest, NoListOrNoArrayGivesNothing) {
    kit::UserDefaults::standard().set("actionRules", kit::Dictionary{{"a", 1}});
    EXPECT_FALSE(ActionRuleItem::actionRuleItem(kCommand));
    EXPECT_FALSE(ActionRuleItem::actionRuleItem(TA::reduceToTitlebarOne));
}

// Every factory rule carries all eleven keys with the types create() accepts, the nested shortcut
// included. The list order is fixed and differs from position order: 512 sits at position 6 but
// comes before 256 at position 3.
TEST_F(ActionRuleLookupTest, DefaultListHoldsSevenFactoryRulesWithTypedKeys) {
    auto list = ActionRuleItem::defaultActionRules();
    ASSERT_EQ(list.size(), 7u);
    std::vector<std::int64_t> order;
    for (auto& entry : list) {
        auto* d = entry.asDictionary();
        ASSERT_TRUE(d);
        EXPECT_EQ(d->size(), 11u);
        order.push_back(*d->at("targetedAction").asInteger());
        EXPECT_TRUE(d->at("modifiers").isInteger());
        for (auto key : {"actionEnabled", "minimizeSoundEnabled", "restoreSoundEnabled", "hideAnimations",
                         "showProgress", "shortcutEnabled"})
            EXPECT_TRUE(d->at(key).isBool()) << key;
        for (auto key : {"minimizeSoundInfo", "restoreSoundInfo", "globalShortcut"})
            EXPECT_TRUE(d->at(key).isDictionary()) << key;
        auto& shortcut = *d->at("globalShortcut").asDictionary();
        EXPECT_TRUE(shortcut.at("keyCode").isInteger());
        EXPECT_TRUE(shortcut.at("modifierFlags").isInteger());
    }
    EXPECT_THAT(order, ::testing::ElementsAre(0, 1, 2, 512, 256, 257, 768));

    auto first = *list[0].asDictionary();
    EXPECT_EQ(first.at("modifiers"), kit::Value(1));
    EXPECT_EQ(first.at("minimizeSoundInfo"),
              kit::Value(kit::Dictionary{{"name", "TK Roll Up"}, {"suffix", "wav"}, {"domainKey", 0}}));
    EXPECT_EQ(first.at("showProgress"), kit::Value(false));
    auto dock = *list[6].asDictionary();
    EXPECT_EQ(dock.at("minimizeSoundInfo"),
              kit::Value(kit::Dictionary{{"name", "Submarine"}, {"suffix", "aiff"}, {"domainKey", 2}}));
    EXPECT_EQ(dock.at("restoreSoundInfo"),
              kit::Value(kit::Dictionary{{"name", "None"}, {"suffix", ""}, {"domainKey", 0}}));
    EXPECT_EQ(dock.at("globalShortcut"), kit::Value(kit::Dictionary{{"keyCode", 2}, {"modifierFlags", 0x40000}}));
}

// defaultActionRule also builds complete rules for targeted actions the default list lacks.
// minimizeToDockAll is 770, action 3 over target 2.
TEST_F(ActionRuleLookupTest, FactoryRulesOutsideTheDefaultListAreComplete) {
    auto allTransparent = ActionRuleItem::defaultActionRule(TA::makeTransparentAll);
    EXPECT_EQ(allTransparent.at("actionEnabled"), kit::Value(false));
    EXPECT_EQ(allTransparent.at("shortcutEnabled"), kit::Value(false));
    EXPECT_EQ(allTransparent.at("globalShortcut"),
              kit::Value(kit::Dictionary{{"keyCode", 17}, {"modifierFlags", 0xE0000}}));
    auto dockAll = ActionRuleItem::defaultActionRule(TA::minimizeToDockAll);
    EXPECT_EQ(dockAll.at("targetedAction"), kit::Value(770));
    EXPECT_EQ(dockAll.at("actionEnabled"), kit::Value(true));
    EXPECT_EQ(dockAll.at("modifiers"), kit::Value(0));
}

TEST_F(ActionRuleLookupTest, AFactoryRuleForAValueOutsideTheTwelveIsTheFirstRule) {
    // By action x 3 + target, 0x0203 would take another rule's place (9) and
    // 0x0C00 a place past the table (36): a value that is none of the twelve
    // gives the first rule.
    const auto first = ActionRuleItem::defaultActionRule(TA::reduceToTitlebarOne);
    for (std::int64_t raw : {0x0203, 0x0C00, 0x10000, -1}) {
        // The static_cast makes values no enumerator names, -1 included, and each must give back
        // the first factory rule.
        auto rule = ActionRuleItem::defaultActionRule(static_cast<TA>(raw));
        EXPECT_EQ(rule, first) << raw;
    }
}

}  // namespace
