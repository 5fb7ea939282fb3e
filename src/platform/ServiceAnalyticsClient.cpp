#include "platform/ServiceAnalyticsClient.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "kit/Bundle.h"
#include "kit/Dispatch.h"
#include "kit/PrivateFiles.h"
#include "kit/RegularFile.h"
#include "kit/RunLoop.h"
#include "kit/Thread.h"
#include "platform/CrashHandler.h"
#include "platform/CrashReport.h"
#include "platform/CrashSymbolizer.h"
#include "platform/HttpsClient.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kServiceClientOutboxMaxBytes = 16u << 20;

std::string serviceClientSetting(const char* environment, const char* infoKey) {
    if (const char* value = std::getenv(environment); value && *value) return value;
    if (const auto* value = kit::Bundle::main().objectForInfoDictionaryKey(infoKey))
        if (const auto* text = value->asString()) return *text;
    return {};
}

// A file of ours in the home: read only as a regular file within the limit
// (a pipe or a device put in its place is never waited on).
std::optional<std::string> serviceClientRead(const fs::path& path, std::size_t limit) {
    kit::RegularFile file = kit::readRegularFile(path, limit);
    if (!file) return std::nullopt;
    return std::move(file.bytes);
}

// Writes a file through a temporary and a rename; only we may read it.
bool serviceClientWrite(const fs::path& path, const std::string& data) {
    std::error_code ec;
    return kit::writePrivateFile(path, data, ec);
}

bool serviceClientIsPrivateKey(const std::string& key) {
    std::string lower;
    for (char c : key)
        if (std::isalnum(static_cast<unsigned char>(c))) lower += char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"password", "passwd", "secret", "token", "serial", "uuid", "macaddress", "hardwareid"})
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

// The files of a folder whose names end with one of the suffixes, oldest
// (lowest name: names begin with the time) first.
std::vector<fs::path> serviceClientFiles(const fs::path& folder, std::initializer_list<const char*> suffixes) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec) && !it->is_directory(ec)) continue;
        const std::string name = it->path().filename().string();
        for (const char* suffix : suffixes) {
            const std::string s = suffix;
            if (name.size() > s.size() && name.compare(name.size() - s.size(), s.size(), s) == 0) {
                out.push_back(it->path());
                break;
            }
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

void serviceClientPrune(std::vector<fs::path>& files, std::size_t limit) {
    while (files.size() > limit) {
        std::error_code ec;
        fs::remove_all(files.front(), ec);
        files.erase(files.begin());
    }
}

}  // namespace

AnalyticsConfiguration AnalyticsConfiguration::fromEnvironment(fs::path supportFolder) {
    AnalyticsConfiguration c;
    c.supportFolder = std::move(supportFolder);
    c.eventsURL = serviceClientSetting("TUCKAWAY_ANALYTICS_URL", "TKAnalyticsURL");
    c.crashReportsURL = serviceClientSetting("TUCKAWAY_CRASH_REPORTS_URL", "TKCrashReportsURL");
    if (const char* ca = std::getenv("TUCKAWAY_ANALYTICS_CA_FILE"); ca && *ca) c.caFile = ca;
    return c;
}

std::string configuredAnalyticsAppSecret() {
    return serviceClientSetting("TUCKAWAY_ANALYTICS_SECRET", "TKAnalyticsAppSecret");
}

fs::path analyticsOutboxPath(const fs::path& supportFolder) { return supportFolder / "Analytics" / "outbox.jsonl"; }
fs::path crashSpoolPath(const fs::path& supportFolder) { return supportFolder / "CrashReports"; }

