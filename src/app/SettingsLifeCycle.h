#pragma once
// The settings domain as a whole: its wipe, the full reset that registers
// every area's defaults again, the defaults of the four counters, and the
// once-per-version migration keyed by the stored "CurrentVersionNumber".
//
// The migration on the first launch of a version (the stored text differs
// from the bundle's short version string), by running and stored version:
// - no stored version (or one that is no text): the domain is wiped and the
//   running version stored;
// - a stored text that is no version, or a running text that is none:
//   nothing happens;
// - running 5.1.x: the 5.1 clean-up only ("launchCount" takes the former
//   launch counter when that holds a number; the keys of earlier versions go);
// - otherwise, each on its own: running >= 5.0.5 with stored < 5.0.5
//   re-encodes "appRules"; running >= 5.3.0 re-encodes them again without
//   the rule of "com.apple.Stickies".
// Re-encoding reads every dictionary entry of "appRules" as a rule and
// writes the rule back; other entries are dropped; an entry whose
// application can no longer be found is kept as it was (re-encoding would
// turn it into a rule for this program).
//
// Main thread only.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/Value.h"

namespace tuckaway {

// Former keys removed by the 5.1 clean-up, in order.
inline constexpr const char* kFormerLaunchCountKey = "KitLaunchCount";
const std::vector<std::string>& legacyDefaultsKeys();

// The panes that a reset refreshes, when they exist (set by the panes).
struct SettingsResetHooks {
    std::function<void()> reloadAppRules;         // the Applications pane's table
    std::function<void()> resetUpdaterSettings;   // the Updates pane's updater
};
SettingsResetHooks& settingsResetHooks();

void clearUserDefaults();
void removeAllDefaultsKeys();
void resetAndRegisterUserDefaults();
void registerCounterDefaults();
// The live rules (the Actions pane's list) register their shortcuts again.
void reregisterRuleShortcuts();
bool checkAndStoreVersionNumber(const std::string& version);
void upgradeUserDefaults();

// The re-encoded form of a stored "appRules" value (any value; a missing or
// non-array value gives the empty array).
kit::Array reencodedAppRules(const kit::Value* stored, bool dropStickies);
// Reads "appRules", re-encodes and stores it.
void reencodeAppRules(bool dropStickies);

// The reset of all preferences: every collapsed window of every application
// comes back (those of a hidden application too), every shortcut is
// unregistered, then clearUserDefaults() and resetAndRegisterUserDefaults().
void resetAllPreferences();
// Every collapsed window of every application back (the quit, agent mode,
// the reset): the recorded applications in list order, then any left
// without a record; on every space, shown or ordered out — a hidden
// application's, and ours while we are hidden.
void restoreAllCollapsedWindows();

}  // namespace tuckaway
