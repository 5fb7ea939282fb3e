/*
 * Keeps the usage-event outbox and drives the upload thread for the client's shared state. Events
 * live in a deque mirrored to the outbox file under outboxMutex, and each gets a number in this
 * run. That number lets sendEvents remove exactly the batch it posted, even if events were trimmed
 * or cleared meanwhile. queueEventsFlush and queueUpload feed a queue under uploadMutex, which
 * uploadLoop empties one upload at a time into sendEvents or sendCrashReport. Every post goes
 * through post(), so endUploads and dropEventUploads can cancel it, and crash results reach the
 * delegate on the main run loop.
 */
#include "platform/ServiceAnalyticsClientShared.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include <nlohmann/json.hpp>

#include "kit/RegularFile.h"
#include "kit/RunLoop.h"
#include "kit/Thread.h"
#include "platform/ServiceClientFolders.h"

namespace platform {

HttpsRequest ServiceAnalyticsClient::Shared::request(const std::string& url, long timeoutSeconds) const {
    HttpsRequest r;
    r.url = url;
    r.caFile = configuration.caFile;
    r.timeoutSeconds = timeoutSeconds;
    // The header is added only for a non-empty secret; the secret itself goes nowhere but this
    // header.
    if (!secret.empty()) r.headers.push_back("App-Secret: " + secret);
    return r;
}

// --- The outbox (any thread) ---

kit::PrivateFolder ServiceAnalyticsClient::Shared::outboxFolderLocked(bool create) {
    // Once refused, the outbox stays refused for the rest of the run: callers get an empty folder
    // and the events stay in memory.
    if (outboxRefused) return {};
    kit::PrivateFolder folder =
        serviceClientFolder(configuration.supportFolder, kServiceClientOutboxFolder, create,
                            " and usage events are kept in memory only", &outboxRefused);
    return folder;
}

std::vector<std::string> ServiceAnalyticsClient::Shared::readOutboxFileLocked() {
    std::vector<std::string> out;
    kit::PrivateFolder folder = outboxFolderLocked(false);
    if (!folder) return out;
    const std::string name = kServiceClientOutbox;
    kit::RegularFile file = folder.readFile(name, kServiceClientOutboxMaxBytes);
    // A failed read is told apart by what stands at the name: nothing (an empty outbox), a link
    // (refused, left alone), or anything else, such as a file that is too large, which is moved
    // aside.
    if (!file) {
        kit::PrivateFolder::Kind kind{};
        if (!folder.exists(name, &kind)) return out;
        if (kind == kit::PrivateFolder::Kind::link) {
            outboxRefused = true;
            serviceClientLog("a symbolic link at " + (folder.path() / name).string() +
                             " is refused; it is left as it is and usage events are kept in memory only");
        } else {
            // Never over one set aside before: the next is ".bad.2", and so on.
            std::string why;
            if (const auto aside = folder.moveAside(name, ".bad", why)) {
                serviceClientLog("the outbox " + (folder.path() / name).string() + " cannot be read (" +
                                 file.error + "); it is set aside as " + *aside);
            } else {
                // Not written over either.
                outboxRefused = true;
                serviceClientLog("the outbox " + (folder.path() / name).string() + " cannot be read (" +
                                 file.error + ") nor set aside (" + why +
                                 "); it is left as it is and usage events are kept in memory only");
            }
        }
        return out;
    }
    std::istringstream in(file.bytes);
    // Only lines that are JSON objects go into a batch.
    for (std::string line; std::getline(in, line);)
        if (auto parsed = nlohmann::json::parse(line, nullptr, false); parsed.is_object()) out.push_back(line);
    return out;
}

void ServiceAnalyticsClient::Shared::loadOutboxLocked() {
    if (outboxLoaded) return;
    // The outbox is loaded at most once per run; clearOutbox also sets this, so a cleared file is
    // never read back.
    outboxLoaded = true;
    for (auto& line : readOutboxFileLocked()) events.push_back({nextNumber++, std::move(line)});
}

void ServiceAnalyticsClient::Shared::outboxWriteFailedLocked(const std::error_code& ec) {
    // Only the first failure in a row is logged; outboxDirty stays set until a whole write or
    // removal succeeds.
    if (!outboxDirty)
        serviceClientLog("cannot write the outbox " + analyticsOutboxPath(configuration.supportFolder).string() +
                         " (" + ec.message() + "); its events are kept and it is written again with the next event");
    outboxDirty = true;
}

void ServiceAnalyticsClient::Shared::writeOutboxLocked() {
    // The folder is created only when there is something to write; with no events, a missing
    // folder means nothing needs removing.
    kit::PrivateFolder folder = outboxFolderLocked(!events.empty());
    if (!folder) return;
    const std::string name = kServiceClientOutbox;
    kit::PrivateFolder::Kind kind{};
    // A link at the outbox name refuses the outbox for the run instead of being written through or
    // replaced.
    if (folder.exists(name, &kind) && kind == kit::PrivateFolder::Kind::link) {
        outboxRefused = true;
        serviceClientLog("a symbolic link at " + (folder.path() / name).string() +
                         " is refused; it is left as it is and usage events are kept in memory only");
        return;
    }
    std::error_code ec;
    if (events.empty()) {
        if (folder.removeFile(name, ec)) outboxDirty = false;
        return;
    }
    std::string text;
    for (const auto& e : events) text += e.line + "\n";
    // The whole list is rewritten, which also repairs a file left stale by an earlier failed
    // append.
    if (folder.writeFile(name, text, ec)) outboxDirty = false;
    else outboxWriteFailedLocked(ec);
}

void ServiceAnalyticsClient::Shared::writeOutboxIfDirty() {
    std::lock_guard lock(outboxMutex);
    if (outboxDirty) writeOutboxLocked();
}

std::vector<std::string> ServiceAnalyticsClient::Shared::outboxLines() {
    std::lock_guard lock(outboxMutex);
    if (!outboxLoaded) {
        // Only a look: nothing set aside, nothing remembered.
        std::vector<std::string> out;
        // This is only a look for the dump: the folder is not created, a bad file is not set
        // aside, and no flag changes.
        kit::PrivateFolder folder = outboxRefused ? kit::PrivateFolder()
                                                  : serviceClientFolder(configuration.supportFolder,
                                                                        kServiceClientOutboxFolder, false);
        if (!folder) return out;
        auto file = folder.readFile(kServiceClientOutbox, kServiceClientOutboxMaxBytes);
        std::istringstream in(file.bytes);
        for (std::string line; std::getline(in, line);)
            if (auto parsed = nlohmann::json::parse(line, nullptr, false); parsed.is_object()) out.push_back(line);
        return out;
    }
    std::vector<std::string> out;
    for (const auto& e : events) out.push_back(e.line);
    return out;
}

std::uint64_t ServiceAnalyticsClient::Shared::loadOutbox() {
    std::lock_guard lock(outboxMutex);
    loadOutboxLocked();
    // 0 means no events; queueEventsFlush then queues nothing.
    return events.empty() ? 0 : events.back().number;
}

std::uint64_t ServiceAnalyticsClient::Shared::appendEvent(const std::string& line) {
    std::lock_guard lock(outboxMutex);
    loadOutboxLocked();
    events.push_back({nextNumber++, line});
    // The file is rewritten whole when the limit is crossed or it is stale, and appended to
    // otherwise. With outboxLimit 1000, the 1001st event drops the oldest and writes the 1000
    // newest.
    if (events.size() > configuration.outboxLimit || outboxDirty) {
        while (events.size() > configuration.outboxLimit) events.pop_front();
        writeOutboxLocked();
    } else if (kit::PrivateFolder folder = outboxFolderLocked(true)) {
        // Appended without following a link; a failed append takes
        // itself back, and the file is written whole next time.
        std::error_code ec;
        if (!folder.appendFile(kServiceClientOutbox, line + "\n", ec)) {
            // A link at the name makes the append fail with too_many_symbolic_link_levels;
            // writeOutboxLocked then finds the link and refuses the outbox.
            if (ec == std::errc::too_many_symbolic_link_levels) writeOutboxLocked();  // refuses the link
            else outboxWriteFailedLocked(ec);
        }
    }
    return events.back().number;
}

auto ServiceAnalyticsClient::Shared::firstEvents(std::size_t count, std::uint64_t through) -> std::vector<Event> {
    std::lock_guard lock(outboxMutex);
    loadOutboxLocked();
    std::vector<Event> out;
    for (const auto& e : events) {
        // Numbers rise along the deque, so the result is a prefix. With count 50, through 120 and
        // events 71..200, it returns 71..120.
        if (out.size() >= count || e.number > through) break;
        out.push_back(e);
    }
    return out;
}

void ServiceAnalyticsClient::Shared::removeEventsThrough(std::uint64_t number) {
    std::lock_guard lock(outboxMutex);
    bool removed = false;
    // Removal goes by number, not count: a batch through 120 removes nothing newer, even if
    // trimming already took some of its events.
    while (!events.empty() && events.front().number <= number) {
        events.pop_front();
        removed = true;
    }
    if (removed) writeOutboxLocked();
}

void ServiceAnalyticsClient::Shared::clearOutbox() {
    std::lock_guard lock(outboxMutex);
    outboxLoaded = true;
    events.clear();
    writeOutboxLocked();
}