// What the client's threads share. The configuration and the secret do not
// change once the upload thread runs; the outbox and the upload queue have
// a mutex each.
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

    std::atomic<bool> eventsAllowed{true};
    // The capture queue's: the newest event that a flush queued so far
    // covers. A flush is queued when a whole batch has come since.
    std::uint64_t flushedThrough = 0;

    enum class UploadKind { events, crashReport };
    struct Upload {
        UploadKind kind = UploadKind::events;
        // Events: the newest to send (later ones wait for their own batch).
        std::uint64_t through = 0;
        // A crash report's upload folder.
        fs::path folder;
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

    HttpsRequest request(const std::string& url) const {
        HttpsRequest r;
        r.url = url;
        r.caFile = configuration.caFile;
        r.timeoutSeconds = configuration.timeoutSeconds;
        if (!secret.empty()) r.headers.push_back("App-Secret: " + secret);
        return r;
    }

    // --- The outbox (any thread) ---

    // The file's events; an outbox larger than any we write is set aside.
    std::vector<std::string> readOutboxFile() const {
        std::vector<std::string> out;
        const fs::path outbox = analyticsOutboxPath(configuration.supportFolder);
        auto text = serviceClientRead(outbox, kServiceClientOutboxMaxBytes);
        if (!text) {
            std::error_code ec;
            if (fs::exists(outbox, ec)) fs::rename(outbox, outbox.string() + ".bad", ec);
            return out;
        }
        std::istringstream in(*text);
        // Only lines that are JSON objects go into a batch.
        for (std::string line; std::getline(in, line);)
            if (auto parsed = nlohmann::json::parse(line, nullptr, false); parsed.is_object()) out.push_back(line);
        return out;
    }
    void loadOutboxLocked() {
        if (outboxLoaded) return;
        outboxLoaded = true;
        for (auto& line : readOutboxFile()) events.push_back({nextNumber++, std::move(line)});
    }
    void writeOutboxLocked() {
        const fs::path outbox = analyticsOutboxPath(configuration.supportFolder);
        std::error_code ec;
        if (events.empty()) {
            fs::remove(outbox, ec);
            return;
        }
        std::string text;
        for (const auto& e : events) text += e.line + "\n";
        serviceClientWrite(outbox, text);
    }
    std::vector<std::string> outboxLines() {
        std::lock_guard lock(outboxMutex);
        if (!outboxLoaded) return readOutboxFile();
        std::vector<std::string> out;
        for (const auto& e : events) out.push_back(e.line);
        return out;
    }
    // The newest event's number (0 for none).
    std::uint64_t loadOutbox() {
        std::lock_guard lock(outboxMutex);
        loadOutboxLocked();
        return events.empty() ? 0 : events.back().number;
    }
    // The event's number.
    std::uint64_t appendEvent(const std::string& line) {
        std::lock_guard lock(outboxMutex);
        loadOutboxLocked();
        events.push_back({nextNumber++, line});
        const fs::path outbox = analyticsOutboxPath(configuration.supportFolder);
        std::error_code ec;
        kit::makePrivateFolder(outbox.parent_path(), ec);
        if (events.size() > configuration.outboxLimit) {
            while (events.size() > configuration.outboxLimit) events.pop_front();
            writeOutboxLocked();
        } else {
            const int fd = ::open(outbox.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
            if (fd >= 0) {
                const std::string text = line + "\n";
                [[maybe_unused]] const auto written = ::write(fd, text.data(), text.size());
                ::close(fd);
            }
        }
        return events.back().number;
    }
    // Up to `count` of the oldest events, none newer than `through`.
    std::vector<Event> firstEvents(std::size_t count, std::uint64_t through) {
        std::lock_guard lock(outboxMutex);
        loadOutboxLocked();
        std::vector<Event> out;
        for (const auto& e : events) {
            if (out.size() >= count || e.number > through) break;
            out.push_back(e);
        }
        return out;
    }
    void removeEventsThrough(std::uint64_t number) {
        std::lock_guard lock(outboxMutex);
        bool removed = false;
        while (!events.empty() && events.front().number <= number) {
            events.pop_front();
            removed = true;
        }
        if (removed) writeOutboxLocked();
    }
    void clearOutbox() {
        std::lock_guard lock(outboxMutex);
        outboxLoaded = true;
        events.clear();
        std::error_code ec;
        fs::remove(analyticsOutboxPath(configuration.supportFolder), ec);
    }

    // --- The upload queue ---

    void queueUpload(Upload upload) {
        {
            std::lock_guard lock(uploadMutex);
            if (finishing) return;
            if (upload.kind == UploadKind::events) {
                if (eventsFailed) return;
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
    // Capture queue: asks for the events through `through` to be sent.
    void queueEventsFlush(std::uint64_t through) {
        if (through == 0 || configuration.eventsURL.empty() || !eventsAllowed.load()) return;
        flushedThrough = std::max(flushedThrough, through);
        Upload upload;
        upload.through = through;
        queueUpload(std::move(upload));
    }
    // Withdrawn leave: no events are sent, not even those on their way.
    void dropEventUploads() {
        std::lock_guard lock(uploadMutex);
        std::erase_if(uploads, [](const Upload& u) { return u.kind == UploadKind::events; });
        eventsQueued = false;
        if (current && currentKind == UploadKind::events) current->cancel();
    }

    // One post, which finish() (and for events the withdrawn leave) can end.
    template <class Post>
    HttpsResponse post(UploadKind kind, HttpsRequest request, Post&& send) {
        auto cancellation = std::make_shared<HttpsCancellation>();
        {
            std::lock_guard lock(uploadMutex);
            if (finishing || (kind == UploadKind::events && !eventsAllowed.load())) {
                HttpsResponse none;
                none.error = "The transfer was cancelled.";
                return none;
            }
            current = cancellation;
            currentKind = kind;
        }
        request.cancellation = cancellation;
        HttpsResponse response = send(request);
        std::lock_guard lock(uploadMutex);
        current.reset();
        return response;
    }

    bool isFinishing() const {
        std::lock_guard lock(uploadMutex);
        return finishing;
    }

    // --- The upload thread ---

    void uploadLoop() {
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
        uploadChanged.notify_all();
    }

    void sendEvents(std::uint64_t through) {
        const std::size_t batch = std::max<std::size_t>(configuration.batchSize, 1);
        while (eventsAllowed.load()) {
            const auto events = firstEvents(batch, through);
            if (events.empty()) return;
            std::string body = "{\"events\":[";
            for (std::size_t i = 0; i < events.size(); ++i) body += (i ? "," : "") + events[i].line;
            body += "]}";
            const auto sent = post(UploadKind::events, request(configuration.eventsURL), [&](const HttpsRequest& r) {
                return httpsPost(r, body, "application/json");
            });
            if (!sent) {
                std::lock_guard lock(uploadMutex);
                if (!finishing && eventsAllowed.load()) eventsFailed = true;
                return;
            }
            removeEventsThrough(events.back().number);
        }
    }

    void sendCrashReport(const Upload& upload) {
        std::vector<MultipartPart> parts;
        bool complete = false;
        if (auto manifest = serviceClientRead(upload.folder / "parts.json", 1 << 20)) {
            auto parsed = nlohmann::json::parse(*manifest, nullptr, false);
            complete = parsed.is_array();
            for (const auto& entry : complete ? parsed : nlohmann::json::array()) {
                if (!entry.is_object() || !entry.contains("file") || !entry["file"].is_string()) {
                    complete = false;
                    break;
                }
                MultipartPart part;
                part.name = entry.value("name", "");
                part.fileName = entry.value("fileName", "");
                part.contentType = entry.value("contentType", "");
                const fs::path dataFile = upload.folder / fs::path(entry["file"].get<std::string>()).filename();
                auto data = serviceClientRead(dataFile, 64u << 20);
                if (!data) {
                    complete = false;
                    break;
                }
                part.data = std::move(*data);
                parts.push_back(std::move(part));
            }
        }
        HttpsResponse sent;
        if (complete) {
            sent = post(UploadKind::crashReport, request(configuration.crashReportsURL),
                        [&](const HttpsRequest& r) { return httpsPostMultipart(r, parts); });
        } else {
            sent.error = "the report's files are incomplete";
        }
        if (sent) {
            std::error_code ec;
            fs::remove_all(upload.folder, ec);
        } else if (isFinishing()) {
            return;  // kept for the next start; nobody is told any more
        }
        if (upload.report) tellDelegate(upload.delegate, *upload.report, sent);
    }

    static void tellDelegate(std::weak_ptr<CrashReportDelegate> delegate, const PendingCrashReport& report,
                             const HttpsResponse& sent) {
        kit::RunLoop::main().perform([delegate = std::move(delegate), report, ok = sent.ok, error = sent.error] {
            auto d = delegate.lock();
            if (!d) return;
            if (ok) d->didSucceedSendingReport(report);
            else d->didFailSendingReport(report, error);
        });
    }
};

struct ServiceAnalyticsClient::Impl {
    struct Pending {
        PendingCrashReport info;
        fs::path file;
        CrashReport report;
    };

    std::shared_ptr<Shared> shared;
    // Keeps events and prepares reports; counted as activity.
    kit::dispatch::SerialQueue capture{"TK Analytics Capture"};
    std::thread uploader;

    bool started = false;
    bool finished = false;
    bool analytics = false;
    bool crashReports = false;
    bool crashReportsEnabled = true;
    bool crashedLastSession = false;
    std::weak_ptr<CrashReportDelegate> delegate;
    ConfirmationHandler handler;
    std::vector<Pending> pending;
    // Guards the posted confirmation against a client that is gone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};

ServiceAnalyticsClient::ServiceAnalyticsClient(AnalyticsConfiguration configuration)
    : impl_(std::make_unique<Impl>()), configuration_(configuration) {
    impl_->shared = std::make_shared<Shared>(std::move(configuration));
}

ServiceAnalyticsClient::~ServiceAnalyticsClient() {
    finish();
    *impl_->alive = false;
}

void ServiceAnalyticsClient::start(const std::string& appSecret, const std::vector<AnalyticsService>& services) {
    if (impl_->started || impl_->finished) return;
    impl_->started = true;
    auto shared = impl_->shared;
    shared->secret = appSecret;
    impl_->analytics = std::find(services.begin(), services.end(), AnalyticsService::analytics) != services.end();
    impl_->crashReports = impl_->crashReportsEnabled &&
                          std::find(services.begin(), services.end(), AnalyticsService::crashReports) != services.end();
    // From here on the secret and the configuration stay as they are.
    impl_->uploader = std::thread([shared] { shared->uploadLoop(); });

    if (impl_->crashReports) {
        const fs::path spool = crashSpoolPath(configuration_.supportFolder);
        std::error_code ec;
        // Reports and uploads are ours alone.
        kit::makePrivateFolder(spool, ec);
        kit::makePrivateFolder(spool / "outgoing", ec);
        // Uploads that failed before go again, without asking.
        auto uploads = serviceClientFiles(spool / "outgoing", {""});
        serviceClientPrune(uploads, configuration_.spoolLimit);
        // What a run ended mid-way left: an upload without its list of parts
        // (its report is still in the spool and is asked about again), and
        // half-written temporaries.
        std::erase_if(uploads, [](const fs::path& folder) {
            std::error_code rec;
            if (!fs::is_directory(fs::symlink_status(folder, rec)) || !fs::exists(folder / "parts.json", rec)) {
                fs::remove_all(folder, rec);
                return true;
            }
            for (const auto& leftover : serviceClientFiles(folder, {".tmp"})) fs::remove(leftover, rec);
            return false;
        });
        // The earlier run's reports, newest kept. One already answered
        // (its upload is waiting) is not asked for again.
        auto reports = serviceClientFiles(spool, {".report", ".tmp"});
        serviceClientPrune(reports, configuration_.spoolLimit);
        for (const auto& file : reports) {
            if (fs::exists(spool / "outgoing" / file.stem() / "parts.json", ec)) {
                fs::remove(file, ec);
                continue;
            }
            auto text = serviceClientRead(file, kCrashReportMaxBytes);
            auto report = text ? readCrashReport(*text) : Result<CrashReport>::failure("unreadable");
            if (!report) {
                fs::rename(file, file.string() + ".bad", ec);
                continue;
            }
            Impl::Pending p;
            p.info.identifier = file.stem().string();
            p.info.summary = report->summary();
            p.file = file;
            p.report = std::move(report).value();
            impl_->pending.push_back(std::move(p));
        }
        auto bad = serviceClientFiles(spool, {".bad"});
        serviceClientPrune(bad, configuration_.spoolLimit);
        impl_->crashedLastSession = !impl_->pending.empty();

        if (!configuration_.crashReportsURL.empty())
            for (const auto& folder : uploads) shared->queueUpload({Shared::UploadKind::crashReport, 0, folder, {}, {}});
        if (configuration_.installSignalHandler) installCrashHandler(spool);
    }
    if (impl_->analytics)
        impl_->capture.async([shared] {
            if (!shared->eventsAllowed.load()) return;
            shared->queueEventsFlush(shared->loadOutbox());
        });
}

void ServiceAnalyticsClient::trackEvent(const std::string& name, const Properties& properties) {
    if (!impl_->started || impl_->finished || !impl_->analytics || !impl_->shared->eventsAllowed.load()) return;
    nlohmann::json event = nlohmann::json::object();
    event["name"] = name;
    auto props = nlohmann::json::object();
    for (const auto& [key, value] : properties) props[key] = serviceClientIsPrivateKey(key) ? "<redacted>" : value;
    event["properties"] = std::move(props);
    event["time"] = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    impl_->capture.async([shared = impl_->shared,
                          line = event.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace)] {
        // Leave withdrawn after the event was recorded: it goes with the rest.
        if (!shared->eventsAllowed.load()) return;
        const auto number = shared->appendEvent(line);
        if (number - shared->flushedThrough >= std::max<std::size_t>(shared->configuration.batchSize, 1))
            shared->queueEventsFlush(number);
    });
}

void ServiceAnalyticsClient::flushEvents() {
    if (!impl_->started || impl_->finished) return;
    impl_->capture.async([shared = impl_->shared] {
        {
            std::lock_guard lock(shared->uploadMutex);
            shared->eventsFailed = false;
        }
        shared->queueEventsFlush(shared->loadOutbox());
    });
}

void ServiceAnalyticsClient::setUsageEventsAllowed(bool allowed) {
    auto shared = impl_->shared;
    shared->eventsAllowed.store(allowed);
    if (allowed) return;
    shared->dropEventUploads();
    // After every event recorded before: those go too.
    impl_->capture.async([shared] { shared->clearOutbox(); });
}

void ServiceAnalyticsClient::finish() {
    if (impl_->finished) return;
    impl_->finished = true;
    auto& shared = *impl_->shared;
    // What was recorded reaches the disk first (local work only).
    impl_->capture.sync([] {});
    {
        std::unique_lock lock(shared.uploadMutex);
        shared.finishing = true;
        shared.uploadChanged.notify_all();
        const auto limit = std::chrono::duration<double>(std::max(0.0, configuration_.finishSeconds));
        shared.uploadChanged.wait_for(lock, limit, [&] { return !shared.uploading; });
        if (shared.current) shared.current->cancel();
    }
    if (impl_->uploader.joinable()) impl_->uploader.join();
}

bool ServiceAnalyticsClient::waitForUploads(double limitSeconds) {
    auto& shared = *impl_->shared;
    std::unique_lock lock(shared.uploadMutex);
    return shared.uploadChanged.wait_for(lock, std::chrono::duration<double>(std::max(0.0, limitSeconds)),
                                         [&] { return shared.uploads.empty() && !shared.uploading; });
}

bool ServiceAnalyticsClient::uploadsIdle() const {
    auto& shared = *impl_->shared;
    std::lock_guard lock(shared.uploadMutex);
    return shared.uploads.empty() && !shared.uploading;
}

void ServiceAnalyticsClient::setCrashReportsEnabled(bool enabled) { impl_->crashReportsEnabled = enabled; }

void ServiceAnalyticsClient::setCrashReportDelegate(std::weak_ptr<CrashReportDelegate> delegate) {
    impl_->delegate = std::move(delegate);
}

void ServiceAnalyticsClient::setUserConfirmationHandler(ConfirmationHandler handler) {
    impl_->handler = std::move(handler);
    if (impl_->pending.empty()) return;
    // The answer comes later in the start-up: hand the reports over once the
    // caller has finished.
    std::weak_ptr<bool> alive = impl_->alive;
    kit::RunLoop::main().perform([this, alive] {
        if (!alive.lock()) return;
        auto delegate = impl_->delegate.lock();
        // Reports the delegate does not want are dropped.
        std::vector<Impl::Pending> kept;
        for (auto& p : impl_->pending) {
            if (!delegate || delegate->shouldProcessReport(p.info)) {
                kept.push_back(std::move(p));
            } else {
                std::error_code ec;
                fs::remove(p.file, ec);
            }
        }
        impl_->pending = std::move(kept);
        if (impl_->pending.empty()) return;
        std::vector<PendingCrashReport> infos;
        for (const auto& p : impl_->pending) infos.push_back(p.info);
        const bool answersItself = impl_->handler && impl_->handler(infos);
        if (!answersItself) notifyUserConfirmation(CrashReportAnswer::send);
    });
}

void ServiceAnalyticsClient::notifyUserConfirmation(CrashReportAnswer answer) {
    auto pending = std::move(impl_->pending);
    impl_->pending.clear();
    std::error_code ec;
    if (answer == CrashReportAnswer::dontSend) {
        for (const auto& p : pending) fs::remove(p.file, ec);
        return;
    }
    if (impl_->finished) return;  // kept for the next start
    auto delegate = impl_->delegate.lock();
    for (auto& p : pending) {
        if (delegate) delegate->willSendReport(p.info);
        std::vector<CrashAttachment> attachments;
        if (delegate) attachments = delegate->attachmentsForReport(p.info);
        // Symbolised and kept on disk (until the server has it) on the
        // capture queue; posted on the upload thread.
        impl_->capture.async([shared = impl_->shared, p = std::move(p), attachments = std::move(attachments),
                              weakDelegate = impl_->delegate]() mutable {
            const auto& c = shared->configuration;
            std::vector<MultipartPart> parts;
            parts.push_back({"report", "crash.txt", "text/plain", symbolizeCrashReport(p.report)});
            for (auto& a : attachments) parts.push_back({"attachment", a.fileName, a.contentType, std::move(a.data)});
            const fs::path outgoing = crashSpoolPath(c.supportFolder) / "outgoing";
            const fs::path folder = outgoing / p.info.identifier;
            std::error_code ec;
            kit::makePrivateFolder(outgoing, ec);
            kit::makePrivateFolder(folder, ec);
            auto manifest = nlohmann::json::array();
            for (std::size_t i = 0; i < parts.size(); ++i) {
                const std::string file = "part-" + std::to_string(i);
                serviceClientWrite(folder / file, parts[i].data);
                manifest.push_back({{"name", parts[i].name},
                                    {"fileName", parts[i].fileName},
                                    {"contentType", parts[i].contentType},
                                    {"file", file}});
            }
            serviceClientWrite(folder / "parts.json", manifest.dump(1, ' ', true, nlohmann::json::error_handler_t::replace));
            fs::remove(p.file, ec);
            auto uploads = serviceClientFiles(outgoing, {""});
            serviceClientPrune(uploads, c.spoolLimit);
            if (c.crashReportsURL.empty()) {
                HttpsResponse none;
                none.error = "no crash-report endpoint is configured";
                Shared::tellDelegate(weakDelegate, p.info, none);
                return;
            }
            shared->queueUpload({Shared::UploadKind::crashReport, 0, folder, p.info, weakDelegate});
        });
    }
}

bool ServiceAnalyticsClient::hasCrashedInLastSession() const { return impl_->crashedLastSession; }

std::vector<std::string> ServiceAnalyticsClient::outboxEvents() const { return impl_->shared->outboxLines(); }

std::vector<std::string> ServiceAnalyticsClient::waitingReports() const {
    std::vector<std::string> out;
    for (const auto& f : serviceClientFiles(crashSpoolPath(configuration_.supportFolder), {".report", ".tmp"}))
        out.push_back(f.filename().string());
    return out;
}

std::vector<std::string> ServiceAnalyticsClient::waitingUploads() const {
    std::vector<std::string> out;
    for (const auto& f : serviceClientFiles(crashSpoolPath(configuration_.supportFolder) / "outgoing", {""}))
        out.push_back(f.filename().string());
    return out;
}

}  // namespace platform
