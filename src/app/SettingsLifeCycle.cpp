/*
 * Keeps the settings domain consistent across versions and resets. upgradeUserDefaults compares
 * the stored version text with the bundle's short version and picks exactly one migration path.
 * resetAndRegisterUserDefaults registers every area's defaults and then refreshes the live pieces
 * that read them. resetAllPreferences first brings back every collapsed window and releases the
 * hot keys, and only then wipes and re-registers. The hooks in settingsResetHooks are optional:
 * each is called only when something has set it. Everything goes through the standard user
 * defaults.
 */
#include "app/SettingsLifeCycle.h"

#include <fmt/format.h>

#include "app/AppDelegate.h"
#include "app/BundleTexts.h"
#include "collapsed/BaseWindowController.h"
#include "collapsed/CollapsedWindow.h"
#include "engine/EventHandler.h"
#include "engine/SoundController.h"
#include "kit/Bundle.h"
#include "kit/Clock.h"
#include "kit/Diagnostics.h"
#include "kit/UserDefaults.h"
#include "model/AppInfo.h"
#include "model/AppInfoArrayController.h"
#include "model/AppRuleItem.h"
#include "model/Environment.h"
#include "model/Logger.h"
#include "model/SemanticVersionNumber.h"
#include "prefs/ActionsPaneController.h"
#include "prefs/AdvancedDefaults.h"
#include "prefs/AppRulesDefaults.h"
#include "prefs/GeneralDefaults.h"
#include "prefs/MinimizeDefaults.h"

