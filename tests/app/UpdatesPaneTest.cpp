// The Updates pane through the program: its settings, the updater
// delegate's feed address and parameters, Check Now and the menu's Check for
// Updates against a local HTTPS server, and the privacy page as a sheet of
// the preference window.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "common/HttpsTestServer.h"
#include "common/SilentServer.h"
#include "driver/AppLauncher.h"
#include "driver/DriverFixture.h"
#include "kit/Bundle.h"
#include "kit/Clock.h"
#include "kit/Dispatch.h"
#include "kit/RunLoop.h"
#include "kit/ResourcesDir.h"
#include "kit/UserDefaults.h"
#include "model/Logger.h"
#include "platform/CapturingLogSink.h"
#include "prefs/PrefsUpdatesViewController.h"
#include "prefs/PrivacyWindowController.h"
#include "prefs/Updater.h"
#include "ui/Sheet.h"

namespace apptest {
namespace {

using tuckaway::FeedParameter;

// Launches the app through the driver session with the Updates pane open, then reads the pane, its
// feed parameters and the captured log lines by category.
class UpdatesPaneTest : public drivertest::DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
    }
    // Runs after the fixture's own teardown. It clears any certificate authorities a test gave the
    // shared updater and reloads the main bundle from the resources directory, which drops the
    // feed, key and privacy addresses that tests write into its information.
    void TearDown() override {
        DriverFixture::TearDown();
        tuckaway::Updater::shared().setCertificateAuthorities({});
        kit::Bundle::configureMain(TK_RESOURCES_DIR);
    }
    // Debug logs are turned on before launch so the updater's lines reach the capturing sink. The
    // one-second wait after launch is why the check cycle in the first test began a second before
    // now.
    void launchWithPane() {
        driver::AppLauncher::install(*session_);
        runOk("defaults write enableDebugLogs true\nlaunch\nwait 1\ndock click Tuckaway\nmenu Tuckaway/Preferences…\nclick Actions control Updates");
    }
    // Null when no Updates pane controller is current, which is why the tests guard it with
    // ASSERT_TRUE before use.
    std::shared_ptr<tuckaway::PrefsUpdatesViewController> pane() { return tuckaway::PrefsUpdatesViewController::current(); }
    // Gives an empty list when there is no pane, so a comparison against an expected list fails
    // instead of dereferencing null.
    std::vector<FeedParameter> parameters() {
        auto p = pane();
        return p ? p->feedParameters(tuckaway::Updater::shared(), false) : std::vector<FeedParameter>{};
    }
    // Filters the whole captured log to one category and keeps capture order, which matters where
    // a test indexes into the result.
    std::vector<platform::CapturedLogLine> linesOf(const std::string& category) const {
        std::vector<platform::CapturedLogLine> out;
        for (const auto& line : session_->logSink()->lines())
            if (line.category == category) out.push_back(line);
        return out;
    }
};

