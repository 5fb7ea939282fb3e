#pragma once
// Reading a file that comes from outside the program (settings, desktop
// files, scripts, resources, sounds, attachments, reports): only a regular
// file is read, it is opened without blocking, and never more than a limit
// of bytes is taken. A named pipe, a folder, a device or a socket under the
// path — also behind a symbolic link — is refused with a clear reason and
// never waited on; so is a file larger than the limit.
//
// The path is checked before it is opened (so a device is never opened),
// opened with O_NONBLOCK, and checked again on the open descriptor (so a
// file replaced in between is caught too).
//
// Any thread.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

namespace kit {

struct RegularFile {
    enum class Status {
        read,        // bytes hold the whole file
        missing,     // nothing at the path (or a component is no folder)
        notRegular,  // a folder, a named pipe, a device, a socket
        tooLarge,    // more bytes than the limit
        unreadable,  // the system refused (permissions, an I/O error)
    };
    Status status = Status::unreadable;
    // The file's contents (read) or its size (checked); empty otherwise.
    std::string bytes;
    std::uint64_t size = 0;
    // Why it was not read, for people: "no such file", "a named pipe, not a
    // regular file", "2000000 bytes, larger than the limit of 1048576 bytes",
    // or the system's reason. Empty when read.
    std::string error;

    bool ok() const { return status == Status::read; }
    explicit operator bool() const { return ok(); }
    std::span<const std::uint8_t> data() const {
        return {reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()};
    }
};

// Whether a symbolic link at the path itself is followed. A file of our
// own (a history, a setting of ours) is read only when the name itself is
// the file: a link there is refused as "a symbolic link, not a regular
// file". Links among the folders above are followed either way.
enum class LinkAtPath { follow, refuse };

// Reads the whole file at `path` when it is a regular file of at most
// `maxBytes` bytes.
RegularFile readRegularFile(const std::filesystem::path& path, std::size_t maxBytes,
                            LinkAtPath link = LinkAtPath::follow);

// The same checks without reading: status read (and `size`) when the file
// could be read now.
RegularFile checkRegularFile(const std::filesystem::path& path, std::size_t maxBytes,
                             LinkAtPath link = LinkAtPath::follow);

// Opens the file on the same terms without reading it: a descriptor (the
// caller closes it) of a regular file within the limit, or -1 with `why`
// saying why not. For a library that reads the file by name, hand it
// "/proc/self/fd/<descriptor>": it then reads what was checked.
int openRegularFile(const std::filesystem::path& path, std::size_t maxBytes, RegularFile& why,
                    LinkAtPath link = LinkAtPath::follow);

// "a folder", "a named pipe", … for a file type of stat(2); "a regular file"
// for one.
std::string describeFileType(unsigned mode);

}  // namespace kit