    // --- The upload queue ---
// --- The upload queue ---

void ServiceAnalyticsClient::Shared::queueUpload(Upload upload) {
    {
        std::lock_guard lock(uploadMutex);
        // Once finishing, nothing more is queued; the files stay for the next start.
        if (finishing) return;
        if (upload.kind == UploadKind::events) {
            // After a failed event post, no further event uploads are queued this run.
            if (eventsFailed) return;
            // At most one events upload waits in the queue; a later flush only widens its
            // `through`.
            if (eventsQueued) {
                for (auto& queued : uploads)
                    if (queued.kind == UploadKind::events) queued.through = std::max(queued.through, upload.through);
                return;
            }
            eventsQueued = true;
        }
        uploads.push_back(std::move(upload));
    }
    uploadChanged.notify_all();
}

void ServiceAnalyticsClient::Shared::queueEventsFlush(std::uint64_t through) {
    // Without a URL or the user's leave, the events simply stay in the outbox.
    if (through == 0 || configuration.eventsURL.empty() || !eventsAllowed.load()) return;
    flushedThrough = std::max(flushedThrough, through);
    Upload upload;
    upload.through = through;
    queueUpload(std::move(upload));
}

void ServiceAnalyticsClient::Shared::dropEventUploads() {
    std::lock_guard lock(uploadMutex);
    std::erase_if(uploads, [](const Upload& u) { return u.kind == UploadKind::events; });
    eventsQueued = false;
    // Queued crash uploads are kept; only an event post under way is cancelled.
    if (current && currentKind == UploadKind::events) current->cancel();
}

template <class Post>
HttpsResponse ServiceAnalyticsClient::Shared::post(UploadKind kind, HttpsRequest request, Post&& send) {
    auto cancellation = std::make_shared<HttpsCancellation>();
    {
        std::lock_guard lock(uploadMutex);
        // The check and the registration of `current` happen under one lock. Either endUploads or
        // dropEventUploads sees this post and cancels it, or the post is refused here.
        if (finishing || (kind == UploadKind::events && !eventsAllowed.load())) {
            HttpsResponse none;
            none.error = "The transfer was cancelled.";
            return none;
        }
        current = cancellation;
        currentKind = kind;
    }
    request.cancellation = cancellation;
    // The send runs outside the lock, so a cancel can reach it while it is under way.
    HttpsResponse response = send(request);
    std::lock_guard lock(uploadMutex);
    current.reset();
    return response;
}

void ServiceAnalyticsClient::Shared::endUploads() {
    {
        std::lock_guard lock(uploadMutex);
        // `finishing` is set first, so any post that begins later is refused by post().
        finishing = true;
        if (current) current->cancel();
    }
    uploadChanged.notify_all();
}

bool ServiceAnalyticsClient::Shared::isFinishing() const {
    std::lock_guard lock(uploadMutex);
    return finishing;
}

