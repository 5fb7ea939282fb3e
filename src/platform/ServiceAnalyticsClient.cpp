#include "platform/ServiceAnalyticsClient.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "kit/Bundle.h"
#include "kit/RegularFile.h"
#include "kit/RunLoop.h"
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

// Writes a file through a temporary and a rename.
bool serviceClientWrite(const fs::path& path, const std::string& data) {
    const fs::path temporary = path.string() + ".tmp";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(data.data(), std::streamsize(data.size()));
        out.flush();
        if (!out) return false;
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    return !ec;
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

struct ServiceAnalyticsClient::Impl {
    struct Pending {
        PendingCrashReport info;
        fs::path file;
        CrashReport report;
    };

    std::string secret;
    bool started = false;
    bool analytics = false;
    bool crashReports = false;
    bool crashReportsEnabled = true;
    bool crashedLastSession = false;
    std::weak_ptr<CrashReportDelegate> delegate;
    ConfirmationHandler handler;
    std::vector<Pending> pending;
    // Guards the posted confirmation against a client that is gone.
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);

    HttpsRequest request(const std::string& url, const AnalyticsConfiguration& c) const {
        HttpsRequest r;
        r.url = url;
        r.caFile = c.caFile;
        r.timeoutSeconds = c.timeoutSeconds;
        if (!secret.empty()) r.headers.push_back("App-Secret: " + secret);
        return r;
    }
};

ServiceAnalyticsClient::ServiceAnalyticsClient(AnalyticsConfiguration configuration)
    : impl_(std::make_unique<Impl>()), configuration_(std::move(configuration)) {}

ServiceAnalyticsClient::~ServiceAnalyticsClient() { *impl_->alive = false; }

void ServiceAnalyticsClient::start(const std::string& appSecret, const std::vector<AnalyticsService>& services) {
    if (impl_->started) return;
    impl_->started = true;
    impl_->secret = appSecret;
    impl_->analytics = std::find(services.begin(), services.end(), AnalyticsService::analytics) != services.end();
    impl_->crashReports = impl_->crashReportsEnabled &&
                          std::find(services.begin(), services.end(), AnalyticsService::crashReports) != services.end();

    if (impl_->crashReports) {
        const fs::path spool = crashSpoolPath(configuration_.supportFolder);
        std::error_code ec;
        fs::create_directories(spool / "outgoing", ec);
        // The earlier run's reports, newest kept.
        auto reports = serviceClientFiles(spool, {".report", ".tmp"});
        serviceClientPrune(reports, configuration_.spoolLimit);
        for (const auto& file : reports) {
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

        // Uploads that failed before go again, without asking.
        auto uploads = serviceClientFiles(spool / "outgoing", {""});
        serviceClientPrune(uploads, configuration_.spoolLimit);
        if (!configuration_.crashReportsURL.empty()) {
            for (const auto& folder : uploads) {
                auto manifest = serviceClientRead(folder / "parts.json", 1 << 20);
                if (!manifest) continue;
                auto parsed = nlohmann::json::parse(*manifest, nullptr, false);
                if (!parsed.is_array()) continue;
                std::vector<MultipartPart> parts;
                bool complete = true;
                for (const auto& entry : parsed) {
                    if (!entry.is_object() || !entry.contains("file") || !entry["file"].is_string()) {
                        complete = false;
                        break;
                    }
                    MultipartPart part;
                    part.name = entry.value("name", "");
                    part.fileName = entry.value("fileName", "");
                    part.contentType = entry.value("contentType", "");
                    const fs::path dataFile = folder / fs::path(entry["file"].get<std::string>()).filename();
                    auto data = serviceClientRead(dataFile, 64u << 20);
                    if (!data) {
                        complete = false;
                        break;
                    }
                    part.data = std::move(*data);
                    parts.push_back(std::move(part));
                }
                if (!complete) continue;
                if (httpsPostMultipart(impl_->request(configuration_.crashReportsURL, configuration_), parts))
                    fs::remove_all(folder, ec);
            }
        }
        if (configuration_.installSignalHandler) installCrashHandler(spool);
    }
    if (impl_->analytics) flushEvents();
}

void ServiceAnalyticsClient::trackEvent(const std::string& name, const Properties& properties) {
    if (!impl_->started || !impl_->analytics) return;
    nlohmann::json event = nlohmann::json::object();
    event["name"] = name;
    auto props = nlohmann::json::object();
    for (const auto& [key, value] : properties) props[key] = serviceClientIsPrivateKey(key) ? "<redacted>" : value;
    event["properties"] = std::move(props);
    event["time"] = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const std::string line = event.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);

    const fs::path outbox = analyticsOutboxPath(configuration_.supportFolder);
    std::error_code ec;
    fs::create_directories(outbox.parent_path(), ec);
    auto events = outboxEvents();
    events.push_back(line);
    if (events.size() > configuration_.outboxLimit) {
        events.erase(events.begin(), events.end() - std::ptrdiff_t(configuration_.outboxLimit));
        std::string text;
        for (const auto& e : events) text += e + "\n";
        serviceClientWrite(outbox, text);
    } else {
        const int fd = ::open(outbox.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            const std::string text = line + "\n";
            [[maybe_unused]] const auto written = ::write(fd, text.data(), text.size());
            ::close(fd);
        }
    }
    if (events.size() >= configuration_.batchSize) flushEvents();
}

