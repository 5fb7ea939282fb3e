#pragma once
// Files that only the person who runs us may read: a folder of our own
// (mode 0700) and files in it created 0600. Pending crash uploads, the usage
// outbox, downloads under way and the feedback mailer's temporary system
// profile live in such folders.
//
// A folder of ours is held open (`PrivateFolder`): everything in it is made,
// read, renamed and removed relative to its descriptor and never through a
// symbolic link. A link (or anything but a folder) where a folder of ours
// should be is refused, left as it is, and nothing is read, written or
// removed through it.
//
// Our folders are reached from their top: the folder named after us (such
// as "Library/Caches/<bundle identifier>", see OwnFolder.h) is opened by
// name from the folder above it, and from there down each folder is opened
// one name at a time from the descriptor of the one above. The folders above
// the top are the person's own ("Library", "Caches", …): a link there, to
// another disk say, is followed as every application follows it.
//
// A file is written whole or not at all: a temporary beside it, flushed,
// renamed into place, and the folder flushed; on any failure the temporary
// goes and the earlier file stays as it was.
//
// Any thread; the calls touch only the folders and names given.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "kit/RegularFile.h"

namespace kit {

// Where a folder of ours is: the folder named after us that holds it
// (`top`) and the names from there down (`below`, relative; empty for the
// top itself).
struct PrivatePlace {
    std::filesystem::path top;
    std::filesystem::path below;

    std::filesystem::path path() const { return below.empty() ? top : top / below; }
};

class PrivateFolder {
public:
    enum class Kind { file, folder, link, other };
    struct Entry {
        std::string name;
        Kind kind = Kind::other;
    };

    PrivateFolder() = default;
    ~PrivateFolder();
    PrivateFolder(PrivateFolder&& other) noexcept;
    PrivateFolder& operator=(PrivateFolder&& other) noexcept;
    PrivateFolder(const PrivateFolder&) = delete;
    PrivateFolder& operator=(const PrivateFolder&) = delete;

    // Opens a top folder of ours at `top` (made, with missing parents in the
    // usual modes, when `create`). The folders above it are followed; the
    // top itself must be a folder of ours: a link there, a file, a pipe or a
    // folder of another user is refused (ELOOP for a link, ENOTDIR, EACCES)
    // and left as it is; its mode is tightened to 0700. Any failure but a
    // missing folder is reported (kit/Diagnostics.h) in one line, once per
    // run for each top, as "The folder TOP is refused (a symbolic link, not a
    // folder of ours); it is left as it is and nothing in it is read or
    // changed" (or "cannot be made (REASON)" when nothing stands there): its
    // callers need not report it again.
    static PrivateFolder open(const std::filesystem::path& top, std::error_code& error, bool create = true);
    // Opens the place's top as above, then each name of `below` in turn from
    // the folder above it (folder()). A refusal below the top is the
    // caller's to report.
    static PrivateFolder open(const PrivatePlace& place, std::error_code& error, bool create = true);

    // What opening does to a folder that is there already: one of ours has
    // its mode tightened to 0700 (an earlier version may have left it open);
    // one that may be a person's (a folder named as ours that holds a file
    // of theirs) is left as it is, its mode too. A folder made anew is 0700
    // either way.
    enum class Existing { tighten, leave };

    // A folder inside this one, by name (one component), on the same terms
    // (the mode as `existing` says).
    PrivateFolder folder(std::string_view name, std::error_code& error, bool create = true,
                         Existing existing = Existing::tighten) const;

    bool isOpen() const { return fd_ >= 0; }
    explicit operator bool() const { return isOpen(); }
    const std::filesystem::path& path() const { return path_; }
    int descriptor() const { return fd_; }
    // A path to `name` in this very folder that goes through the held
    // descriptor ("/proc/self/fd/N/NAME"), for a call or a library that
    // takes a path: whatever was put in the folder's place since it was
    // opened is not followed. Good while the folder is open; the name itself
    // is looked up as any last name of a path is.
    std::filesystem::path pathThrough(std::string_view name) const;