    // --- The upload thread ---
// --- The upload thread ---

void ServiceAnalyticsClient::Shared::uploadLoop() {
    kit::setCurrentThreadName("TK Analytics Upload");
    for (;;) {
        Upload upload;
        {
            std::unique_lock lock(uploadMutex);
            uploadChanged.wait(lock, [&] { return finishing || !uploads.empty(); });
            if (finishing) {
                // What is left stays on disk for the next start.
                uploads.clear();
                eventsQueued = false;
                break;
            }
            upload = std::move(uploads.front());
            uploads.pop_front();
            if (upload.kind == UploadKind::events) eventsQueued = false;
            // `uploading` is set in the same locked step that takes the upload. The queue is
            // therefore never seen empty while an upload is in hand but not yet marked.
            uploading = true;
        }
        if (upload.kind == UploadKind::events) sendEvents(upload.through);
        else sendCrashReport(upload);
        {
            std::lock_guard lock(uploadMutex);
            uploading = false;
        }
        uploadChanged.notify_all();
    }
    // A final wake, so waiters learn that the thread has ended.
    uploadChanged.notify_all();
}

void ServiceAnalyticsClient::Shared::sendEvents(std::uint64_t through) {
    // A batchSize of 0 is treated as 1.
    const std::size_t batch = std::max<std::size_t>(configuration.batchSize, 1);
    // The leave is checked before each batch, so a withdrawal stops the loop after the current
    // post.
    while (eventsAllowed.load()) {
        const auto events = firstEvents(batch, through);
        if (events.empty()) return;
        std::string body = "{\"events\":[";
        // Each line is already a JSON object text, so two events give {"events":[{…},{…}]}.
        for (std::size_t i = 0; i < events.size(); ++i) body += (i ? "," : "") + events[i].line;
        body += "]}";
        const auto sent = post(UploadKind::events, request(configuration.eventsURL, configuration.timeoutSeconds), [&](const HttpsRequest& r) {
            return httpsPost(r, body, "application/json");
        });
        if (!sent) {
            std::lock_guard lock(uploadMutex);
            // A failure caused by the end or by a withdrawn leave is not counted as the endpoint
            // failing.
            if (!finishing && eventsAllowed.load()) eventsFailed = true;
            return;
        }
        // Only events up to the last one sent go, by number.
        removeEventsThrough(events.back().number);
    }
}

kit::PrivateFolder ServiceAnalyticsClient::Shared::outgoingFolder(bool create) const {
    return serviceClientOutgoing(configuration.supportFolder, create);
}

void ServiceAnalyticsClient::Shared::sendCrashReport(const Upload& upload) {
    std::optional<std::vector<MultipartPart>> parts;
    // Nothing is created; a missing outgoing/ or upload folder means no parts.
    kit::PrivateFolder outgoing = outgoingFolder(false);
    kit::PrivateFolder folder;
    if (outgoing) {
        std::error_code ec;
        folder = serviceClientUploadFolder(outgoing, upload.identifier, ec);
    }
    // Parts come back only when the list and every part it names are whole on disk.
    if (folder) parts = serviceClientReadUpload(folder, true);
    HttpsResponse sent;
    if (parts) {
        sent = post(UploadKind::crashReport, request(configuration.crashReportsURL, configuration.crashReportTimeoutSeconds),
                    [&](const HttpsRequest& r) { return httpsPostMultipart(r, *parts); });
    } else {
        sent.error = "the report's files are incomplete";
    }
    if (sent) {
        // On success the upload's own files go, then its folder if empty; on failure it stays for
        // the next start.
        serviceClientRemoveUpload(outgoing, upload.identifier);
    } else if (isFinishing()) {
        // When finishing, a failure is usually the cancellation itself, so the delegate hears
        // nothing.
        return;  // kept for the next start; nobody is told any more
    }
    // Only reports of this run carry `report`; uploads left by earlier runs tell nobody.
    if (upload.report) tellDelegate(upload.delegate, *upload.report, sent);
}

void ServiceAnalyticsClient::Shared::tellDelegate(std::weak_ptr<CrashReportDelegate> delegate,
                                                  const PendingCrashReport& report, const HttpsResponse& sent) {
    // The values are copied into the task. Because the delegate is held weakly, one released
    // before the task runs hears nothing.
    kit::RunLoop::main().perform([delegate = std::move(delegate), report, ok = sent.ok, error = sent.error] {
        auto d = delegate.lock();
        if (!d) return;
        if (ok) d->didSucceedSendingReport(report);
        else d->didFailSendingReport(report, error);
    });
}

}  // namespace platform
