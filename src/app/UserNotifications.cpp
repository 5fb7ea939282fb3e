/*
 * Filters the program's notifications by kind, using their switches in user defaults, and delivers
 * those that pass through the platform's notification centre. It also builds the confirmation
 * alert. Each switch is read at the moment of posting, so a change takes effect with the next
 * notification.
 */
#include "app/UserNotifications.h"

#include "kit/Bundle.h"
#include "kit/UserDefaults.h"
#include "model/Environment.h"
#include "ui/Alert.h"

namespace tuckaway {

bool userNotificationKindAllowed(std::string_view kind) {
    auto& defaults = kit::UserDefaults::standard();
    if (kind == "Tuckaway Started" || kind == "Tuckaway Stopped") return !defaults.boolForKey("disableNotifications");
    if (kind == "Application Ready") return !defaults.boolForKey("disableAppReadyNotifications");
    if (kind == "Application Notice") return !defaults.boolForKey("disableOtherNotifications");
    if (kind == "Configuration Warning") return !defaults.boolForKey("disableMisconfigWarnings");
    // An unknown kind falls through to false, and so does a kind that differs only in letter case,
    // since the comparison is exact.
    return false;
}

void postUserNotification(std::string_view kind, const std::string& title, const std::string& text) {
    if (!userNotificationKindAllowed(kind)) return;
    // The kind is checked before the title. When the platform or its centre is missing, the call
    // returns without delivering anything.
    if (title.empty()) return;
    auto p = platformPtr();
    if (!p || !p->userNotifications) return;
    p->userNotifications->deliver(platform::UserNotification{title, text, ""});
}

void presentUserNotificationsWhileFrontmost() {
    auto p = platformPtr();
    if (p && p->userNotifications) p->userNotifications->setPresentsWhileFrontmost(shouldPresentUserNotification());
}

std::shared_ptr<kit::Alert> makeConfirmationAlert(const std::string& message, const std::string& information) {
    auto alert = kit::Alert::make();
    alert->setMessageText(message);
    alert->setInformativeText(information);
    alert->setAlertStyle(kit::AlertStyle::warning);
    alert->addButton(kit::localized("Cancel", "Cancel button title"));
    alert->addButton(kit::localized("Continue", "Continue button title"));
    for (std::size_t i = 0; i < alert->buttons().size(); ++i) alert->button(i).refusesFirstResponder = true;
    return alert;
}

}  // namespace tuckaway
