#pragma once
// The usage-analytics and crash-report client: the application starts it with
// its secret and the services it wants, records usage events, and answers for
// the crash reports of an earlier run that crashed.
//
// How events and reports are kept and sent is the client's own affair; the
// application relies only on the calls below.
//
// Threads: the calls below are made on the main thread and never wait on the
// network; the client keeps and sends on threads of its own. Delegate calls
// and the confirmation handler come on the main run loop.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace platform {

enum class AnalyticsService { analytics, crashReports };

// An attachment to a crash report: text (content type "text/plain") or data.
struct CrashAttachment {
    std::string data;
    std::string fileName;
    std::string contentType = "text/plain";
};

// A report of an earlier run's crash waiting for an answer.
struct PendingCrashReport {
    std::string identifier;
    std::string summary;  // one line: the signal and where
};

enum class CrashReportAnswer { send, dontSend };

class CrashReportDelegate {
public:
    virtual ~CrashReportDelegate() = default;
    virtual bool shouldProcessReport(const PendingCrashReport&) { return true; }
    virtual void willSendReport(const PendingCrashReport&) {}
    virtual void didSucceedSendingReport(const PendingCrashReport&) {}
    virtual void didFailSendingReport(const PendingCrashReport&, const std::string& /*error*/) {}
    // The attachments of a report, in order.
    virtual std::vector<CrashAttachment> attachmentsForReport(const PendingCrashReport&) { return {}; }
};

class AnalyticsClient {
public:
    using Properties = std::map<std::string, std::string>;
    // Receives the pending reports; returns true when the application gives
    // the answer itself (through notifyUserConfirmation()).
    using ConfirmationHandler = std::function<bool(const std::vector<PendingCrashReport>&)>;

    virtual ~AnalyticsClient() = default;

    virtual void start(const std::string& appSecret, const std::vector<AnalyticsService>& services) = 0;
    virtual void trackEvent(const std::string& name, const Properties& properties = {}) = 0;

    virtual void setCrashReportsEnabled(bool enabled) = 0;
    virtual void setCrashReportDelegate(std::weak_ptr<CrashReportDelegate> delegate) = 0;
    virtual void setUserConfirmationHandler(ConfirmationHandler handler) = 0;
    // The application's answer for the pending reports.
    virtual void notifyUserConfirmation(CrashReportAnswer answer) = 0;
    // Whether the previous run of the application crashed.
    virtual bool hasCrashedInLastSession() const = 0;

    // The user's leave to keep and send usage events. Without it the events
    // waiting to be sent are dropped (a send of them under way is ended) and
    // none is kept or sent until it is given again. Given until told
    // otherwise; may be called before start().
    virtual void setUsageEventsAllowed(bool allowed) = 0;

    // The end of the application: waits a short while at most for a send
    // under way, then leaves whatever was not sent where the next start finds
    // it. Nothing is kept or sent afterwards. Later calls do nothing.
    virtual void finish() = 0;
};

}  // namespace platform
