// The REPL's history file: read only when it is a regular file of its own
// (never a pipe waited on, never a link followed), kept as a private file
// written whole beside it.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "driver/Repl.h"
#include "kit/TempFolder.h"

namespace {

namespace fs = std::filesystem;

TEST(ReplHistory, IsReadAndKeptAsAPrivateFileOfItsLastLines) {
    kittest::TempFolder folder;
    const auto file = folder.path() / ".tuckaway_history";
    std::ostringstream err;
    EXPECT_TRUE(driver::Repl::readHistory(file, err).empty());  // none yet
    std::vector<std::string> lines;
    for (int i = 0; i < driver::Repl::kHistoryLines + 5; ++i) lines.push_back("echo " + std::to_string(i));
    ASSERT_TRUE(driver::Repl::writeHistory(file, lines, err));
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    const auto read = driver::Repl::readHistory(file, err);
    ASSERT_EQ(read.size(), std::size_t(driver::Repl::kHistoryLines));
    EXPECT_EQ(read.front(), "echo 5");
    EXPECT_EQ(read.back(), "echo " + std::to_string(driver::Repl::kHistoryLines + 4));
    EXPECT_EQ(err.str(), "");
}

TEST(ReplHistory, AHistoryOfLongLinesIsWrittenWithinTheBoundItIsReadWith) {
    // 1,000 lines of 64 KiB, the longest the prompt takes: 65,537 bytes each
    // with its line feed, so the last 15 fit in 1 MiB (983,055 bytes) and a
    // 16th would not (1,048,592).
    kittest::TempFolder folder;
    const auto file = folder.path() / ".tuckaway_history";
    std::ostringstream err;
    std::vector<std::string> lines;
    for (int i = 0; i < 1000; ++i) {
        std::string line = "echo " + std::to_string(i) + " ";
        line.resize(64 * 1024, 'x');
        lines.push_back(std::move(line));
    }
    ASSERT_TRUE(driver::Repl::writeHistory(file, lines, err));
    EXPECT_EQ(fs::file_size(file), 983055u);
    const auto read = driver::Repl::readHistory(file, err);
    ASSERT_EQ(read.size(), 15u);
    EXPECT_TRUE(read == std::vector<std::string>(lines.end() - 15, lines.end()));  // the newest, in order
    EXPECT_EQ(err.str(), "");
}

TEST(ReplHistory, APipeOrALinkInItsPlaceIsNeitherWaitedOnNorFollowed) {
    kittest::TempFolder folder;
    std::ostringstream err;
    const auto pipe = folder.path() / "pipe" / ".tuckaway_history";
    fs::create_directories(pipe.parent_path());
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_TRUE(driver::Repl::readHistory(pipe, err).empty());
    EXPECT_EQ(err.str(), "tuckaway: the history " + pipe.string() + " is not read: a named pipe, not a regular file\n");

    // A link to someone's file: not read, and on leaving our own file takes
    // the link's place; the file it pointed to keeps its text and its mode.
    const auto target = folder.path() / "notes.txt";
    kittest::writeFile(target, "private notes\n");
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    const auto link = folder.path() / ".tuckaway_history";
    fs::create_symlink(target, link);
    err.str("");
    EXPECT_TRUE(driver::Repl::readHistory(link, err).empty());
    EXPECT_EQ(err.str(), "tuckaway: the history " + link.string() + " is not read: a symbolic link, not a regular file\n");
    ASSERT_TRUE(driver::Repl::writeHistory(link, {"launch"}, err));
    EXPECT_EQ(kittest::readFile(target), "private notes\n");
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(kittest::readFile(link), "launch\n");
}

}  // namespace
