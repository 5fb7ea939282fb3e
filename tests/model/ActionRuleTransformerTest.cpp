/*
 * Tests ActionRuleTransformer, which turns an array of rule dictionaries into a RuleList of
 * ActionRuleItem objects and back. The forward input may be a kit::Array or a kit::Value wrapping
 * one. Entries that are not rules are dropped in both directions.
 */
#include "model/ActionRuleTransformer.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "model/ModelFixture.h"

namespace {

using tuckaway::ActionRuleItem;
using tuckaway::ActionRuleTransformer;

class ActionRuleTransformerTest : public testsupport::ModelFixture {};

TEST_F(ActionRuleTransformerTest, RoundTripsRulesAndSkipsWhatIsNotARule) {
    ActionRuleTransformer transformer;
    auto defaults = ActionRuleItem::defaultActionRules();
    kit::Array stored = defaults;
    stored.insert(stored.begin() + 2, kit::Value("a string"));
    stored.emplace_back(42);

    // The string at index 2 and the trailing 42 are dropped, so the list holds just the factory
    // rules, and reversing it gives exactly the factory array.
    auto forward = transformer.transformedValue(stored);
    auto* rules = std::any_cast<ActionRuleTransformer::RuleList>(&forward);
    ASSERT_TRUE(rules);
    ASSERT_EQ(rules->size(), defaults.size());

    auto back = transformer.reverseTransformedValue(forward);
    auto* array = std::any_cast<kit::Array>(&back);
    ASSERT_TRUE(array);
    EXPECT_EQ(*array, defaults);

    // The same through a property-list value, as bindings hand it over.
    auto viaValue = transformer.transformedValue(kit::Value(stored));
    ASSERT_TRUE(std::any_cast<ActionRuleTransformer::RuleList>(&viaValue));
    EXPECT_EQ(std::any_cast<ActionRuleTransformer::RuleList>(viaValue).size(), defaults.size());

    // Backward from a list of anything: only rules count.
    std::vector<std::any> mixed{std::any((*rules)[0]), std::any(defaults[0]), std::any(7), std::any((*rules)[1])};
    auto mixedBack = transformer.reverseTransformedValue(mixed);
    ASSERT_TRUE(std::any_cast<kit::Array>(&mixedBack));
    EXPECT_EQ(std::any_cast<kit::Array>(mixedBack), (kit::Array{defaults[0], defaults[1]}));
}

TEST_F(ActionRuleTransformerTest, AnythingButAnArrayGivesNone) {
    ActionRuleTransformer transformer;
    // Forward needs an array, either directly or inside a Value. Reverse needs a list holding
    // rules, so even an empty kit::Array gives an empty any.
    EXPECT_FALSE(transformer.transformedValue(kit::Dictionary{{"targetedAction", 0}}).has_value());
    EXPECT_FALSE(transformer.transformedValue(kit::Value(kit::Dictionary{})).has_value());
    EXPECT_FALSE(transformer.transformedValue(std::any()).has_value());
    EXPECT_FALSE(transformer.reverseTransformedValue(kit::Array{}).has_value());
    EXPECT_FALSE(transformer.reverseTransformedValue(std::any()).has_value());
    EXPECT_TRUE(transformer.allowsReverseTransformation());

    auto one = transformer.transformedValue(kit::Array{"x", ActionRuleItem::defaultActionRules()[0]});
    EXPECT_EQ(std::any_cast<ActionRuleTransformer::RuleList>(one).size(), 1u);
}

}  // namespace