    // The entries (no "." or ".."), sorted by name; each as it is, a link
    // as a link.
    std::vector<Entry> entries() const;
    // What is at the name (no link followed); nullopt-like Kind::other with
    // `exists` false when nothing is.
    bool exists(std::string_view name, Kind* kind = nullptr) const;

    // Writes the bytes whole: a temporary "<name>.tmp" made anew (0600, never
    // through a link), flushed, renamed over the name, the folder flushed.
    bool writeFile(std::string_view name, std::string_view data, std::error_code& error) const;
    // Appends to the file (made 0600 when missing). A link or anything but a
    // regular file at the name is refused (ELOOP, EINVAL). A failed append
    // takes back what it wrote, so the file stays as it was.
    bool appendFile(std::string_view name, std::string_view data, std::error_code& error) const;
    // Reads a regular file of at most `maxBytes` bytes; a link at the name
    // is refused as no regular file ("a symbolic link, not a regular file").
    RegularFile readFile(std::string_view name, std::size_t maxBytes) const;

    // Removes the entry. A folder goes with everything in it, each entry
    // removed through its own folder's descriptor; a link is removed itself,
    // never what it points to. A clean-up of what we made removes with the
    // two calls below instead, so that what a person put among it stays.
    bool remove(std::string_view name, std::error_code& error) const;
    // Removes the regular file at the name and nothing else: a link (ELOOP),
    // a folder (EISDIR) or anything else (EINVAL) there is left as it is.
    // Nothing at the name: true.
    bool removeFile(std::string_view name, std::error_code& error) const;
    // Removes the folder at the name when it holds nothing; one that holds
    // anything (ENOTEMPTY), a link or anything else (ENOTDIR) is left as it
    // is. Nothing at the name: true.
    bool removeEmptyFolder(std::string_view name, std::error_code& error) const;
    bool rename(std::string_view from, std::string_view to, std::error_code& error) const;
    // Renames what is at the name to its first free kept-copy name
    // (kit/KeptCopy.h: "<name><suffix>", then "<name><suffix>.2", …)
    // numbered `firstNumber` or later, never over anything there. The name
    // it has now, or nullopt with the reason, for people, in `error`.
    std::optional<std::string> moveAside(std::string_view name, std::string_view suffix, std::string& error,
                                         int firstNumber = 1) const;
    // Removes everything inside; answers how many entries went.
    std::size_t removeContents() const;

private:
    PrivateFolder(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
    int fd_ = -1;
    std::filesystem::path path_;
};

// Why a folder of ours was refused, for people: "a symbolic link, not a
// folder of ours", "not a folder", "not ours", else the system's reason.
std::string describePrivateFolderError(const std::error_code& error);

// Creates the folder (missing parents with the usual modes) and makes the
// folder itself ours alone: mode 0700, tightened when it exists already.
// Fails when the path is a symbolic link or no folder, or when another user
// owns it.
bool makePrivateFolder(const std::filesystem::path& folder, std::error_code& error);

// Writes the bytes through a temporary file beside the path, created anew
// with mode 0600 (never through a link), flushed and renamed over the path.
// On failure the temporary is removed and the path is left as it was.
bool writePrivateFile(const std::filesystem::path& path, std::string_view data, std::error_code& error);

// Removes everything inside the folder (the files an earlier run left behind
// when it was ended mid-way); the folder stays, and nothing is removed when
// the folder is a link. Answers how many entries went.
std::size_t removeFolderContents(const std::filesystem::path& folder);

// For tests: a hook asked before every write of a private file (written
// whole or appended) with the file's path; a nonzero answer is an errno the
// write then fails with, after its temporary was made (as a full disk would
// fail it). An empty function removes the hook.
void setPrivateWriteFailure(std::function<int(const std::filesystem::path&)> failure);

}  // namespace kit
