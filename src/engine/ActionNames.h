#pragma once
// The case names of actions, targets and targeted actions, as the engine's
// log lines print them ("reduceToThumbnail", "targetOneApp",
// "makeTransparentAll").

#include <string_view>

#include "model/ActionRuleItem.h"

namespace tuckaway {

std::string_view actionName(ActionRuleItem::Action action);
std::string_view targetName(ActionRuleItem::Target target);
std::string_view targetedActionName(ActionRuleItem::TargetedAction targetedAction);

}  // namespace tuckaway