// Checks the defaults registered at launch, that each tick writes its key, how the interval popup
// maps to seconds and to the schedule, and that a full reset restores the bundle's values.
TEST_F(UpdatesPaneTest, TheSwitchesEditTheirSettingsAndTheIntervalIsStoredInSeconds) {
    launchWithPane();
    ASSERT_TRUE(pane());
    auto& defaults = kit::UserDefaults::standard();
    // Registered from the bundle's information: automatic daily checks.
    EXPECT_EQ(at("ownWindows[class=PrefsWindow].controls[identifier=autoCheckForUpdatesCheckbox].state"), 1);
    EXPECT_EQ(at("ownWindows[class=PrefsWindow].controls[identifier=updateCheckIntervalPopup].title"), "Daily");
    EXPECT_EQ(at("ownWindows[class=PrefsWindow].controls[identifier=lastUpdatedTextField].title"), "Never");
    // Compares the stored object with false rather than testing its truth, so a key that had no
    // value at all would also fail.
    for (const char* key : {"includeBetaUpdates", "allowMarketing", "alwaysSendCrashReports", "allowAnalytics"}) {
        SCOPED_TRACE(key);
        EXPECT_EQ(defaults.object(key), kit::Value(false));
    }
    // The profiling checkbox is the one that writes allowAnalytics: these four ticks are what turn
    // on the four keys checked next.
    runOk("tick Updates control includeBetaUpdatesCheckbox\ntick Updates control enableSystemProfilingCheckbox\n"
          "tick Updates control allowMarketingCheckbox\ntick Updates control alwaysSendCrashReportsCheckbox");
    for (const char* key : {"includeBetaUpdates", "allowMarketing", "alwaysSendCrashReports", "allowAnalytics"})
        EXPECT_TRUE(defaults.boolForKey(key)) << key;

    // The cycle started with the pane at launch, a second before now.
    const double start = time_.now();
    // Daily is 86400 seconds. With launch at t and now at t + 1, the next check falls at t +
    // 86400, which is now + 86399.
    EXPECT_DOUBLE_EQ(*tuckaway::Updater::shared().nextCheckTime(), start + 86400 - 1);
    runOk("choose Updates control updateCheckIntervalPopup item Monthly");
    // Monthly is stored as 2629800 seconds: 365.25 days of 86400 seconds, divided by 12.
    EXPECT_EQ(defaults.integerForKey(tuckaway::kUpdaterCheckIntervalKey), 2629800);
    // Turning automatic checks off clears the scheduled time and disables the interval popup.
    runOk("untick Updates control autoCheckForUpdatesCheckbox");
    EXPECT_FALSE(tuckaway::Updater::shared().nextCheckTime());
    EXPECT_EQ(at("ownWindows[class=PrefsWindow].controls[identifier=updateCheckIntervalPopup].enabled"), false);

    // The full reset applies the bundle's updater settings again.
    pane()->resetUpdaterSettings();
    EXPECT_TRUE(defaults.boolForKey(tuckaway::kUpdaterAutomaticChecksKey));
    EXPECT_EQ(defaults.integerForKey(tuckaway::kUpdaterCheckIntervalKey), 86400);
    EXPECT_FALSE(defaults.boolForKey(tuckaway::kUpdaterSendProfileKey));
    EXPECT_TRUE(tuckaway::Updater::shared().nextCheckTime());
}

// Analytics alone decides whether any parameter is sent. With it off, the list is empty whatever
// the beta setting. With it on, the address, version and beta flag follow in that order, and the
// flag's value tracks includeBetaUpdates.
TEST_F(UpdatesPaneTest, FeedParametersGoOutOnlyWithAnalyticsAndTheMacAddressNeverInAPlainLogLine) {
    launchWithPane();
    auto& defaults = kit::UserDefaults::standard();
    struct Case {
        bool analytics;
        bool betas;
        std::vector<FeedParameter> expected;
    };
    const std::vector<Case> cases{
        {false, false, {}},
        {false, true, {}},
        {true, false,
         {{"mac", "a4:83:e7:12:34:56", "mac", "a4:83:e7:12:34:56"},
          {"version", "5.3.2", "version", "5.3.2"},
          {"IncludeBetas", "false", "includeBetas", "false"}}},
        {true, true,
         {{"mac", "a4:83:e7:12:34:56", "mac", "a4:83:e7:12:34:56"},
          {"version", "5.3.2", "version", "5.3.2"},
          {"IncludeBetas", "true", "includeBetas", "true"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "analytics " << c.analytics << ", betas " << c.betas);
        // Each case writes both keys, so no case depends on what the case before it left behind.
        defaults.set("allowAnalytics", c.analytics);
        defaults.set("includeBetaUpdates", c.betas);
        EXPECT_EQ(parameters(), c.expected);
    }
    // The address is in no line in the clear (the full list goes only to the
    // secret category, which the logger keeps private).
    for (const auto& line : session_->logSink()->lines()) {
        // Scans every category, not only updater, for the first three octets of the address.
        EXPECT_EQ(line.message.find("a4:83:e7"), std::string::npos) << line.category << ": " << line.message;
    }
    bool maskedLine = false;
    // Shows that masking happened and the line was not simply dropped: at least one updater line
    // names the parameter with <private> as its value.
    for (const auto& line : linesOf("updater")) maskedLine |= line.message.find("mac=<private>") != std::string::npos;
    EXPECT_TRUE(maskedLine);
}

// Changes the simulated machine before the session starts so that it has no MAC addresses. The mac
// parameter is then left out, not sent empty, and the other two keep their order.
TEST_F(UpdatesPaneTest, WithoutAnEthernetInterfaceTheParametersStartWithTheVersion) {
    auto description = sim::defaultDesktop();
    description.macAddresses.clear();
    start(std::move(description));
    launchWithPane();
    kit::UserDefaults::standard().set("allowAnalytics", true);
    const auto list = parameters();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].key, "version");
    EXPECT_EQ(list[1].key, "IncludeBetas");
}

