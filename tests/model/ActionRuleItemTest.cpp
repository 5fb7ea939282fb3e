/*
 * Tests ActionRuleItem, a rule kept as an eleven-key dictionary. create() reads each key on its
 * own with a type check, and toDictionary() writes the keys back. The shortcut object, titles,
 * modifier bit views, sound texts, equality and hash are all derived from the stored fields. The
 * targeted action packs a target in its low byte and an action in the bits above it. Either part
 * falls back to its first entry when out of range.
 */
#include "model/ActionRuleItem.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/UserDefaults.h"
#include "model/ModelFixture.h"

namespace {

using tuckaway::ActionRuleItem;
using TA = ActionRuleItem::TargetedAction;

class ActionRuleItemTest : public testsupport::ModelFixture {};

// Every key holds the type create() accepts. 257 is 0x0101, action 1 over target 1, which the
// titles test shows as One App and Reduce to Thumbnail.
kit::Dictionary fullRule() {
    return kit::Dictionary{
        {"actionEnabled", true},
        {"targetedAction", std::int64_t(257)},
        {"modifiers", std::int64_t(0x180001)},
        {"minimizeSoundInfo", kit::Dictionary{{"name", "TK Pop"}, {"suffix", "aiff"}, {"domainKey", 0}}},
        {"minimizeSoundEnabled", false},
        {"restoreSoundInfo", kit::Dictionary{{"name", "Glass"}, {"suffix", "aiff"}, {"domainKey", 2}}},
        {"restoreSoundEnabled", true},
        {"hideAnimations", false},
        {"showProgress", false},
        {"shortcutEnabled", true},
        {"globalShortcut", kit::Dictionary{{"keyCode", 11}, {"modifierFlags", 0xC0000}}},
    };
}

// The shortcut object is built from globalShortcut's keyCode and modifierFlags. A second create()
// from the written dictionary gives the same dictionary and the same shortcut, so the round trip
// loses nothing.
TEST_F(ActionRuleItemTest, DictionaryRoundTripKeepsElevenTypedValuesAndMakesTheShortcut) {
    auto rule = ActionRuleItem::create(fullRule());
    EXPECT_EQ(rule->toDictionary(), fullRule());
    ASSERT_TRUE(rule->keyShortcut());
    EXPECT_EQ(*rule->keyShortcut(), platform::Shortcut(11, 0xC0000));

    auto again = ActionRuleItem::create(rule->toDictionary());
    EXPECT_EQ(again->toDictionary(), fullRule());
    EXPECT_EQ(again->keyShortcut(), rule->keyShortcut());
    EXPECT_EQ(again->keyShortcutText(), "\u2303\u2325B");
}

TEST_F(ActionRuleItemTest, MissingOrIllTypedKeysKeepTheirInitialValues) {
    auto plain = ActionRuleItem::create();
    // An empty dictionary reads exactly like no dictionary at all.
    EXPECT_EQ(ActionRuleItem::create(kit::Dictionary{})->toDictionary(), plain->toDictionary());

    // Every key holds a value of the wrong type: each one is read on its own
    // and keeps the initial value.
    kit::Dictionary wrong{
        {"actionEnabled", "yes"},        {"targetedAction", 1.5},         {"modifiers", "0x1"},
        {"minimizeSoundInfo", 3},        {"minimizeSoundEnabled", 0},     {"restoreSoundInfo", kit::Array{}},
        {"restoreSoundEnabled", "true"}, {"hideAnimations", 1},           {"showProgress", kit::Dictionary{}},
        {"shortcutEnabled", 1},          {"globalShortcut", "cmd-M"},
    };
    EXPECT_EQ(ActionRuleItem::create(wrong)->toDictionary(), plain->toDictionary());

    // One bad key does not stop the others.
    auto mixed = fullRule();
    // Only "modifiers" is bad here. It falls back to 0, while targetedAction 257 and
    // minimizeSoundEnabled false are still taken from fullRule.
    mixed["modifiers"] = "bad";
    auto rule = ActionRuleItem::create(mixed);
    EXPECT_EQ(rule->m_modifiers(), 0);
    EXPECT_EQ(rule->m_targetedAction(), 257);
    EXPECT_FALSE(rule->minimizeSoundEnabled());

    // The initial values themselves: the four presentation and sound flags start true, while
    // shortcutEnabled and actionEnabled start false.
    EXPECT_TRUE(plain->hideAnimations());
    EXPECT_TRUE(plain->showProgress());
    EXPECT_TRUE(plain->minimizeSoundEnabled());
    EXPECT_TRUE(plain->restoreSoundEnabled());
    EXPECT_FALSE(plain->shortcutEnabled());
    EXPECT_FALSE(plain->actionEnabled());
}

// The flag and the shortcut object are read independently. A missing flag means false. An empty
// globalShortcut leaves the flag true but gives no object. The text shows "-" when the flag is off
// or no object exists.
TEST_F(ActionRuleItemTest, ShortcutFlagAndShortcutObjectFollowTheStoredDictionary) {
    auto noFlag = fullRule();
    noFlag.erase("shortcutEnabled");
    EXPECT_FALSE(ActionRuleItem::create(noFlag)->shortcutEnabled());

    auto emptyShortcut = fullRule();
    emptyShortcut["globalShortcut"] = kit::Dictionary{};
    auto rule = ActionRuleItem::create(emptyShortcut);
    EXPECT_TRUE(rule->shortcutEnabled());
    EXPECT_FALSE(rule->keyShortcut());
    EXPECT_EQ(rule->keyShortcutText(), "-");

    // A key code outside the platform's range makes no shortcut object.
    auto badCode = fullRule();
    badCode["globalShortcut"] = kit::Dictionary{{"keyCode", 70000}, {"modifierFlags", 0x100000}};
    EXPECT_FALSE(ActionRuleItem::create(badCode)->keyShortcut());

    auto off = fullRule();
    off["shortcutEnabled"] = false;
    EXPECT_EQ(ActionRuleItem::create(off)->keyShortcutText(), "-");
}

// For example, 0x0203 keeps action 2 (Make Transparent) but its target byte 3 falls back to One
// Window. 0x0402 keeps target 2 (All Apps) but its action 4 falls back to Reduce to Title Bar.
TEST_F(ActionRuleItemTest, TitlesDecodeOutOfRangeBytesToTheFirstEntry) {
    struct Case {
        std::int64_t targetedAction;
        const char* target;
        const char* action;
    };
    const std::vector<Case> cases{
        {0x0000, "One Window", "Reduce to Title Bar"}, {0x0101, "One App", "Reduce to Thumbnail"},
        {0x0202, "All Apps", "Make Transparent"},      {0x0300, "One Window", "Minimize to Dock"},
        {0x0203, "One Window", "Make Transparent"},    {0x0402, "All Apps", "Reduce to Title Bar"},
        {0x0900, "One Window", "Reduce to Title Bar"}, {0x10002, "All Apps", "Reduce to Title Bar"},
        // The action is everything above the target byte, not one byte of
        // it: 1280 and more (here 65 536 + 0x0202) count as the first action.
        {0x0500, "One Window", "Reduce to Title Bar"}, {0x10202, "All Apps", "Reduce to Title Bar"},
        {0x10100, "One Window", "Reduce to Title Bar"},
    };
    for (auto& c : cases) {
        auto rule = ActionRuleItem::create();
        rule->setM_targetedAction(c.targetedAction);
        EXPECT_EQ(rule->targetTitle(), c.target) << c.targetedAction;
        EXPECT_EQ(rule->actionTitle(), c.action) << c.targetedAction;
    }
}

// Bit setters go through setM_modifiers, so each change notifies "m_modifiers" first and then the
// bit's own key, and the unowned bit 0x400000 survives. Worked example: 0x400001 with command set
// becomes 0x500001, and clearing doubleClickEnabled drops 0x1 to give 0x500000.
TEST_F(ActionRuleItemTest, BitViewsChangeOnlyTheirBitThroughTheModifierWriterAndNotify) {
    auto rule = ActionRuleItem::create();
    rule->setM_modifiers(0x1 | 0x400000);  // a bit of no view rides along
    std::vector<std::string> keys;
    rule->addObserver([&](ActionRuleItem& r, std::string_view key) {
        keys.emplace_back(key);
        EXPECT_EQ(&r, rule.get());
    });

    rule->setCommand(true);
    EXPECT_EQ(rule->m_modifiers(), 0x500001);
    EXPECT_THAT(keys, ::testing::ElementsAre("m_modifiers", "command"));
    rule->setDoubleClickEnabled(false);
    EXPECT_EQ(rule->m_modifiers(), 0x500000);

    // Through key-value access, as the bindings write them: boxed numbers.
    keys.clear();
    // Bit keys accept integers as well as booleans, 1 setting and 0 clearing. After the three
    // writes the mask is 0x400000 plus Shift 0x20000 and Option 0x80000. A string value and an
    // unknown key are refused, and an unknown key reads back as null.
    EXPECT_TRUE(rule->setValueForKey("shift", kit::Value(1)));
    EXPECT_TRUE(rule->setValueForKey("option", kit::Value(true)));
    EXPECT_TRUE(rule->setValueForKey("command", kit::Value(0)));
    EXPECT_EQ(rule->m_modifiers(), 0x400000 | 0x20000 | 0x80000);
    EXPECT_THAT(keys, ::testing::ElementsAre("m_modifiers", "shift", "m_modifiers", "option", "m_modifiers",
                                             "command"));
    EXPECT_EQ(rule->valueForKey("shift"), kit::Value(true));
    EXPECT_EQ(rule->valueForKey("control"), kit::Value(false));
    EXPECT_FALSE(rule->setValueForKey("shift", kit::Value("yes")));
    EXPECT_FALSE(rule->setValueForKey("noSuchKey", kit::Value(true)));
    EXPECT_TRUE(rule->valueForKey("noSuchKey").isNull());
}

// The text is "Off" while the sound is disabled even with a name stored, the name while it is
// enabled, and empty when the enabled sound's info has no name.
TEST_F(ActionRuleItemTest, SoundTextsShowTheNameOnlyWhileTheSoundIsEnabled) {
    auto rule = ActionRuleItem::create(fullRule());
    EXPECT_EQ(rule->minimizeSoundText(), "Off");  // disabled, though it names "TK Pop"
    EXPECT_EQ(rule->restoreSoundText(), "Glass");
    rule->setRestoreSoundInfo(kit::Dictionary{{"suffix", "aiff"}});
    EXPECT_EQ(rule->restoreSoundText(), "");
}

// Only the decoded targeted action counts: a and b differ in modifiers and every other key, yet
// they compare equal and hash alike.
TEST_F(ActionRuleItemTest, EqualityAndHashFollowTheDecodedTargetedActionAlone) {
    auto a = ActionRuleItem::create(fullRule());
    auto b = ActionRuleItem::create();
    b->setM_targetedAction(257);
    b->setM_modifiers(0x20001);
    EXPECT_TRUE(*a == *b);
    EXPECT_EQ(a->hash(), b->hash());

    // Stored values outside the twelve decode on both sides: 0x0203 decodes
    // to 0x0200, 0x0402 (any action) to reduceToTitlebarOne.
    struct Pair {
        std::int64_t left, right;
        bool equal;
    };
    // Each pair is compared in both directions. 0x10100 has action part 0x101, which is out of
    // range, so it decodes to 0 and no longer equals 0x0100. Hashes are checked only for equal
    // pairs, since unequal rules may still share a hash.
    for (auto p : std::vector<Pair>{{0x0203, 0x0200, true},
                                    {0x0402, 0, true},
                                    {0x0402, 0x0400, true},
                                    {0x0203, 0x0203, true},
                                    {0x0101, 0x0102, false},
                                    {0x0300, 0x0200, false},
                                    {0x10100, 0, true},
                                    {0x10100, 0x0100, false}}) {
        auto l = ActionRuleItem::create(), r = ActionRuleItem::create();
        l->setM_targetedAction(p.left);
        r->setM_targetedAction(p.right);
        EXPECT_EQ(*l == *r, p.equal) << p.left << " " << p.right;
        EXPECT_EQ(*r == *l, p.equal) << p.left << " " << p.right;
        if (p.equal) {
            EXPECT_EQ(l->hash(), r->hash()) << p.left << " " << p.right;
        }
    }
    // isEqual takes a std::any. It is true here for a shared_ptr to an equal rule, and false for a
    // bare dictionary, an empty any and a null pointer.
    EXPECT_TRUE(a->isEqual(std::any(b)));
    EXPECT_FALSE(a->isEqual(std::any(fullRule())));
    EXPECT_FALSE(a->isEqual(std::any()));
    EXPECT_FALSE(a->isEqual(std::any(std::shared_ptr<ActionRuleItem>())));
}

// Targets run from 0 to 2 and actions from 0 to 4, with 4 meaning anyAction. A targeted action
// needs a concrete action below 4 and a target below 3. That gives twelve values, and positions 0
// to 11 map onto them and back.
TEST_F(ActionRuleItemTest, EnumerationsAcceptExactlyTheirRawValues) {
    EXPECT_EQ(ActionRuleItem::actionFromRawValue(4), ActionRuleItem::Action::anyAction);
    EXPECT_FALSE(ActionRuleItem::actionFromRawValue(5));
    EXPECT_FALSE(ActionRuleItem::actionFromRawValue(-1));
    EXPECT_EQ(ActionRuleItem::targetFromRawValue(2), ActionRuleItem::Target::targetAllApps);
    EXPECT_FALSE(ActionRuleItem::targetFromRawValue(3));
    for (std::int64_t raw = -1; raw < 0x500; ++raw) {
        bool valid = raw >= 0 && (raw >> 8) < 4 && (raw & 0xFF) < 3;
        EXPECT_EQ(ActionRuleItem::targetedActionFromRawValue(raw).has_value(), valid) << raw;
    }
    for (int position = 0; position < 12; ++position) {
        auto ta = ActionRuleItem::targetedActionAtPosition(position);
        ASSERT_TRUE(ta);
        EXPECT_EQ(ActionRuleItem::position(*ta), position);
    }
    EXPECT_FALSE(ActionRuleItem::targetedActionAtPosition(12));
}

}  // namespace
