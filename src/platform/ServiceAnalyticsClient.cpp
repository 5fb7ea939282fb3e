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

#include <nlohmann/json.hpp>

#include "kit/Bundle.h"
#include "kit/Diagnostics.h"
#include "kit/KeptCopy.h"
#include "kit/Dispatch.h"
#include "kit/PrivateFiles.h"
#include "kit/ProgramEnd.h"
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
// The client's folders in the support folder, and the outbox's name.
constexpr const char* kServiceClientSpool = "CrashReports";
constexpr const char* kServiceClientOutgoing = "outgoing";
constexpr const char* kServiceClientOutboxFolder = "Analytics";
constexpr const char* kServiceClientOutbox = "outbox.jsonl";

std::string serviceClientSetting(const char* environment, const char* infoKey) {
    if (const char* value = std::getenv(environment); value && *value) return value;
    if (const auto* value = kit::Bundle::main().objectForInfoDictionaryKey(infoKey))
        if (const auto* text = value->asString()) return *text;
    return {};
}

void serviceClientLog(const std::string& line) { kit::reportDiagnostic("Analytics: " + line); }

// A folder inside one of ours, by name, never through a link. One that is
// there but refused is left as it is and, when `instead` is given, named in
// one log line with what happens instead. `refused` (when given) tells a
// refusal from a folder that is not there.
kit::PrivateFolder serviceClientOpenIn(const kit::PrivateFolder& parent, const std::string& name, bool create,
                                       const char* instead = nullptr, bool* refused = nullptr) {
    std::error_code ec;
    if (!parent) return {};
    kit::PrivateFolder folder = parent.folder(name, ec, create);
    const bool wasRefused = !folder && ec != std::errc::no_such_file_or_directory;
    if (refused) *refused = wasRefused;
    if (wasRefused && instead)
        serviceClientLog("the folder " + (parent.path() / name).string() + " is refused (" +
                         kit::describePrivateFolderError(ec) + "); it is left as it is" + instead);
    return folder;
}

// A folder of the client's, reached from the top: the support folder (a
// refusal there is reported by the kit, once), then `name` in it as above.
kit::PrivateFolder serviceClientFolder(const fs::path& support, const std::string& name, bool create,
                                       const char* instead = nullptr, bool* refused = nullptr) {
    std::error_code ec;
    kit::PrivateFolder top = kit::PrivateFolder::open(support, ec, create);
    if (!top) {
        if (refused) *refused = ec != std::errc::no_such_file_or_directory;
        return {};
    }
    return serviceClientOpenIn(top, name, create, instead, refused);
}

// The spool and its outgoing folder, quietly.
kit::PrivateFolder serviceClientOutgoing(const fs::path& support, bool create) {
    return serviceClientOpenIn(serviceClientFolder(support, kServiceClientSpool, create), kServiceClientOutgoing, create);
}

