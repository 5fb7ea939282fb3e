#pragma once
// The value transformer between the stored "actionRules" array of rule
// dictionaries and a list of rule objects, registered by the preferences under
// the name "ActionRuleTransformer". It keeps no state.
//
// Forward: a kit::Array (or a kit::Value holding one) gives an
// ActionRuleTransformer::RuleList with one rule per dictionary element, other
// elements skipped; anything else gives an empty std::any. Rules made here
// register no shortcut.
// Backward: a RuleList (null entries skipped) or a std::vector<std::any>
// (entries that are no rule skipped) gives a kit::Array of the rules'
// dictionaries; anything else gives an empty std::any.

#include <any>
#include <memory>
#include <vector>

#include "kit/ValueTransformer.h"
#include "model/ActionRuleItem.h"

namespace tuckaway {

class ActionRuleTransformer : public kit::ValueTransformer {
public:
    using RuleList = std::vector<std::shared_ptr<ActionRuleItem>>;

    static constexpr const char* name = "ActionRuleTransformer";
    // The class of the transformed value.
    static constexpr const char* transformedValueClass = "NSMutableArray";

    std::any transformedValue(const std::any& value) const override;
    std::any reverseTransformedValue(const std::any& value) const override;
    bool allowsReverseTransformation() const override { return true; }
};

}  // namespace tuckaway