namespace tuckaway {

namespace {

// Marks the version that last ran. It is written at the end of every full reset, so a reset counts
// as having already run the current version.
constexpr const char* kVersionKey = "CurrentVersionNumber";
constexpr const char* kStickies = "com.apple.Stickies";

kit::UserDefaults& defaults() { return kit::UserDefaults::standard(); }

void log(const std::string& message) { TKLOG_AT(LogCategory::application, LogType::info, "upgradeUserDefaults()", message); }

// The 5.1 clean-up.
void migrateFrom51() {
    auto& d = defaults();
    // Only a number moves across. An integer is copied as it is. A real is truncated toward zero,
    // so 3.9 becomes 3. Any other value leaves "launchCount" untouched.
    if (auto former = d.object(kFormerLaunchCountKey)) {
        if (const auto* n = former->asInteger())
            d.set("launchCount", *n);
        else if (const auto* r = former->asReal())
            d.set("launchCount", std::int64_t(*r));
    }
    // The former launch counter is one of these keys, so it may only be removed after its value
    // was copied above.
    for (const auto& key : legacyDefaultsKeys()) d.removeObject(key);
    d.synchronize();
}

// Before the settings of an unknown version are wiped, their file is kept
// beside it, as a damaged file is. False when that copy cannot be made: then
// nothing is wiped (the next start tries again).
bool keepCopyOfUnversionedSettings() {
    auto& d = defaults();
    const auto domain = d.persistentDomain(d.bundleIdentifier());
    // An absent or empty persistent domain holds nothing worth copying, so the wipe may go ahead.
    if (!domain || domain->empty()) return true;  // nothing to lose
    std::string error;
    const auto copy = d.keepCopyOfDomain(d.bundleIdentifier(), ".unversioned", &error);
    if (!copy) {
        if (error.empty()) return true;  // no file: nothing was ever stored
        const std::string line = "The settings carry no version; they are kept as they are, since no copy could be made: " + error;
        TKLOG_AT(LogCategory::application, LogType::error, "upgradeUserDefaults()", line);
        kit::reportDiagnostic(line);
        return false;
    }
    const std::string line = fmt::format("The settings carry no version and are reset; the former settings are kept in {}", copy->string());
    TKLOG_AT(LogCategory::application, LogType::default_, "upgradeUserDefaults()", line);
    kit::reportDiagnostic(line);
    return true;
}

}  // namespace

const std::vector<std::string>& legacyDefaultsKeys() {
    // Built once on first call. The order here is the order in which migrateFrom51 removes the
    // keys.
    static const std::vector<std::string> keys{
        "UpdaterFeedURL",        // the update facility's stored feed address
        "KitUserIdentifier",     // a further key of the former kit
        kFormerLaunchCountKey,   // the former kit's launch counter
        "UpdaterTestModeFlag",   // the update facility's test-mode flag
        "updaterTestMode",
        "SessionIdHistory",
        "pastDevicesKey",
        "KitFeedbackWindowFrame",  // the former kit's feedback window frame
        "KitDebugMenuEnabled",     // the former kit's debug-menu switch
        "UserIdHistory",
    };
    return keys;
}

SettingsResetHooks& settingsResetHooks() {
    // One process-wide instance, so a hook set elsewhere (reloadAppRules by
    // ShellWindows::registerClasses) is the one called during a reset.
    static SettingsResetHooks hooks;
    return hooks;
}

void clearUserDefaults() {
    auto identifier = kit::Bundle::main().bundleIdentifier();
    // Without a bundle identifier nothing is wiped at all, not even the keys the defaults object
    // reports.
    if (!identifier || identifier->empty()) {
        TKLOG(LogCategory::application, LogType::error, "Unable to obtain main.bundleIdentifier");
        return;
    }
    // Replaces the stored domain with an empty one, then removes each key still reported and
    // synchronizes.
    defaults().setPersistentDomain(kit::Dictionary{}, *identifier);
    removeAllDefaultsKeys();
}

void removeAllDefaultsKeys() {
    auto& d = defaults();
    for (const auto& [key, value] : d.dictionaryRepresentation()) d.removeObject(key);
    d.synchronize();
}

void registerCounterDefaults() {
    // "FBLastUsed" takes the kit clock's date at the moment of this call, so each registration
    // carries a fresh date.
    defaults().registerDefaults(kit::Dictionary{
        {"launchCount", std::int64_t(0)},
        {"crashCount", std::int64_t(0)},
        {"FBUseCount", std::int64_t(0)},
        {"FBLastUsed", kit::clock()->currentDate()},
    });
}

void reregisterRuleShortcuts() {
    // The live rules are the Actions pane's list, which has followed the
    // stored list by now; copies made here would hold shortcuts that no edit
    // of the pane ever reaches.
    if (auto pane = ActionsPaneController::loaded()) pane->reapplyRuleShortcuts();
}

void resetAndRegisterUserDefaults() {
    // Every area's defaults are registered first. Only then do the rules table, the rule
    // shortcuts, the sound players, the event taps and the updater reread them.
    registerCounterDefaults();
    registerGeneralDefaults();
    registerMinimizeDefaults();
    AppDelegate::registerShortcutDefaults();
    registerAppRulesDefaults();
    registerAdvancedDefaults();
    // Skipped while no pane has set the hook.
    if (auto& reload = settingsResetHooks().reloadAppRules) reload();
    reregisterRuleShortcuts();
    // The players follow the default rules' sounds and the default volume.
    SoundController::shared().updatePlayers();
    AppInfoArrayController::shared().updateEventTaps();
    if (auto& reset = settingsResetHooks().resetUpdaterSettings) reset();
    // The running version is stamped last. The next launch's upgradeUserDefaults then sees no
    // version change and runs no migration.
    defaults().set(kVersionKey, bundleShortVersion());
}

bool checkAndStoreVersionNumber(const std::string& version) {
    auto stored = defaults().object(kVersionKey);
    // With no stored text this answers true, as a first launch, but stores nothing.
    // upgradeUserDefaults handles that case before it ever calls here.
    if (!stored || !stored->asString()) return true;
    // The same text writes nothing and answers false. Example: stored "5.2.0" and running "5.3.0"
    // stores "5.3.0" and answers true.
    if (*stored->asString() == version) return false;
    defaults().set(kVersionKey, version);
    return true;
}

kit::Array reencodedAppRules(const kit::Value* stored, bool dropStickies) {
    kit::Array out;
    const kit::Array* list = stored ? stored->asArray() : nullptr;
    if (!list) return out;
    for (const auto& entry : *list) {
        const auto* dictionary = entry.asDictionary();
        if (!dictionary) continue;
        if (!AppRuleItem::resolvesBundle(*dictionary)) {
            // Its application is gone: keep what the user stored.
            const auto* id = kit::stringIn(*dictionary, "bundleId");
            // An unresolvable Stickies rule is matched by its stored "bundleId", since it has no
            // bundle that could be asked for an identifier.
            if (dropStickies && id && *id == kStickies) continue;
            out.push_back(entry);
            continue;
        }
        auto rule = AppRuleItem::create(*dictionary);
        // A resolvable rule is matched by its bundle's identifier, not by the stored "bundleId"
        // text.
        if (dropStickies && rule->appBundle().bundleIdentifier() == std::optional<std::string>(kStickies)) continue;
        out.emplace_back(rule->toDictionary());
    }
    return out;
}

void reencodeAppRules(bool dropStickies) {
    log("Updating AppRules");
    auto stored = defaults().object("appRules");
    // A missing key passes null, so "appRules" is then written as an empty array.
    defaults().set("appRules", reencodedAppRules(stored ? &*stored : nullptr, dropStickies));
}

void upgradeUserDefaults() {
    const auto runningText = bundleShortVersion();
    const auto running = SemanticVersionNumber::fromString(runningText);
    // A running version that does not parse stops everything, including the version stamp.
    if (!running) return;

    auto stored = defaults().object(kVersionKey);
    if (!stored || !stored->asString()) {
        log("Updating UserDefaults to version: " + runningText);
        // If the copy fails, the domain and its missing version stay as they are, so the next
        // launch takes this path again.
        if (!keepCopyOfUnversionedSettings()) return;
        clearUserDefaults();
        defaults().set(kVersionKey, runningText);
        return;
    }
    const std::string storedText = *stored->asString();
    log("savedVersionString: " + storedText);
    const auto storedVersion = SemanticVersionNumber::fromString(storedText);
    // This returns before checkAndStoreVersionNumber. The unparsable stored text is therefore
    // never replaced, and every later launch ends here.
    if (!storedVersion) return;

    if (!checkAndStoreVersionNumber(runningText)) {
        log("Not first launch for version: " + runningText);
        return;
    }
    log("First launch for version: " + runningText);

    constexpr SemanticVersionNumber v505{5, 0, 5}, v510{5, 1, 0}, v520{5, 2, 0}, v530{5, 3, 0};
    // A 5.1.x run returns after the clean-up, so neither re-encoding happens in that range.
    // Example: stored 5.0.4 with running 5.1.2 gets the clean-up only.
    if (*running >= v510 && *running < v520) {
        migrateFrom51();
        return;
    }
    // Both steps can run on one launch. Example: stored 5.0.0 to running 5.3.0 re-encodes once
    // keeping Stickies, then again dropping it.
    if (*running >= v505 && *storedVersion < v505) reencodeAppRules(false);
    // Runs on every first launch of any version from 5.3.0 on, not only when crossing 5.3.0.
    if (*running >= v530) reencodeAppRules(true);
}

void restoreAllCollapsedWindows() {
    auto handler = EventHandler::shared();
    auto records = AppInfoArrayController::shared().appInfoArray();
    for (const auto& record : *records) {
        // Records without a process identifier have nothing running to restore and are skipped.
        if (!record || !record->pid()) continue;
        handler->restoreEverywhere(*record->pid());
    }
    // A collapsed window whose application has no record (any more) comes
    // back too: none is left tucked.
    for (const auto& cw : BaseWindowController::shared().allCollapsedWindows())
        if (!cw->isGone()) handler->restoreEverywhere(cw->axData()->axPID());
}

void resetAllPreferences() {
    restoreAllCollapsedWindows();
    // Windows come back and hot keys are released while the old settings still exist. Only then is
    // the domain wiped and everything registered again.
    if (auto p = platformPtr(); p && p->hotKeys) p->hotKeys->unregisterAllShortcuts();
    clearUserDefaults();
    resetAndRegisterUserDefaults();
}

}  // namespace tuckaway
