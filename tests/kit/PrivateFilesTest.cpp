// Private folders and files: created 0700 and 0600 whatever the umask,
// an existing folder tightened, never a link followed, leftovers removed.

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TempFolder.h"
#include "kit/PrivateFiles.h"

namespace {

namespace fs = std::filesystem;

fs::perms privateFilesMode(const fs::path& p) { return fs::symlink_status(p).permissions() & fs::perms::all; }

TEST(PrivateFiles, FoldersAreOwnerOnlyAndFilesOwnerReadWrite) {
    kittest::TempFolder root;
    const mode_t old = ::umask(0);  // the widest umask a person may have
    std::error_code ec;
    const auto folder = root.path() / "a" / "b";
    ASSERT_TRUE(kit::makePrivateFolder(folder, ec)) << ec.message();
    ASSERT_TRUE(kit::writePrivateFile(folder / "f", "secret", ec)) << ec.message();
    ::umask(old);
    EXPECT_EQ(privateFilesMode(folder), fs::perms::owner_all);
    EXPECT_EQ(privateFilesMode(folder / "f"), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::exists(folder / "f.tmp"));

    // An existing folder open to everyone is tightened; a temporary that an
    // earlier run left readable is not written through but made anew.
    fs::permissions(folder, fs::perms::all);
    kittest::writeFile(folder / "g.tmp", "old");
    fs::permissions(folder / "g.tmp", fs::perms::all);
    ASSERT_TRUE(kit::makePrivateFolder(folder, ec));
    EXPECT_EQ(privateFilesMode(folder), fs::perms::owner_all);
    ASSERT_TRUE(kit::writePrivateFile(folder / "g", "new", ec));
    EXPECT_EQ(privateFilesMode(folder / "g"), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(kittest::readFile(folder / "g"), "new");

    EXPECT_EQ(kit::removeFolderContents(folder), 2u);
    EXPECT_TRUE(fs::is_empty(folder));
}

TEST(PrivateFiles, ALinkOrAFileIsNoPrivateFolderAndLinksAreNotWrittenThrough) {
    kittest::TempFolder root;
    std::error_code ec;
    const auto target = root.path() / "elsewhere";
    fs::create_directories(target);
    fs::permissions(target, fs::perms::all);
    fs::create_directory_symlink(target, root.path() / "link");
    EXPECT_FALSE(kit::makePrivateFolder(root.path() / "link", ec));
    EXPECT_EQ(privateFilesMode(target), fs::perms::all);  // not changed through the link
    kittest::writeFile(root.path() / "file", "x");
    EXPECT_FALSE(kit::makePrivateFolder(root.path() / "file", ec));

    // A link where the temporary goes is removed, not followed.
    fs::create_symlink(target / "victim", root.path() / "p.tmp");
    ASSERT_TRUE(kit::writePrivateFile(root.path() / "p", "data", ec)) << ec.message();
    EXPECT_FALSE(fs::exists(target / "victim"));
    EXPECT_EQ(kittest::readFile(root.path() / "p"), "data");
}

TEST(PrivateFiles, AFolderAnotherUserOwnsIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs to give a folder away";
    kittest::TempFolder root;
    const auto folder = root.path() / "theirs";
    fs::create_directories(folder);
    ASSERT_EQ(::chown(folder.c_str(), 65534, 65534), 0);
    std::error_code ec;
    EXPECT_FALSE(kit::makePrivateFolder(folder, ec));
    EXPECT_EQ(ec, std::errc::permission_denied);
}

}  // namespace
