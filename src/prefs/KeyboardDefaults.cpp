/*
 * Keeps the menu items' key equivalents in step with the shortcut settings.
 * registerKeyboardDefaults installs the ShortcutRecorderTransformer, registers each default
 * shortcut as a dictionary and applies the stored one to its item. observeKeyboardShortcuts then
 * adds one observer per default key, each routed to keyboardDefaultsChanged, which reads the new
 * dictionary and applies or clears the item's shortcut. The observer ids and the defaults'
 * configuration number live in one function-local static, so stopObservingKeyboardShortcuts
 * removes only observers made under the current configuration.
 */
#include "prefs/KeyboardDefaults.h"

#include <cstdint>
#include <string>
#include <vector>

#include "engine/AppShortcuts.h"
#include "kit/UserDefaults.h"
#include "model/Logger.h"
#include "prefs/ShortcutRecorderTransformer.h"

namespace tuckaway {

namespace {

// A shortcut dictionary's key code and flags, both non-negative integers.
std::optional<platform::Shortcut> keyboardDefaultsShortcutIn(const kit::Dictionary& dictionary) {
    auto keyCode = kit::integerIn(dictionary, "keyCode");
    auto flags = kit::integerIn(dictionary, "modifierFlags");
    // Rejects a missing or negative value and a key code above 0xFFFF, the largest value that fits
    // the uint16_t it is cast to; for example, 65536 fails instead of wrapping to 0.
    if (!keyCode || !flags || *keyCode < 0 || *flags < 0 || *keyCode > 0xFFFF) return std::nullopt;
    return platform::Shortcut(std::uint16_t(*keyCode), std::uint64_t(*flags));
}

// State shared by observe and stop: the ids to remove and the configuration number they were added
// under.
struct KeyboardDefaultsObservations {
    std::vector<kit::UserDefaults::ObserverId> ids;
    std::uint64_t configuration = 0;
};

// Function-local static, built on first use.
KeyboardDefaultsObservations& keyboardDefaultsObservations() {
    static KeyboardDefaultsObservations observations;
    return observations;
}

// Only its address matters: it is passed as the observation context and compared in
// keyboardDefaultsChanged.
int keyboardDefaultsContext;  // marks our own observations

void keyboardDefaultsChanged(const kit::DefaultsChange& change) {
    static constexpr const char* kFunction = "observeValue(forKeyPath:of:change:context:)";
    TKLOG_AT(LogCategory::application, LogType::info, kFunction, "keyPath: " + change.key);
    // Every change is logged first; changes carrying another context stop here.
    if (change.context != &keyboardDefaultsContext) return;
    // A change without a new value is logged as an error and changes no item.
    if (!change.newValue) {
        TKLOG_AT(LogCategory::application, LogType::error, kFunction, "Invalid change values");
        return;
    }
    auto& shortcuts = AppShortcuts::shared();
    auto item = shortcuts.menuItem(change.key);
    if (!item) {
        TKLOG_AT(LogCategory::application, LogType::error, kFunction, "No menu item for keyPath");
        return;
    }
    // Anything but a dictionary is not ours to interpret.
    const auto* dictionary = change.newValue->asDictionary();
    if (!dictionary) return;
    // A dictionary without a usable key code and flags, including an empty one, clears the item's
    // shortcut.
    if (auto shortcut = keyboardDefaultsShortcutIn(*dictionary))
        shortcuts.applyShortcut(*shortcut, *item);
    else
        shortcuts.clearShortcut(*item);
}

}  // namespace

void registerKeyboardDefaults() {
    static constexpr const char* kFunction = "registerDefaults()";
    auto& defaults = kit::UserDefaults::standard();
    auto& shortcuts = AppShortcuts::shared();
    kit::ValueTransformer::setValueTransformer(std::make_shared<ShortcutRecorderTransformer>(),
                                               ShortcutRecorderTransformer::kName);
    for (const auto& [key, entry] : AppShortcuts::defaultShortcuts()) {
        // Each key gets a registration of its own, with the dictionary form of platform::Shortcut
        // as its value.
        defaults.registerDefaults(kit::Dictionary{{key, platform::Shortcut(entry.keyCode, entry.modifierFlags).dictionary()}});
        auto item = shortcuts.menuItem(key);
        if (!item) {
            TKLOG_AT(LogCategory::application, LogType::error, kFunction, "No menu item for keyPath: " + key);
            continue;
        }
        // A shortcut found for the key is applied and the loop moves on; otherwise the stored
        // value decides whether the item is cleared.
        if (auto shortcut = shortcuts.shortcut(key)) {
            shortcuts.applyShortcut(*shortcut, *item);
            continue;
        }
        // A shortcut the user cleared stays cleared after a restart.
        if (auto stored = defaults.dictionaryForKey(key); stored && stored->empty()) shortcuts.clearShortcut(*item);
    }
}

void observeKeyboardShortcuts() {
    // Removing any earlier observers first means no key ever has two of ours, and the id list
    // holds only the current ones.
    stopObservingKeyboardShortcuts();
    auto& defaults = kit::UserDefaults::standard();
    auto& observations = keyboardDefaultsObservations();
    // Records which defaults configuration these observers belong to.
    observations.configuration = defaults.configurationNumber();
    for (const auto& [key, entry] : AppShortcuts::defaultShortcuts())
        observations.ids.push_back(defaults.addObserver(key, &keyboardDefaultsContext, keyboardDefaultsChanged));
}

void stopObservingKeyboardShortcuts() {
    auto& defaults = kit::UserDefaults::standard();
    auto& observations = keyboardDefaultsObservations();
    // Observers of an earlier configuration are gone already.
    if (observations.configuration == defaults.configurationNumber())
        for (auto id : observations.ids) defaults.removeObserver(id);
    // The list is emptied in both cases, so a later stop never tries the same ids again.
    observations.ids.clear();
}

}  // namespace tuckaway
