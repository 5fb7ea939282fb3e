// Reading files from outside: only regular files, never waiting on a pipe or
// a device, never more than the limit.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "kit/RegularFile.h"

namespace {

using kit::RegularFile;
using FileStatus = RegularFile::Status;

TEST(RegularFileTest, ReadsOnlyRegularFilesWithinTheLimit) {
    kittest::TempFolder tmp;
    const auto dir = tmp.path();
    kittest::writeFile(dir / "ten.txt", "0123456789");
    kittest::writeFile(dir / "empty.txt", "");
    std::filesystem::create_directory(dir / "folder.txt");
    ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0600), 0);
    std::filesystem::create_symlink(dir / "ten.txt", dir / "link.txt");
    std::filesystem::create_symlink("/dev/zero", dir / "zero.txt");
    std::filesystem::create_symlink(dir / "pipe.txt", dir / "pipelink.txt");
    std::filesystem::create_symlink(dir / "gone.txt", dir / "dangling.txt");
    // A socket in the folder.
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(sock, 0);
    // Zero-initialised, so the copied path keeps a terminating NUL; the size check below makes
    // sure there is room for it.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (dir / "s.txt").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    // Binding creates the socket file s.txt in the folder.
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    struct Case {
        const char* name;
        std::size_t limit;
        FileStatus status;
        const char* bytesOrError;  // the contents when read, else the reason
    };
    // A limit equal to the size reads, and one byte less refuses with both numbers in the message.
    // Links are followed, so the kind reported is the target's, and a dangling link counts as
    // missing, as does a path through a regular file. /dev/zero gets SIZE_MAX, so only its kind
    // can refuse it.
    const Case cases[] = {
        {"ten.txt", 10, FileStatus::read, "0123456789"},  // exactly the limit
        {"ten.txt", 9, FileStatus::tooLarge, "10 bytes, larger than the limit of 9 bytes"},
        {"empty.txt", 0, FileStatus::read, ""},
        {"link.txt", 100, FileStatus::read, "0123456789"},  // a link to a regular file is that file
        {"missing.txt", 100, FileStatus::missing, "no such file"},
        {"dangling.txt", 100, FileStatus::missing, "no such file"},
        {"ten.txt/x", 100, FileStatus::missing, "no such file"},
        {"folder.txt", 100, FileStatus::notRegular, "a folder, not a regular file"},
        {"pipe.txt", 100, FileStatus::notRegular, "a named pipe, not a regular file"},
        {"pipelink.txt", 100, FileStatus::notRegular, "a named pipe, not a regular file"},
        {"zero.txt", SIZE_MAX, FileStatus::notRegular, "a character device, not a regular file"},
        {"s.txt", 100, FileStatus::notRegular, "a socket, not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RegularFile read = kit::readRegularFile(dir / c.name, c.limit);
        EXPECT_EQ(read.status, c.status);
        EXPECT_EQ(read.ok() ? read.bytes : read.error, c.bytesOrError);
        // The check says the same without reading.
        const RegularFile checked = kit::checkRegularFile(dir / c.name, c.limit);
        EXPECT_EQ(checked.status, c.status);
        EXPECT_TRUE(checked.bytes.empty());
        if (checked.ok()) EXPECT_EQ(checked.size, std::string(c.bytesOrError).size());
        else EXPECT_EQ(checked.error, c.bytesOrError);
    }
    // An empty path counts as missing.
    EXPECT_EQ(kit::readRegularFile("", 10).status, FileStatus::missing);
    ::close(sock);
}

TEST(RegularFileTest, AFileThatCannotBeOpenedSaysWhy) {
    // The mode-0 refusal cannot be seen as root, since root opens the file anyway.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
    kittest::TempFolder tmp;
    const auto path = tmp.path() / "secret.txt";
    kittest::writeFile(path, "x");
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    const RegularFile read = kit::readRegularFile(path, 10);
    EXPECT_EQ(read.status, FileStatus::unreadable);
    // The error carries the system's description of the open failure rather than a status phrase.
    EXPECT_EQ(read.error, "Permission denied");
}

}  // namespace
