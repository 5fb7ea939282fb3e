/*
 * Keeps our files inside folders held open as descriptors. PrivateFolder::open walks from a top
 * path one plain name at a time using openat with O_NOFOLLOW, refuses folders the effective user
 * does not own, and later calls act through the descriptor with the *at functions. Whole-file
 * writes go through a fresh synced temporary and a rename, failed appends are cut back to the old
 * size, and removal descends without following links. A process-wide hook can make writes fail,
 * and a top that cannot be opened is reported once.
 */
#include "kit/PrivateFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <mutex>
#include <set>

#include "kit/Diagnostics.h"
#include "kit/KeptCopy.h"

namespace kit {

namespace {

std::mutex privateWriteFailureMutex;
// The hook is held as a shared pointer to a const function, so a caller copies it under the lock
// and calls it afterwards. A hook replaced in the meantime stays alive for the call already
// running.
std::shared_ptr<const std::function<int(const std::filesystem::path&)>> privateWriteFailureHook;

int privateWriteFailure(const std::filesystem::path& path) {
    std::shared_ptr<const std::function<int(const std::filesystem::path&)>> hook;
    {
        std::lock_guard lock(privateWriteFailureMutex);
        hook = privateWriteFailureHook;
    }
    // The hook answers an errno to inject, or 0 to let the write go on. No hook, or an empty
    // function, also gives 0.
    return hook && *hook ? (*hook)(path) : 0;
}

std::error_code privateErrno(int e) { return std::error_code(e, std::generic_category()); }

// One component: no separator, not empty, not "." or "..".
bool privateNameIsPlain(std::string_view name) {
    // NUL is refused because the name is passed on as a C string, where a NUL would end it early.
    // "..x" passes; "a/b" and ".." do not.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

// A name to act on in an open folder: one plain component, else
// `error` is EINVAL. `error` is cleared.
bool privateNameIn(int fd, std::string_view name, std::error_code& error) {
    error.clear();
    if (fd >= 0 && privateNameIsPlain(name)) return true;
    error = std::make_error_code(std::errc::invalid_argument);
    return false;
}

bool privateWriteAll(int fd, std::string_view data, const std::filesystem::path& path, std::error_code& error) {
    // An injected failure comes before any byte is written, so this call leaves the file
    // untouched.
    if (const int injected = privateWriteFailure(path)) {
        error = privateErrno(injected);
        return false;
    }
    for (std::size_t done = 0; done < data.size();) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        // A write cut short by a signal is retried. One that writes nothing without an error
        // becomes EIO, so the loop cannot spin forever.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            error = privateErrno(n < 0 ? errno : EIO);
            return false;
        }
        done += std::size_t(n);
    }
    return true;
}

// Opens `name` in the folder `dirFd` (or the path when dirFd is AT_FDCWD) as
// a folder of ours: made when asked, never through a link, our own. One made
// here is 0700; one that was there is tightened to 0700 when `existing` says
// so, else its mode stays as it is.
int privateOpenFolder(int dirFd, const char* name, bool create, PrivateFolder::Existing existing,
                      std::error_code& error) {
    bool made = false;
    if (create) {
        // EEXIST is let through: whatever stands there, whether a folder, a file or a link, is
        // judged by the open below.
        made = ::mkdirat(dirFd, name, 0700) == 0;
        if (!made && errno != EEXIST) {
            error = privateErrno(errno);
            return -1;
        }
    }
    // A folder made here is still re-moded to 0700, since the umask may have cleared some of the
    // bits mkdirat asked for.
    const bool tighten = made || existing == PrivateFolder::Existing::tighten;
    // O_NOFOLLOW refuses a link at this last name, and O_DIRECTORY refuses anything that is not a
    // folder.
    const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        // O_NOFOLLOW on a link answers ELOOP (or ENOTDIR with O_DIRECTORY).
        int e = errno;
        struct stat st {};
        // The name is looked at again without following it, so a link is reported as ELOOP
        // whichever code the open gave.
        if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) e = ELOOP;
        error = privateErrno(e);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = privateErrno(errno);
    } else if (st.st_uid != ::geteuid()) {
        error = std::make_error_code(std::errc::permission_denied);
    } else if (tighten && (st.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0) {
        error = privateErrno(errno);
    } else {
        return fd;
    }
    ::close(fd);
    return -1;
}

