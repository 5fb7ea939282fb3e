#include "platform/ServiceAnalyticsClient.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>

#include <nlohmann/json.hpp>

#include "kit/Bundle.h"
#include "kit/Dispatch.h"
#include "kit/PrivateFiles.h"
#include "kit/ProgramEnd.h"
#include "kit/RunLoop.h"
#include "platform/CrashHandler.h"
#include "platform/CrashReport.h"
#include "platform/CrashSymbolizer.h"
#include "platform/HttpsClient.h"
#include "platform/ServiceAnalyticsClientShared.h"
#include "platform/ServiceClientFolders.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

std::string serviceClientSetting(const char* environment, const char* infoKey) {
    if (const char* value = std::getenv(environment); value && *value) return value;
    if (const auto* value = kit::Bundle::main().objectForInfoDictionaryKey(infoKey))
        if (const auto* text = value->asString()) return *text;
    return {};
}

bool serviceClientIsPrivateKey(const std::string& key) {
    std::string lower;
    for (char c : key)
        if (std::isalnum(static_cast<unsigned char>(c))) lower += char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"password", "passwd", "secret", "token", "serial", "uuid", "macaddress", "hardwareid"})
        if (lower.find(word) != std::string::npos) return true;
    return false;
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

fs::path analyticsOutboxPath(const fs::path& supportFolder) {
    return supportFolder / kServiceClientOutboxFolder / kServiceClientOutbox;
}
fs::path crashSpoolPath(const fs::path& supportFolder) { return supportFolder / kServiceClientSpool; }

struct ServiceAnalyticsClient::Impl {
    struct Pending {
        PendingCrashReport info;
        // Its file's name in the spool.
        std::string name;
        CrashReport report;
    };

    std::shared_ptr<Shared> shared;
    // Keeps events and prepares reports; counted as activity.
    kit::dispatch::SerialQueue capture{"TK Analytics Capture"};
    std::optional<kit::ProgramEnd::Thread> uploader;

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

    void startCrashReports();
    // Removes a report's file from the spool (an answer was given for it).
    void removeReport(const std::string& name) const {
        std::error_code ec;
        kit::PrivateFolder spool = serviceClientFolder(shared->configuration.supportFolder, kServiceClientSpool, false);
        if (spool && !spool.removeFile(name, ec))
            serviceClientLog("cannot remove the crash report " + (spool.path() / name).string() + ": " + ec.message());
    }
};

