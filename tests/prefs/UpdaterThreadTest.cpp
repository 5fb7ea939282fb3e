// The updater's network thread: a transfer under way is aborted by cancel()
// and by the updater's end, the main loop never waits for it beyond that,
// and nothing arrives afterwards.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sodium.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/HttpsTestServer.h"
#include "common/SilentServer.h"
#include "kit/Bundle.h"
#include "kit/Dispatch.h"
#include "kit/NetworkQueue.h"
#include "kit/RunLoop.h"
#include "model/LogFixture.h"
#include "prefs/Updater.h"

namespace {

using tuckaway::Updater;

std::string updaterThreadBase64(const unsigned char* bytes, std::size_t size) {
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
}

class UpdaterThreadTest : public testsupport::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        ASSERT_GE(sodium_init(), 0);
        crypto_sign_keypair(publicKey_, secretKey_);
        server_.start();
        useBundle({{"CFBundleIdentifier", std::string("com.tuckaway.Tuckaway")},
                   {"CFBundleShortVersionString", std::string("5.3.2")},
                   {tuckaway::kUpdaterInfoFeedURLKey, server_.url("/appcast.xml")},
                   {tuckaway::kUpdaterInfoPublicKeyKey, updaterThreadBase64(publicKey_, sizeof publicKey_)}});
        tuckaway::registerUpdaterDefaults();
        updater_ = std::make_unique<Updater>();
        updater_->setCertificateAuthorities(server_.authorityFile());
        // 200000 bytes, of which the server sends half and then nothing more.
        const std::string archive(200000, 'z');
        unsigned char signature[crypto_sign_BYTES];
        crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(archive.data()),
                             archive.size(), secretKey_);
        server_.write("big.zip", archive);
        server_.write("appcast.xml",
                      "<rss version=\"2.0\" xmlns:tk=\"https://www.tuckaway.example/xml-namespaces/updates\"><channel>"
                      "<item><tk:shortVersionString>5.4.0</tk:shortVersionString><enclosure url=\"" +
                          server_.url("/big.zip?stallAfter=100000") + "\" length=\"200000\" tk:edSignature=\"" +
                          updaterThreadBase64(signature, sizeof signature) + "\"/></item></channel></rss>");
    }
    void TearDown() override {
        updater_.reset();
        time.settle();
        server_.stop();
        LogFixture::TearDown();
    }

    // The UI: installs, records; `onProgress` runs at each progress shown.
    void useInterface(std::function<void(std::uint64_t)> onProgress) {
        tuckaway::UpdaterUserInterface ui;
        ui.offerUpdate = [](const tuckaway::FeedItem&, const std::string&) { return true; };
        ui.showError = [this](const std::string& m) { errors_.push_back(m); };
        ui.showDownloaded = [this](const tuckaway::FeedItem&, const std::filesystem::path&) { ++downloaded_; };
        ui.showProgress = [this, onProgress](const tuckaway::FeedItem&, std::uint64_t received, std::uint64_t,
                                             const std::function<void()>& cancel) {
            progress_.push_back(received);
            cancel_ = cancel;
            if (onProgress) onProgress(received);
        };
        ui.hideProgress = [this] { ++hidden_; };
        updater_->setUserInterface(ui);
    }

    bool nothingLeft() const {
        std::error_code ec;
        const auto downloads = kit::UserDefaults::standard().home() / "Downloads";
        const auto folder = kit::UserDefaults::standard().home() / "Library/Caches/com.tuckaway.Tuckaway/Updates";
        return (!std::filesystem::exists(downloads) || std::filesystem::is_empty(downloads, ec)) &&
               (!std::filesystem::exists(folder) || std::filesystem::is_empty(folder, ec));
    }

    testsupport::HttpsTestServer server_;
    std::unique_ptr<Updater> updater_;
    unsigned char publicKey_[crypto_sign_PUBLICKEYBYTES];
    unsigned char secretKey_[crypto_sign_SECRETKEYBYTES];
    std::vector<std::string> errors_;
    std::vector<std::uint64_t> progress_;
    int downloaded_ = 0;
    int hidden_ = 0;
    std::function<void()> cancel_;  // the progress window's Cancel

    // The feed's fetch under way to its end, in real time (it holds up no
    // wait of the virtual clock), and what it handed to the main loop.
    void settleFeed() {
        EXPECT_TRUE(kit::network::waitUntilIdle(60));
        time.settle();
    }
    // Runs the main loop until the feed has answered and the download under
    // way has ended.
    void settleDownload() {
        settleFeed();
        while (updater_ && updater_->isDownloading()) {
            EXPECT_TRUE(updater_->waitForDownload(0, 60));
            time.settle();
        }
    }
};

