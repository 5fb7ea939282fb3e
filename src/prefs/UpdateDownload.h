#pragma once
// The download of an update's archive, run on a thread of its own (the
// updater's network queue), never on the main thread:
//
// 1. The archive is written to a private temporary file (0600) in a folder of
//    ours (0700, "Updates" in the home's Library/Caches/<bundle identifier>),
//    reached from its top and held open (kit/PrivateFiles.h); partial
//    downloads left there by an earlier run are removed first.
// 2. The transfer takes at most the length the feed announced (itself at most
//    kUpdateMaxArchiveBytes): a server that sends more is cut off. Progress is
//    reported in hundredths of that length.
// 3. The file's size must equal the announced length, and its Ed25519
//    signature is checked by reading the file in pieces: the archive is never
//    held in memory.
// 4. The verified file is moved into the Downloads folder under the first free
//    name ("Name.zip", "Name-2.zip", "Name-3.zip", ... as far as needed) by a
//    rename that refuses to replace a file; nothing there is ever replaced.
// Whatever fails, the temporary file is removed.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "kit/PrivateFiles.h"
#include "platform/HttpsClient.h"

namespace tuckaway {

// The largest archive an update may have.
inline constexpr std::uint64_t kUpdateMaxArchiveBytes = std::uint64_t{512} << 20;

struct UpdateDownload {
    // The enclosure's address and the authorities to trust; `maxBytes`,
    // `received` and `cancellation` are set by the download.
    platform::HttpsRequest request;
    std::uint64_t length = 0;       // announced by the feed
    std::string signature;          // base64 Ed25519 signature of the archive
    std::string publicKey;          // base64 Ed25519 public key
    kit::PrivatePlace privateFolder;
    std::filesystem::path downloadsFolder;
    std::string archiveName;
    std::shared_ptr<platform::HttpsCancellation> cancellation;
};

struct UpdateDownloadResult {
    enum class Status { kept, failed, cancelled };
    Status status = Status::failed;
    std::string error;               // when failed, for people
    std::filesystem::path archive;   // when kept
};

// Runs a download on the calling thread. `progress` is called on that thread
// with length × k / 100 for each k = 1 ... 100 reached, in order, and
// `received` (when given) with the bytes received so far after each piece.
// A server that stops sending before the end (it closes the connection, or
// sends nothing for a minute) fails with a text that says so.
UpdateDownloadResult runUpdateDownload(const UpdateDownload& download,
                                       const std::function<void(std::uint64_t received)>& progress,
                                       const std::function<void(std::uint64_t received)>& received = {});

// Checks an Ed25519 signature (base64) of `data` against a public key (base64).
bool verifyEd25519Signature(const std::string& data, const std::string& signatureBase64,
                            const std::string& publicKeyBase64);
// The same check over a file's contents, read in pieces.
bool verifyEd25519SignatureOfFile(const std::filesystem::path& file, const std::string& signatureBase64,
                                  const std::string& publicKeyBase64);

// Moves `file` into `folder` as `name`, else "stem-2.ext", "stem-3.ext", ...:
// the first name that is free, with no upper bound; an existing file is never
// replaced. Answers the new path, or an empty path and `error`.
std::filesystem::path keepWithoutReplacing(const std::filesystem::path& file, const std::filesystem::path& folder,
                                           const std::string& name, std::string& error);

}  // namespace tuckaway
