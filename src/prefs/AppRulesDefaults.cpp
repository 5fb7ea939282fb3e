/*
 * Registers the list built by AppRuleItem::defaultAppRules as the fallback value of the "appRules"
 * setting on the standard defaults.
 */
#include "prefs/AppRulesDefaults.h"

#include "kit/UserDefaults.h"
#include "model/AppRuleItem.h"

namespace tuckaway {

void registerAppRulesDefaults() {
    kit::UserDefaults::standard().registerDefaults({{"appRules", AppRuleItem::defaultAppRules()}});
}

}  // namespace tuckaway
