#include "prefs/UpdateDownload.h"

#include <sodium.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include "kit/PrivateFiles.h"
#include "prefs/UpdateProgressWindow.h"

namespace tuckaway {

namespace {

constexpr const char* kDownloadPrefix = "download-";
constexpr std::size_t kVerifyPieceBytes = 64 * 1024;
constexpr long kUpdateDownloadTimeoutSeconds = 3600;
constexpr long kUpdateDownloadStallSeconds = 60;

std::optional<std::string> updateDecodeBase64(const std::string& text) {
    if (sodium_init() < 0) return std::nullopt;
    std::string out(text.size(), '\0');
    size_t length = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                          " \t\r\n", &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    out.resize(length);
    return out;
}

// Ed25519 verification with the message given in pieces: the signature
// (R, S) holds when R = [S]B − [k]A, where k = SHA-512(R ‖ A ‖ message)
// reduced modulo the group order, B is the base point and A the public key.
// As the library's own check: S must be reduced, and A and R must be points
// of the main subgroup that are not of small order.
class Ed25519Stream {
public:
    bool begin(const std::string& signatureBase64, const std::string& publicKeyBase64) {
        if (sodium_init() < 0) return false;
        const auto signature = updateDecodeBase64(signatureBase64);
        const auto key = updateDecodeBase64(publicKeyBase64);
        if (!signature || !key || signature->size() != crypto_sign_BYTES || key->size() != crypto_sign_PUBLICKEYBYTES)
            return false;
        std::copy(signature->begin(), signature->begin() + 32, r_);
        std::copy(signature->begin() + 32, signature->end(), s_);
        std::copy(key->begin(), key->end(), a_);
        crypto_hash_sha512_init(&hash_);
        crypto_hash_sha512_update(&hash_, r_, sizeof r_);
        crypto_hash_sha512_update(&hash_, a_, sizeof a_);
        return true;
    }
    void update(const unsigned char* data, std::size_t size) { crypto_hash_sha512_update(&hash_, data, size); }
    bool finish() {
        unsigned char digest[crypto_hash_sha512_BYTES];
        crypto_hash_sha512_final(&hash_, digest);
        unsigned char k[crypto_core_ed25519_SCALARBYTES];
        crypto_core_ed25519_scalar_reduce(k, digest);
        // S reduced: reducing it again changes nothing.
        unsigned char wide[crypto_core_ed25519_NONREDUCEDSCALARBYTES] = {};
        std::copy(s_, s_ + 32, wide);
        unsigned char reduced[crypto_core_ed25519_SCALARBYTES];
        crypto_core_ed25519_scalar_reduce(reduced, wide);
        if (sodium_memcmp(reduced, s_, 32) != 0) return false;
        if (!crypto_core_ed25519_is_valid_point(a_) || !crypto_core_ed25519_is_valid_point(r_)) return false;
        unsigned char sB[crypto_core_ed25519_BYTES], kA[crypto_core_ed25519_BYTES], expected[crypto_core_ed25519_BYTES];
        if (crypto_scalarmult_ed25519_base_noclamp(sB, s_) != 0) return false;
        if (crypto_scalarmult_ed25519_noclamp(kA, k, a_) != 0) return false;
        if (crypto_core_ed25519_sub(expected, sB, kA) != 0) return false;
        return sodium_memcmp(expected, r_, 32) == 0;
    }

private:
    crypto_hash_sha512_state hash_{};
    unsigned char r_[32] = {};
    unsigned char s_[32] = {};
    unsigned char a_[32] = {};
};

// The names a download's file gets: the prefix and the six characters
// mkstemp() puts in place of its "XXXXXX" (letters and digits).
bool updateIsDownloadName(std::string_view name) {
    const std::string_view prefix = kDownloadPrefix;
    if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) return false;
    return std::all_of(name.begin() + std::ptrdiff_t(prefix.size()), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// Partial downloads of an earlier run that ended during a transfer: the
// regular files of our names, removed from our folder's descriptor. Anything
// else there (a person's folder or file, a link, even of such a name) stays.
void updateRemoveLeftovers(const kit::PrivateFolder& folder) {
    for (const auto& entry : folder.entries()) {
        std::error_code ec;
        if (entry.kind == kit::PrivateFolder::Kind::file && updateIsDownloadName(entry.name))
            folder.removeFile(entry.name, ec);
    }
}

// Copies `from` into a new file `to` (created, never replaced). EEXIST in
// errno when `to` exists.
bool updateCopyToNewFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (in < 0) return false;
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (out < 0) {
        const int saved = errno;
        ::close(in);
        errno = saved;
        return false;
    }
    std::vector<char> buffer(kVerifyPieceBytes);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, static_cast<size_t>(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                ok = false;
                break;
            }
            done += w;
        }
        if (!ok) break;
    }
    ::close(in);
    if (::close(out) != 0) ok = false;
    if (!ok) {
        ::unlink(to.c_str());
        errno = EIO;  // not EEXIST: the caller stops
    }
    return ok;
}

}  // namespace

bool verifyEd25519Signature(const std::string& data, const std::string& signatureBase64,
                            const std::string& publicKeyBase64) {
    if (sodium_init() < 0) return false;
    const auto signature = updateDecodeBase64(signatureBase64);
    const auto key = updateDecodeBase64(publicKeyBase64);
    if (!signature || !key || signature->size() != crypto_sign_BYTES || key->size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature->data()),
                                       reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                                       reinterpret_cast<const unsigned char*>(key->data())) == 0;
}