void ServiceAnalyticsClient::Impl::startCrashReports() {
    const auto& configuration = shared->configuration;
    // Reports and uploads are ours alone; a link or anything else in the
    // place of the support folder or of either folder in it is left as it is
    // (and nothing in it touched).
    kit::PrivateFolder spool =
        serviceClientFolder(configuration.supportFolder, kServiceClientSpool, true, "; no crash is reported this run");
    if (!spool) return;
    kit::PrivateFolder outgoing =
        serviceClientOpenIn(spool, kServiceClientOutgoing, true, "; no crash report is kept for sending this run");
    std::error_code ec;

    // The earlier run's reports, newest kept.
    auto reports = serviceClientNames(spool, {".report", ".tmp"}, false, true);
    serviceClientPrune(spool, reports, configuration.spoolLimit);
    const auto reportOf = [&](const std::string& identifier) -> std::optional<std::string> {
        for (const auto& name : reports)
            if (fs::path(name).stem().string() == identifier) return name;
        return std::nullopt;
    };

    // Uploads that failed before go again, without asking. An upload whose
    // copy is not whole (a run ended mid-way, or the disk was full) goes:
    // when its report is still in the spool, the report is asked about again
    // and the copy made anew from it; without its report nothing whole is
    // left of it.
    // Only uploads are ours there, and in an upload only its files: anything
    // else is left as it is (a folder with it stays, and holds no upload).
    std::vector<std::string> uploads;
    if (outgoing) {
        uploads = serviceClientUploads(outgoing, true);
        serviceClientPrune(outgoing, uploads, configuration.spoolLimit, true);
        std::erase_if(uploads, [&](const std::string& identifier) {
            std::error_code rec;
            kit::PrivateFolder folder = serviceClientUploadFolder(outgoing, identifier, rec);
            if (folder && serviceClientReadUpload(folder, false)) {
                // Half-written temporaries of a whole upload ("part-N.tmp",
                // "parts.json.tmp").
                for (const auto& leftover : folder.entries())
                    if (serviceClientIsUploadEntry(leftover) && serviceClientHasSuffix(leftover.name, ".tmp"))
                        folder.removeFile(leftover.name, rec);
                return false;
            }
            if (!folder) return true;
            // One line says what became of it.
            const bool again = reportOf(identifier).has_value();
            const ServiceClientRemoval removal = serviceClientRemoveUpload(outgoing, identifier, true, &rec);
            std::string what;
            switch (removal) {
            case ServiceClientRemoval::gone: what = again ? "" : "it is removed"; break;
            case ServiceClientRemoval::keptWithTheirs:
                what = "only its own files are removed, and the folder is left as it is, with something in it that is "
                       "not ours";
                break;
            case ServiceClientRemoval::failed: what = "it cannot be removed (" + rec.message() + ")"; break;
            }
            if (again) what += (what.empty() ? "" : "; ") + std::string("it is made again from its report");
            serviceClientLog("the upload " + (outgoing.path() / identifier).string() + " was not whole; " + what);
            return true;
        });
    }

    for (const auto& name : reports) {
        const std::string identifier = fs::path(name).stem().string();
        // One answered already (its upload is whole and waiting) is not
        // asked for again.
        if (std::find(uploads.begin(), uploads.end(), identifier) != uploads.end()) {
            spool.removeFile(name, ec);
            continue;
        }
        auto file = spool.readFile(name, kCrashReportMaxBytes);
        auto report = file ? readCrashReport(file.bytes) : Result<CrashReport>::failure("unreadable");
        if (!report) {
            // Never over one set aside before, nor over a person's entry at
            // that name: after the last copy of it (".bad", then ".bad.2",
            // and so on), also when older copies were removed.
            std::string why;
            if (!spool.moveAside(name, kServiceClientKeptSuffix, why, serviceClientNextCopyNumber(spool, name)))
                serviceClientLog("the crash report " + (spool.path() / name).string() + " cannot be read nor set aside (" +
                                 why + "); it is left as it is");
            continue;
        }
        Pending p;
        p.info.identifier = identifier;
        p.info.summary = report->summary();
        p.name = name;
        p.report = std::move(report).value();
        pending.push_back(std::move(p));
    }
    auto bad = serviceClientKeptCopies(spool);
    serviceClientPrune(spool, bad, configuration.spoolLimit);
    crashedLastSession = !pending.empty();

    if (!configuration.crashReportsURL.empty())
        for (const auto& identifier : uploads)
            shared->queueUpload({Shared::UploadKind::crashReport, 0, identifier, {}, {}});
    if (configuration.installSignalHandler) installCrashHandler(spool);
}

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
    // From here on the secret and the configuration stay as they are. Once
    // the program's end has begun no uploader starts: what is queued stays
    // on disk for the next start.
    impl_->uploader = kit::ProgramEnd::startThread(
        "TK Analytics Upload", [shared] { shared->uploadLoop(); }, [shared] { shared->endUploads(); });

    if (impl_->crashReports) impl_->startCrashReports();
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
    shared.writeOutboxIfDirty();
    // At the program's end both waits below take their share of the end's
    // one bound (kit/ProgramEnd.h), and what is left of it is the end's.
    const double finishSeconds = std::max(0.0, configuration_.finishSeconds);
    {
        std::unique_lock lock(shared.uploadMutex);
        shared.finishing = true;
        shared.uploadChanged.notify_all();
        const auto limit = std::chrono::duration<double>(
            std::min(finishSeconds, kit::ProgramEnd::secondsLeft(finishSeconds)));
        shared.uploadChanged.wait_for(lock, limit, [&] { return !shared.uploading; });
        if (shared.current) shared.current->cancel();
    }
    // The cancelled post ends as soon as the library looks at its
    // connection again; a thread held longer (in a library call that does
    // not end) is left to the program's end, which owns it.
    if (impl_->uploader)
        impl_->uploader->waitUntilEnded(kit::ProgramEnd::secondsLeft(kit::ProgramEnd::kThreadLimitSeconds));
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
                impl_->removeReport(p.name);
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
    if (answer == CrashReportAnswer::dontSend) {
        for (const auto& p : pending) impl_->removeReport(p.name);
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
            // The copy to send is made whole first (every part, then the list
            // of parts, each flushed and renamed into place); only then does
            // the report leave the spool. A copy that fails leaves the report
            // waiting for the next start.
            const std::string& identifier = p.info.identifier;
            std::error_code ec;
            kit::PrivateFolder spool = kit::PrivateFolder::open(c.supportFolder, ec, true);
            if (spool) spool = spool.folder(kServiceClientSpool, ec, true);
            kit::PrivateFolder outgoing = spool ? spool.folder(kServiceClientOutgoing, ec, true) : kit::PrivateFolder();
            kit::PrivateFolder folder;
            if (outgoing) {
                // Whatever an earlier try left of this copy goes first. A
                // folder that stays for a person's file is named once this
                // copy in it is removed in turn.
                serviceClientRemoveUpload(outgoing, identifier, true);
                folder = serviceClientUploadFolder(outgoing, identifier, ec, true);
            }
            bool whole = static_cast<bool>(folder);
            auto manifest = nlohmann::json::array();
            for (std::size_t i = 0; whole && i < parts.size(); ++i) {
                const std::string file = "part-" + std::to_string(i);
                whole = folder.writeFile(file, parts[i].data, ec);
                manifest.push_back({{"name", parts[i].name},
                                    {"fileName", parts[i].fileName},
                                    {"contentType", parts[i].contentType},
                                    {"file", file}});
            }
            if (whole)
                whole = folder.writeFile("parts.json",
                                         manifest.dump(1, ' ', true, nlohmann::json::error_handler_t::replace), ec);
            if (!whole) {
                const std::string why = ec ? kit::describePrivateFolderError(ec) : "the folder could not be made";
                serviceClientLog("cannot keep the crash report " + identifier + " for sending (" + why +
                                 "); it stays waiting for the next start");
                // The part of the copy that was written frees its room.
                if (folder) serviceClientRemoveUpload(outgoing, identifier);
                HttpsResponse none;
                none.error = "the report could not be kept for sending: " + why;
                Shared::tellDelegate(weakDelegate, p.info, none);
                return;
            }
            if (!spool.removeFile(p.name, ec))
                serviceClientLog("cannot remove the crash report " + (spool.path() / p.name).string() + ": " + ec.message());
            auto uploads = serviceClientUploads(outgoing);
            serviceClientPrune(outgoing, uploads, c.spoolLimit, true);
            if (c.crashReportsURL.empty()) {
                HttpsResponse none;
                none.error = "no crash-report endpoint is configured";
                Shared::tellDelegate(weakDelegate, p.info, none);
                return;
            }
            shared->queueUpload({Shared::UploadKind::crashReport, 0, identifier, p.info, weakDelegate});
        });
    }
}

bool ServiceAnalyticsClient::hasCrashedInLastSession() const { return impl_->crashedLastSession; }

std::vector<std::string> ServiceAnalyticsClient::outboxEvents() const { return impl_->shared->outboxLines(); }

std::vector<std::string> ServiceAnalyticsClient::waitingReports() const {
    return serviceClientNames(serviceClientFolder(configuration_.supportFolder, kServiceClientSpool, false),
                              {".report", ".tmp"}, false);
}

std::vector<std::string> ServiceAnalyticsClient::waitingUploads() const {
    return serviceClientUploads(impl_->shared->outgoingFolder(false));
}

}  // namespace platform