TEST_F(UpdatesPaneTest, WithoutAFeedAddressTheBuiltInOneIsUsedWithAnErrorLineEachTime) {
    // Sets the feed address in the bundle's information to an empty Value before launch.
    kit::Bundle::main().setInfoValue(tuckaway::kUpdaterInfoFeedURLKey, kit::Value());
    launchWithPane();
    // Clears what launch logged, so only the two feedURL calls below can produce the counted
    // lines.
    session_->logSink()->clear();
    auto& updater = tuckaway::Updater::shared();
    // Each call falls back to the same built-in address.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(updater.feedURL(), "https://www.tuckaway.example/tk/index.php?route=appcast");
    std::size_t errors = 0;
    for (const auto& line : linesOf("updater"))
        if (line.level == platform::LogLevel::error && line.message.find("missing") != std::string::npos) ++errors;
    // Two calls give two error lines: the fallback logs on every call, not only the first.
    EXPECT_EQ(errors, 2u);
}

// Encodes in the original Base64 alphabet with padding. The encoded length counts a closing NUL,
// which the resize drops: a 32-byte key gives 45, trimmed to 44 characters, and a 64-byte
// signature gives 89, trimmed to 88.
std::string updatesPaneBase64(const unsigned char* bytes, std::size_t size) {
    std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), bytes, size, sodium_base64_VARIANT_ORIGINAL);
    out.resize(out.size() - 1);
    return out;
}

// Builds a 5.4.0 feed signed with a fresh Ed25519 key and points the bundle at both the feed and
// the public key. It then checks once from the pane and once from the menu.
TEST_F(UpdatesPaneTest, CheckNowAndTheMenuCheckTheFeedAndInstallKeepsTheVerifiedArchive) {
    // sodium_init returns 1 when libsodium is already initialised and -1 only on failure, hence
    // the check against zero.
    ASSERT_GE(sodium_init(), 0);
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES], secretKey[crypto_sign_SECRETKEYBYTES];
    crypto_sign_keypair(publicKey, secretKey);
    const std::string archive = "the archive of Tuckaway 5.4.0";
    unsigned char signature[crypto_sign_BYTES];
    // The detached signature covers the archive's exact bytes and goes into the enclosure's
    // edSignature attribute below.
    crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(archive.data()), archive.size(),
                         secretKey);
    testsupport::HttpsTestServer server;
    server.start();
    server.write("Tuckaway-5.4.0.zip", archive);
    // The enclosure's length is the archive's byte count, and its url points back at this same
    // server.
    server.write("appcast.xml",
                 "<rss version=\"2.0\" xmlns:tk=\"https://www.tuckaway.example/xml-namespaces/updates\"><channel>"
                 "<item><title>Tuckaway 5.4.0</title><tk:shortVersionString>5.4.0</tk:shortVersionString>"
                 "<description>Restores windows faster.</description><enclosure url=\"" +
                     server.url("/Tuckaway-5.4.0.zip") + "\" length=\"" + std::to_string(archive.size()) +
                     "\" tk:edSignature=\"" + updatesPaneBase64(signature, sizeof signature) +
                     "\"/></item></channel></rss>");
    kit::Bundle::main().setInfoValue(tuckaway::kUpdaterInfoFeedURLKey, server.url("/appcast.xml"));
    kit::Bundle::main().setInfoValue(tuckaway::kUpdaterInfoPublicKeyKey, updatesPaneBase64(publicKey, sizeof publicKey));
    // The test server's certificate comes from its own authority, so the updater is given that
    // file to trust; TearDown clears it again.
    tuckaway::Updater::shared().setCertificateAuthorities(server.authorityFile());
    launchWithPane();

    // Later: nothing is downloaded; the last check shows.
    runOk("answer Later\nclick Updates control \"Check Now\"\nwait uploads");
    EXPECT_EQ(at("alerts[0].message"), "A new version of Tuckaway is available!");
    EXPECT_EQ(at("alerts[0].informativeText"),
              "Tuckaway 5.4.0 is now available (you have 5.3.2). Would you like to download it now?\n\n"
              "Restores windows faster.");
    EXPECT_EQ(at("alerts[0].buttons"), nlohmann::json::array({"Install", "Later"}));
    EXPECT_NE(at("ownWindows[class=PrefsWindow].controls[identifier=lastUpdatedTextField].title"), "Never");
    // Only the feed was requested: choosing Later downloaded nothing.
    EXPECT_THAT(server.requests(), testing::ElementsAre("/appcast.xml"));
    // The delegate hears of the found update: three lines, nothing else.
    std::vector<std::string> found;
    // Collects the three kinds of delegate line in log order; a count of three shows that each
    // appeared once.
    for (const auto& line : linesOf("updater"))
        if (line.message.find("didFindValidUpdate") != std::string::npos ||
            line.message.find("isInformationOnlyUpdate") != std::string::npos ||
            line.message.find("parameters: ") != std::string::npos)
            found.push_back(line.message);
    ASSERT_EQ(found.size(), 3u);
    EXPECT_THAT(found[1], testing::HasSubstr("isInformationOnlyUpdate: false"));
    // The list is empty because allowAnalytics is still false from the registered defaults.
    EXPECT_THAT(found[2], testing::HasSubstr("parameters: []"));

    // The menu's item: Install keeps the verified archive in Downloads.
    runOk("answer Install\nanswer OK\nmenu Tuckaway/Check for Updates...\nwait uploads\nwait update");
    EXPECT_EQ(at("alerts[1].answer.button"), "Install");
    EXPECT_EQ(at("alerts[2].message"), "Tuckaway 5.4.0 has been downloaded");
    // The archive is kept in the Downloads folder of the fixture's home under the enclosure's file
    // name, and its bytes must equal what was signed.
    const auto kept = home_.path() / "Downloads" / "Tuckaway-5.4.0.zip";
    std::ifstream in(kept, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), archive);
    // The feed was fetched once for each check, and the archive only once.
    EXPECT_THAT(server.requests(), testing::ElementsAre("/appcast.xml", "/appcast.xml", "/Tuckaway-5.4.0.zip"));
}