bool verifyEd25519SignatureOfFile(const std::filesystem::path& file, const std::string& signatureBase64,
                                  const std::string& publicKeyBase64) {
    Ed25519Stream stream;
    if (!stream.begin(signatureBase64, publicKeyBase64)) return false;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    std::vector<unsigned char> piece(kVerifyPieceBytes);
    bool ok = true;
    for (;;) {
        const ssize_t n = ::read(fd, piece.data(), piece.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) ok = false;
        if (n <= 0) break;
        stream.update(piece.data(), static_cast<std::size_t>(n));
    }
    ::close(fd);
    return ok && stream.finish();
}

std::filesystem::path keepWithoutReplacing(const std::filesystem::path& file, const std::filesystem::path& folder,
                                           const std::string& name, std::string& error) {
    const std::filesystem::path base(name);
    const std::string stem = base.stem().string();
    const std::string extension = base.extension().string();
    // Each try either takes a free name or finds one taken, so the search
    // ends after at most as many tries as the folder holds names, plus one.
    for (std::uint64_t n = 1;; ++n) {
        const std::filesystem::path candidate = n == 1 ? folder / name : folder / fmt::format("{}-{}{}", stem, n, extension);
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) == 0) return candidate;
        if (errno == EEXIST) continue;
        if (errno == EINVAL || errno == ENOSYS || errno == EPERM) {
            // A file system without that rename: a new link cannot replace either.
            if (::link(file.c_str(), candidate.c_str()) == 0) {
                ::unlink(file.c_str());
                return candidate;
            }
            if (errno == EEXIST) continue;
        }
        if (errno == EXDEV || errno == EPERM || errno == EINVAL || errno == ENOSYS) {
            // Another file system: a copy into a file made anew.
            if (updateCopyToNewFile(file, candidate)) {
                ::unlink(file.c_str());
                return candidate;
            }
            if (errno == EEXIST) continue;
        }
        error = "The archive could not be saved in Downloads.";
        return {};
    }
}

UpdateDownloadResult runUpdateDownload(const UpdateDownload& download,
                                       const std::function<void(std::uint64_t received)>& progress,
                                       const std::function<void(std::uint64_t received)>& onReceived) {
    UpdateDownloadResult result;
    if (download.length == 0 || download.length > kUpdateMaxArchiveBytes) {
        result.error = "The update's size is out of range.";
        return result;
    }
    // Our folder from its top, held open: every path below goes through it.
    std::error_code folderError;
    const kit::PrivateFolder folder = kit::PrivateFolder::open(download.privateFolder, folderError);
    if (!folder) {
        result.error = "The download could not be written.";
        return result;
    }
    updateRemoveLeftovers(folder);
    std::string pattern = folder.pathThrough(std::string(kDownloadPrefix) + "XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());  // 0600
    if (fd < 0) {
        result.error = "The download could not be written.";
        return result;
    }
    ::close(fd);
    const std::filesystem::path temporary = pattern;
    // Whatever fails, our file goes (only a regular file, from the folder's
    // descriptor).
    struct Cleanup {
        const kit::PrivateFolder& folder;
        std::string name;
        ~Cleanup() {
            std::error_code ec;
            if (!name.empty()) folder.removeFile(name, ec);
        }
    } cleanup{folder, temporary.filename().string()};

    platform::HttpsRequest request = download.request;
    request.maxBytes = download.length;
    request.cancellation = download.cancellation;
    // Up to 512 MiB: an hour in all, but never a minute without a byte.
    request.timeoutSeconds = kUpdateDownloadTimeoutSeconds;
    request.stallSeconds = kUpdateDownloadStallSeconds;
    std::uint64_t reported = 0;  // hundredths reported
    std::uint64_t arrived = 0;
    request.received = [&](std::uint64_t received) {
        arrived = received;
        const std::uint64_t reached = std::min<std::uint64_t>(100, received * 100 / download.length);
        while (reported < reached) {
            ++reported;
            if (progress) progress(download.length * reported / 100);
        }
        if (onReceived) onReceived(received);
        return true;
    };
    const platform::HttpsResponse fetched = platform::httpsGetToFile(request, temporary);
    if (fetched.cancelled) {
        result.status = UpdateDownloadResult::Status::cancelled;
        return result;
    }
    if (!fetched.ok) {
        result.error = fetched.interrupted
                           ? fmt::format("The server stopped sending the update after {} of {}.",
                                         updateByteCountText(arrived), updateByteCountText(download.length))
                           : fetched.error;
        return result;
    }

    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(temporary, ec);
    if (ec || size != download.length) {
        result.error = fmt::format("The download is incomplete ({} of {} bytes).", ec ? 0 : size, download.length);
        return result;
    }
    if (download.cancellation && download.cancellation->isCancelled()) {
        result.status = UpdateDownloadResult::Status::cancelled;
        return result;
    }
    if (!verifyEd25519SignatureOfFile(temporary, download.signature, download.publicKey)) {
        result.error = "The update is improperly signed and was not kept.";
        return result;
    }

    std::filesystem::create_directories(download.downloadsFolder, ec);
    std::string error;
    const std::filesystem::path kept = keepWithoutReplacing(temporary, download.downloadsFolder, download.archiveName, error);
    if (kept.empty()) {
        result.error = error;
        return result;
    }
    cleanup.name.clear();
    result.status = UpdateDownloadResult::Status::kept;
    result.archive = kept;
    return result;
}

}  // namespace tuckaway
