#pragma once
// The case names of actions, targets and targeted actions, as the engine's
// log lines print them ("reduceToThumbnail", "targetOneApp",
// "makeTransparentAll").

#include <cstdint>
#include <string_view>

#include "model/ActionRuleItem.h"

namespace tuckaway {

std::string_view actionName(ActionRuleItem::Action action);
std::string_view targetName(ActionRuleItem::Target target);
std::string_view targetedActionName(ActionRuleItem::TargetedAction targetedAction);

// The action and the target of a stored targeted action, decoded the way
// every reader decodes it (ActionRuleItem::decodedAction/decodedTarget).
inline std::int64_t actionOf(std::int64_t targetedAction) {
    return static_cast<std::int64_t>(ActionRuleItem::decodedAction(targetedAction));
}
inline std::int64_t targetOf(std::int64_t targetedAction) {
    return static_cast<std::int64_t>(ActionRuleItem::decodedTarget(targetedAction));
}

}  // namespace tuckaway
