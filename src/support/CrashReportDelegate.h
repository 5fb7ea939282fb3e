#pragma once
// Connects the application to the analytics and crash-report client: starts
// it with the application's secret and both services, counts a previous
// run's crash, and answers for its reports — at once when the user always
// sends reports, otherwise after asking with the feedback form in its
// crash-report mode. The form can add the user's description (with or
// without the system profile) and an image as the reports' attachments.
//
// One process-wide instance (shared()). Main thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Analytics.h"

namespace tuckaway {

class CrashReportDelegate : public platform::CrashReportDelegate,
                            public std::enable_shared_from_this<CrashReportDelegate> {
public:
    static std::shared_ptr<CrashReportDelegate> shared();
    CrashReportDelegate();

    // The application's secret with the analytics service, from the
    // configuration (platform::configuredAnalyticsAppSecret()): a GUID of 32
    // lower-case hexadecimal digits in groups of 8-4-4-4-12; empty when the
    // configuration holds none or something else. Never logged.
    const std::string appSecret;
    std::optional<platform::CrashAttachment> binaryAttachment;
    std::optional<platform::CrashAttachment> textAttachment;
    bool crashCleared = false;

    // Start-up: registers "NSApplicationCrashOnExceptions", makes this the
    // client's delegate, starts the client and installs the confirmation
    // handler. Nothing happens without a client. From then on the client
    // keeps and sends usage events only while "allowAnalytics" is set:
    // clearing it drops the events waiting to be sent.
    void startCrashReporting();

    // The confirmation handler: counts the crash, records "App Crashed" and
    // answers send or don't send. Always true.
    bool confirmCrashReports(const std::vector<platform::PendingCrashReport>& reports);

    // Shows the feedback form modally in its crash-report mode; true when the
    // user chose to send. Runs the runner set below; without one logs
    // "Unable to show Crash report window." and answers false.
    bool customCrashAlert();
    using CrashAlertRunner = std::function<bool()>;
    static void setCrashAlertRunner(CrashAlertRunner runner);

    void crashTextAttachment(const std::string& text, bool includeProfile);
    void imageAttachment(const std::string& url, const std::string& fileName);

    // The client's delegate callbacks.
    bool shouldProcessReport(const platform::PendingCrashReport&) override { return true; }
    void willSendReport(const platform::PendingCrashReport&) override;
    void didSucceedSendingReport(const platform::PendingCrashReport&) override;
    void didFailSendingReport(const platform::PendingCrashReport&, const std::string& error) override;
    std::vector<platform::CrashAttachment> attachmentsForReport(const platform::PendingCrashReport&) override;

    // Whether a text is in the secret's GUID form.
    static bool isGuid(const std::string& text);

private:
    std::uint64_t consentObserver_ = 0;
    std::uint64_t consentConfiguration_ = 0;
};

}  // namespace tuckaway
