#include "kit/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace kit {

bool makePrivateFolder(const std::filesystem::path& folder, std::error_code& error) {
    error.clear();
    if (folder.empty()) {
        error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    if (folder.has_parent_path() && folder.parent_path() != folder) {
        std::filesystem::create_directories(folder.parent_path(), error);
        if (error) return false;
    }
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    // Opened without following a link, so the mode is set on the folder we
    // checked and on nothing it might point to.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = std::error_code(errno == ELOOP ? ENOTDIR : errno, std::generic_category());
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) error = std::error_code(errno, std::generic_category());
    else if (st.st_uid != ::geteuid()) {
        error = std::make_error_code(std::errc::permission_denied);
        ok = false;
    } else if ((st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
        error = std::error_code(errno, std::generic_category());
        ok = false;
    }
    ::close(fd);
    return ok;
}

bool writePrivateFile(const std::filesystem::path& path, std::string_view data, std::error_code& error) {
    error.clear();
    const std::filesystem::path temporary = path.string() + ".tmp";
    // A temporary left by an earlier run (perhaps readable by others) is
    // never written through: it goes, and ours is made anew.
    ::unlink(temporary.c_str());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = std::error_code(errno, std::generic_category());
        return false;
    }
    bool ok = true;
    for (std::size_t done = 0; ok && done < data.size();) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = std::error_code(n < 0 ? errno : EIO, std::generic_category());
            ok = false;
        } else {
            done += std::size_t(n);
        }
    }
    if (ok && ::fsync(fd) != 0) {
        error = std::error_code(errno, std::generic_category());
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        error = std::error_code(errno, std::generic_category());
        ok = false;
    }
    if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
        error = std::error_code(errno, std::generic_category());
        ok = false;
    }
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}

std::size_t removeFolderContents(const std::filesystem::path& folder) {
    std::size_t removed = 0;
    std::error_code ec;
    std::vector<std::filesystem::path> entries;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    for (const auto& entry : entries) {
        std::error_code rec;
        if (std::filesystem::remove_all(entry, rec) > 0 && !rec) ++removed;
    }
    return removed;
}

}  // namespace kit