// A top that cannot be opened is reported once per run: every caller that
// reaches for it after the first says nothing more.
void privateReportTop(const std::filesystem::path& top, const std::error_code& error) {
    static std::mutex mutex;
    static std::set<std::string> reported;
    {
        std::lock_guard lock(mutex);
        // The set holds each top's path string. A second insert of the same path answers false,
        // and the report is skipped.
        if (!reported.insert(top.string()).second) return;
    }
    // Something stands there (a link, a file, another's folder), or nothing
    // could be made (a parent that is no folder, a read-only disk).
    struct stat st {};
    // lstat tells apart something standing in the way, which is reported with the reason for the
    // refusal, from nothing there at all, where the folder could not be made.
    if (::fstatat(AT_FDCWD, top.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        reportDiagnostic("The folder " + top.string() + " is refused (" + describePrivateFolderError(error) +
                         "); it is left as it is and nothing in it is read or changed");
    else
        reportDiagnostic("The folder " + top.string() + " cannot be made (" + error.message() +
                         "); nothing is kept in it");
}

// Removes everything inside the open folder; answers how many entries went.
std::size_t privateRemoveInside(int fd, bool& complete);

// Answers true when the name is gone afterwards, ENOENT included. A file or link is unlinked
// itself, so a link's target is never reached. A folder is opened without following, emptied by
// privateRemoveInside (which calls back here for each entry), and removed only if every entry
// inside went.
bool privateRemoveAt(int dirFd, const char* name) {
    struct stat st {};
    if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
    if (!S_ISDIR(st.st_mode)) return ::unlinkat(dirFd, name, 0) == 0 || errno == ENOENT;
    const int sub = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (sub < 0) return false;
    bool complete = true;
    privateRemoveInside(sub, complete);
    ::close(sub);
    return complete && (::unlinkat(dirFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT);
}

// The descriptor is duplicated because closedir closes the one fdopendir was given, and the
// caller's fd must stay open. The copy shares its read position with fd, so rewinddir restarts a
// folder that was listed before.
std::vector<PrivateFolder::Entry> privateEntries(int fd) {
    std::vector<PrivateFolder::Entry> out;
    const int copy = ::dup(fd);
    if (copy < 0) return out;
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        ::close(copy);
        return out;
    }
    ::rewinddir(dir);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        PrivateFolder::Entry e;
        e.name = std::string(name);
        struct stat st {};
        // If the entry has gone by now, the stat fails and the entry keeps Entry's default kind.
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            e.kind = S_ISREG(st.st_mode)   ? PrivateFolder::Kind::file
                     : S_ISDIR(st.st_mode) ? PrivateFolder::Kind::folder
                     : S_ISLNK(st.st_mode) ? PrivateFolder::Kind::link
                                           : PrivateFolder::Kind::other;
        }
        out.push_back(std::move(e));
    }
    ::closedir(dir);
    // Sorting by name makes the order independent of the order the folder gives.
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
    return out;
}

std::size_t privateRemoveInside(int fd, bool& complete) {
    std::size_t removed = 0;
    // Only entries of this folder are counted: a removed folder that held ten files counts as one.
    for (const auto& entry : privateEntries(fd)) {
        if (privateRemoveAt(fd, entry.name.c_str())) ++removed;
        else complete = false;
    }
    return removed;
}

bool privateWriteAt(int dirFd, const std::filesystem::path& folder, std::string_view name, std::string_view data,
                    std::error_code& error) {
    if (!privateNameIsPlain(name)) {
        error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    const std::string target(name);
    // For "state" the temporary is "state.tmp". It sits in the same folder, so the rename stays
    // within that folder.
    const std::string temporary = target + ".tmp";
    // A temporary left by an earlier run (perhaps readable by others, or a
    // link) is never written through: it goes, and ours is made anew.
    ::unlinkat(dirFd, temporary.c_str(), 0);
    // With O_EXCL and O_NOFOLLOW, the open fails rather than reuse anything that reappeared after
    // the unlink. The new file starts as 0600 less the umask.
    const int fd = ::openat(dirFd, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = privateErrno(errno);
        return false;
    }
    bool ok = privateWriteAll(fd, data, folder / target, error);
    if (ok && ::fsync(fd) != 0) {
        error = privateErrno(errno);
        ok = false;
    }
    // A close error is recorded only when nothing failed before it, so the first error is the one
    // answered.
    if (::close(fd) != 0 && ok) {
        error = privateErrno(errno);
        ok = false;
    }
    // The data was synced before this point, so the target's name moves only onto bytes already on
    // disk.
    if (ok && ::renameat(dirFd, temporary.c_str(), dirFd, target.c_str()) != 0) {
        error = privateErrno(errno);
        ok = false;
    }
    // On any failure the temporary is removed, and the target keeps what it had.
    if (!ok) {
        ::unlinkat(dirFd, temporary.c_str(), 0);
        return false;
    }
    // The rename itself reaches the disk; a failure here leaves a whole file.
    ::fsync(dirFd);
    return true;
}

}  // namespace

