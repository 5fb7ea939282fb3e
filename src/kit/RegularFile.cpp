/*
 * Checks and reads files that come from outside the program. regularFileOpen does the work for all
 * three entry points: it stats the path (lstat when links are refused), refuses anything that is
 * not a regular file within the limit, opens it read-only and non-blocking (retrying on EINTR),
 * then fstats the descriptor and applies the same refusal again. checkRegularFile closes the
 * descriptor and reports the size, openRegularFile hands it to the caller, and readRegularFile
 * reads through it. Every failure comes back as a RegularFile with a status and a reason meant for
 * people.
 */
#include "kit/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

namespace kit {

namespace {

RegularFile regularFileFailure(RegularFile::Status status, std::string error) {
    RegularFile out;
    out.status = status;
    out.error = std::move(error);
    return out;
}

// ENOTDIR also counts as missing: when a component of the path is a file rather than a folder,
// nothing can lie at the path.
RegularFile regularFileErrno(int e) {
    if (e == ENOENT || e == ENOTDIR) return regularFileFailure(RegularFile::Status::missing, "no such file");
    return regularFileFailure(RegularFile::Status::unreadable, std::strerror(e));
}

// Refuses what a stat found when it is no regular file of the allowed size.
bool regularFileRefuses(const struct stat& st, std::size_t maxBytes, RegularFile& out) {
    if (!S_ISREG(st.st_mode)) {
        out = regularFileFailure(RegularFile::Status::notRegular,
                                 describeFileType(static_cast<unsigned>(st.st_mode)) + ", not a regular file");
        return true;
    }
    if (st.st_size < 0 || static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        out = regularFileFailure(RegularFile::Status::tooLarge,
                                 fmt::format("{} bytes, larger than the limit of {} bytes", st.st_size, maxBytes));
        return true;
    }
    return false;
}

// Closes the descriptor on every return out of readRegularFile, including a read error partway
// through.
struct RegularFileCloser {
    int fd;
    ~RegularFileCloser() {
        if (fd >= 0) ::close(fd);
    }
};

// Opens the path when it names a regular file within the limit; -1 with
// `out` saying why not.
int regularFileOpen(const std::filesystem::path& path, std::size_t maxBytes, LinkAtPath link, RegularFile& out,
                    struct stat& st) {
    if (path.empty()) {
        out = regularFileFailure(RegularFile::Status::missing, "no such file");
        return -1;
    }
    // Before opening: a device or a pipe is never opened at all.
    if ((link == LinkAtPath::follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st)) != 0) {
        out = regularFileErrno(errno);
        return -1;
    }
    if (regularFileRefuses(st, maxBytes, out)) return -1;
    int fd = -1;
    do {
        // O_NONBLOCK means a path swapped for a pipe after the stat does not wait for a writer.
        // O_NOCTTY keeps a terminal from becoming the controlling one.
        fd = ::open(path.c_str(),
                    O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | (link == LinkAtPath::follow ? 0 : O_NOFOLLOW));
    } while (fd < 0 && errno == EINTR);
    // With O_NOFOLLOW, ELOOP means the last component is a symbolic link that appeared after the
    // lstat.
    if (fd < 0 && errno == ELOOP && link == LinkAtPath::refuse) {
        out = regularFileFailure(RegularFile::Status::notRegular, "a symbolic link, not a regular file");
        return -1;
    }
    if (fd < 0) {
        out = regularFileErrno(errno);
        return -1;
    }
    // Again on what was opened: the path may have been replaced meanwhile.
    if (::fstat(fd, &st) != 0) {
        out = regularFileErrno(errno);
        ::close(fd);
        return -1;
    }
    if (regularFileRefuses(st, maxBytes, out)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

std::string describeFileType(unsigned mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISLNK(mode)) return "a symbolic link";
    return "a special file";
}

int openRegularFile(const std::filesystem::path& path, std::size_t maxBytes, RegularFile& why, LinkAtPath link) {
    struct stat st {};
    return regularFileOpen(path, maxBytes, link, why, st);
}

RegularFile checkRegularFile(const std::filesystem::path& path, std::size_t maxBytes, LinkAtPath link) {
    RegularFile out;
    struct stat st {};
    const int fd = regularFileOpen(path, maxBytes, link, out, st);
    if (fd < 0) return out;
    ::close(fd);
    // The size comes from the fstat of the opened descriptor, not from the first stat of the path.
    out.status = RegularFile::Status::read;
    out.size = static_cast<std::uint64_t>(st.st_size);
    return out;
}

RegularFile readRegularFile(const std::filesystem::path& path, std::size_t maxBytes, LinkAtPath link) {
    RegularFile out;
    struct stat st {};
    const int fd = regularFileOpen(path, maxBytes, link, out, st);
    if (fd < 0) return out;
    RegularFileCloser closer{fd};
    // One byte past the limit tells that the file grew beyond it.
    const std::size_t cap = maxBytes < SIZE_MAX ? maxBytes + 1 : maxBytes;
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    for (;;) {
        // The file may have grown since fstat: read on up to one byte past
        // the limit, in steps.
        if (got == bytes.size()) {
            if (got >= cap) break;
            // Example: fstat gave 100 bytes and the limit is 1000. After 100 bytes the buffer
            // grows to min(65636, 1001) = 1001. If the file has grown past 1000 bytes, got reaches
            // 1001 and the file is refused as too large.
            bytes.resize(std::min<std::size_t>(got + 65536, cap));
        }
        const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return regularFileErrno(errno);
        // End of file. A file that shrank leaves got below the fstat size, and the resize below
        // trims the buffer to what was read.
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > maxBytes)
        return regularFileFailure(RegularFile::Status::tooLarge,
                                  fmt::format("more bytes than the limit of {} bytes", maxBytes));
    bytes.resize(got);
    out.status = RegularFile::Status::read;
    out.size = got;
    out.bytes = std::move(bytes);
    return out;
}

}  // namespace kit
