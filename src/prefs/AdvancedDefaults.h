#pragma once
// Registration of the defaults of the advanced settings.

namespace tuckaway {

// Five registrations, in order: "eventHandlingDefault" 1;
// "windowLayeringDefault" 0; "captureFloatingWindows" false; the four sound
// keys; "enableDebugMenu" false. Also registers the value transformers of
// the pane's ranged pop-ups (prefs/RangedSettingTransformer.h). Main thread.
void registerAdvancedDefaults();

}  // namespace tuckaway
