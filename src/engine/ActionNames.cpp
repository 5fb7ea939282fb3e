/*
 * Maps each action, target and targeted action to its case name, returned as a string_view over a
 * string literal, so the text stays valid for the life of the program. Each function switches over
 * the listed enumerators. A value that matches none of them falls through to the name of the first
 * case.
 */
#include "engine/ActionNames.h"

namespace tuckaway {

std::string_view actionName(ActionRuleItem::Action action) {
    using A = ActionRuleItem::Action;
    switch (action) {
        case A::reduceToTitlebar: return "reduceToTitlebar";
        case A::reduceToThumbnail: return "reduceToThumbnail";
        case A::makeTransparent: return "makeTransparent";
        case A::minimizeToDock: return "minimizeToDock";
        case A::anyAction: return "anyAction";
    }
    // A value outside the listed enumerators gets here and is printed as reduceToTitlebar, so the
    // log text alone cannot tell such a value from a real reduceToTitlebar.
    return "reduceToTitlebar";
}

std::string_view targetName(ActionRuleItem::Target target) {
    using T = ActionRuleItem::Target;
    switch (target) {
        case T::targetOneWindow: return "targetOneWindow";
        case T::targetOneApp: return "targetOneApp";
        case T::targetAllApps: return "targetAllApps";
    }
    // As in actionName(), a value with no case is named after the first target.
    return "targetOneWindow";
}

std::string_view targetedActionName(ActionRuleItem::TargetedAction targetedAction) {
    using T = ActionRuleItem::TargetedAction;
    switch (targetedAction) {
        case T::reduceToTitlebarOne: return "reduceToTitlebarOne";
        case T::reduceToTitlebarApp: return "reduceToTitlebarApp";
        case T::reduceToTitlebarAll: return "reduceToTitlebarAll";
        case T::reduceToThumbnailOne: return "reduceToThumbnailOne";
        case T::reduceToThumbnailApp: return "reduceToThumbnailApp";
        case T::reduceToThumbnailAll: return "reduceToThumbnailAll";
        case T::makeTransparentOne: return "makeTransparentOne";
        case T::makeTransparentApp: return "makeTransparentApp";
        case T::makeTransparentAll: return "makeTransparentAll";
        case T::minimizeToDockOne: return "minimizeToDockOne";
        case T::minimizeToDockApp: return "minimizeToDockApp";
        case T::minimizeToDockAll: return "minimizeToDockAll";
    }
    // As above, a value with no case is named after the first targeted action.
    return "reduceToTitlebarOne";
}

}  // namespace tuckaway
