// The analytics client's threads: its posts never hold up the main loop or
// the virtual clock, finishing ends a post under way and keeps what was not
// sent, and withdrawn leave drops the waiting events and sends none.

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <memory>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/HttpsCaptureServer.h"
#include "common/ProgramEndProcess.h"
#include "common/SilentServer.h"
#include "common/VirtualTime.h"
#include "kit/ProgramEnd.h"
#include "platform/HttpsClient.h"
#include "platform/ServiceAnalyticsClient.h"

namespace {

namespace fs = std::filesystem;
using platform::AnalyticsService;
using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kUploadThreadSecret = "0123abcd-4567-89ef-0123-456789abcdef";

class UploadThreadDelegate : public platform::CrashReportDelegate {
public:
    std::vector<std::string> calls;
    void willSendReport(const platform::PendingCrashReport&) override { calls.push_back("will"); }
    void didSucceedSendingReport(const platform::PendingCrashReport&) override { calls.push_back("succeeded"); }
    void didFailSendingReport(const platform::PendingCrashReport&, const std::string&) override {
        calls.push_back("failed");
    }
};

class ServiceAnalyticsClientThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string tmpl = (fs::temp_directory_path() / "tk-analytics-threads-XXXXXX").string();
        ASSERT_TRUE(::mkdtemp(tmpl.data()));
        root = tmpl;
        configuration.supportFolder = root / "support";
        configuration.installSignalHandler = false;
        configuration.finishSeconds = 0.2;
    }
    void TearDown() override { fs::remove_all(root); }

    std::shared_ptr<platform::ServiceAnalyticsClient> client() {
        return std::make_shared<platform::ServiceAnalyticsClient>(configuration);
    }
    void settleUploads(platform::ServiceAnalyticsClient& c) {
        for (;;) {
            time.settle();
            if (!c.uploadsIdle()) {
                ASSERT_TRUE(c.waitForUploads(60));
                continue;
            }
            time.settle();
            if (c.uploadsIdle()) return;
        }
    }
    std::vector<std::string> outboxNames() {
        std::vector<std::string> out;
        std::ifstream in(platform::analyticsOutboxPath(configuration.supportFolder));
        for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line).at("name"));
        return out;
    }
    void leaveOutbox(int count) {
        const auto outbox = platform::analyticsOutboxPath(configuration.supportFolder);
        fs::create_directories(outbox.parent_path());
        std::ofstream out(outbox);
        for (int i = 1; i <= count; ++i) out << "{\"name\":\"earlier " << i << "\",\"properties\":{}}\n";
    }

    testsupport::VirtualTime time;
    fs::path root;
    platform::AnalyticsConfiguration configuration;
};

// The server takes the connection and never answers: the post would take
// its whole time-out (here ten minutes). Neither the main loop nor the
// virtual clock waits for it, every event is kept on disk at once, and
// finishing ends the post and leaves every event for the next start. The
// post ends as soon as the TLS library looks at its connection again: on a
// busy machine it can still be reading the system's authorities when
// finish() has waited its bound, so the test waits for the end (far less
// than the post's time-out) instead of finding it ended.
TEST_F(ServiceAnalyticsClientThreadTest, ASilentEndpointHoldsUpNothingAndFinishingKeepsTheEvents) {
    testsupport::SilentServer silent;
    configuration.eventsURL = silent.url("/events");
    configuration.timeoutSeconds = 600;
    configuration.batchSize = 2;
    leaveOutbox(3);
    auto c = client();
    c->start(kUploadThreadSecret, {AnalyticsService::analytics});
    time.settle();
    EXPECT_FALSE(c->uploadsIdle());  // the start's post, under way
    const double before = time.now();
    time.wait(100);
    EXPECT_EQ(time.now(), before + 100);
    for (const char* name : {"App Launched", "Feedback Sent", "Update Check"}) c->trackEvent(name);
    time.settle();
    EXPECT_EQ(outboxNames(), (std::vector<std::string>{"earlier 1", "earlier 2", "earlier 3", "App Launched",
                                                       "Feedback Sent", "Update Check"}));
    EXPECT_FALSE(c->uploadsIdle());
    c->finish();
    EXPECT_TRUE(c->waitForUploads(60));
    EXPECT_EQ(outboxNames().size(), 6u);
    // Nothing is kept or sent once finished.
    c->trackEvent("After the end");
    time.settle();
    EXPECT_EQ(outboxNames().size(), 6u);
}

// A report approved for sending is on disk before its post; a post that
// finishing ends leaves it there, and the next start sends it once.
TEST_F(ServiceAnalyticsClientThreadTest, AReportWhosePostIsEndedGoesOnceAtTheNextStart) {
    const auto spool = platform::crashSpoolPath(configuration.supportFolder);
    fs::create_directories(spool);
    std::ofstream(spool / "crash-1-10.report") << "Tuckaway crash report 1\nsignal 11 SIGSEGV\naddress 0x10\nframe 0x1234\nend\n";
    {
        testsupport::SilentServer silent;
        configuration.crashReportsURL = silent.url("/crash");
        configuration.crashReportTimeoutSeconds = 600;
        auto delegate = std::make_shared<UploadThreadDelegate>();
        auto c = client();
        c->setCrashReportDelegate(delegate);
        c->start(kUploadThreadSecret, {AnalyticsService::crashReports});
        c->setUserConfirmationHandler([](const auto&) { return false; });  // the client sends
        time.settle();
        EXPECT_TRUE(c->waitingReports().empty());
        EXPECT_EQ(c->waitingUploads(), std::vector<std::string>{"crash-1-10"});
        EXPECT_FALSE(c->uploadsIdle());
        c->finish();
        // Ended (far sooner than the post's own ten minutes), and nobody told.
        EXPECT_TRUE(c->waitForUploads(60));
        time.settle();
        EXPECT_EQ(delegate->calls, std::vector<std::string>{"will"});
        EXPECT_EQ(c->waitingUploads(), std::vector<std::string>{"crash-1-10"});
    }
    testsupport::HttpsCaptureServer server;
    configuration.crashReportsURL = server.url("/crash");
    configuration.caFile = server.caFile();
    auto c = client();
    c->start(kUploadThreadSecret, {AnalyticsService::crashReports});
    EXPECT_FALSE(c->hasCrashedInLastSession());  // answered already: not asked again
    settleUploads(*c);
    EXPECT_TRUE(c->waitingUploads().empty());
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0]["parts"][0]["filename"], "crash.txt");
}

