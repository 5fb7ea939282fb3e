#pragma once
// The program's own user notifications, each of a kind that a setting can
// switch off, and the confirmation alert of the preference panes.
//
//   kind                      switched off by
//   "Tuckaway Started"        "disableNotifications"
//   "Tuckaway Stopped"        "disableNotifications"
//   "Application Ready"       "disableAppReadyNotifications"
//   "Application Notice"      "disableOtherNotifications"
//   "Configuration Warning"   "disableMisconfigWarnings"
//
// Any other kind is never delivered; nor is a notification with an empty
// title. Delivered notifications make no sound and are shown even while this
// program is frontmost (start-up tells the centre so).
//
// Main thread only.

#include <memory>
#include <string>
#include <string_view>

namespace kit {
class Alert;
}

namespace tuckaway {

// Whether a notification of that kind passes its switch now.
bool userNotificationKindAllowed(std::string_view kind);
void postUserNotification(std::string_view kind, const std::string& title, const std::string& text);
// The answer of the user-notification centre's delegate: always shown.
inline bool shouldPresentUserNotification() { return true; }
// Tells the platform's centre that our notifications show while we are
// frontmost (start-up).
void presentUserNotificationsWhileFrontmost();

// A warning alert (not run) with the message and informative texts and the
// buttons "Cancel" (1000, the default button) then "Continue" (1001), both
// refusing the keyboard focus.
std::shared_ptr<kit::Alert> makeConfirmationAlert(const std::string& message, const std::string& information);

}  // namespace tuckaway
