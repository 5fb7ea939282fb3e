/*
 * Runs the updater end to end against a local HTTPS test server. Each test writes a feed and
 * archives into the server's folder and runs a check. It then reads back what the user-interface
 * callbacks recorded, which paths the server was asked for, and what is left on disk. The fixture
 * makes a fresh signing key pair and points TMPDIR at a folder of its own. It then gives the main
 * bundle a feed address, the public key, a one-day interval and automatic checks, and then wires
 * the callbacks. A check counts as ended only once the network queue is idle, the virtual clock
 * has settled and any download has been waited for. Timed tests move the clock with time.wait.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "common/FileTree.h"
#include "common/HttpsTestServer.h"
#include "kit/Bundle.h"
#include "kit/NetworkQueue.h"
#include "kit/RunLoop.h"
#include "kit/UserDefaults.h"
#include "model/LogFixture.h"
#include "prefs/Updater.h"

namespace {

using testsupport::HttpsTestServer;
using tuckaway::Updater;

// Standard base64 alphabet with padding, used for the public key in the bundle and for the
// signatures put in the feed.
std::string base64(const unsigned char* bytes, std::size_t size) {
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);  // the terminating zero
    return out;
}

// One item of a served feed. length goes into the enclosure as given, so it may differ from the
// archive's real size. signature is written unchanged, even when empty or not base64.
struct FeedEntry {
    std::string version;
    std::string archive;  // file name on the server
    std::string signature;
    long length;
    bool beta = false;
};

// Records what the facility shows instead of alerts.
struct ShownToUser {
    std::vector<std::string> offered;
    std::vector<std::string> errors;
    std::vector<std::string> upToDate;
    std::vector<std::filesystem::path> downloaded;
    // Every progress shown (bytes received, total), then "hidden" as (0, 0).
    std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
    // What was shown, in order: "progress" (once for a run of them),
    // "hidden", "downloaded", "error".
    std::vector<std::string> events;
    // What offerUpdate answers: true accepts and starts the download, false declines and fetches
    // nothing more.
    bool install = true;
};

class UpdaterTest : public testsupport::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        // libsodium must be initialised before a key pair is made.
        ASSERT_GE(sodium_init(), 0);
        // A new key pair for each test. The public half goes into the bundle below and sign() uses
        // the secret half, so only archives signed in this test verify.
        crypto_sign_keypair(publicKey_, secretKey_);
        // Temporary downloads go to a folder of this test.
        tmp_ = testsupport::makeTempDir("tk-updater-tmp-");
        // An unset TMPDIR is saved as empty, and TearDown then unsets it again rather than setting
        // it to "".
        const char* old = ::getenv("TMPDIR");
        oldTmp_ = old ? old : "";
        ::setenv("TMPDIR", tmp_.c_str(), 1);
        // Started before the bundle is filled, so that server_.url below names the running server.
        server_.start();
        // Every feed in these tests is compared with the running version 5.3.2. The interval is
        // one day in seconds.
        useBundle({{"CFBundleIdentifier", std::string("com.tuckaway.Tuckaway")},
                   {"CFBundleShortVersionString", std::string("5.3.2")},
                   {tuckaway::kUpdaterInfoFeedURLKey, server_.url("/appcast.xml")},
                   {tuckaway::kUpdaterInfoPublicKeyKey, base64(publicKey_, sizeof publicKey_)},
                   {tuckaway::kUpdaterInfoIntervalKey, 86400L}});
        kit::Bundle::main().setInfoValue(tuckaway::kUpdaterInfoAutomaticKey, true);
        tuckaway::registerUpdaterDefaults();
        // The test server's certificates come from its own authority, so the updater trusts that
        // file only.
        updater_.setCertificateAuthorities(server_.authorityFile());
        tuckaway::UpdaterUserInterface ui;
        // Records the offered version and answers with shown_.install. The second argument is not
        // looked at.
        ui.offerUpdate = [this](const tuckaway::FeedItem& item, const std::string&) {
            shown_.offered.push_back(item.displayVersion());
            return shown_.install;
        };
        ui.showError = [this](const std::string& message) {
            shown_.errors.push_back(message);
            shown_.events.push_back("error");
        };
        ui.showUpToDate = [this](const std::string& running) { shown_.upToDate.push_back(running); };
        ui.showDownloaded = [this](const tuckaway::FeedItem&, const std::filesystem::path& p) {
            shown_.downloaded.push_back(p);
            shown_.events.push_back("downloaded");
        };
        // A run of progress calls adds a single "progress" event, so events shows the order of the
        // phases, not each step.
        ui.showProgress = [this](const tuckaway::FeedItem&, std::uint64_t received, std::uint64_t total,
                                 const std::function<void()>&) {
            shown_.progress.emplace_back(received, total);
            if (shown_.events.empty() || shown_.events.back() != "progress") shown_.events.push_back("progress");
        };
        ui.hideProgress = [this] {
            shown_.progress.emplace_back(0, 0);
            shown_.events.push_back("hidden");
        };
        updater_.setUserInterface(ui);
    }
    void TearDown() override {
        // The server is stopped first. Errors while removing the temporary folder are swallowed by
        // the error_code.
        server_.stop();
        if (oldTmp_.empty()) ::unsetenv("TMPDIR");
        else ::setenv("TMPDIR", oldTmp_.c_str(), 1);
        std::error_code ec;
        std::filesystem::remove_all(tmp_, ec);
        LogFixture::TearDown();
    }

    // Detached Ed25519 signature made with the fixture's secret key, returned as the base64 text
    // that the feed's signature attribute carries.
    std::string sign(const std::string& bytes) {
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                             secretKey_);
        return base64(signature, sizeof signature);
    }

    // Serves an archive and a feed that lists it (and the entries given).
    void serveFeed(const std::vector<FeedEntry>& entries) {
        // Each entry becomes one item: its version as title and short version, a beta channel
        // element when set, its notes, and an enclosure pointing at the entry's archive on this
        // server. The archive file itself is written by the test with server_.write.
        std::string feed = "<?xml version=\"1.0\"?>\n<rss version=\"2.0\" "
                           "xmlns:tk=\"https://www.tuckaway.example/xml-namespaces/updates\"><channel>\n";
        for (const auto& e : entries) {
            feed += "<item><title>Tuckaway " + e.version + "</title><tk:shortVersionString>" + e.version +
                    "</tk:shortVersionString>" + (e.beta ? "<tk:channel>beta</tk:channel>" : "") +
                    "<description>Notes of " + e.version + "</description><enclosure url=\"" +
                    server_.url("/" + e.archive) + "\" length=\"" + std::to_string(e.length) +
                    "\" type=\"application/octet-stream\" tk:edSignature=\"" + e.signature + "\"/></item>\n";
        }
        // Writing appcast.xml replaces the feed seen by the next check.
        server_.write("appcast.xml", feed + "</channel></rss>\n");
    }

    // The feed's fetch under way (it holds up no wait of the virtual clock)
    // to its end, in real time, and what it handed to the main loop.
    void settleNetwork() {
        // Network work is waited for first, so its completions are already queued when settle runs
        // the main loop.
        EXPECT_TRUE(kit::network::waitUntilIdle(60));
        time.settle();
    }
    // A check to its end: the network answers on the updater's threads; the
    // feed and a download are waited for in real time.
    Updater::Outcome check() {
        updater_.checkForUpdates();
        return checkEnded();
    }
    Updater::Outcome checkInBackground() {
        updater_.checkForUpdatesInBackground();
        return checkEnded();
    }
    // A download goes on after the feed's fetch has ended. So this loops until isDownloading is
    // false, settling the clock after each wait so the download's result reaches the main loop.
    // The outcome is read only once no check is under way.
    Updater::Outcome checkEnded() {
        settleNetwork();
        while (updater_.isDownloading()) {
            EXPECT_TRUE(updater_.waitForDownload(0, 60));
            time.settle();
        }
        EXPECT_FALSE(updater_.isChecking());
        return updater_.lastOutcome();
    }

    std::vector<std::string> downloads() const {
        std::vector<std::string> names;
        std::error_code ec;
        // A missing downloads folder gives an empty list, because the error_code overload yields
        // an end iterator.
        for (const auto& entry : std::filesystem::directory_iterator(updater_.downloadsFolder(), ec))
            names.push_back(entry.path().filename().string());
        return names;
    }
    // Nothing left in the temporary folder nor in our private folder.
    bool temporaryFolderEmpty() const {
        std::error_code ec;
        // The private folder may not exist yet. If it exists but cannot be read, the error_code
        // overload of is_empty gives false.
        return std::filesystem::is_empty(tmp_) &&
               (!std::filesystem::exists(updater_.privateFolder().path()) || std::filesystem::is_empty(updater_.privateFolder().path(), ec));
    }
    std::string readFile(const std::filesystem::path& p) const {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    HttpsTestServer server_;
    Updater updater_;
    ShownToUser shown_;
    unsigned char publicKey_[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey_[crypto_sign_SECRETKEYBYTES];
    std::filesystem::path tmp_;
    std::string oldTmp_;
    // Starts with four zip signature bytes. Its size is 4 + 17 + 5000 = 5021 bytes, the total the
    // progress test counts on.
    const std::string archive_ = std::string("PK\x03\x04", 4) + " the new release " + std::string(5000, 'x');
};

TEST_F(UpdaterTest, NoNewerReleaseIsUpToDateAndKeepsNothing) {
    // Neither item is above 5.3.2, so only the feed is fetched and nothing is kept.
    serveFeed({{"5.3.2", "same.zip", "sig", 10}, {"5.2.0", "older.zip", "sig", 10}});
    EXPECT_EQ(check(), Updater::Outcome::upToDate);
    EXPECT_THAT(shown_.upToDate, testing::ElementsAre("5.3.2"));
    EXPECT_TRUE(shown_.offered.empty());
    EXPECT_TRUE(shown_.errors.empty());
    EXPECT_THAT(server_.requests(), testing::ElementsAre("/appcast.xml"));
    EXPECT_TRUE(downloads().empty());
    // The check reached the feed: it is the last check.
    ASSERT_TRUE(updater_.lastUpdateCheckDate());
    EXPECT_EQ(*updater_.lastUpdateCheckDate(), kit::clock()->currentDate());
}

TEST_F(UpdaterTest, AFoundUpdateIsDownloadedVerifiedAndKeptInDownloads) {
    server_.write("Tuckaway-5.4.0.zip", archive_);
    // Served with a signature from the fixture key and its exact length, so every check passes.
    serveFeed({{"5.4.0", "Tuckaway-5.4.0.zip", sign(archive_), static_cast<long>(archive_.size())}});
    EXPECT_EQ(check(), Updater::Outcome::downloaded);
    EXPECT_THAT(shown_.offered, testing::ElementsAre("5.4.0"));
    EXPECT_TRUE(shown_.errors.empty()) << shown_.errors.front();
    EXPECT_THAT(server_.requests(), testing::ElementsAre("/appcast.xml", "/Tuckaway-5.4.0.zip"));
    EXPECT_THAT(downloads(), testing::ElementsAre("Tuckaway-5.4.0.zip"));
    EXPECT_EQ(readFile(updater_.downloadsFolder() / "Tuckaway-5.4.0.zip"), archive_);
    ASSERT_EQ(shown_.downloaded.size(), 1u);
    EXPECT_EQ(shown_.downloaded[0], updater_.downloadsFolder() / "Tuckaway-5.4.0.zip");
    EXPECT_TRUE(temporaryFolderEmpty());

    // A second copy does not replace the first.
    EXPECT_EQ(check(), Updater::Outcome::downloaded);
    // The second copy gets -2 before its extension.
    EXPECT_THAT(downloads(), testing::UnorderedElementsAre("Tuckaway-5.4.0.zip", "Tuckaway-5.4.0-2.zip"));
}

TEST_F(UpdaterTest, TheDownloadShowsItsProgressInHundredthsUntilItsOutcome) {
    server_.write("Tuckaway-5.4.0.zip", archive_);
    serveFeed({{"5.4.0", "Tuckaway-5.4.0.zip", sign(archive_), static_cast<long>(archive_.size())}});
    EXPECT_EQ(check(), Updater::Outcome::downloaded);
    // 4 + 17 + 5000 bytes: 0 first, then 5021 × k / 100 for k = 1 … 100, then hidden.
    const std::uint64_t total = 5021;
    ASSERT_EQ(archive_.size(), total);
    // 102 calls: the 0 first, one for each of the 100 hundredths, and the (0, 0) from
    // hideProgress.
    ASSERT_EQ(shown_.progress.size(), 102u);
    EXPECT_EQ(shown_.progress.front(), std::make_pair(std::uint64_t{0}, total));
    // 5021 × 1 / 100 = 50.21 is floored to 50; at k = 50 it is 251050 / 100 = 2510.
    EXPECT_EQ(shown_.progress[1], std::make_pair(std::uint64_t{50}, total));
    EXPECT_EQ(shown_.progress[50], std::make_pair(std::uint64_t{2510}, total));
    EXPECT_EQ(shown_.progress[100], std::make_pair(total, total));
    EXPECT_EQ(shown_.progress.back(), std::make_pair(std::uint64_t{0}, std::uint64_t{0}));
    // Each hundredth uses integer division of total × k, so the last one is exactly the total.
    for (std::size_t k = 1; k <= 100; ++k)
        EXPECT_EQ(shown_.progress[k].first, total * k / 100) << k;
}

TEST_F(UpdaterTest, TheProgressGoesBeforeTheOutcomeIsShown) {
    server_.write("Tuckaway-5.4.0.zip", archive_);
    serveFeed({{"5.4.0", "Tuckaway-5.4.0.zip", sign(archive_), static_cast<long>(archive_.size())}});
    EXPECT_EQ(check(), Updater::Outcome::downloaded);
    // Progress is hidden before the outcome, downloaded or error, is shown.
    EXPECT_THAT(shown_.events, testing::ElementsAre("progress", "hidden", "downloaded"));

    shown_.events.clear();
    // A signature of other bytes fails only after the transfer, so the progress run still comes
    // first.
    serveFeed({{"5.4.0", "Tuckaway-5.4.0.zip", sign("another archive"), static_cast<long>(archive_.size())}});
    EXPECT_EQ(check(), Updater::Outcome::failed);
    EXPECT_THAT(shown_.events, testing::ElementsAre("progress", "hidden", "error"));
}

TEST_F(UpdaterTest, AServerThatStopsSendingIsToldFromOneThatCannotBeReached) {
    // 5021 bytes announced; the server sends 2000 and closes the connection.
    server_.write("Tuckaway-5.4.0.zip", archive_);
    serveFeed({{"5.4.0", "Tuckaway-5.4.0.zip?closeAfter=2000", sign(archive_), static_cast<long>(archive_.size())}});
    EXPECT_EQ(check(), Updater::Outcome::failed);
    // Sizes are shown in KB with one decimal at 1000 bytes each: 2000 gives 2.0 and 5021 gives
    // 5.0, where 1024 would give 4.9.
    EXPECT_THAT(shown_.errors, testing::ElementsAre("The server stopped sending the update after 2.0 KB of 5.0 KB."));
    EXPECT_TRUE(downloads().empty());
    EXPECT_TRUE(temporaryFolderEmpty());

    // No server at all: it could not be reached.
    shown_.errors.clear();
    serveFeed({{"5.4.0", "Tuckaway-5.4.0.zip", sign(archive_), static_cast<long>(archive_.size())}});
    std::string feed = readFile(server_.files() / "appcast.xml");
    const std::string here = server_.url("/Tuckaway-5.4.0.zip");
    // Only the enclosure is pointed at an address where nothing listens; the feed itself still
    // comes from the test server.
    feed.replace(feed.find(here), here.size(), "https://127.0.0.1:9/Tuckaway-5.4.0.zip");
    server_.write("appcast.xml", feed);
    EXPECT_EQ(check(), Updater::Outcome::failed);
    ASSERT_EQ(shown_.errors.size(), 1u);
    // rfind from position 0 checks the message's prefix only.
    EXPECT_EQ(shown_.errors[0].rfind("The server could not be reached: ", 0), 0u) << shown_.errors[0];
}

TEST_F(UpdaterTest, AnArchiveAnnouncedOverTheLimitIsRefusedBeforeAnythingIsFetched) {
    // The limit is 512 MiB = 536870912 bytes.
    server_.write("big.zip", archive_);
    struct Case {
        long length;
        const char* error;  // for people; empty: the download was tried
    };
    // Far over the limit and one byte over are both refused on the announced length alone. Exactly
    // 536870912 passes that check.
    const Case cases[] = {
        {1000000000000000L,
         "The update is 1000000000000000 bytes, more than the 536870912 bytes (512 MiB) an update may have. "
         "It was not downloaded."},
        {536870913L,
         "The update is 536870913 bytes, more than the 536870912 bytes (512 MiB) an update may have. "
         "It was not downloaded."},
        {536870912L, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        // The server's request log is cleared so that requests() lists only this case's fetches.
        std::filesystem::remove(server_.files() / "requests.log");
        // Resetting shown_ also sets install back to true, so each offer is accepted.
        shown_ = {};
        serveFeed({{"5.4.0", "big.zip", sign(archive_), c.length}});
        EXPECT_EQ(check(), Updater::Outcome::failed);
        ASSERT_EQ(shown_.errors.size(), 1u);
        // An empty error text marks the case at the limit.
        if (*c.error) {
            EXPECT_EQ(shown_.errors[0], c.error);
            EXPECT_THAT(server_.requests(), testing::ElementsAre("/appcast.xml"));
            // Refused before any transfer, so no progress was ever shown.
            EXPECT_TRUE(shown_.progress.empty());
        } else {
            // At the limit the transfer runs, and the server's 5021 bytes are too few.
            EXPECT_EQ(shown_.errors[0], "The download is incomplete (5021 of 536870912 bytes).");
            EXPECT_THAT(server_.requests(), testing::ElementsAre("/appcast.xml", "/big.zip"));
        }
        EXPECT_TRUE(downloads().empty());
        EXPECT_TRUE(temporaryFolderEmpty());
    }
}

// With archive.zip and archive-2 through archive-999.zip taken, the kept copy lands at
// archive-1000.zip. Every earlier file keeps its bytes.
TEST_F(UpdaterTest, TheKeptArchiveNeverReplacesAFileInDownloads) {
    const auto folder = updater_.downloadsFolder();
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "archive.zip") << "kept 1";
    for (int n = 2; n <= 999; ++n) std::ofstream(folder / ("archive-" + std::to_string(n) + ".zip")) << "kept " << n;
    server_.write("archive.zip", archive_);
    serveFeed({{"5.4.0", "archive.zip", sign(archive_), static_cast<long>(archive_.size())}});
    EXPECT_EQ(check(), Updater::Outcome::downloaded);
    ASSERT_EQ(shown_.downloaded.size(), 1u);
    EXPECT_EQ(shown_.downloaded[0], folder / "archive-1000.zip");
    EXPECT_EQ(readFile(folder / "archive-1000.zip"), archive_);
    EXPECT_EQ(readFile(folder / "archive.zip"), "kept 1");
    for (int n = 2; n <= 999; ++n) EXPECT_EQ(readFile(folder / ("archive-" + std::to_string(n) + ".zip")), "kept " + std::to_string(n));
    // 1 + 998 kept files plus the new one.
    EXPECT_EQ(downloads().size(), 1000u);
    EXPECT_TRUE(temporaryFolderEmpty());

    // A folder that takes the next name is passed over too.
    std::filesystem::create_directory(folder / "archive-1001.zip");
    EXPECT_EQ(check(), Updater::Outcome::downloaded);
    EXPECT_EQ(shown_.downloaded.back(), folder / "archive-1002.zip");
    // The folder under the skipped name is left as it was, empty.
    EXPECT_TRUE(std::filesystem::is_empty(folder / "archive-1001.zip"));
}

TEST_F(UpdaterTest, ADownloadGoesThroughOurPrivateFolderAndRemovesWhatAnEarlierRunLeftThere) {
    // The private folder is the bundle identifier's folder under Library/Caches in the user
    // defaults' home, with Updates inside it.
    const auto folder = updater_.privateFolder().path();
    EXPECT_EQ(folder, kit::UserDefaults::standard().home() / "Library/Caches/com.tuckaway.Tuckaway/Updates");
    std::filesystem::create_directories(folder);
    // Made 0755 with a leftover inside. After the download the leftover is gone and the mode is
    // 0700.
    std::filesystem::permissions(folder, std::filesystem::perms(0755));
    std::ofstream(folder / "download-Ab12Cd") << "a partial download";
    server_.write("Tuckaway-5.4.0.zip", archive_);
    serveFeed({{"5.4.0", "Tuckaway-5.4.0.zip", sign(archive_), static_cast<long>(archive_.size())}});
    EXPECT_EQ(check(), Updater::Outcome::downloaded);
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_EQ(std::filesystem::status(folder).permissions(), std::filesystem::perms(0700));
    // The kept archive is the private file itself, moved.
    EXPECT_EQ(std::filesystem::status(updater_.downloadsFolder() / "Tuckaway-5.4.0.zip").permissions(),
              std::filesystem::perms(0600));
}

TEST_F(UpdaterTest, OnlyTheRegularFilesADownloadMakesAreRemovedAsLeftovers) {
    // A download's file is "download-" and six of mkstemp's letters and
    // digits. Beside such leftovers, what a person keeps in our folder, some
    // of it with names close to ours.
    const auto folder = updater_.privateFolder().path();
    // The link's target lives outside the private folder, beside the temporary one, so its file
    // can be compared afterwards.
    const auto theirs = tmp_.parent_path() / (tmp_.filename().string() + "-theirs");
    std::filesystem::create_directories(theirs);
    std::ofstream(theirs / "target.txt") << "the link's target";
    std::filesystem::permissions(theirs / "target.txt", std::filesystem::perms(0644));
    enum class Thing { file, folder, link, pipe };
    struct Case {
        const char* name;
        Thing thing;
        bool removed;
    };
    // Only a regular file named download- followed by exactly six ASCII letters or digits counts
    // as a leftover. Folders, links and pipes under such a name stay, and so does every near name.
    const Case cases[] = {
        {"download-Ab12Cd", Thing::file, true},
        {"download-zZ09aA", Thing::file, true},
        {"download-notes", Thing::folder, false},   // a person's folder, with files
        {"download-Xy34Ef", Thing::folder, false},  // our name, but a folder
        {"download-Qr56St", Thing::link, false},    // our name, but a link
        {"download-Pp00Qq", Thing::pipe, false},
        {"download-Ab12C", Thing::file, false},     // five characters
        {"download-Ab12Cde", Thing::file, false},   // seven
        {"download-Ab_2Cd", Thing::file, false},    // not mkstemp's
        {"download-Ab12C.", Thing::file, false},
        {"download-", Thing::file, false},
        {"Download-Ab12Cd", Thing::file, false},
        {"download-Ab12Cd.zip", Thing::file, false},
        {"my-download-Ab12Cd", Thing::file, false},
    };
    std::filesystem::create_directories(folder);
    for (const auto& c : cases) {
        const auto at = folder / c.name;
        switch (c.thing) {
        case Thing::file:
            std::ofstream(at) << "bytes of " << c.name;
            std::filesystem::permissions(at, std::filesystem::perms(0640));
            break;
        case Thing::folder:
            std::filesystem::create_directories(at / "inside");
            std::ofstream(at / "notes.txt") << "a person's notes";
            std::ofstream(at / "inside" / "deeper.txt") << "deeper";
            std::filesystem::permissions(at / "notes.txt", std::filesystem::perms(0600));
            break;
        case Thing::link: std::filesystem::create_symlink(theirs / "target.txt", at); break;
        // A named pipe, so the cleanup meets an entry that is neither file, folder nor link.
        case Thing::pipe: ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); break;
        }
    }
    // The expected tree is the folder as made, minus the leftovers. erase must find each
    // leftover's name exactly once.
    auto expected = testsupport::fileTree(folder);
    for (const auto& c : cases)
        if (c.removed) { ASSERT_EQ(expected.erase(c.name), 1u) << c.name; }
    const auto theirsBefore = testsupport::fileTree(theirs);

    server_.write("Tuckaway-5.4.0.zip", archive_);
    serveFeed({{"5.4.0", "Tuckaway-5.4.0.zip", sign(archive_), static_cast<long>(archive_.size())}});
    EXPECT_EQ(check(), Updater::Outcome::downloaded);
    EXPECT_EQ(readFile(updater_.downloadsFolder() / "Tuckaway-5.4.0.zip"), archive_);
    // Our leftovers and our own file of this download went; the rest is as
    // it was (names, kinds, modes, bytes), the link's target too.
    EXPECT_EQ(testsupport::fileTree(folder), expected);
    EXPECT_EQ(testsupport::fileTree(theirs), theirsBefore);

    // A download that fails removes its own file and nothing else.
    serveFeed({{"5.4.0", "Tuckaway-5.4.0.zip", sign("other bytes"), static_cast<long>(archive_.size())}});
    EXPECT_EQ(check(), Updater::Outcome::failed);
    EXPECT_EQ(testsupport::fileTree(folder), expected);
    // The outside folder is removed by hand because it is not under tmp_.
    std::filesystem::remove_all(theirs);
}

TEST_F(UpdaterTest, ALinkAtOurCachesFolderIsNotDownloadedThrough) {
    // Our caches folder a link to someone's folder holding a file shaped as
    // a partial download: nothing is written, renamed or removed there.
    const auto place = updater_.privateFolder();
    const auto theirs = tmp_.parent_path() / (tmp_.filename().string() + "-theirs");
    std::filesystem::create_directories(theirs / "Updates");
    std::ofstream(theirs / "Updates" / "download-Ab12Cd") << "theirs";
    std::filesystem::permissions(theirs / "Updates", std::filesystem::perms(0755));
    std::filesystem::create_directories(place.top.parent_path());
    std::filesystem::create_directory_symlink(theirs, place.top);
    server_.write("Tuckaway-5.4.0.zip", archive_);
    serveFeed({{"5.4.0", "Tuckaway-5.4.0.zip", sign(archive_), static_cast<long>(archive_.size())}});
    EXPECT_EQ(check(), Updater::Outcome::failed);
    // The download is refused with a write error rather than going through the link.
    EXPECT_THAT(shown_.errors, testing::ElementsAre("The download could not be written."));
    EXPECT_TRUE(downloads().empty());
    EXPECT_EQ(readFile(theirs / "Updates" / "download-Ab12Cd"), "theirs");
    // The mode stays 0755, where a private folder of the updater's own would have been set to
    // 0700.
    EXPECT_EQ(std::filesystem::status(theirs / "Updates").permissions(), std::filesystem::perms(0755));
    // Only the planted file remains, so no download file was made there.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(theirs / "Updates"), {}), 1);
    EXPECT_TRUE(std::filesystem::is_symlink(place.top));
    std::filesystem::remove_all(theirs);
}

TEST_F(UpdaterTest, LaterDownloadsNothing) {
    server_.write("Tuckaway-5.4.0.zip", archive_);
    serveFeed({{"5.4.0", "Tuckaway-5.4.0.zip", sign(archive_), static_cast<long>(archive_.size())}});
    // Declining the offer leads to nothing beyond the feed.
    shown_.install = false;
    EXPECT_EQ(check(), Updater::Outcome::declined);
    EXPECT_THAT(server_.requests(), testing::ElementsAre("/appcast.xml"));
    EXPECT_TRUE(downloads().empty());
}

// Each case must give exactly one error, no kept file, no temporary file, no downloaded call, and
// one "Update check failed" line in the updater category with debug logs on.
TEST_F(UpdaterTest, DownloadsThatFailTheirChecksLeaveOnlyAnErrorAndALogLine) {
    unsigned char otherPublic[crypto_sign_PUBLICKEYBYTES];
    unsigned char otherSecret[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(otherPublic, otherSecret);
    unsigned char foreign[crypto_sign_BYTES];
    crypto_sign_detached(foreign, nullptr, reinterpret_cast<const unsigned char*>(archive_.data()), archive_.size(),
                         otherSecret);
    const long size = static_cast<long>(archive_.size());
    struct Case {
        const char* name;
        FeedEntry entry;
        const char* errorPart;
    };
    // The length cases put the announced size 100 bytes off the real 5021. Above it the transfer
    // ends short; below it the server sends more than announced.
    const std::vector<Case> cases{
        {"signed by another key", {"5.4.0", "a.zip", base64(foreign, sizeof foreign), size}, "improperly signed"},
        {"signature of other bytes", {"5.4.0", "a.zip", sign(archive_ + "!"), size}, "improperly signed"},
        {"signature that is no base64", {"5.4.0", "a.zip", "%%%", size}, "improperly signed"},
        {"no signature", {"5.4.0", "a.zip", "", size}, "not signed"},
        {"short download", {"5.4.0", "a.zip", sign(archive_), size + 100}, "incomplete"},
        {"longer than announced", {"5.4.0", "a.zip", sign(archive_), size - 100}, "more data than expected"},
        {"archive missing on the server", {"5.4.0", "gone.zip", sign(archive_), size}, "HTTP 404"},
    };
    server_.write("a.zip", archive_);
    setDebugLogs(true);
    for (const auto& c : cases) {
        serveFeed({c.entry});
        shown_.errors.clear();
        // The log sink is cleared for each case, so failures counts only this check.
        sink->clear();
        EXPECT_EQ(check(), Updater::Outcome::failed) << c.name;
        ASSERT_EQ(shown_.errors.size(), 1u) << c.name;
        EXPECT_NE(shown_.errors[0].find(c.errorPart), std::string::npos) << c.name << ": " << shown_.errors[0];
        EXPECT_TRUE(downloads().empty()) << c.name;
        EXPECT_TRUE(temporaryFolderEmpty()) << c.name;
        EXPECT_TRUE(shown_.downloaded.empty()) << c.name;
        std::size_t failures = 0;
        for (const auto& line : sink->lines())
            if (line.category == "updater" && line.message.find("Update check failed") != std::string::npos) ++failures;
        EXPECT_EQ(failures, 1u) << c.name;
    }
}

// Each case must fail at the connection: the server is asked for nothing, nothing is offered, and
// no last check date is set.
TEST_F(UpdaterTest, CertificatesThatCannotBeVerifiedAreRefusedBeforeAnyFeedIsRead) {
    struct Case {
        const char* name;
        HttpsTestServer::Certificate certificate;
        std::string host;
        bool trustTestAuthority;
    };
    // The first two cases trust the test authority and are refused for the certificate itself. The
    // third asks for localhost with no authority file, so only the missing trust can fail it.
    const std::vector<Case> cases{
        {"expired", HttpsTestServer::Certificate::expired, "127.0.0.1", true},
        {"for another host", HttpsTestServer::Certificate::wrongHost, "127.0.0.1", true},
        {"from an authority nobody trusts", HttpsTestServer::Certificate::valid, "localhost", false},
    };
    for (const auto& c : cases) {
        // Restarting the server with each certificate kind.
        server_.start(c.certificate);
        serveFeed({{"5.4.0", "a.zip", "sig", 10}});
        kit::Bundle::main().setInfoValue(tuckaway::kUpdaterInfoFeedURLKey, server_.url("/appcast.xml", c.host));
        updater_.setCertificateAuthorities(c.trustTestAuthority ? server_.authorityFile() : std::filesystem::path());
        shown_.errors.clear();
        EXPECT_EQ(check(), Updater::Outcome::failed) << c.name;
        ASSERT_EQ(shown_.errors.size(), 1u) << c.name;
        EXPECT_NE(shown_.errors[0].find("certificate was not accepted"), std::string::npos) << c.name << ": " << shown_.errors[0];
        EXPECT_TRUE(server_.requests().empty()) << c.name;
        EXPECT_TRUE(shown_.offered.empty()) << c.name;
        EXPECT_FALSE(updater_.lastUpdateCheckDate()) << c.name;
    }
    // The same server with a certificate for its name is read.
    server_.start(HttpsTestServer::Certificate::valid);
    serveFeed({});
    kit::Bundle::main().setInfoValue(tuckaway::kUpdaterInfoFeedURLKey, server_.url("/appcast.xml", "localhost"));
    updater_.setCertificateAuthorities(server_.authorityFile());
    EXPECT_EQ(check(), Updater::Outcome::upToDate);
}

TEST_F(UpdaterTest, AMalformedFeedIsReported) {
    // The item is never closed, so the document is not well-formed.
    server_.write("appcast.xml", "<rss version=\"2.0\"><channel><item><title>Tuckaway 5.4.0</title></channel>");
    EXPECT_EQ(check(), Updater::Outcome::failed);
    ASSERT_EQ(shown_.errors.size(), 1u);
    EXPECT_NE(shown_.errors[0].find("not well-formed"), std::string::npos) << shown_.errors[0];
    EXPECT_TRUE(shown_.offered.empty());
}

TEST_F(UpdaterTest, BetaItemsAreOfferedOnlyWithTheSwitch) {
    // With install false, both checks decline. The second check sees the beta only because
    // includeBetaUpdates is set in the standard defaults first.
    serveFeed({{"5.4.0", "r.zip", "sig", 10}, {"5.5.0", "b.zip", "sig", 10, true}});
    shown_.install = false;
    check();
    kit::UserDefaults::standard().set("includeBetaUpdates", true);
    check();
    EXPECT_THAT(shown_.offered, testing::ElementsAre("5.4.0", "5.5.0"));
}

// The request carries the delegate's parameters as query items.
struct ParameterDelegate : tuckaway::UpdaterDelegate {
    // Of each parameter's four strings, the first two become the query's name and value.
    std::vector<tuckaway::FeedParameter> feedParameters(Updater&, bool) override {
        return {{"version", "5.3.2", "version", "5.3.2"}, {"IncludeBetas", "true", "includeBetas", "true"},
                {"note", "a b&c", "note", "a b&c"}};
    }
};

TEST_F(UpdaterTest, TheRequestCarriesTheFeedParameters) {
    serveFeed({});
    auto delegate = std::make_shared<ParameterDelegate>();
    updater_.setDelegate(delegate);
    check();
    // The note's space comes out as + and its ampersand as %26.
    EXPECT_THAT(server_.requests(), testing::ElementsAre("/appcast.xml?version=5.3.2&IncludeBetas=true&note=a+b%26c"));
}

// The next check is due one interval after start, and each check, automatic or a person's, moves
// it to one interval after that check.
TEST_F(UpdaterTest, AutomaticChecksFollowTheIntervalOnTheClock) {
    serveFeed({});
    updater_.start();
    const double start = time.now();
    ASSERT_TRUE(updater_.nextCheckTime());
    EXPECT_DOUBLE_EQ(*updater_.nextCheckTime(), start + 86400);

    // Nothing before the day is over; one check when it is, none shown.
    time.wait(86399);
    EXPECT_TRUE(server_.requests().empty());
    time.wait(1);
    settleNetwork();
    EXPECT_EQ(server_.requests().size(), 1u);
    // An automatic check that finds nothing newer shows nothing.
    EXPECT_TRUE(shown_.upToDate.empty());
    EXPECT_DOUBLE_EQ(*updater_.nextCheckTime(), start + 2 * 86400);

    // Weekly counts from the last check.
    updater_.setUpdateCheckInterval(604800);
    // The new interval counts from the last check at start + 86400, not from now.
    EXPECT_DOUBLE_EQ(*updater_.nextCheckTime(), start + 86400 + 604800);
    time.wait(604799);
    EXPECT_EQ(server_.requests().size(), 1u);
    time.wait(1);
    settleNetwork();
    EXPECT_EQ(server_.requests().size(), 2u);

    // A person's check starts the cycle again.
    time.wait(1000);
    check();
    EXPECT_EQ(server_.requests().size(), 3u);
    // The person's check at this moment resets the due time to one week from now.
    EXPECT_DOUBLE_EQ(*updater_.nextCheckTime(), time.now() + 604800);

    // Switched off: no more checks.
    updater_.setAutomaticallyChecksForUpdates(false);
    EXPECT_FALSE(updater_.nextCheckTime());
    time.wait(3 * 604800);
    EXPECT_EQ(server_.requests().size(), 3u);
}

// Errors and being up to date stay unshown in the background; only an offer reaches the user
// interface.
TEST_F(UpdaterTest, ABackgroundCheckShowsOnlyAFoundUpdate) {
    server_.write("appcast.xml", "not a feed");
    EXPECT_EQ(checkInBackground(), Updater::Outcome::failed);
    serveFeed({});
    EXPECT_EQ(checkInBackground(), Updater::Outcome::upToDate);
    EXPECT_TRUE(shown_.errors.empty());
    EXPECT_TRUE(shown_.upToDate.empty());
    serveFeed({{"5.4.0", "r.zip", "sig", 10}});
    shown_.install = false;
    EXPECT_EQ(checkInBackground(), Updater::Outcome::declined);
    EXPECT_THAT(shown_.offered, testing::ElementsAre("5.4.0"));
}

// Answers the feed address of the moment and counts the checks that ask for
// it. A runaway of checks stops the main loop, so that a wait ends with
// failed expectations rather than never.
struct SwitchingFeedDelegate : tuckaway::UpdaterDelegate {
    std::string feed;
    int asked = 0;
    std::optional<std::string> feedURLString(Updater&) override {
        // The fifty-first request for the feed address stops the main loop.
        if (++asked > 50) kit::RunLoop::main().stop();
        return feed;
    }
};

// Failed checks neither move the last check date nor bring the next check sooner: each one is
// followed by the next a day later. Both failures are tried: one with no server listening, and one
// with the server answering without the feed.
TEST_F(UpdaterTest, AFeedThatCannotBeReachedIsTriedOnceAnInterval) {
    constexpr double day = 86400;
    struct Failure {
        const char* name;
        std::string feed;
    };
    const Failure failures[] = {
        {"no server listens", "https://127.0.0.1:9/appcast.xml"},
        {"the server has no feed", server_.url("/missing.xml")},
    };
    serveFeed({});
    setDebugLogs(true);
    auto delegate = std::make_shared<SwitchingFeedDelegate>();
    delegate->feed = server_.url("/appcast.xml");
    updater_.setDelegate(delegate);
    // Counts failure lines in the whole sink. The loop therefore compares counts taken before and
    // after each phase.
    auto failedChecks = [this] {
        int n = 0;
        for (const auto& line : sink->lines())
            if (line.message.find("Update check failed") != std::string::npos) ++n;
        return n;
    };
    updater_.start();

    // A day after the start the feed is reached.
    time.wait(day);
    settleNetwork();
    // The first automatic check comes a day after start, and each check asks the delegate for the
    // feed address once.
    ASSERT_EQ(delegate->asked, 1);
    ASSERT_TRUE(updater_.lastUpdateCheckDate());
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        const int askedBefore = delegate->asked;
        const int failedBefore = failedChecks();
        const double reached = updater_.lastUpdateCheckDate()->secondsSinceReferenceDate;

        // Three days without the feed: one failed check a day, each followed
        // by the next a day later; the last check that reached the feed stays.
        delegate->feed = failure.feed;
        for (int days = 1; days <= 3; ++days) {
            time.wait(day);
            settleNetwork();
            ASSERT_EQ(delegate->asked, askedBefore + days);
            EXPECT_EQ(failedChecks(), failedBefore + days);
            ASSERT_TRUE(updater_.nextCheckTime());
            EXPECT_DOUBLE_EQ(*updater_.nextCheckTime(), time.now() + day);
            EXPECT_DOUBLE_EQ(updater_.lastUpdateCheckDate()->secondsSinceReferenceDate, reached);
        }
        // Half a day later the feed is back: the check due at the end of the
        // day reaches it, and the cycle counts from there.
        time.wait(day / 2);
        delegate->feed = server_.url("/appcast.xml");
        time.wait(day / 2);
        settleNetwork();
        // Three failed checks plus the one that reached the feed again.
        EXPECT_EQ(delegate->asked, askedBefore + 4);
        EXPECT_EQ(failedChecks(), failedBefore + 3);
        // The check that reached the feed falls four days after the last one that did: reached + 4
        // × 86400.
        EXPECT_DOUBLE_EQ(updater_.lastUpdateCheckDate()->secondsSinceReferenceDate, reached + 4 * day);
        EXPECT_DOUBLE_EQ(*updater_.nextCheckTime(), time.now() + day);
    }
    // No failed automatic check was shown as an error.
    EXPECT_TRUE(shown_.errors.empty());
}

}  // namespace
