/*
 * Converts between the stored array of rule dictionaries and a list of shared rule objects, in
 * both directions, without keeping any state.
 */
#include "model/ActionRuleTransformer.h"

namespace tuckaway {

// The registration runs once, on the first forward call, because a function-local static is
// initialised only once. Each later call skips it.
std::any ActionRuleTransformer::transformedValue(const std::any& value) const {
    // Lets the toolkit's array controllers take the rule list as their content.
    static const bool listTypeRegistered = (kit::registerObjectListType<ActionRuleItem>(), true);
    (void)listTypeRegistered;
    const kit::Array* array = std::any_cast<kit::Array>(&value);
    if (!array) {
        // A kit::Value is unwrapped only when asArray finds an array in it. Otherwise the pointer
        // stays null and the call returns an empty std::any.
        if (auto* v = std::any_cast<kit::Value>(&value)) array = v->asArray();
    }
    if (!array) return {};
    RuleList rules;
    for (auto& element : *array)
        if (auto* d = element.asDictionary()) rules.push_back(ActionRuleItem::create(*d));
    return rules;
}

std::any ActionRuleTransformer::reverseTransformedValue(const std::any& value) const {
    kit::Array out;
    if (auto* rules = std::any_cast<RuleList>(&value)) {
        for (auto& rule : *rules)
            if (rule) out.emplace_back(rule->toDictionary());
        return out;
    }
    // This second form accepts a list whose elements are type-erased one by one, such as an array
    // controller's content.
    if (auto* items = std::any_cast<std::vector<std::any>>(&value)) {
        for (auto& item : *items)
            if (auto* rule = std::any_cast<std::shared_ptr<ActionRuleItem>>(&item); rule && *rule)
                out.emplace_back((*rule)->toDictionary());
        return out;
    }
    return {};
}

}  // namespace tuckaway
