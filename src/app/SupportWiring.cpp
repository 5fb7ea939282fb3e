/*
 * Fills the feedback form's service hooks with lambdas that reach the system information, the file
 * controller, the platform's analytics and the crash-report delegate when they are called, not
 * when they are installed. It also gives the crash-report delegate its form runner, clears
 * temporary files left behind and gives the information sheet its two text sources.
 */
#include "app/SupportWiring.h"

#include "app/ShellWindows.h"
#include "model/Environment.h"
#include "platform/Platform.h"
#include "support/CrashReportDelegate.h"
#include "support/FeedbackForm.h"
#include "support/FeedbackMailer.h"
#include "support/FeedbackServices.h"
#include "support/FileController.h"
#include "support/InfoViewController.h"
#include "support/SystemInformation.h"
#include "ui/Window.h"

namespace tuckaway {

void installSupportWiring(std::weak_ptr<ShellWindows> shellWindows) {
    auto& services = feedbackServices();
    services.systemInfo = [] { return systemInfo(); };
    services.settingsPropertyListPath = [] { return FileController::shared().settingsPropertyListPath(); };
    services.previousRunCrashed = [] {
        auto p = platformPtr();
        // No platform, or no analytics, counts as no crash in the last session.
        return p && p->analytics && p->analytics->hasCrashedInLastSession();
    };
    services.crashCleared = [] { return CrashReportDelegate::shared()->crashCleared; };
    services.crashTextAttachment = [](const std::string& text, bool includeProfile) {
        CrashReportDelegate::shared()->crashTextAttachment(text, includeProfile);
    };
    services.imageAttachment = [](const std::string& url, const std::string& fileName) {
        CrashReportDelegate::shared()->imageAttachment(url, fileName);
    };
    services.showInformationSheet = [shellWindows](kit::Window& window) {
        // The shell is held weakly; once it is gone, a request for the sheet does nothing.
        if (auto shell = shellWindows.lock()) shell->showInfoSheet(window.shared_from_this());
    };

    CrashReportDelegate::setCrashAlertRunner([] { return runFeedbackCrashReportForm(); });
    // A system profile left behind by a run that was ended mid-send.
    FeedbackMailer::removeLeftoverTemporaryFiles();

    setInfoSheetTexts({[] { return systemInfo(); }, [] { return FileController::shared().settingsText(); }});
}

}  // namespace tuckaway