// The program's end with a crash report's post held where nothing ends it
// (as in a library call that never returns): the client's short while for
// the post, its wait for its upload thread and the end's wait for every
// thread share the end's one bound (2 s), after which the process ends
// without its clean-up and names the thread; the client's other thread,
// told to stop in the quarter of the bound the end keeps, has ended by
// then. Each wait had a bound of its own once, and the end took 5 s (with
// the program's short while of 1 s). In a process of its own (a death test
// in the "threadsafe" style), which ends as main() does.
TEST_F(ServiceAnalyticsClientThreadTest, TheEndWaitsItsOneBoundInAllWithACrashUploadHeld) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            // An upload an earlier run left: the start posts it.
            const auto upload = platform::crashSpoolPath(configuration.supportFolder) / "outgoing" / "crash-1-10";
            fs::create_directories(upload);
            std::ofstream(upload / "part-0") << "Tuckaway crash report 1\n";
            std::ofstream(upload / "parts.json")
                << R"([{"name":"report","fileName":"crash.txt","contentType":"text/plain","file":"part-0"}])";
            configuration.crashReportsURL = "https://127.0.0.1:9/crash";
            // A short while longer than the whole bound: the bound cuts it.
            configuration.finishSeconds = 30;
            auto began = std::make_shared<std::promise<void>>();
            auto never = std::make_shared<std::promise<void>>();
            platform::setHttpsTransferBeginHook([began, until = never->get_future().share()] {
                began->set_value();
                until.wait();
            });
            auto c = client();
            c->start(kUploadThreadSecret, {AnalyticsService::crashReports});
            began->get_future().wait();
            // The process ends without its fixture's clean-up.
            fs::remove_all(root);
            testsupport::sayTheEndBegins();
            kit::ProgramEnd::beginCountdown();
            c->finish();
            testsupport::endProcessAsMainDoes(8, kit::ProgramEnd::kThreadLimitSeconds);
        },
        ::testing::ExitedWithCode(8),
        AllOf(HasSubstr(testsupport::kEndWithoutCleanUp), HasSubstr("\"TK Analytics Upload\""),
              Not(HasSubstr("\"TK Analytics Capture\"")), Not(HasSubstr(testsupport::kExitCleanUpRan)),
              testsupport::EndedWithin(3.5), testsupport::noSanitizerReport()));
}

// Withdrawn leave: what waits is dropped, nothing recorded meanwhile is
// kept, and no event reaches the server, at start or when a batch fills.
TEST_F(ServiceAnalyticsClientThreadTest, WithoutLeaveNoEventIsKeptOrSent) {
    testsupport::HttpsCaptureServer server;
    configuration.eventsURL = server.url("/events");
    configuration.caFile = server.caFile();
    configuration.batchSize = 2;
    leaveOutbox(3);
    auto c = client();
    c->setUsageEventsAllowed(false);
    c->start(kUploadThreadSecret, {AnalyticsService::analytics});
    for (const char* name : {"App Launched", "Feedback Sent", "Update Check"}) c->trackEvent(name);
    settleUploads(*c);
    EXPECT_FALSE(fs::exists(platform::analyticsOutboxPath(configuration.supportFolder)));
    EXPECT_TRUE(c->outboxEvents().empty());
    EXPECT_TRUE(server.requests().empty());
    // Leave given again: only what comes from then on.
    c->setUsageEventsAllowed(true);
    c->trackEvent("one");
    c->trackEvent("two");
    settleUploads(*c);
    ASSERT_EQ(server.requests().size(), 1u);
    auto body = nlohmann::json::parse(server.requests()[0]["body"].get<std::string>());
    ASSERT_EQ(body["events"].size(), 2u);
    EXPECT_EQ(body["events"][0]["name"], "one");
}

// Leave withdrawn while a batch is on its way: the post ends at once and the
// batch is dropped with the rest.
TEST_F(ServiceAnalyticsClientThreadTest, WithdrawnLeaveEndsAPostUnderWay) {
    testsupport::SilentServer silent;
    configuration.eventsURL = silent.url("/events");
    configuration.timeoutSeconds = 600;
    leaveOutbox(3);
    auto c = client();
    c->start(kUploadThreadSecret, {AnalyticsService::analytics});
    time.settle();
    EXPECT_FALSE(c->uploadsIdle());
    c->setUsageEventsAllowed(false);
    time.settle();
    // Far less than the post's own time-out.
    EXPECT_TRUE(c->waitForUploads(60));
    EXPECT_TRUE(c->outboxEvents().empty());
    EXPECT_FALSE(fs::exists(platform::analyticsOutboxPath(configuration.supportFolder)));
}

}  // namespace
