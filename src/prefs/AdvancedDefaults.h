#pragma once
// Registration of the defaults of the advanced settings.

namespace tuckaway {

// Five registrations, in order: "eventHandlingDefault" 1;
// "windowLayeringDefault" 0; "captureFloatingWindows" false; the four sound
// keys; "enableDebugMenu" false. Main thread.
void registerAdvancedDefaults();

}  // namespace tuckaway
