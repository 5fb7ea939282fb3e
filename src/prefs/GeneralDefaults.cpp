/*
 * Registers the fallback values of the general switches on the standard defaults in one call: the
 * status menu item, cloneWindowMenu and the quit alert start on, and the notification, warning and
 * quit-confirmation switches start off.
 */
#include "prefs/GeneralDefaults.h"

#include "kit/UserDefaults.h"

namespace tuckaway {

void registerGeneralDefaults() {
    kit::UserDefaults::standard().registerDefaults({
        {"showStatusMenuItem", true},
        {"cloneWindowMenu", true},
        {"showQuitAppAlert", true},
        {"disableNotifications", false},
        {"disableAppReadyNotifications", false},
        {"disableOtherNotifications", false},
        {"disableMisconfigWarnings", false},
        {"confirmQuit", false},
    });
}

}  // namespace tuckaway