// A feed server that takes the connection and never answers: Check Now
// answers at once, the pane and the clock go on meanwhile, and a later
// `wait uploads` sees the failure once the server is gone.
TEST_F(UpdatesPaneTest, CheckNowAgainstASilentFeedServerHoldsUpNothing) {
    // Held by pointer so it can be destroyed midway, which ends the stalled connection.
    auto silent = std::make_unique<testsupport::SilentServer>();
    kit::Bundle::main().setInfoValue(tuckaway::kUpdaterInfoFeedURLKey, silent->url("/appcast.xml"));
    launchWithPane();
    auto& updater = tuckaway::Updater::shared();
    const double before = kit::clock()->now();
    // The virtual clock moves on by 100 seconds; the pending check does not hold it back.
    runOk("click Updates control \"Check Now\"\nwait 100");
    EXPECT_GE(kit::clock()->now(), before + 100);
    // The check is still in flight and no alert has been raised.
    EXPECT_TRUE(updater.isChecking());
    EXPECT_EQ(at("alerts"), nlohmann::json::array());
    // The pane takes clicks meanwhile; a second check waits for the first.
    runOk("tick Updates control includeBetaUpdatesCheckbox\nclick Updates control \"Check Now\"");
    EXPECT_TRUE(kit::UserDefaults::standard().boolForKey("includeBetaUpdates"));
    // The preference window still shows the Updates pane, so the tick and the click were served
    // while the first check waited.
    EXPECT_EQ(at("ownWindows[class=PrefsWindow].title"), "Updates");

    silent.reset();  // the connection is refused at last
    // The queued answer is for the error alert, and wait uploads returns once the check has
    // failed.
    runOk("answer \"Cancel Update\"\nwait uploads");
    EXPECT_FALSE(updater.isChecking());
    EXPECT_EQ(updater.lastOutcome(), tuckaway::Updater::Outcome::failed);
    EXPECT_EQ(at("alerts[0].message"), "Update Error!");
    // There is a single alert: the second Check Now did not produce an outcome of its own.
    EXPECT_EQ(at("alerts").size(), 1u);
    // A failed check leaves the last-check label at Never.
    EXPECT_EQ(at("ownWindows[class=PrefsWindow].controls[identifier=lastUpdatedTextField].title"), "Never");
}