// Names the crash handler gives ("crash-<time>-<pid>", then ".report",
// ".tmp" or a ".bad" added): the client reads, renames and removes only
// these in its folders.
bool serviceClientIsOurName(std::string_view name) {
    constexpr std::string_view prefix = "crash-";
    if (name.substr(0, prefix.size()) != prefix) return false;
    name.remove_prefix(prefix.size());
    const std::string_view identifier = name.substr(0, name.find('.'));
    const auto dash = identifier.find('-');
    const auto digits = [](std::string_view text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    return dash != std::string_view::npos && digits(identifier.substr(0, dash)) && digits(identifier.substr(dash + 1));
}

bool serviceClientIsPrivateKey(const std::string& key) {
    std::string lower;
    for (char c : key)
        if (std::isalnum(static_cast<unsigned char>(c))) lower += char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* word : {"password", "passwd", "secret", "token", "serial", "uuid", "macaddress", "hardwareid"})
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

bool serviceClientHasSuffix(const std::string& name, const std::string& suffix) {
    return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The suffix of an unreadable report set aside (kit/KeptCopy.h).
constexpr std::string_view kServiceClientKeptSuffix = ".bad";

// How old a name of ours is (serviceClientIsOurName), read from the name
// alone: the crash's time and the crashed process's number (both compared
// as numbers, whatever their length), then the rest of the name, then, for
// an unreadable report set aside, the number of its copy. Copies take
// numbers after the last one kept (startCrashReports), so the number says
// the order they were made in, also once older ones were removed. The
// files' own times would not do: a rename keeps the time of the report
// (the crash's), the copies made at one start share their second, and a
// copy put back by a person or a backup gets a time of its own.
struct ServiceClientAge {
    std::string_view time;
    std::string_view process;
    std::string_view rest;
    int copy = 0;

    explicit ServiceClientAge(std::string_view name) {
        name.remove_prefix(std::string_view("crash-").size());
        const auto dash = name.find('-');
        time = name.substr(0, dash);
        name.remove_prefix(dash + 1);
        const auto dot = std::min(name.find('.'), name.size());
        process = name.substr(0, dot);
        rest = name.substr(dot);
        if (const auto at = rest.rfind(kServiceClientKeptSuffix); at != std::string_view::npos)
            if (const auto number = kit::keptCopyNumber(rest, rest.substr(0, at), kServiceClientKeptSuffix)) {
                copy = *number;
                rest = rest.substr(0, at);
            }
    }

    static int compareNumbers(std::string_view a, std::string_view b) {
        const auto significant = [](std::string_view digits) {
            return digits.substr(std::min(digits.find_first_not_of('0'), digits.size()));
        };
        a = significant(a);
        b = significant(b);
        if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
        return a.compare(b);
    }

    bool operator<(const ServiceClientAge& other) const {
        if (const int c = compareNumbers(time, other.time)) return c < 0;
        if (const int c = compareNumbers(process, other.process)) return c < 0;
        if (const int c = rest.compare(other.rest)) return c < 0;
        return copy < other.copy;
    }
};

// The names of ours in the spool or outgoing/ that end with one of the
// suffixes, oldest first (ServiceClientAge): files, or folders (named as a
// report without its suffix) when `folders`. A link among them is named in
// the log and left alone; other names are not ours and are left alone too.
std::vector<std::string> serviceClientNames(const kit::PrivateFolder& folder, std::initializer_list<const char*> suffixes,
                                            bool folders, bool logLinks = false) {
    std::vector<std::string> out;
    for (const auto& entry : folder.entries()) {
        if (!serviceClientIsOurName(entry.name) || (folders && entry.name.find('.') != std::string::npos)) continue;
        bool matches = false;
        for (const char* suffix : suffixes) matches = matches || *suffix == 0 || serviceClientHasSuffix(entry.name, suffix);
        if (!matches) continue;
        if (entry.kind == kit::PrivateFolder::Kind::link) {
            if (logLinks)
                serviceClientLog("a symbolic link at " + (folder.path() / entry.name).string() +
                                 " is refused; it is left as it is");
            continue;
        }
        if (entry.kind == (folders ? kit::PrivateFolder::Kind::folder : kit::PrivateFolder::Kind::file))
            out.push_back(entry.name);
    }
    std::stable_sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
        return ServiceClientAge(a) < ServiceClientAge(b);
    });
    return out;
}

// The unreadable reports set aside in the spool ("….bad", "….bad.2" and so
// on: kit/KeptCopy.h), oldest first.
std::vector<std::string> serviceClientKeptCopies(const kit::PrivateFolder& spool) {
    std::vector<std::string> out;
    for (auto& name : serviceClientNames(spool, {""}, false))
        if (kit::isKeptCopyName(name, kServiceClientKeptSuffix)) out.push_back(std::move(name));
    return out;
}

// The number the next copy of the report `name` takes: one after the last
// copy of it there (whatever stands at that name: a person's file or folder,
// a link), so that a copy made later always has the higher number.
int serviceClientNextCopyNumber(const kit::PrivateFolder& spool, std::string_view name) {
    int last = 0;
    for (const auto& entry : spool.entries())
        if (const auto number = kit::keptCopyNumber(entry.name, name, kServiceClientKeptSuffix))
            last = std::max(last, *number);
    return last + 1;
}

