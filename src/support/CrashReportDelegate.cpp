/*
 * Connects the analytics client to the application's crash handling. startCrashReporting registers
 * the crash-on-exceptions default, watches "allowAnalytics" so the client's permission for usage
 * events follows it, and starts the client with the checked secret and both services. It then
 * installs a confirmation handler that reaches confirmCrashReports through a weak pointer.
 * confirmCrashReports counts the crash and either sends at once or asks through the runner set by
 * setCrashAlertRunner; the form that runner shows fills textAttachment and binaryAttachment
 * through crashTextAttachment and imageAttachment, and attachmentsForReport hands both to the
 * client. The runner is a function-local static shared by every instance.
 */
#include "support/CrashReportDelegate.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "kit/RegularFile.h"
#include "kit/UserDefaults.h"
#include "model/Environment.h"
#include "model/Logger.h"
#include "model/UsageEvents.h"
#include "platform/ServiceAnalyticsClient.h"
#include "support/FeedbackMail.h"
#include "support/FileController.h"
#include "support/SystemInformation.h"

namespace tuckaway {

namespace {

// A function-local static, so the runner exists, empty, before any setCrashAlertRunner call, and
// all instances share it.
CrashReportDelegate::CrashAlertRunner& crashReportDelegateRunner() {
    static CrashReportDelegate::CrashAlertRunner runner;
    return runner;
}

// The client follows the user's leave for usage events.
void crashReportDelegateTellConsent() {
    // Does nothing without a platform or an analytics client; otherwise passes the current value
    // of "allowAnalytics" to the client.
    if (auto p = platformPtr(); p && p->analytics)
        p->analytics->setUsageEventsAllowed(kit::UserDefaults::standard().boolForKey("allowAnalytics"));
}

std::string crashReportDelegateSecret() {
    // Anything not in GUID form becomes empty, so appSecret, filled once by the constructor, is
    // either a well-formed GUID or empty.
    std::string secret = platform::configuredAnalyticsAppSecret();
    return CrashReportDelegate::isGuid(secret) ? secret : std::string();
}

}  // namespace

std::shared_ptr<CrashReportDelegate> CrashReportDelegate::shared() {
    // Made on the first call and kept for the process; because it is owned by a shared_ptr,
    // weak_from_this in startCrashReporting yields a usable weak pointer.
    static auto instance = std::make_shared<CrashReportDelegate>();
    return instance;
}

CrashReportDelegate::CrashReportDelegate() : appSecret(crashReportDelegateSecret()) {}

bool CrashReportDelegate::isGuid(const std::string& text) {
    // Example: "0123abcd-0000-4000-8000-000000000001" has 36 characters with hyphens at 8, 13, 18
    // and 23, so it passes; the same text with "ABCD" fails, because only lower-case hexadecimal
    // digits are accepted.
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

void CrashReportDelegate::startCrashReporting() {
    // Registered before the client check, so the default is in place even when there is no client.
    kit::UserDefaults::standard().registerDefaults(kit::Dictionary{{"NSApplicationCrashOnExceptions", true}});
    auto p = platformPtr();
    if (!p || !p->analytics) return;
    auto& client = *p->analytics;
    // Never the value itself.
    if (appSecret.empty())
        TKLOG_AT(LogCategory::application, LogType::info, "startCrashReporting()",
                 platform::configuredAnalyticsAppSecret().empty()
                     ? "No analytics application secret is configured"
                     : "The configured analytics application secret is not a GUID; it is not used");
    auto& defaults = kit::UserDefaults::standard();
    // An earlier observer is removed only when the defaults have not been configured anew since it
    // was added, so a second call in the same configuration does not stack a second consent
    // observer.
    if (consentObserver_ && consentConfiguration_ == defaults.configurationNumber())
        defaults.removeObserver(consentObserver_);
    consentConfiguration_ = defaults.configurationNumber();
    consentObserver_ = defaults.addObserver("allowAnalytics", this,
                                            [](const kit::DefaultsChange&) { crashReportDelegateTellConsent(); });
    // Before the start, which sends what waits only with leave.
    crashReportDelegateTellConsent();
    // The client gets a weak pointer, so it does not keep this object alive; shared() does.
    client.setCrashReportDelegate(weak_from_this());
    client.setCrashReportsEnabled(true);
    client.start(appSecret, {platform::AnalyticsService::analytics, platform::AnalyticsService::crashReports});
    std::weak_ptr<CrashReportDelegate> weakSelf = weak_from_this();
    // Installed after start; if the delegate is gone when reports come, the handler answers true
    // without asking anyone.
    client.setUserConfirmationHandler([weakSelf](const std::vector<platform::PendingCrashReport>& reports) {
        auto self = weakSelf.lock();
        return self ? self->confirmCrashReports(reports) : true;
    });
}

bool CrashReportDelegate::confirmCrashReports(const std::vector<platform::PendingCrashReport>&) {
    auto p = platformPtr();
    // Without a client, or without a crash in the last session, there is nothing to confirm: it
    // returns true without counting or recording anything.
    if (!p || !p->analytics || !p->analytics->hasCrashedInLastSession()) return true;
    auto& defaults = kit::UserDefaults::standard();
    // The stored count rises by one for each crashed session seen here, for example from 2 to 3,
    // and the new value goes into the "App Crashed" event.
    const auto count = defaults.incrementIntegerForKey("crashCount");
    recordUsageEvent("App Crashed", {{"Crash Count", std::to_string(count)}});
    platform::CrashReportAnswer answer = platform::CrashReportAnswer::dontSend;
    // Always-send skips the form, and the "Always send reports" text with the profile is attached
    // only while analytics are allowed; otherwise the form decides, and a missing runner or a
    // declined form leaves dontSend.
    if (defaults.boolForKey("alwaysSendCrashReports")) {
        if (defaults.boolForKey("allowAnalytics")) crashTextAttachment("Always send reports", true);
        answer = platform::CrashReportAnswer::send;
    } else if (customCrashAlert()) {
        answer = platform::CrashReportAnswer::send;
    }
    // The client is asked again: the form's modal run may have taken long.
    if (auto again = platformPtr(); again && again->analytics) again->analytics->notifyUserConfirmation(answer);
    // Set whatever the answer was.
    crashCleared = true;
    return true;
}

bool CrashReportDelegate::customCrashAlert() {
    auto& runner = crashReportDelegateRunner();
    if (!runner) {
        TKLOG_AT(LogCategory::application, LogType::error, "customCrashAlert()", "Unable to show Crash report window.");
        return false;
    }
    // Whatever the runner returns is the answer; true means send.
    return runner();
}

void CrashReportDelegate::setCrashAlertRunner(CrashAlertRunner runner) { crashReportDelegateRunner() = std::move(runner); }

void CrashReportDelegate::crashTextAttachment(const std::string& text, bool includeProfile) {
    platform::CrashAttachment attachment;
    if (includeProfile) {
        // With the profile, the text, the system information and the settings text are joined by
        // blank lines under a .plist name; without it, the text alone goes as message.txt.
        attachment.data = text + "\n\n" + systemInfo() + "\n\n" + FileController::shared().settingsText();
        attachment.fileName = "message+prefs.plist";
    } else {
        attachment.data = text;
        attachment.fileName = "message.txt";
    }
    // Empty data leaves any earlier text attachment in place; anything else replaces it.
    if (attachment.data.empty()) return;
    attachment.contentType = "text/plain";
    textAttachment = std::move(attachment);
}

void CrashReportDelegate::imageAttachment(const std::string& url, const std::string& fileName) {
    std::filesystem::path path = url.rfind("file://", 0) == 0 ? url.substr(7) : url;
    std::string extension = path.extension().string();
    if (!extension.empty()) extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    std::string contentType;
    // Only jpg, jpeg and png are taken; any other extension returns without touching
    // binaryAttachment.
    if (extension == "jpg" || extension == "jpeg") contentType = "image/jpeg";
    else if (extension == "png") contentType = "image/png";
    else return;
    // Only a regular file is attached: a pipe, a folder or a device in its
    // place (or a file too large) leaves the attachment as it was.
    kit::RegularFile file = kit::readRegularFile(path, kFeedbackAttachmentMaxBytes);
    if (!file) {
        TKLOG_AT(LogCategory::application, LogType::error, "imageAttachment(url:fileName:)",
                 "Attachment data from URL failed: " + path.string() + ": " + file.error);
        return;
    }
    // Replaces any earlier image; the attachment is named by the given fileName, not by the path.
    binaryAttachment = platform::CrashAttachment{std::move(file.bytes), fileName, contentType};
}

void CrashReportDelegate::willSendReport(const platform::PendingCrashReport&) {
    TKLOG_AT(LogCategory::application, LogType::info, "crashes(_:willSend:)", "willSend crash report");
}

void CrashReportDelegate::didSucceedSendingReport(const platform::PendingCrashReport&) {
    recordUsageEvent("crashes: didSucceedSending");
    TKLOG_AT(LogCategory::application, LogType::info, "crashes(_:didSucceedSending:)", "didSucceedSending crash report");
}

void CrashReportDelegate::didFailSendingReport(const platform::PendingCrashReport&, const std::string&) {
    // Only the event is recorded; the error text is dropped.
    recordUsageEvent("crashes: didFailSending");
}

std::vector<platform::CrashAttachment> CrashReportDelegate::attachmentsForReport(const platform::PendingCrashReport&) {
    TKLOG_AT(LogCategory::application, LogType::info, "attachments(with:for:)", "crash report adding attachments");
    std::vector<platform::CrashAttachment> out;
    // Text comes before image, and with neither set the report gets no attachments; both stay set
    // after this call, so later reports get the same ones.
    if (textAttachment) out.push_back(*textAttachment);
    if (binaryAttachment) out.push_back(*binaryAttachment);
    return out;
}

}  // namespace tuckaway