void setPrivateWriteFailure(std::function<int(const std::filesystem::path&)> failure) {
    // An empty function clears the hook; the shared pointer is built before the lock is taken.
    auto hook = failure ? std::make_shared<const std::function<int(const std::filesystem::path&)>>(std::move(failure))
                        : nullptr;
    std::lock_guard lock(privateWriteFailureMutex);
    privateWriteFailureHook = std::move(hook);
}

// --- PrivateFolder ---

PrivateFolder::~PrivateFolder() {
    if (fd_ >= 0) ::close(fd_);
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
    other.fd_ = -1;
}

PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept {
    // Self-move is skipped; otherwise the descriptor would be closed and then kept.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        path_ = std::move(other.path_);
        other.fd_ = -1;
    }
    return *this;
}

PrivateFolder PrivateFolder::open(const std::filesystem::path& top, std::error_code& error, bool create) {
    error.clear();
    if (top.empty()) {
        error = std::make_error_code(std::errc::invalid_argument);
        return {};
    }
    std::filesystem::path folder = top.lexically_normal();
    // A trailing separator is dropped: "/a/b/" has an empty filename, so the folder becomes
    // "/a/b".
    if (!folder.has_filename() && folder.has_parent_path()) folder = folder.parent_path();
    // The person's folders above the top: links among them are followed.
    if (create && folder.has_parent_path() && folder.parent_path() != folder)
        std::filesystem::create_directories(folder.parent_path(), error);
    // If making the parents failed, the open is skipped and that error is kept.
    const int fd = error ? -1 : privateOpenFolder(AT_FDCWD, folder.c_str(), create, Existing::tighten, error);
    if (fd < 0) {
        // A top that is simply missing is not reported; any other failure is reported once per
        // top.
        if (error != std::errc::no_such_file_or_directory) privateReportTop(folder, error);
        return {};
    }
    return PrivateFolder(fd, folder);
}

PrivateFolder PrivateFolder::open(const PrivatePlace& place, std::error_code& error, bool create) {
    // An absolute `below` would yield the root as its first name, so it is refused.
    if (place.below.is_absolute()) {
        error = std::make_error_code(std::errc::invalid_argument);
        return {};
    }
    PrivateFolder folder = open(place.top, error, create);
    // Each name is opened inside the previous one: "x/y" opens x and then y, and an empty `below`
    // answers the top itself. A "." or ".." among the names is refused by folder() as EINVAL.
    for (const auto& name : place.below) {
        if (!folder) return {};
        folder = folder.folder(name.string(), error, create);
    }
    return folder;
}

PrivateFolder PrivateFolder::folder(std::string_view name, std::error_code& error, bool create,
                                    Existing existing) const {
    error.clear();
    if (fd_ < 0) {
        error = std::make_error_code(std::errc::bad_file_descriptor);
        return {};
    }
    if (!privateNameIsPlain(name)) {
        error = std::make_error_code(std::errc::invalid_argument);
        return {};
    }
    const std::string n(name);
    const int fd = privateOpenFolder(fd_, n.c_str(), create, existing, error);
    if (fd < 0) return {};
    // path_ / n is kept for messages and for the write-failure hook; every operation goes through
    // the descriptor alone.
    return PrivateFolder(fd, path_ / n);
}