bool ServiceAnalyticsClient::flushEvents() {
    auto events = outboxEvents();
    if (events.empty()) return true;
    if (configuration_.eventsURL.empty()) return false;
    const fs::path outbox = analyticsOutboxPath(configuration_.supportFolder);
    while (!events.empty()) {
        const std::size_t count = std::min(events.size(), std::max<std::size_t>(configuration_.batchSize, 1));
        std::string body = "{\"events\":[";
        for (std::size_t i = 0; i < count; ++i) body += (i ? "," : "") + events[i];
        body += "]}";
        if (!httpsPost(impl_->request(configuration_.eventsURL, configuration_), body, "application/json")) return false;
        events.erase(events.begin(), events.begin() + std::ptrdiff_t(count));
        std::string text;
        for (const auto& e : events) text += e + "\n";
        serviceClientWrite(outbox, text);
    }
    return true;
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
    auto delegate = impl_->delegate.lock();
    const fs::path outgoing = crashSpoolPath(configuration_.supportFolder) / "outgoing";
    for (const auto& p : pending) {
        if (delegate) delegate->willSendReport(p.info);
        std::vector<MultipartPart> parts;
        parts.push_back({"report", "crash.txt", "text/plain", symbolizeCrashReport(p.report)});
        if (delegate)
            for (auto& a : delegate->attachmentsForReport(p.info))
                parts.push_back({"attachment", a.fileName, a.contentType, std::move(a.data)});

        // Kept on disk until the server has it.
        const fs::path folder = outgoing / p.info.identifier;
        fs::create_directories(folder, ec);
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

        HttpsResponse sent;
        if (configuration_.crashReportsURL.empty())
            sent.error = "no crash-report endpoint is configured";
        else
            sent = httpsPostMultipart(impl_->request(configuration_.crashReportsURL, configuration_), parts);
        if (sent) {
            fs::remove_all(folder, ec);
            if (delegate) delegate->didSucceedSendingReport(p.info);
        } else if (delegate) {
            delegate->didFailSendingReport(p.info, sent.error);
        }
    }
    auto uploads = serviceClientFiles(outgoing, {""});
    serviceClientPrune(uploads, configuration_.spoolLimit);
}

bool ServiceAnalyticsClient::hasCrashedInLastSession() const { return impl_->crashedLastSession; }

std::vector<std::string> ServiceAnalyticsClient::outboxEvents() const {
    std::vector<std::string> out;
    const fs::path outbox = analyticsOutboxPath(configuration_.supportFolder);
    auto text = serviceClientRead(outbox, kServiceClientOutboxMaxBytes);
    if (!text) {
        // Larger than any outbox we write: set aside, so that it cannot grow.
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
