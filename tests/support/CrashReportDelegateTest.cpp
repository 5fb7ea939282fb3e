/*
 * Tests the crash report delegate against a fake analytics client installed through a fake
 * platform. Each test makes a delegate with start(), then calls the handler that startup gave the
 * client, through confirm(), with one pending report. It then checks the client's answers and
 * events, the delegate's attachments and the user defaults. SetUp registers defaults for
 * crashCount, allowAnalytics and alwaysSendCrashReports, and marks the client as having crashed,
 * so every start looks like one after a crash unless a test says otherwise. TearDown clears the
 * static alert runner and the platform so neither carries into the next test.
 */
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "common/SupportFakes.h"
#include "kit/UserDefaults.h"
#include "model/Environment.h"
#include "model/LogFixture.h"
#include "support/CrashReportDelegate.h"

namespace {

using platform::CrashReportAnswer;
using testsupport::FakeAnalyticsClient;
using testsupport::FakeSystemInfo;

class CrashReportDelegateTest : public testsupport::LogFixture {
protected:
    // LogFixture is set up first so its sink exists before debug logs are turned on; the form test
    // reads that sink for "Unable to show Crash report window.". The fake system is rooted at the
    // standard defaults' home, so files stay in the test's own home.
    void SetUp() override {
        LogFixture::SetUp();
        auto p = std::make_shared<platform::Platform>();
        p->analytics = client;
        p->systemInfo = std::make_shared<FakeSystemInfo>();
        p->system = std::make_shared<testsupport::FakeSystem>(kit::UserDefaults::standard().home());
        setDebugLogs(true);
        tuckaway::setPlatform(p);
        kit::UserDefaults::standard().registerDefaults(
            kit::Dictionary{{"crashCount", std::int64_t(0)}, {"allowAnalytics", false}, {"alwaysSendCrashReports", false}});
        // With crashed set, the handler treats the pending report as one from an earlier crash;
        // WithoutAnEarlierCrashNoAnswerIsGiven sets it back to false.
        client->crashed = true;
    }
    void TearDown() override {
        // The alert runner is static, so it outlives each delegate; the form test's runner
        // captures loop locals by reference, and clearing it here keeps a later test from calling
        // it.
        tuckaway::CrashReportDelegate::setCrashAlertRunner(nullptr);
        tuckaway::setPlatform(nullptr);
        LogFixture::TearDown();
    }
    // A fresh delegate, as at each start.
    std::shared_ptr<tuckaway::CrashReportDelegate> start() {
        auto d = std::make_shared<tuckaway::CrashReportDelegate>();
        d->startCrashReporting();
        return d;
    }
    // The delegate argument is not used; the handler that startCrashReporting gave the client is
    // called with a single pending report, and its bool result is returned.
    bool confirm(tuckaway::CrashReportDelegate&) {
        return client->handler({platform::PendingCrashReport{"crash-1", "SIGSEGV at 0x10"}});
    }
    void set(const char* key, kit::Value value) { kit::UserDefaults::standard().set(key, std::move(value)); }
    std::vector<std::string> eventNames() const {
        std::vector<std::string> out;
        for (const auto& e : client->events) out.push_back(e.first);
        return out;
    }