std::filesystem::path PrivateFolder::pathThrough(std::string_view name) const {
    // The path reaches the entry through this object's open descriptor via /proc, so renames of
    // folders above do not change where it leads. It holds only while this object keeps fd_ open.
    return std::filesystem::path("/proc/self/fd") / std::to_string(fd_) / std::string(name);
}

std::vector<PrivateFolder::Entry> PrivateFolder::entries() const {
    if (fd_ < 0) return {};
    return privateEntries(fd_);
}

bool PrivateFolder::exists(std::string_view name, Kind* kind) const {
    // The name is looked at without following it, so a link answers true with Kind::link whatever
    // it points at.
    if (fd_ < 0 || !privateNameIsPlain(name)) return false;
    struct stat st {};
    if (::fstatat(fd_, std::string(name).c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (kind)
        *kind = S_ISREG(st.st_mode)   ? Kind::file
                : S_ISDIR(st.st_mode) ? Kind::folder
                : S_ISLNK(st.st_mode) ? Kind::link
                                      : Kind::other;
    return true;
}

bool PrivateFolder::writeFile(std::string_view name, std::string_view data, std::error_code& error) const {
    error.clear();
    if (fd_ < 0) {
        error = std::make_error_code(std::errc::bad_file_descriptor);
        return false;
    }
    return privateWriteAt(fd_, path_, name, data, error);
}

bool PrivateFolder::appendFile(std::string_view name, std::string_view data, std::error_code& error) const {
    error.clear();
    if (fd_ < 0) {
        error = std::make_error_code(std::errc::bad_file_descriptor);
        return false;
    }
    if (!privateNameIsPlain(name)) {
        error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    const std::string target(name);
    // O_NONBLOCK keeps the open from waiting on a FIFO that has no reader, and O_NOFOLLOW refuses
    // a link. A new file starts as 0600 less the umask.
    const int fd =
        ::openat(fd_, target.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = privateErrno(errno);
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (!ok) error = privateErrno(errno);
    else if (!S_ISREG(st.st_mode)) {
        // Only a regular file is appended to; a FIFO or device opened above is refused here.
        error = std::make_error_code(std::errc::invalid_argument);
        ok = false;
    }
    // st.st_size is the size before this write. For example, a 120-byte file whose 40-byte append
    // fails partway is cut back to 120 bytes.
    if (ok && !privateWriteAll(fd, data, path_ / target, error)) {
        // Half a record is worse than none: the file goes back to its size.
        [[maybe_unused]] const int truncated = ::ftruncate(fd, st.st_size);
        ok = false;
    }
    // A failed sync also cuts the file back, since the appended bytes may not have reached the
    // disk.
    if (ok && ::fsync(fd) != 0) {
        error = privateErrno(errno);
        [[maybe_unused]] const int truncated = ::ftruncate(fd, st.st_size);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        error = privateErrno(errno);
        ok = false;
    }
    return ok;
}

RegularFile PrivateFolder::readFile(std::string_view name, std::size_t maxBytes) const {
    RegularFile out;
    if (fd_ < 0 || !privateNameIsPlain(name)) {
        out.status = RegularFile::Status::missing;
        out.error = "no such file";
        return out;
    }
    const std::string target(name);
    struct stat st {};
    // A link is answered as notRegular, with its own message, before anything is opened.
    if (::fstatat(fd_, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
        out.status = RegularFile::Status::notRegular;
        out.error = "a symbolic link, not a regular file";
        return out;
    }
    // Through /proc the reader's own checks apply to what this descriptor's
    // folder holds, without following a link in the name.
    const int fd = ::openat(fd_, target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        out.status = errno == ENOENT ? RegularFile::Status::missing : RegularFile::Status::unreadable;
        out.error = errno == ENOENT ? "no such file" : std::error_code(errno, std::generic_category()).message();
        return out;
    }
    // The O_PATH descriptor reads nothing itself. readRegularFile opens it again through /proc and
    // applies its own checks and the maxBytes limit.
    out = readRegularFile("/proc/self/fd/" + std::to_string(fd), maxBytes);
    ::close(fd);
    return out;
}

bool PrivateFolder::remove(std::string_view name, std::error_code& error) const {
    if (!privateNameIn(fd_, name, error)) return false;
    if (privateRemoveAt(fd_, std::string(name).c_str())) return true;
    // When errno holds 0 the error becomes EIO, so a false answer always comes with an error set.
    error = privateErrno(errno ? errno : EIO);
    return false;
}

bool PrivateFolder::removeFile(std::string_view name, std::error_code& error) const {
    if (!privateNameIn(fd_, name, error)) return false;
    const std::string target(name);
    struct stat st {};
    if (::fstatat(fd_, target.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return true;
        error = privateErrno(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        // Anything but a regular file is refused: a link as ELOOP, a folder as EISDIR, anything
        // else as EINVAL.
        error = privateErrno(S_ISLNK(st.st_mode) ? ELOOP : S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
        return false;
    }
    // Without AT_REMOVEDIR a folder put there since is not removed (EISDIR).
    if (::unlinkat(fd_, target.c_str(), 0) == 0 || errno == ENOENT) return true;
    error = privateErrno(errno);
    return false;
}

bool PrivateFolder::removeEmptyFolder(std::string_view name, std::error_code& error) const {
    if (!privateNameIn(fd_, name, error)) return false;
    // The system's own check: only an empty folder goes, never a link.
    if (::unlinkat(fd_, std::string(name).c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) return true;
    // A folder that still holds entries may answer EEXIST or ENOTEMPTY; both are answered as
    // ENOTEMPTY.
    error = privateErrno(errno == EEXIST ? ENOTEMPTY : errno);
    return false;
}

bool PrivateFolder::rename(std::string_view from, std::string_view to, std::error_code& error) const {
    error.clear();
    if (fd_ < 0 || !privateNameIsPlain(from) || !privateNameIsPlain(to)) {
        error = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    // Both names are in this folder; an existing `to` is replaced as far as renameat allows.
    if (::renameat(fd_, std::string(from).c_str(), fd_, std::string(to).c_str()) != 0) {
        error = privateErrno(errno);
        return false;
    }
    return true;
}

std::optional<std::string> PrivateFolder::moveAside(std::string_view name, std::string_view suffix,
                                                    std::string& error, int firstNumber) const {
    error.clear();
    // The suffixed name must be plain too: "log" with ".old" passes as "log.old", while a suffix
    // holding a slash is refused.
    if (fd_ < 0 || !privateNameIsPlain(name) || !privateNameIsPlain(std::string(name) + std::string(suffix))) {
        error = std::make_error_code(std::errc::invalid_argument).message();
        return std::nullopt;
    }
    auto moved = kit::moveAside(fd_, std::string(name), suffix, &error, firstNumber);
    if (!moved) return std::nullopt;
    return moved->string();
}

std::size_t PrivateFolder::removeContents() const {
    if (fd_ < 0) return 0;
    bool complete = true;
    // Entries that cannot be removed are left in place and not counted; the folder itself stays.
    return privateRemoveInside(fd_, complete);
}

std::string describePrivateFolderError(const std::error_code& error) {
    if (error == std::errc::too_many_symbolic_link_levels) return "a symbolic link, not a folder of ours";
    if (error == std::errc::not_a_directory) return "not a folder";
    if (error == std::errc::permission_denied) return "not ours";
    return error.message();
}

// --- The path forms ---

bool makePrivateFolder(const std::filesystem::path& folder, std::error_code& error) {
    // Answers true when the folder opened; the descriptor closes when the temporary PrivateFolder
    // goes.
    return static_cast<bool>(PrivateFolder::open(folder, error));
}

bool writePrivateFile(const std::filesystem::path& path, std::string_view data, std::error_code& error) {
    error.clear();
    std::filesystem::path folder = path.parent_path();
    // A bare file name such as "notes" is written in the current folder.
    if (folder.empty()) folder = ".";
    // The parent is opened without O_NOFOLLOW, so links along the path are followed. Only the last
    // name goes through privateWriteAt's checks.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        error = privateErrno(errno);
        return false;
    }
    const bool ok = privateWriteAt(dirFd, folder, path.filename().string(), data, error);
    ::close(dirFd);
    return ok;
}

std::size_t removeFolderContents(const std::filesystem::path& folder) {
    // Not created, not re-moded: only opened, and never through a link.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // A folder that cannot be opened, a link included, answers 0.
    if (fd < 0) return 0;
    bool complete = true;
    const std::size_t removed = privateRemoveInside(fd, complete);
    ::close(fd);
    return removed;
}

}  // namespace kit
