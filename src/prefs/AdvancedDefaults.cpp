/*
 * Registers the fallback values of the advanced pane's settings on the standard defaults object,
 * one call per group, and then the value transformers of that pane's ranged pop-ups, so the
 * controls bound to these keys have a value before the user stores one.
 */
#include "prefs/AdvancedDefaults.h"

#include "kit/UserDefaults.h"
#include "prefs/RangedSettingTransformer.h"

namespace tuckaway {

void registerAdvancedDefaults() {
    auto& defaults = kit::UserDefaults::standard();
    defaults.registerDefaults({{"eventHandlingDefault", 1}});
    defaults.registerDefaults({{"windowLayeringDefault", 0}});
    defaults.registerDefaults({{"captureFloatingWindows", false}});
    // The four sound settings share this one call; every other group here has a call of its own.
    defaults.registerDefaults({
        {"playSounds", true},
        {"includeUserSounds", false},
        {"includeSystemSounds", true},
        {"soundVolume", 0.5},
    });
    defaults.registerDefaults({{"enableDebugMenu", false}});
    // The pane's pop-ups show the items the code reads.
    RangedSettingTransformer::registerAll();
}

}  // namespace tuckaway
