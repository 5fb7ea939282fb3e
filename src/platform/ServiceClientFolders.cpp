#include "platform/ServiceClientFolders.h"

#include <algorithm>
#include <utility>

#include <nlohmann/json.hpp>

#include "kit/Diagnostics.h"
#include "kit/KeptCopy.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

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

}  // namespace

void serviceClientLog(const std::string& line) { kit::reportDiagnostic("Analytics: " + line); }

// A folder inside one of ours, by name, never through a link. One that is
// there but refused is left as it is and, when `instead` is given, named in
// one log line with what happens instead. `refused` (when given) tells a
// refusal from a folder that is not there.
kit::PrivateFolder serviceClientOpenIn(const kit::PrivateFolder& parent, const std::string& name, bool create,
                                       const char* instead, bool* refused) {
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
                                       const char* instead, bool* refused) {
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

bool serviceClientHasSuffix(const std::string& name, const std::string& suffix) {
    return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The names of ours in the spool or outgoing/ that end with one of the
// suffixes, oldest first (ServiceClientAge): files, or folders (named as a
// report without its suffix) when `folders`. A link among them is named in
// the log and left alone; other names are not ours and are left alone too.
std::vector<std::string> serviceClientNames(const kit::PrivateFolder& folder, std::initializer_list<const char*> suffixes,
                                            bool folders, bool logLinks) {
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

bool serviceClientIsUploadEntry(const kit::PrivateFolder::Entry& entry) {
    return entry.kind == kit::PrivateFolder::Kind::file && serviceClientIsUploadFile(entry.name);
}

// An upload's folder in outgoing/, never through a link. A folder of that
// name may be one kept for a person's file (see below): one that is there
// is opened as it is, its mode unchanged; one made here is ours alone (0700).
kit::PrivateFolder serviceClientUploadFolder(const kit::PrivateFolder& outgoing, const std::string& identifier,
                                             std::error_code& ec, bool create) {
    return outgoing.folder(identifier, ec, create, kit::PrivateFolder::Existing::leave);
}

// Removes an upload: the client's own files in its folder (regular files of
// its names only), then the folder when nothing is left in it. A folder that
// holds anything else stays with it, said in one log line unless `quiet` (a
// caller that says it itself): it holds no upload any more and is passed
// over from then on. A link or anything but a folder of ours at the name is
// left alone.
ServiceClientRemoval serviceClientRemoveUpload(const kit::PrivateFolder& outgoing, const std::string& identifier,
                                               bool quiet, std::error_code* why) {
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
std::vector<std::string> serviceClientUploads(const kit::PrivateFolder& outgoing, bool logLinks) {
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
                        bool uploads) {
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

}  // namespace platform
