#pragma once
// What the feedback form and mailer need from the rest of the application,
// as plain functions the application fills in at start-up. Each has a
// harmless default, so the form works (without crash reports and without a
// system profile) before anything is installed.
//
// Main thread only.

#include <functional>
#include <string>

#include "support/SmtpAccount.h"

namespace kit {
class Window;
}

namespace tuckaway {

struct FeedbackServices {
    // The system-information text that the system profile sends. Default: "".
    std::function<std::string()> systemInfo;
    // The path of the settings property list that the system profile sends.
    // Default: the user's Library folder, "Preferences", the bundle
    // identifier and ".plist".
    std::function<std::string()> settingsPropertyListPath;
    // The crash-report client: whether the previous run crashed, and whether
    // the crash-report delegate has answered for it this start. Defaults:
    // false, true (so the form never shows its crash-report texts).
    std::function<bool()> previousRunCrashed;
    std::function<bool()> crashCleared;
    // The crash delegate's attachments for the crash report. Defaults: none.
    std::function<void(const std::string& text, bool includeProfile)> crashTextAttachment;
    std::function<void(const std::string& path, const std::string& fileName)> imageAttachment;
    // Shows the information window as a sheet on `window`. Default: nothing.
    std::function<void(kit::Window& window)> showInformationSheet;
    // The sending account. Default: loadSmtpAccount() of the application's
    // support folder ("Tuckaway" in the user's Application Support).
    std::function<SmtpAccount()> smtpAccount;
};

// The process-wide services; fill in what the application provides.
FeedbackServices& feedbackServices();
// Back to the defaults (tests).
void resetFeedbackServices();

}  // namespace tuckaway