// Loads the privacy page from the test server into a sheet on the preference window. It checks the
// page's text and placement, and that closing it ends the sheet with response 1 without a second
// fetch.
TEST_F(UpdatesPaneTest, ThePrivacyPageIsASheetOfThePreferenceWindowThatCloseEndsWithResponseOne) {
    testsupport::HttpsTestServer server;
    server.start();
    server.write("privacy.php", "<html><head><title>Privacy</title></head><body><h1>Our Privacy Policy</h1>"
                                "<p>We keep <a href=\"https://tracker.example/\">nothing</a>.</p></body></html>");
    kit::Bundle::main().setInfoValue(tuckaway::kUpdaterInfoPrivacyURLKey, server.url("/privacy.php"));
    tuckaway::Updater::shared().setCertificateAuthorities(server.authorityFile());
    launchWithPane();
    runOk("click Updates control \"About Analytics and Privacy...\"\nwait uploads");
    auto privacy = tuckaway::PrivacyWindowController::shared();
    ASSERT_TRUE(privacy);
    // Text only: the heading and the paragraph are joined by a blank line, and the link keeps just
    // its words.
    EXPECT_EQ(privacy->pageText(), "Our Privacy Policy\n\nWe keep nothing.");
    EXPECT_FALSE(privacy->loadFailed());
    auto prefs = kit::sheetParent(*privacy->window());
    ASSERT_TRUE(prefs);
    EXPECT_EQ(prefs->title(), "Updates");
    EXPECT_EQ(at("ownWindows[class=PrivacyWindow].visible"), true);
    // Hung from the top of the preference window's content, without a title
    // bar of its own: its frame is its 420 points of content.
    const kit::Rect content = prefs->contentRectForFrameRect(prefs->frame());
    EXPECT_DOUBLE_EQ(privacy->window()->frame().maxY(), content.maxY());
    EXPECT_DOUBLE_EQ(privacy->window()->frame().height(), 420);
    EXPECT_TRUE(privacy->window()->titleBarView()->isHidden());

    runOk("click \"Privacy Policy\" control Close");
    EXPECT_EQ(at("ownWindows[class=PrivacyWindow].visible"), false);
    EXPECT_EQ(at("ownWindows[class=PrefsWindow].visible"), true);
    EXPECT_FALSE(kit::attachedSheet(*prefs));

    // The response of Close, and the page loaded once (kept between showings).
    long response = 0;
    // Shows the same window as a sheet again through kit directly, to read the response code that
    // Close passes to the handler.
    kit::beginSheet(prefs, privacy->window(), [&](long r) { response = r; });
    runOk("click \"Privacy Policy\" control Close");
    EXPECT_EQ(response, 1);
    EXPECT_THAT(server.requests(), testing::ElementsAre("/privacy.php"));
}

// The certificate names the wrong host, so the TLS handshake fails before any request reaches the
// server, and the window shows a short message naming the cause.
TEST_F(UpdatesPaneTest, APrivacyPageThatCannotBeLoadedShowsAShortMessage) {
    testsupport::HttpsTestServer server;
    server.start(testsupport::HttpsTestServer::Certificate::wrongHost);
    server.write("privacy.php", "<p>secret</p>");
    server.write("moved.php", "");
    kit::Bundle::main().setInfoValue(tuckaway::kUpdaterInfoPrivacyURLKey, server.url("/privacy.php"));
    tuckaway::Updater::shared().setCertificateAuthorities(server.authorityFile());
    launchWithPane();
    runOk("click Updates control \"About Analytics and Privacy...\"\nwait uploads");
    auto privacy = tuckaway::PrivacyWindowController::shared();
    ASSERT_TRUE(privacy);
    EXPECT_TRUE(privacy->loadFailed());
    EXPECT_THAT(privacy->pageText(), testing::StartsWith("The privacy policy could not be loaded."));
    EXPECT_THAT(privacy->pageText(), testing::HasSubstr("certificate was not accepted"));
    // The server saw no HTTP request at all, since the failure came before one was sent.
    EXPECT_TRUE(server.requests().empty());
}

