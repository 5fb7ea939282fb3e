#pragma once
// Registration of the default per-application rules.

namespace tuckaway {

// Registers the default rules of the installed built-in applications as the
// default of "appRules". Main thread.
void registerAppRulesDefaults();

}  // namespace tuckaway