    std::shared_ptr<FakeAnalyticsClient> client = std::make_shared<FakeAnalyticsClient>();
};

// Services start in this order, analytics then crashReports, and the client holds the delegate
// weakly, as lock() shows; nothing is cleared until a report is confirmed.
TEST_F(CrashReportDelegateTest, StartingRegistersCrashOnExceptionsAndStartsBothServices) {
    auto d = start();
    EXPECT_TRUE(kit::UserDefaults::standard().boolForKey("NSApplicationCrashOnExceptions"));
    EXPECT_TRUE(client->crashReportsEnabled);
    EXPECT_EQ(client->delegate.lock(), d);
    EXPECT_EQ(client->startedServices,
              (std::vector<platform::AnalyticsService>{platform::AnalyticsService::analytics,
                                                       platform::AnalyticsService::crashReports}));
    EXPECT_TRUE(client->handler);
    EXPECT_FALSE(d->crashCleared);
}

// The client follows "allowAnalytics": told before it starts (and could
// send what waits), then at every change, a removed value reading as the
// registered default.
TEST_F(CrashReportDelegateTest, TheClientFollowsTheLeaveForUsageEvents) {
    set("allowAnalytics", true);
    auto d = start();
    EXPECT_EQ(client->usageEventsAllowed, std::vector<bool>{true});
    EXPECT_EQ(client->consentCallsAtStart, 1u);
    set("allowAnalytics", false);
    set("allowAnalytics", true);
    kit::UserDefaults::standard().removeObject("allowAnalytics");
    // Trace: start sends true, the two sets send false then true, and the removal falls back to
    // the registered false.
    EXPECT_EQ(client->usageEventsAllowed, (std::vector<bool>{true, false, true, false}));
}

// With both keys true, the handler sends without showing the form; the single attachment is
// "Always send reports", a blank line and then the system profile. crashCount goes from its
// registered 0 to 1, and the "App Crashed" event carries that count as the string "1".
TEST_F(CrashReportDelegateTest, AlwaysSendWithAnalyticsSendsAtOnceWithTheProfile) {
    set("alwaysSendCrashReports", true);
    set("allowAnalytics", true);
    auto d = start();
    EXPECT_TRUE(confirm(*d));
    EXPECT_EQ(client->answers, std::vector{CrashReportAnswer::send});
    auto attachments = d->attachmentsForReport({});
    ASSERT_EQ(attachments.size(), 1u);
    EXPECT_EQ(attachments[0].fileName, "message+prefs.plist");
    EXPECT_EQ(attachments[0].data.rfind("Always send reports\n\nSystem Version = ", 0), 0u);
    EXPECT_TRUE(d->crashCleared);
    EXPECT_EQ(kit::UserDefaults::standard().integerForKey("crashCount"), 1);
    ASSERT_FALSE(client->events.empty());
    EXPECT_EQ(client->events[0].first, "App Crashed");
    EXPECT_EQ(client->events[0].second.at("Crash Count"), "1");
}

// Without analytics the report is still sent and still counted, but it carries no attachment and
// no event is recorded.
TEST_F(CrashReportDelegateTest, AlwaysSendWithoutAnalyticsSendsWithoutAttachmentsOrEvents) {
    set("alwaysSendCrashReports", true);
    auto d = start();
    confirm(*d);
    EXPECT_EQ(client->answers, std::vector{CrashReportAnswer::send});
    EXPECT_TRUE(d->attachmentsForReport({}).empty());
    EXPECT_TRUE(client->events.empty());
    EXPECT_EQ(kit::UserDefaults::standard().integerForKey("crashCount"), 1);
}

// With no runner the answer is dontSend and the failure is logged; with a runner the user's choice
// decides. The crash is cleared in every case.
TEST_F(CrashReportDelegateTest, WithoutAlwaysSendTheFormDecides) {
    struct Case {
        bool formShown;
        bool userSends;
        CrashReportAnswer expected;
    };
    for (const Case c : {Case{false, false, CrashReportAnswer::dontSend}, Case{true, false, CrashReportAnswer::dontSend},
                         Case{true, true, CrashReportAnswer::send}}) {
        // The fixture lives across iterations, so the answers and log lines of an earlier case are
        // dropped first; crashCount keeps growing but is not checked here.
        client->answers.clear();
        sink->clear();
        int shown = 0;
        if (c.formShown)
            tuckaway::CrashReportDelegate::setCrashAlertRunner([&] {
                ++shown;
                return c.userSends;
            });
        else
            tuckaway::CrashReportDelegate::setCrashAlertRunner(nullptr);
        auto d = start();
        confirm(*d);
        EXPECT_EQ(client->answers, std::vector{c.expected});
        EXPECT_EQ(shown, c.formShown ? 1 : 0);
        EXPECT_TRUE(d->crashCleared);
        bool logged = false;
        for (const auto& line : sink->lines()) logged |= line.message.find("Unable to show Crash report window.") != std::string::npos;
        EXPECT_EQ(logged, !c.formShown);
    }
}

TEST_F(CrashReportDelegateTest, EveryStartAfterACrashCountsIt) {
    // crashCount lives in the user defaults, so it carries across delegates: two starts, each
    // confirmed, give 2.
    for (int i = 0; i < 2; ++i) confirm(*start());
    EXPECT_EQ(kit::UserDefaults::standard().integerForKey("crashCount"), 2);
}

// Without a crash the handler still returns true, but gives no answer, leaves the count at 0 and
// clears nothing.
TEST_F(CrashReportDelegateTest, WithoutAnEarlierCrashNoAnswerIsGiven) {
    client->crashed = false;
    auto d = start();
    EXPECT_TRUE(confirm(*d));
    EXPECT_TRUE(client->answers.empty());
    EXPECT_FALSE(d->crashCleared);
    EXPECT_EQ(kit::UserDefaults::standard().integerForKey("crashCount"), 0);
}

TEST_F(CrashReportDelegateTest, SendingResultsAreRecorded) {
    set("allowAnalytics", true);
    auto d = start();
    d->didSucceedSendingReport({});
    d->didFailSendingReport({}, "refused");
    EXPECT_EQ(eventNames(), (std::vector<std::string>{"crashes: didSucceedSending", "crashes: didFailSending"}));
}

// Empty text without the profile sets no attachment. Text with the profile is the message, a blank
// line and the profile, so an empty message leaves the data starting with the blank line.
TEST_F(CrashReportDelegateTest, TextAttachmentWithAndWithoutProfile) {
    auto d = start();
    d->crashTextAttachment("", false);
    EXPECT_FALSE(d->textAttachment);
    d->crashTextAttachment("It broke", false);
    ASSERT_TRUE(d->textAttachment);
    EXPECT_EQ(d->textAttachment->fileName, "message.txt");
    EXPECT_EQ(d->textAttachment->data, "It broke");
    // An empty text with the profile still carries the profile.
    d->crashTextAttachment("", true);
    EXPECT_EQ(d->textAttachment->fileName, "message+prefs.plist");
    EXPECT_EQ(d->textAttachment->data.rfind("\n\nSystem Version = ", 0), 0u);
}

TEST_F(CrashReportDelegateTest, ImageAttachmentByExtension) {
    const auto dir = kit::UserDefaults::standard().home();
    // Attachments are chosen by extension, with png as image/png and jpg, JPG or jpeg as
    // image/jpeg; the second argument to imageAttachment becomes the file name.
    for (const char* name : {"shot.png", "photo.JPG", "photo.jpeg", "notes.txt"}) std::ofstream(dir / name) << "bytes";
    // Things in a picture's place that are no regular file.
    ASSERT_EQ(::mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder.jpg");
    std::filesystem::create_symlink("/dev/zero", dir / "zero.png");
    struct Case {
        const char* file;
        const char* contentType;  // null: no attachment
        const char* data;
    };
    const Case cases[] = {
        {"shot.png", "image/png", "bytes"},
        {"photo.JPG", "image/jpeg", "bytes"},
        {"photo.jpeg", "image/jpeg", "bytes"},
        {"missing.png", nullptr, nullptr},  // unreadable: nothing attached
        {"pipe.png", nullptr, nullptr},     // never opened for reading (no wait)
        {"folder.jpg", nullptr, nullptr},
        {"zero.png", nullptr, nullptr},     // a device behind a link: never read
        {"notes.txt", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        // A fresh delegate for each case keeps binaryAttachment from an earlier case out of the
        // check.
        auto d = start();
        d->imageAttachment("file://" + (dir / c.file).string(), "image");
        if (!c.contentType) {
            EXPECT_FALSE(d->binaryAttachment) << c.file;
            continue;
        }
        ASSERT_TRUE(d->binaryAttachment) << c.file;
        EXPECT_EQ(d->binaryAttachment->contentType, c.contentType);
        EXPECT_EQ(d->binaryAttachment->data, c.data);
        EXPECT_EQ(d->binaryAttachment->fileName, "image");
    }
}

// The binary attachment is set first, yet attachmentsForReport still lists the text before the
// image.
TEST_F(CrashReportDelegateTest, AttachmentsAreTheTextThenTheImage) {
    auto d = start();
    d->binaryAttachment = platform::CrashAttachment{"png", "image.png", "image/png"};
    d->crashTextAttachment("words", false);
    auto attachments = d->attachmentsForReport({});
    ASSERT_EQ(attachments.size(), 2u);
    EXPECT_EQ(attachments[0].fileName, "message.txt");
    EXPECT_EQ(attachments[1].fileName, "image.png");
}

// Only lowercase hex in groups of 8-4-4-4-12 passes; uppercase, a misplaced hyphen, a non-hex
// letter, one character too few and the empty string are all rejected.
TEST(CrashReportDelegateSecret, OnlyTheGuidFormCounts) {
    EXPECT_TRUE(tuckaway::CrashReportDelegate::isGuid("0123abcd-4567-89ef-0123-456789abcdef"));
    for (const char* text : {"", "0123ABCD-4567-89EF-0123-456789ABCDEF", "0123abcd4567-89ef-0123-456789abcdef0",
                             "0123abcd-4567-89ef-0123-456789abcdeg", "0123abcd-4567-89ef-0123-456789abcde"})
        EXPECT_FALSE(tuckaway::CrashReportDelegate::isGuid(text)) << text;
}

}  // namespace