TEST_F(UpdaterThreadTest, CancelAbortsATransferThatTheServerLeftHanging) {
    // The first bytes that arrive: the person (here the test) cancels.
    useInterface([this](std::uint64_t received) {
        if (received > 0) updater_->cancel();
    });
    updater_->checkForUpdates();
    // The main loop serves the thread's progress meanwhile and ends once the
    // transfer has been aborted.
    settleDownload();
    EXPECT_FALSE(updater_->isChecking());
    EXPECT_EQ(updater_->lastOutcome(), Updater::Outcome::cancelled);
    EXPECT_TRUE(errors_.empty());
    EXPECT_EQ(downloaded_, 0);
    EXPECT_EQ(hidden_, 1);
    // 0 first, then hundredths of 200000, at most the half that was sent.
    ASSERT_GE(progress_.size(), 2u);
    EXPECT_EQ(progress_[0], 0u);
    for (std::size_t k = 1; k < progress_.size(); ++k) EXPECT_EQ(progress_[k], 2000 * k);
    EXPECT_LE(progress_.back(), 100000u);
    EXPECT_TRUE(nothingLeft());
    EXPECT_THAT(server_.requests(), testing::ElementsAre("/appcast.xml", "/big.zip?stallAfter=100000"));

    // The next check runs as usual.
    useInterface({});
    server_.write("appcast.xml", "<rss version=\"2.0\"><channel></channel></rss>");
    updater_->checkForUpdates();
    settleDownload();
    EXPECT_EQ(updater_->lastOutcome(), Updater::Outcome::upToDate);
}

TEST_F(UpdaterThreadTest, ThePersonsCancelClosesTheWindowAtOnceAndShowsNothingMore) {
    // Half of the archive arrived, then nothing: the script's and the
    // person's clock go on meanwhile (the transfer holds up neither).
    useInterface({});
    updater_->checkForUpdates();
    settleFeed();
    ASSERT_TRUE(updater_->isDownloading());
    while (updater_->isDownloading() && updater_->downloadReceived() < 100000) {
        ASSERT_TRUE(updater_->waitForDownload(100000, 60));
        time.settle();
    }
    EXPECT_EQ(updater_->downloadReceived(), 100000u);
    time.wait(5);
    EXPECT_TRUE(updater_->isDownloading());
    ASSERT_TRUE(cancel_);
    ASSERT_FALSE(progress_.empty());
    EXPECT_EQ(progress_.back(), 100000u);

    const auto shownBefore = progress_.size();
    cancel_();
    EXPECT_EQ(hidden_, 1);  // at once, before the transfer's end arrives
    settleDownload();
    EXPECT_EQ(progress_.size(), shownBefore);
    EXPECT_EQ(updater_->lastOutcome(), Updater::Outcome::cancelled);
    EXPECT_FALSE(updater_->isDownloading());
    EXPECT_TRUE(errors_.empty());
    EXPECT_EQ(downloaded_, 0);
    EXPECT_TRUE(nothingLeft());
}

TEST_F(UpdaterThreadTest, AnUpdaterThatGoesAbortsItsTransferAndHearsNothingMore) {
    useInterface([this](std::uint64_t received) {
        if (received > 0 && updater_) kit::dispatch::mainAsync([this] { updater_.reset(); });
    });
    updater_->checkForUpdates();
    settleDownload();
    EXPECT_FALSE(updater_);
    EXPECT_TRUE(errors_.empty());
    EXPECT_EQ(downloaded_, 0);
    EXPECT_EQ(hidden_, 0);
    EXPECT_TRUE(nothingLeft());
}

// A feed server that takes the connection and never answers holds up
// nothing: the check returns at once, the clock and the main loop go on
// while it waits, and once the server is gone the failure arrives through
// the main loop.
TEST_F(UpdaterThreadTest, ASilentFeedServerHoldsUpNoWaitOfTheClock) {
    auto silent = std::make_unique<testsupport::SilentServer>();
    useBundle({{"CFBundleIdentifier", std::string("com.tuckaway.Tuckaway")},
               {"CFBundleShortVersionString", std::string("5.3.2")},
               {tuckaway::kUpdaterInfoFeedURLKey, silent->url("/appcast.xml")}});
    useInterface({});
    const double before = time.now();
    updater_->checkForUpdates();
    int timerRuns = 0;
    kit::RunLoop::main().scheduleTimer(50, [&timerRuns] { ++timerRuns; });
    time.wait(100);
    EXPECT_DOUBLE_EQ(time.now(), before + 100);
    EXPECT_EQ(timerRuns, 1);
    EXPECT_TRUE(updater_->isChecking());
    EXPECT_EQ(kit::network::pending(), 1);
    EXPECT_TRUE(errors_.empty());

    silent.reset();  // the connection is refused at last
    settleFeed();
    EXPECT_FALSE(updater_->isChecking());
    EXPECT_EQ(updater_->lastOutcome(), Updater::Outcome::failed);
    EXPECT_EQ(errors_.size(), 1u);
    EXPECT_FALSE(updater_->lastUpdateCheckDate());
}

}  // namespace
