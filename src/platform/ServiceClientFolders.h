#pragma once
// The folders and files of the analytics and crash-report client
// (ServiceAnalyticsClient.h) under the support folder: the outbox's folder,
// the crash-report spool and its outgoing/ folder with one folder per
// upload. Every folder is reached from the support folder down, one name at
// a time, never through a link (kit/PrivateFiles.h); only the names the
// client gives are read, renamed or removed.

#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "kit/PrivateFiles.h"
#include "platform/HttpsClient.h"

namespace platform {

// The outbox is never read past this size: one larger is set aside.
inline constexpr std::size_t kServiceClientOutboxMaxBytes = 16u << 20;
// The client's folders in the support folder, and the outbox's name.
inline constexpr const char* kServiceClientSpool = "CrashReports";
inline constexpr const char* kServiceClientOutgoing = "outgoing";
inline constexpr const char* kServiceClientOutboxFolder = "Analytics";
inline constexpr const char* kServiceClientOutbox = "outbox.jsonl";
// The suffix of an unreadable report set aside (kit/KeptCopy.h).
inline constexpr std::string_view kServiceClientKeptSuffix = ".bad";

// One line of the client's in the diagnostics log ("Analytics: …").
void serviceClientLog(const std::string& line);

// A folder inside one of ours, by name, never through a link. One that is
// there but refused is left as it is and, when `instead` is given, named in
// one log line with what happens instead. `refused` (when given) tells a
// refusal from a folder that is not there.
kit::PrivateFolder serviceClientOpenIn(const kit::PrivateFolder& parent, const std::string& name, bool create,
                                       const char* instead = nullptr, bool* refused = nullptr);

// A folder of the client's, reached from the top: the support folder (a
// refusal there is reported by the kit, once), then `name` in it as above.
kit::PrivateFolder serviceClientFolder(const std::filesystem::path& support, const std::string& name, bool create,
                                       const char* instead = nullptr, bool* refused = nullptr);

// The spool and its outgoing folder, quietly.
kit::PrivateFolder serviceClientOutgoing(const std::filesystem::path& support, bool create);

bool serviceClientHasSuffix(const std::string& name, const std::string& suffix);

// The names of ours in the spool or outgoing/ ("crash-<time>-<pid>", then
// ".report", ".tmp" or a ".bad" added) that end with one of the suffixes,
// oldest first (by the crash's time and process number, then a copy's
// number): files, or folders (named as a report without its suffix) when
// `folders`. A link among them is named in the log and left alone; other
// names are not ours and are left alone too.
std::vector<std::string> serviceClientNames(const kit::PrivateFolder& folder, std::initializer_list<const char*> suffixes,
                                            bool folders, bool logLinks = false);

// The unreadable reports set aside in the spool ("….bad", "….bad.2" and so
// on: kit/KeptCopy.h), oldest first.
std::vector<std::string> serviceClientKeptCopies(const kit::PrivateFolder& spool);

// The number the next copy of the report `name` takes: one after the last
// copy of it there (whatever stands at that name: a person's file or folder,
// a link), so that a copy made later always has the higher number.
int serviceClientNextCopyNumber(const kit::PrivateFolder& spool, std::string_view name);

// A file the client writes in an upload's folder: a part ("part-0",
// "part-1", ...) or their list "parts.json", or the temporary of its write.
bool serviceClientIsUploadEntry(const kit::PrivateFolder::Entry& entry);

// An upload's folder in outgoing/, never through a link. A folder of that
// name may be one kept for a person's file (see serviceClientRemoveUpload):
// one that is there is opened as it is, its mode unchanged; one made here
// is ours alone (0700).
kit::PrivateFolder serviceClientUploadFolder(const kit::PrivateFolder& outgoing, const std::string& identifier,
                                             std::error_code& ec, bool create = false);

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
                                               bool quiet = false, std::error_code* why = nullptr);

// The uploads in outgoing/ (see serviceClientNames): folders of our names
// that hold a file of ours, or nothing (one a run left as it began). A
// folder left with only what is not ours holds no upload.
std::vector<std::string> serviceClientUploads(const kit::PrivateFolder& outgoing, bool logLinks = false);

// Removes the oldest names (the first) until at most `limit` are left: files
// of the spool, or uploads in outgoing/.
void serviceClientPrune(const kit::PrivateFolder& folder, std::vector<std::string>& names, std::size_t limit,
                        bool uploads = false);

// The parts of an upload kept in its folder, when the list and every part
// listed are whole on disk; `withData` reads the parts, else only looks
// that each is there.
std::optional<std::vector<MultipartPart>> serviceClientReadUpload(const kit::PrivateFolder& folder, bool withData);

}  // namespace platform