// The files the client writes in an upload's folder: the parts ("part-0",
// "part-1", ... as they are numbered) and their list "parts.json", each
// also as the temporary of its write (".tmp" added).
bool serviceClientIsUploadFile(std::string_view name) {
    constexpr std::string_view temporary = ".tmp";
    if (name.size() > temporary.size() && name.substr(name.size() - temporary.size()) == temporary)
        name.remove_suffix(temporary.size());
    if (name == "parts.json") return true;
    constexpr std::string_view part = "part-";
    if (name.substr(0, part.size()) != part) return false;
    name.remove_prefix(part.size());
    return !name.empty() && name.size() <= 20 && (name == "0" || name.front() != '0') &&
           std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool serviceClientIsUploadEntry(const kit::PrivateFolder::Entry& entry) {
    return entry.kind == kit::PrivateFolder::Kind::file && serviceClientIsUploadFile(entry.name);
}

// An upload's folder in outgoing/, never through a link. A folder of that
// name may be one kept for a person's file (see below): one that is there
// is opened as it is, its mode unchanged; one made here is ours alone (0700).
kit::PrivateFolder serviceClientUploadFolder(const kit::PrivateFolder& outgoing, const std::string& identifier,
                                             std::error_code& ec, bool create = false) {
    return outgoing.folder(identifier, ec, create, kit::PrivateFolder::Existing::leave);
}

// What removing an upload did with its folder: it is gone (or was never
// there, or is no folder of ours), it stays for what else it holds, or it
// could not be removed (`why` says why).
enum class ServiceClientRemoval { gone, keptWithTheirs, failed };

// Removes an upload: the client's own files in its folder (regular files of
// its names only), then the folder when nothing is left in it. A folder that
// holds anything else stays with it, said in one log line unless `quiet` (a
// caller that says it itself): it holds no upload any more and is passed
// over from then on. A link or anything but a folder of ours at the name is
// left alone.
ServiceClientRemoval serviceClientRemoveUpload(const kit::PrivateFolder& outgoing, const std::string& identifier,
                                               bool quiet = false, std::error_code* why = nullptr) {
    std::error_code ec;
    const kit::PrivateFolder folder = serviceClientUploadFolder(outgoing, identifier, ec);
    if (!folder) return ServiceClientRemoval::gone;
    bool foreign = false;
    std::error_code failed;
    for (const auto& entry : folder.entries()) {
        if (!serviceClientIsUploadEntry(entry)) foreign = true;
        else if (!folder.removeFile(entry.name, ec) && !failed) failed = ec;
    }
    if (outgoing.removeEmptyFolder(identifier, ec)) return ServiceClientRemoval::gone;
    if (!foreign) {
        if (why) *why = failed ? failed : ec;
        return ServiceClientRemoval::failed;
    }
    if (!quiet)
        serviceClientLog("the folder " + folder.path().string() +
                         " holds something that is not ours; it is left as it is, with it");
    return ServiceClientRemoval::keptWithTheirs;
}

// The uploads in outgoing/ (see serviceClientNames): folders of our names
// that hold a file of ours, or nothing (one a run left as it began). A
// folder left with only what is not ours holds no upload.
std::vector<std::string> serviceClientUploads(const kit::PrivateFolder& outgoing, bool logLinks = false) {
    auto names = serviceClientNames(outgoing, {""}, true, logLinks);
    std::erase_if(names, [&](const std::string& identifier) {
        std::error_code ec;
        const kit::PrivateFolder folder = serviceClientUploadFolder(outgoing, identifier, ec);
        if (!folder) return true;
        const auto entries = folder.entries();
        return !entries.empty() && std::none_of(entries.begin(), entries.end(), serviceClientIsUploadEntry);
    });
    return names;
}

// Removes the oldest names (the first) until at most `limit` are left: files
// of the spool, or uploads in outgoing/.
void serviceClientPrune(const kit::PrivateFolder& folder, std::vector<std::string>& names, std::size_t limit,
                        bool uploads = false) {
    while (names.size() > limit) {
        std::error_code ec;
        if (uploads) serviceClientRemoveUpload(folder, names.front());
        else folder.removeFile(names.front(), ec);
        names.erase(names.begin());
    }
}

// The parts of an upload kept in its folder, when the list and every part
// listed are whole on disk.
std::optional<std::vector<MultipartPart>> serviceClientReadUpload(const kit::PrivateFolder& folder, bool withData) {
    auto manifest = folder.readFile("parts.json", 1 << 20);
    if (!manifest) return std::nullopt;
    auto parsed = nlohmann::json::parse(manifest.bytes, nullptr, false);
    if (!parsed.is_array()) return std::nullopt;
    std::vector<MultipartPart> parts;
    for (const auto& entry : parsed) {
        if (!entry.is_object() || !entry.contains("file") || !entry["file"].is_string()) return std::nullopt;
        MultipartPart part;
        part.name = entry.value("name", "");
        part.fileName = entry.value("fileName", "");
        part.contentType = entry.value("contentType", "");
        const std::string file = fs::path(entry["file"].get<std::string>()).filename().string();
        if (withData) {
            auto data = folder.readFile(file, 64u << 20);
            if (!data) return std::nullopt;
            part.data = std::move(data.bytes);
        } else {
            kit::PrivateFolder::Kind kind{};
            if (!folder.exists(file, &kind) || kind != kit::PrivateFolder::Kind::file) return std::nullopt;
        }
        parts.push_back(std::move(part));
    }
    return parts;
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

    HttpsRequest request(const std::string& url, long timeoutSeconds) const {
        HttpsRequest r;
        r.url = url;
        r.caFile = configuration.caFile;
        r.timeoutSeconds = timeoutSeconds;
        if (!secret.empty()) r.headers.push_back("App-Secret: " + secret);
        return r;
    }

    // --- The outbox (any thread) ---

    // The outbox's folder, reached from the top without following a link;
    // refused once (with a log line) when something else stands there.
    kit::PrivateFolder outboxFolderLocked(bool create) {
        if (outboxRefused) return {};
        kit::PrivateFolder folder =
            serviceClientFolder(configuration.supportFolder, kServiceClientOutboxFolder, create,
                                " and usage events are kept in memory only", &outboxRefused);
        return folder;
    }
    // The file's events; an outbox larger than any we write (or a pipe, a
    // folder) is set aside under its first free kept-copy name
    // (kit/KeptCopy.h), a link is left alone.
    std::vector<std::string> readOutboxFileLocked() {
        std::vector<std::string> out;
        kit::PrivateFolder folder = outboxFolderLocked(false);
        if (!folder) return out;
        const std::string name = kServiceClientOutbox;
        kit::RegularFile file = folder.readFile(name, kServiceClientOutboxMaxBytes);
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
    void loadOutboxLocked() {
        if (outboxLoaded) return;
        outboxLoaded = true;
        for (auto& line : readOutboxFileLocked()) events.push_back({nextNumber++, std::move(line)});
    }
    void outboxWriteFailedLocked(const std::error_code& ec) {
        if (!outboxDirty)
            serviceClientLog("cannot write the outbox " + analyticsOutboxPath(configuration.supportFolder).string() +
                             " (" + ec.message() + "); its events are kept and it is written again with the next event");
        outboxDirty = true;
    }
    void writeOutboxLocked() {
        kit::PrivateFolder folder = outboxFolderLocked(!events.empty());
        if (!folder) return;
        const std::string name = kServiceClientOutbox;
        kit::PrivateFolder::Kind kind{};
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
        if (folder.writeFile(name, text, ec)) outboxDirty = false;
        else outboxWriteFailedLocked(ec);
    }
    // At the end: an outbox that could not be written gets one more try.
    void writeOutboxIfDirty() {
        std::lock_guard lock(outboxMutex);
        if (outboxDirty) writeOutboxLocked();
    }
    std::vector<std::string> outboxLines() {
        std::lock_guard lock(outboxMutex);
        if (!outboxLoaded) {
            // Only a look: nothing set aside, nothing remembered.
            std::vector<std::string> out;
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
        if (events.size() > configuration.outboxLimit || outboxDirty) {
            while (events.size() > configuration.outboxLimit) events.pop_front();
            writeOutboxLocked();
        } else if (kit::PrivateFolder folder = outboxFolderLocked(true)) {
            // Appended without following a link; a failed append takes
            // itself back, and the file is written whole next time.
            std::error_code ec;
            if (!folder.appendFile(kServiceClientOutbox, line + "\n", ec)) {
                if (ec == std::errc::too_many_symbolic_link_levels) writeOutboxLocked();  // refuses the link
                else outboxWriteFailedLocked(ec);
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
        writeOutboxLocked();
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

    // The program's end: no more posts, and the one under way ends.
    void endUploads() {
        {
            std::lock_guard lock(uploadMutex);
            finishing = true;
            if (current) current->cancel();
        }
        uploadChanged.notify_all();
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
            const auto sent = post(UploadKind::events, request(configuration.eventsURL, configuration.timeoutSeconds), [&](const HttpsRequest& r) {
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

    // The spool's outgoing folder, reached from the top.
    kit::PrivateFolder outgoingFolder(bool create) const {
        return serviceClientOutgoing(configuration.supportFolder, create);
    }

    void sendCrashReport(const Upload& upload) {
        std::optional<std::vector<MultipartPart>> parts;
        kit::PrivateFolder outgoing = outgoingFolder(false);
        kit::PrivateFolder folder;
        if (outgoing) {
            std::error_code ec;
            folder = serviceClientUploadFolder(outgoing, upload.identifier, ec);
        }
        if (folder) parts = serviceClientReadUpload(folder, true);
        HttpsResponse sent;
        if (parts) {
            sent = post(UploadKind::crashReport, request(configuration.crashReportsURL, configuration.crashReportTimeoutSeconds),
                        [&](const HttpsRequest& r) { return httpsPostMultipart(r, *parts); });
        } else {
            sent.error = "the report's files are incomplete";
        }
        if (sent) {
            serviceClientRemoveUpload(outgoing, upload.identifier);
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