// A failed load is tried again at the next showing, while a page that loaded is kept and not
// fetched again.
TEST_F(UpdatesPaneTest, APrivacyPageThatFailedIsFetchedAgainAtTheNextShowing) {
    testsupport::HttpsTestServer server;
    server.start();
    // No page on the server yet: every fetch fails (404).
    kit::Bundle::main().setInfoValue(tuckaway::kUpdaterInfoPrivacyURLKey, server.url("/privacy.php"));
    tuckaway::Updater::shared().setCertificateAuthorities(server.authorityFile());
    launchWithPane();
    runOk("click Updates control \"About Analytics and Privacy...\"\nwait uploads");
    auto privacy = tuckaway::PrivacyWindowController::shared();
    ASSERT_TRUE(privacy);
    EXPECT_TRUE(privacy->loadFailed());
    EXPECT_THAT(privacy->pageText(), testing::StartsWith("The privacy policy could not be loaded."));
    // Records how many failed requests there were, so the counts below are measured from this
    // number.
    const auto failedRequests = server.requests().size();
    EXPECT_GE(failedRequests, 1u);

    // The page is there now: the next showing asks again and shows it.
    server.write("privacy.php", "<h1>Our Privacy Policy</h1><p>We keep nothing.</p>");
    // Closing and showing again makes exactly one new request, which now finds the page.
    runOk("click \"Privacy Policy\" control Close\nclick Updates control \"About Analytics and Privacy...\"\nwait uploads");
    EXPECT_FALSE(privacy->loadFailed());
    EXPECT_EQ(privacy->pageText(), "Our Privacy Policy\n\nWe keep nothing.");
    EXPECT_EQ(server.requests().size(), failedRequests + 1);

    // A page that loaded stays: no fetch at the showing after.
    runOk("click \"Privacy Policy\" control Close\nclick Updates control \"About Analytics and Privacy...\"\nwait uploads");
    EXPECT_EQ(privacy->pageText(), "Our Privacy Policy\n\nWe keep nothing.");
    EXPECT_EQ(server.requests().size(), failedRequests + 1);
}

// The fetch does not block the main thread. The run loop, waits, closing and reshowing the sheet
// all go on while a connection hangs, and the fetch fails once its server goes away.
TEST_F(UpdatesPaneTest, TheMainThreadRunsOnWhileThePrivacyPageIsOnItsWay) {
    // First a page that cannot be had at all (nothing listens there).
    kit::Bundle::main().setInfoValue(tuckaway::kUpdaterInfoPrivacyURLKey, "https://127.0.0.1:9/privacy.php");
    launchWithPane();
    runOk("click Updates control \"About Analytics and Privacy...\"\nwait uploads");
    auto privacy = tuckaway::PrivacyWindowController::shared();
    ASSERT_TRUE(privacy);
    ASSERT_TRUE(privacy->loadFailed());

    // Then a server that takes the connection and never answers.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    kit::Bundle::main().setInfoValue(tuckaway::kUpdaterInfoPrivacyURLKey,
                                     "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/privacy.php");
    // Starts a fresh fetch directly, since the earlier one failed; the fetch is still under way
    // when the call returns.
    privacy->loadPrivacyPage();
    EXPECT_TRUE(privacy->isLoading());
    // The main loop serves its work while the fetch waits for the server.
    bool served = false;
    kit::dispatch::mainAsync([&served] { served = true; });
    // One pass of the main run loop runs the queued block, which shows that the loop is not
    // blocked by the fetch.
    kit::RunLoop::main().runOnce();
    EXPECT_TRUE(served);
    // Neither a wait nor a click waits for it, in virtual time: the fetch is
    // network work (its 60 seconds would otherwise hold up the wait).
    const double before = kit::clock()->now();
    runOk("wait 100\nclick \"Privacy Policy\" control Close");
    EXPECT_GE(kit::clock()->now(), before + 100);
    EXPECT_TRUE(privacy->isLoading());
    EXPECT_EQ(at("ownWindows[class=PrivacyWindow].visible"), false);
    // Showing the page again while the fetch runs leaves the fetch loading.
    runOk("click Updates control \"About Analytics and Privacy...\"");
    EXPECT_EQ(at("ownWindows[class=PrivacyWindow].visible"), true);
    EXPECT_TRUE(privacy->isLoading());

    // The server goes: the fetch fails and says so in the window.
    ::close(listener);
    runOk("wait uploads");
    EXPECT_FALSE(privacy->isLoading());
    EXPECT_TRUE(privacy->loadFailed());
    EXPECT_THAT(privacy->pageText(), testing::StartsWith("The privacy policy could not be loaded."));
}

}  // namespace
}  // namespace apptest
