#pragma once
// The analytics and crash-report client that talks to the analytics service
// over HTTPS.
//
// Usage events: each event is appended as one JSON line to an outbox file
// ("<support>/Analytics/outbox.jsonl") and sent in batches (a JSON object
// {"events": [...]}) to the events endpoint, at start and whenever a batch is
// full. The outbox keeps the newest `outboxLimit` events while the endpoint is
// down or not configured. Property values whose key names a secret or a
// hardware identifier (password, secret, token, serial, uuid, MAC address) are
// stored and sent as "<redacted>". Lines of the outbox that are no JSON object
// are skipped; an outbox file larger than 16 MB is set aside as
// "outbox.jsonl.bad" (".bad.2" and so on: never over one set aside before,
// kit/KeptCopy.h). A failed post leaves the events for the next start.
// Without the user's leave (setUsageEventsAllowed(false)) the outbox is
// emptied and nothing is kept or sent.
//
// Crash reports: start() with the crash-report service installs the crash
// handler (CrashHandler.h) writing into "<support>/CrashReports", and takes
// the reports an earlier run left there: those are the previous run's crash
// (hasCrashedInLastSession()). The confirmation handler receives them on the
// main run loop, after the call that installed it; the application answers
// with notifyUserConfirmation(). A report to send is symbolised, put with the
// delegate's attachments into "<support>/CrashReports/outgoing/<id>/", and
// posted as multipart form data (field "report": the symbolised text as
// "crash.txt"; one field "attachment" per attachment, with its file name and
// content type) to the crash-report endpoint. A failed upload stays in
// outgoing/ and is tried again at the next start without asking again; each
// upload is posted at most once per run. A report leaves the spool only once
// its upload copy is whole on disk; a copy that cannot be written (a full
// disk) leaves the report waiting for the next start. The client's folders
// are reached from the support folder down, one name at a time, and used
// from their descriptors (kit/PrivateFiles.h): a link at the support folder
// is refused by the kit in one line a run, a link in the place of one of the
// folders in it, of an upload or of the outbox with one log line, and
// nothing behind it is touched. Only the names the client gives ("crash-*")
// are read, renamed or removed in the spool and outgoing/, and in an
// upload's folder only its own regular files ("part-N", "parts.json", their
// ".tmp"); the folder goes only once empty. One that keeps anything else
// stays with it and holds no upload from then on: it is never sent again,
// and nothing of it is changed (an upload's folder that is there already is
// opened as it is, never re-moded; one the client makes is 0700).
// The spool keeps at most
// `spoolLimit` reports waiting and `spoolLimit` uploads. A report that cannot
// be read is set aside under the kept-copy name after the last copy of it
// ("*.bad", then ".bad.2" and so on: never over one set aside before or a
// person's entry, and numbered in the order they were made) and kept, at
// most `spoolLimit` copies. Each bound removes the oldest first, by the
// names: the crash's time and process number, then a copy's number.
//
// The application secret goes with every request as the "App-Secret" header;
// it is never written to a file or logged.
//
// Threads: the calls are made on the main thread and none of them waits on
// the network. Two threads of the client's own do the work: the capture
// queue keeps events and prepares reports on disk (its work is counted as
// activity, so a virtual clock waits for it: after the main loop is quiet,
// what was recorded is on disk), and the upload thread posts. A post is an
// outside event: the virtual clock does not wait for it; waitForUploads()
// does. finish() (also on destruction) waits at most `finishSeconds` for a
// post under way, then ends it; what was not sent stays on disk. The upload
// thread belongs to the program's end (kit/ProgramEnd.h): finish() waits a
// short while for it, the end waits for it too. Once the end's countdown
// has begun, finish()'s waits take their share of the end's one bound. A
// post in a library call that does not look at its connection (the TLS
// library reading the system's authorities) may still be under way when
// finish() returns: uploadsIdle() tells, waitForUploads() waits.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Analytics.h"

namespace platform {

struct AnalyticsConfiguration {
    // The application's support folder (…/Application Support/<identifier>).
    std::filesystem::path supportFolder;
    // HTTPS endpoints; empty: nothing is sent (events wait in the outbox,
    // approved reports in outgoing/).
    std::string eventsURL;
    std::string crashReportsURL;
    // A CA bundle to trust instead of the system's (tests).
    std::string caFile;
    std::size_t outboxLimit = 1000;
    std::size_t batchSize = 50;
    std::size_t spoolLimit = 10;
    // The whole time of one post: a batch of events, and a crash report
    // with its attachments (which may hold megabytes).
    long timeoutSeconds = 20;
    long crashReportTimeoutSeconds = 120;
    // The longest finish() waits for a post under way (real seconds).
    double finishSeconds = 1.0;
    // False: start() takes the spool's reports but installs no signal
    // handler (tests of the answer flow in a process that must not be
    // taken over).
    bool installSignalHandler = true;

    // The endpoints from the environment (TUCKAWAY_ANALYTICS_URL,
    // TUCKAWAY_CRASH_REPORTS_URL, TUCKAWAY_ANALYTICS_CA_FILE), else from the
    // main bundle's information ("TKAnalyticsURL", "TKCrashReportsURL").
    static AnalyticsConfiguration fromEnvironment(std::filesystem::path supportFolder);
};

// The application's secret for the analytics service: the environment's
// TUCKAWAY_ANALYTICS_SECRET, else the main bundle's "TKAnalyticsAppSecret";
// empty when neither is set.
std::string configuredAnalyticsAppSecret();

// The names of the client's folders and files under the support folder.
std::filesystem::path analyticsOutboxPath(const std::filesystem::path& supportFolder);
std::filesystem::path crashSpoolPath(const std::filesystem::path& supportFolder);

class ServiceAnalyticsClient : public AnalyticsClient {
public:
    explicit ServiceAnalyticsClient(AnalyticsConfiguration configuration);
    ~ServiceAnalyticsClient() override;

    void start(const std::string& appSecret, const std::vector<AnalyticsService>& services) override;
    void trackEvent(const std::string& name, const Properties& properties = {}) override;
    void setCrashReportsEnabled(bool enabled) override;
    void setCrashReportDelegate(std::weak_ptr<CrashReportDelegate> delegate) override;
    void setUserConfirmationHandler(ConfirmationHandler handler) override;
    void notifyUserConfirmation(CrashReportAnswer answer) override;
    bool hasCrashedInLastSession() const override;
    void setUsageEventsAllowed(bool allowed) override;
    void finish() override;

    // Asks for the outbox's events to be sent (in batches, until it is empty
    // or a post fails), as start() does.
    void flushEvents();
    // Waits, at most `limitSeconds` of real time, until no post is queued or
    // under way; true when none is. Work the capture queue still has in hand
    // may queue more: let the main loop become quiet first. Any thread but
    // the upload thread; for tests and the program's `wait uploads`.
    bool waitForUploads(double limitSeconds);
    // No post queued or under way.
    bool uploadsIdle() const;
    const AnalyticsConfiguration& configuration() const { return configuration_; }

    // What the client holds on disk, for the program's dump and for tests:
    // the outbox's events (each a JSON object text), the reports waiting for
    // an answer, and the uploads waiting for another try.
    std::vector<std::string> outboxEvents() const;
    std::vector<std::string> waitingReports() const;
    std::vector<std::string> waitingUploads() const;

    struct Shared;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    AnalyticsConfiguration configuration_;
};

}  // namespace platform
