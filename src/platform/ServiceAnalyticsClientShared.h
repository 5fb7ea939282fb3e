#pragma once
// What the analytics client's threads share (ServiceAnalyticsClient.h): the
// outbox of usage events, mirrored in memory, and the queue of posts that
// the upload thread works through. The configuration and the secret do not
// change once the upload thread runs; the outbox and the upload queue have
// a mutex each.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "kit/PrivateFiles.h"
#include "platform/HttpsClient.h"
#include "platform/ServiceAnalyticsClient.h"

namespace platform {

struct ServiceAnalyticsClient::Shared {
    explicit Shared(AnalyticsConfiguration c) : configuration(std::move(c)) {}

    const AnalyticsConfiguration configuration;
    std::string secret;

    // The outbox, mirrored in memory once loaded. Each event gets a number
    // in this run, so that a sent batch leaves even when older events were
    // trimmed or the outbox was emptied while it was on its way.
    struct Event {
        std::uint64_t number = 0;
        std::string line;
    };
    std::mutex outboxMutex;
    std::deque<Event> events;
    std::uint64_t nextNumber = 1;
    bool outboxLoaded = false;
    // The file no longer holds what `events` does (a write failed): the next
    // change writes it whole.
    bool outboxDirty = false;
    // Something that is not ours stands where the outbox or its folder
    // should be: the events are kept in memory only, this run.
    bool outboxRefused = false;

    std::atomic<bool> eventsAllowed{true};
    // The capture queue's: the newest event that a flush queued so far
    // covers. A flush is queued when a whole batch has come since.
    std::uint64_t flushedThrough = 0;

    enum class UploadKind { events, crashReport };
    struct Upload {
        UploadKind kind = UploadKind::events;
        // Events: the newest to send (later ones wait for their own batch).
        std::uint64_t through = 0;
        // A crash report's upload: its folder's name in outgoing/.
        std::string identifier;
        // A report of this run: its delegate hears how the upload went.
        std::optional<PendingCrashReport> report;
        std::weak_ptr<CrashReportDelegate> delegate;
    };
    mutable std::mutex uploadMutex;
    std::condition_variable uploadChanged;
    std::deque<Upload> uploads;
    bool uploading = false;
    bool eventsQueued = false;
    // A post of events failed: the rest wait for the next start.
    bool eventsFailed = false;
    bool finishing = false;
    std::shared_ptr<HttpsCancellation> current;
    UploadKind currentKind = UploadKind::events;

    HttpsRequest request(const std::string& url, long timeoutSeconds) const;

    // --- The outbox (any thread) ---

    // The outbox's folder, reached from the top without following a link;
    // refused once (with a log line) when something else stands there.
    kit::PrivateFolder outboxFolderLocked(bool create);
    // The file's events; an outbox larger than any we write (or a pipe, a
    // folder) is set aside under its first free kept-copy name
    // (kit/KeptCopy.h), a link is left alone.
    std::vector<std::string> readOutboxFileLocked();
    void loadOutboxLocked();
    void outboxWriteFailedLocked(const std::error_code& ec);
    void writeOutboxLocked();
    // At the end: an outbox that could not be written gets one more try.
    void writeOutboxIfDirty();
    std::vector<std::string> outboxLines();
    // The newest event's number (0 for none).
    std::uint64_t loadOutbox();
    // The event's number.
    std::uint64_t appendEvent(const std::string& line);
    // Up to `count` of the oldest events, none newer than `through`.
    std::vector<Event> firstEvents(std::size_t count, std::uint64_t through);
    void removeEventsThrough(std::uint64_t number);
    void clearOutbox();

    // --- The upload queue ---

    void queueUpload(Upload upload);
    // Capture queue: asks for the events through `through` to be sent.
    void queueEventsFlush(std::uint64_t through);
    // Withdrawn leave: no events are sent, not even those on their way.
    void dropEventUploads();

    // One post, which finish() (and for events the withdrawn leave) can end.
    template <class Post>
    HttpsResponse post(UploadKind kind, HttpsRequest request, Post&& send);

    // The program's end: no more posts, and the one under way ends.
    void endUploads();

    bool isFinishing() const;

    // --- The upload thread ---

    void uploadLoop();

    void sendEvents(std::uint64_t through);

    // The spool's outgoing folder, reached from the top.
    kit::PrivateFolder outgoingFolder(bool create) const;

    void sendCrashReport(const Upload& upload);

    static void tellDelegate(std::weak_ptr<CrashReportDelegate> delegate, const PendingCrashReport& report,
                             const HttpsResponse& sent);
};

}  // namespace platform
