/*
 * Tests the client behind analytics and crash reporting against a temporary support folder and a
 * local HTTPS server that records each request. Tracked events are kept as JSON lines in an outbox
 * file and posted in batches by the client's upload thread. Crash reports left in the spool folder
 * are read at start, offered to a delegate and to a confirmation handler on the main loop, and
 * copied into folders under outgoing/ as parts plus a parts.json list before sending. The tests
 * check what the client writes, sets aside or removes, and what it must leave alone: people's
 * files, links and unreadable files. Each test drives the main loop with VirtualTime and makes a
 * new client per simulated start.
 */
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <mutex>

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "common/DiagnosticLines.h"
#include "common/FileTree.h"
#include "common/HttpsCaptureServer.h"
#include "common/VirtualTime.h"
#include "kit/Diagnostics.h"
#include "kit/PrivateFiles.h"
#include "kit/TempFolder.h"
#include "platform/HttpsClient.h"
#include "platform/ServiceAnalyticsClient.h"

namespace {

namespace fs = std::filesystem;
using platform::AnalyticsService;
using platform::CrashReportAnswer;

// This value is passed to start. The tests expect it in the App-Secret header of each post and
// never in the outbox.
constexpr const char* kServiceClientSecret = "0123abcd-4567-89ef-0123-456789abcdef";

// The delegate records each callback as a string in call order, so tests can compare whole
// sequences. `process` decides whether a report goes ahead, and the same attachments are returned
// for every report.
class RecordingCrashDelegate : public platform::CrashReportDelegate {
public:
    std::vector<std::string> calls;
    std::vector<platform::CrashAttachment> attachments;
    bool process = true;
    bool shouldProcessReport(const platform::PendingCrashReport& r) override {
        calls.push_back("should " + r.summary);
        return process;
    }
    void willSendReport(const platform::PendingCrashReport&) override { calls.push_back("will"); }
    void didSucceedSendingReport(const platform::PendingCrashReport&) override { calls.push_back("succeeded"); }
    void didFailSendingReport(const platform::PendingCrashReport&, const std::string&) override {
        calls.push_back("failed");
    }
    std::vector<platform::CrashAttachment> attachmentsForReport(const platform::PendingCrashReport&) override {
        return attachments;
    }
};

class ServiceAnalyticsClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X's in place, which gives each test its own folder under the system
        // temp directory.
        std::string tmpl = (fs::temp_directory_path() / "tk-analytics-XXXXXX").string();
        // If the folder cannot be made the test stops here, before any path is built on an empty
        // root.
        ASSERT_TRUE(::mkdtemp(tmpl.data()));
        root = tmpl;
        configuration.supportFolder = root / "support";
        // The installSignalHandler setting is turned off in this configuration.
        configuration.installSignalHandler = false;
    }
    // Removing the whole tree also clears links, pipes and folders the tests made, so nothing
    // carries over between tests.
    void TearDown() override { fs::remove_all(root); }

    // Each call builds a fresh client from the current configuration, so a second call stands for
    // a later start. Configuration changes made before the call take effect.
    std::shared_ptr<platform::ServiceAnalyticsClient> client() {
        return std::make_shared<platform::ServiceAnalyticsClient>(configuration);
    }
    // A report as the crash handler leaves it.
    void leaveReport(const std::string& name, const std::string& text = "Tuckaway crash report 1\nsignal 11 SIGSEGV\n"
                                                                          "address 0x10\nframe 0x1234\nend\n") {
        // The spool folder is created first so the report can be written into it. The default text
        // has signal 11 SIGSEGV and address 0x10, which later read back as the summary "SIGSEGV at
        // 0x10".
        fs::create_directories(platform::crashSpoolPath(configuration.supportFolder));
        std::ofstream(platform::crashSpoolPath(configuration.supportFolder) / name) << text;
    }
    // Runs the main loop until it is quiet and no post of the client is
    // queued or under way (the posts run on the client's upload thread).
    void settleUploads(platform::ServiceAnalyticsClient& c) {
        // The loop ends only when two idle checks around a settle agree. Finishing a post can
        // queue main-loop work, and main-loop work can queue another post.
        for (;;) {
            time.settle();
            if (!c.uploadsIdle()) {
                // A wait that does not finish within 60 fails the test rather than looping
                // forever.
                ASSERT_TRUE(c.waitForUploads(60));
                continue;
            }
            // Settling again after the uploads drained lets any completion callbacks run. Those
            // callbacks might start another post, which the next check catches.
            time.settle();
            if (c.uploadsIdle()) return;
        }
    }
    std::vector<std::string> names(const std::vector<std::string>& events) {
        std::vector<std::string> out;
        // Each line is parsed in full, so a damaged outbox line would throw here rather than be
        // skipped.
        for (const auto& e : events) out.push_back(nlohmann::json::parse(e).at("name"));
        return out;
    }

    testsupport::VirtualTime time;
    fs::path root;
    platform::AnalyticsConfiguration configuration;
};

TEST_F(ServiceAnalyticsClientTest, EventsWaitInTheOutboxOnlyAfterStartWithAnalytics) {
    auto c = client();
    // An event tracked before start is not kept.
    c->trackEvent("Before start");
    c->start(kServiceClientSecret, {AnalyticsService::crashReports});
    // Started for crash reports alone, the client keeps no events even after start.
    c->trackEvent("Without the service");
    EXPECT_TRUE(c->outboxEvents().empty());

    auto d = client();
    d->start(kServiceClientSecret, {AnalyticsService::analytics});
    d->trackEvent("App Launched", {{"Launch Count", "1"}});
    // The event reaches the outbox only once the main loop has run.
    time.settle();
    ASSERT_EQ(d->outboxEvents().size(), 1u);
    auto event = nlohmann::json::parse(d->outboxEvents()[0]);
    EXPECT_EQ(event["name"], "App Launched");
    EXPECT_EQ(event["properties"]["Launch Count"], "1");
    // Without an events URL, flushing posts nothing and drops nothing, so the event stays in the
    // outbox.
    d->flushEvents();  // no endpoint: nothing to do, kept
    time.settle();
    EXPECT_TRUE(d->uploadsIdle());
    EXPECT_EQ(d->outboxEvents().size(), 1u);
}

TEST_F(ServiceAnalyticsClientTest, SecretsAndHardwareIdentifiersNeverReachTheOutbox) {
    auto c = client();
    c->start(kServiceClientSecret, {AnalyticsService::analytics});
    // Password, token, serial number, hardware identifier and MAC address properties are given
    // values that must not be written. The email value must be kept.
    c->trackEvent("Feedback Sent", {{"Password", "hunter2"}, {"smtp_password", "x"}, {"Serial Number", "C02X"},
                                    {"Hardware UUID", "ABCD"}, {"MAC Address", "00:11"}, {"API token", "t"},
                                    {"Email", "a@example.com"}});
    time.settle();
    const auto line = c->outboxEvents().at(0);
    // The short values "x" and "t" are searched with their quotes so they cannot match letters
    // elsewhere in the line. The client secret must not appear either.
    for (const char* secret : {"hunter2", "\"x\"", "C02X", "ABCD", "00:11", "\"t\"", kServiceClientSecret})
        EXPECT_EQ(line.find(secret), std::string::npos) << secret;
    // The email property is kept in the written line.
    EXPECT_NE(line.find("a@example.com"), std::string::npos);
}

TEST_F(ServiceAnalyticsClientTest, TheOutboxKeepsTheNewestEvents) {
    // With a limit of 3, tracking five events drops the two oldest, so the newest three remain in
    // the order they were tracked.
    configuration.outboxLimit = 3;
    auto c = client();
    c->start(kServiceClientSecret, {AnalyticsService::analytics});
    for (const char* name : {"1", "2", "3", "4", "5"}) c->trackEvent(name);
    time.settle();
    EXPECT_EQ(names(c->outboxEvents()), (std::vector<std::string>{"3", "4", "5"}));
}

TEST_F(ServiceAnalyticsClientTest, DamagedOutboxLinesAreNeverSent) {
    testsupport::HttpsCaptureServer server;
    configuration.eventsURL = server.url("/events");
    configuration.caFile = server.caFile();
    const auto outbox = platform::analyticsOutboxPath(configuration.supportFolder);
    fs::create_directories(outbox.parent_path());
    // The outbox holds one valid event, a line cut short, and a line that parses as an array
    // rather than an object.
    std::ofstream(outbox) << "{\"name\":\"kept\",\"properties\":{}}\n{\"name\": trunc\n[1,2]\n";
    auto c = client();
    c->start(kServiceClientSecret, {AnalyticsService::analytics});
    settleUploads(*c);
    auto requests = server.requests();
    // Only one post goes out, because start sends what the outbox held.
    ASSERT_EQ(requests.size(), 1u);
    auto body = nlohmann::json::parse(requests[0]["body"].get<std::string>());
    // The post carries only the well-formed event; both damaged lines are left out of the body.
    ASSERT_EQ(body["events"].size(), 1u);
    EXPECT_EQ(body["events"][0]["name"], "kept");
}

TEST_F(ServiceAnalyticsClientTest, EachOutboxThatCannotBeReadIsSetAsideUnderItsOwnName) {
    const auto outbox = platform::analyticsOutboxPath(configuration.supportFolder);
    const auto folder = outbox.parent_path();
    // Start after start something unreadable stands at the outbox's name;
    // each is set aside beside the ones before, and the events start anew.
    enum class Thing { tooLarge, folder, pipe };
    struct Case {
        Thing thing;
        const char* asideAs;
        const char* reason;
    };
    // The outbox limit is 16 * 1024 * 1024 = 16777216 bytes, so this file of 16777217 bytes is one
    // byte too large.
    const std::string large(16u * 1024 * 1024 + 1, 'x');  // one byte more than the outbox may hold
    const Case cases[] = {
        {Thing::tooLarge, "outbox.jsonl.bad", "16777217 bytes, larger than the limit of 16777216 bytes"},
        {Thing::folder, "outbox.jsonl.bad.2", "a folder, not a regular file"},
        {Thing::pipe, "outbox.jsonl.bad.3", "a named pipe, not a regular file"},
    };
    // Each case's outbox is set aside under the next number: .bad, then .bad.2, then .bad.3.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asideAs);
        fs::create_directories(folder);
        switch (c.thing) {
        case Thing::tooLarge: kittest::writeFile(outbox, large); break;
        case Thing::folder: kittest::writeFile(outbox / "events", "a person's"); break;
        // mkfifo makes a named pipe at the outbox's name, a file type that is not regular.
        case Thing::pipe: ASSERT_EQ(::mkfifo(outbox.c_str(), 0600), 0); break;
        }
        testsupport::DiagnosticLines log;
        {
            auto run = client();
            run->start(kServiceClientSecret, {AnalyticsService::analytics});
            run->trackEvent("After");
            time.settle();
            EXPECT_EQ(names(run->outboxEvents()), std::vector<std::string>{"After"});
        }
        // Each start logs exactly one line, giving the reason the outbox cannot be read and the
        // name it now has.
        EXPECT_EQ(log.taken(), std::vector<std::string>{"Analytics: the outbox " + outbox.string() + " cannot be read (" +
                                                        c.reason + "); it is set aside as " + c.asideAs});
        // This removes the fresh outbox the start wrote, so the next case can place its own thing
        // at that name.
        fs::remove(outbox);  // this start's events
    }
    // Every one set aside is there as it was.
    EXPECT_EQ(fs::file_size(folder / "outbox.jsonl.bad"), large.size());
    EXPECT_EQ(kittest::readFile(folder / "outbox.jsonl.bad.2" / "events"), "a person's");
    // symlink_status looks at the pipe itself without opening it.
    EXPECT_EQ(fs::symlink_status(folder / "outbox.jsonl.bad.3").type(), fs::file_type::fifo);
}

TEST_F(ServiceAnalyticsClientTest, FullBatchesGoToTheEndpointAndLeaveTheOutbox) {
    testsupport::HttpsCaptureServer server;
    configuration.eventsURL = server.url("/events");
    configuration.caFile = server.caFile();
    // A batch size of 2 means the first event waits and the second fills a batch.
    configuration.batchSize = 2;
    auto c = client();
    c->start(kServiceClientSecret, {AnalyticsService::analytics});
    c->trackEvent("one");
    settleUploads(*c);
    // A single event is below the batch size, so nothing is posted yet.
    EXPECT_EQ(server.requests().size(), 0u);
    // The batch is the two events recorded when it filled; the third waits
    // for a batch of its own.
    c->trackEvent("two");
    c->trackEvent("three");
    settleUploads(*c);
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    // The secret passed to start arrives as the App-Secret header.
    EXPECT_EQ(requests[0]["headers"]["App-Secret"], kServiceClientSecret);
    auto body = nlohmann::json::parse(requests[0]["body"].get<std::string>());
    // The batch holds the two events recorded when it filled, "one" and "two".
    ASSERT_EQ(body["events"].size(), 2u);
    EXPECT_EQ(body["events"][1]["name"], "two");
    // The posted events leave the outbox, and "three" stays for a later batch.
    EXPECT_EQ(names(c->outboxEvents()), std::vector<std::string>{"three"});
}

TEST_F(ServiceAnalyticsClientTest, EventsKeptWhileTheEndpointRefusesGoAtTheNextStart) {
    {
        // The server answers each request with status 503.
        testsupport::HttpsCaptureServer refusing(503);
        configuration.eventsURL = refusing.url("/events");
        configuration.caFile = refusing.caFile();
        // A batch size of 1 makes each event a batch of its own.
        configuration.batchSize = 1;
        auto c = client();
        c->start(kServiceClientSecret, {AnalyticsService::analytics});
        c->trackEvent("kept");
        settleUploads(*c);
        EXPECT_EQ(refusing.requests().size(), 1u);
        // The refused event stays in the outbox.
        EXPECT_EQ(c->outboxEvents().size(), 1u);
        // A failed post is not tried again in the same run.
        c->trackEvent("also kept");
        settleUploads(*c);
        // After the failed post no further post is made in this run, so the second event only
        // accumulates.
        EXPECT_EQ(refusing.requests().size(), 1u);
        EXPECT_EQ(c->outboxEvents().size(), 2u);
    }
    testsupport::HttpsCaptureServer server;
    configuration.eventsURL = server.url("/events");
    configuration.caFile = server.caFile();
    auto c = client();
    // The new start posts the kept events to the accepting server and empties the outbox.
    c->start(kServiceClientSecret, {AnalyticsService::analytics});
    settleUploads(*c);
    EXPECT_TRUE(c->outboxEvents().empty());
    // Both kept events, one batch (of one) each.
    ASSERT_EQ(server.requests().size(), 2u);
    // The order of the posts follows the outbox order: "also kept" goes second.
    EXPECT_EQ(nlohmann::json::parse(server.requests()[1]["body"].get<std::string>())["events"][0]["name"], "also kept");
}

TEST_F(ServiceAnalyticsClientTest, AnUntrustedCertificateOrPlainHttpSendsNothing) {
    testsupport::HttpsCaptureServer server;
    platform::HttpsRequest request;
    // Without caFile the system trust store is used, and it does not trust the test CA.
    request.url = server.url("/events");  // the system's trust store does not know the test CA
    EXPECT_FALSE(platform::httpsPost(request, "{}", "application/json"));
    request.caFile = server.caFile();
    // The address by number is not the certificate's host, so the post fails even with the right
    // CA.
    request.url = "https://127.0.0.1:" + std::to_string(server.port()) + "/events";  // not the certificate's host
    EXPECT_FALSE(platform::httpsPost(request, "{}", "application/json"));
    request.url = "http://localhost:" + std::to_string(server.port()) + "/events";
    // A plain http URL is refused. The error mentions https, and nothing reaches the server.
    auto plain = platform::httpsPost(request, "{}", "application/json");
    ASSERT_FALSE(plain);
    EXPECT_NE(plain.error.find("https"), std::string::npos);
    EXPECT_TRUE(server.requests().empty());
    request.url = server.url("/events");
    // The server's own URL together with its CA succeeds, which shows the refusals above came from
    // trust and scheme checks alone.
    EXPECT_TRUE(platform::httpsPost(request, "{}", "application/json"));
}

TEST_F(ServiceAnalyticsClientTest, AnEarlierRunsReportIsAskedForOnTheMainLoop) {
    leaveReport("crash-1-10.report");
    auto delegate = std::make_shared<RecordingCrashDelegate>();
    auto c = client();
    c->setCrashReportDelegate(delegate);
    c->start(kServiceClientSecret, {AnalyticsService::analytics, AnalyticsService::crashReports});
    // The report is found during start itself, so the flag is already set before the main loop
    // runs.
    EXPECT_TRUE(c->hasCrashedInLastSession());
    std::vector<platform::PendingCrashReport> asked;
    c->setUserConfirmationHandler([&](const std::vector<platform::PendingCrashReport>& reports) {
        asked = reports;
        return true;
    });
    // Setting the handler does not call it at once; it runs later from the main loop.
    EXPECT_TRUE(asked.empty());  // not inside the call
    time.settle();
    ASSERT_EQ(asked.size(), 1u);
    // The identifier is the file name without ".report".
    EXPECT_EQ(asked[0].identifier, "crash-1-10");
    // The summary joins the signal name and the address from the report's lines.
    EXPECT_EQ(asked[0].summary, "SIGSEGV at 0x10");
    // The delegate is asked first, and nothing is sent before the user answers.
    EXPECT_EQ(delegate->calls, std::vector<std::string>{"should SIGSEGV at 0x10"});
    EXPECT_EQ(c->waitingReports().size(), 1u);
    // Answering "don't send" drops the report, and no upload is kept for it.
    c->notifyUserConfirmation(CrashReportAnswer::dontSend);
    EXPECT_TRUE(c->waitingReports().empty());
    EXPECT_TRUE(c->waitingUploads().empty());
}

TEST_F(ServiceAnalyticsClientTest, NoEarlierReportNoQuestion) {
    auto c = client();
    c->start(kServiceClientSecret, {AnalyticsService::crashReports});
    EXPECT_FALSE(c->hasCrashedInLastSession());
    bool asked = false;
    // With no report in the spool the handler is never called.
    c->setUserConfirmationHandler([&](const auto&) { return asked = true; });
    time.settle();
    EXPECT_FALSE(asked);
}

TEST_F(ServiceAnalyticsClientTest, ASentReportCarriesTheDelegatesAttachmentsAsMultipartForm) {
    testsupport::HttpsCaptureServer server;
    configuration.crashReportsURL = server.url("/crash");
    configuration.caFile = server.caFile();
    leaveReport("crash-1-10.report");
    auto delegate = std::make_shared<RecordingCrashDelegate>();
    // The second attachment holds bytes that are not text, checked only by file name and content
    // type.
    delegate->attachments = {{"It broke", "message.txt", "text/plain"}, {"\x89PNG", "shot.png", "image/png"}};
    auto c = client();
    c->setCrashReportDelegate(delegate);
    c->start(kServiceClientSecret, {AnalyticsService::crashReports});
    c->setUserConfirmationHandler([&](const auto&) { return true; });
    time.settle();
    // The answer is given after the main loop has asked, as a person's answer would come.
    c->notifyUserConfirmation(CrashReportAnswer::send);
    settleUploads(*c);
    // The delegate hears should, will and succeeded, in that order.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"should SIGSEGV at 0x10", "will", "succeeded"}));
    auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0]["path"], "/crash");
    EXPECT_EQ(requests[0]["headers"]["App-Secret"], kServiceClientSecret);
    const auto& parts = requests[0]["parts"];
    // The report is the first part, followed by one part per attachment in the delegate's order.
    ASSERT_EQ(parts.size(), 3u);
    EXPECT_EQ(parts[0]["name"], "report");
    EXPECT_EQ(parts[0]["filename"], "crash.txt");
    // The report part holds a text form of the crash. The default report has no code line, and the
    // expected text shows code 0.
    EXPECT_NE(parts[0]["data"].get<std::string>().find("Crash: SIGSEGV (signal 11, code 0)"), std::string::npos);
    EXPECT_EQ(parts[1]["filename"], "message.txt");
    EXPECT_EQ(parts[1]["data"], "It broke");
    EXPECT_EQ(parts[2]["filename"], "shot.png");
    EXPECT_EQ(parts[2]["contentType"], "image/png");
    // After a successful send, neither the report nor its upload copy remains.
    EXPECT_TRUE(c->waitingReports().empty());
    EXPECT_TRUE(c->waitingUploads().empty());
}

TEST_F(ServiceAnalyticsClientTest, AHandlerThatDoesNotAnswerLetsTheClientSend) {
    leaveReport("crash-1-10.report");
    auto delegate = std::make_shared<RecordingCrashDelegate>();
    auto c = client();
    c->setCrashReportDelegate(delegate);
    c->start(kServiceClientSecret, {AnalyticsService::crashReports});
    // A handler returning false gives no answer, and the client goes on to send without waiting.
    c->setUserConfirmationHandler([&](const auto&) { return false; });
    time.settle();
    // No endpoint: the send fails and the upload waits.
    EXPECT_EQ(delegate->calls, (std::vector<std::string>{"should SIGSEGV at 0x10", "will", "failed"}));
    // Without an endpoint the send fails, and the copy stays in outgoing/ under the report's
    // identifier.
    EXPECT_EQ(c->waitingUploads(), std::vector<std::string>{"crash-1-10"});
}

TEST_F(ServiceAnalyticsClientTest, ReportsTheDelegateDeclinesAreDropped) {
    leaveReport("crash-1-10.report");
    auto delegate = std::make_shared<RecordingCrashDelegate>();
    // The delegate declines every report.
    delegate->process = false;
    auto c = client();
    c->setCrashReportDelegate(delegate);
    c->start(kServiceClientSecret, {AnalyticsService::crashReports});
    bool asked = false;
    c->setUserConfirmationHandler([&](const auto&) { return asked = true; });
    time.settle();
    // A declined report never reaches the confirmation handler and is dropped.
    EXPECT_FALSE(asked);
    EXPECT_TRUE(c->waitingReports().empty());
}

TEST_F(ServiceAnalyticsClientTest, AnUnreadableReportIsSetAsideAndTheSpoolIsBounded) {
    // The spool limit of 2 also bounds the reports read at start.
    configuration.spoolLimit = 2;
    leaveReport("crash-1-1.report", "garbage\n");
    leaveReport("crash-2-2.report");
    leaveReport("crash-3-3.report");
    // A .tmp report that stops without an address or end line is still read as a report.
    leaveReport("crash-4-4.tmp", "Tuckaway crash report 1\nsignal 6 SIGABRT\nframe 0x1\n");  // cut short
    auto c = client();
    c->start(kServiceClientSecret, {AnalyticsService::crashReports});
    EXPECT_TRUE(c->hasCrashedInLastSession());
    // The two oldest went (the garbage among them), the newest two wait.
    EXPECT_EQ(c->waitingReports(), (std::vector<std::string>{"crash-3-3.report", "crash-4-4.tmp"}));
    std::vector<platform::PendingCrashReport> asked;
    c->setUserConfirmationHandler([&](const auto& reports) {
        asked = reports;
        return true;
    });
    time.settle();
    ASSERT_EQ(asked.size(), 2u);
    // The report cut short has no address line, so its summary reads 0x0.
    EXPECT_EQ(asked[1].summary, "SIGABRT at 0x0");

    // A signal line without a number makes the report unreadable, so it is set aside with .bad
    // added to its name.
    leaveReport("crash-5-5.report", "Tuckaway crash report 1\nsignal x\n");
    auto again = client();
    again->start(kServiceClientSecret, {AnalyticsService::crashReports});
    EXPECT_TRUE(fs::exists(platform::crashSpoolPath(configuration.supportFolder) / "crash-5-5.report.bad"));
}

TEST_F(ServiceAnalyticsClientTest, AnUnreadableReportIsSetAsideAfterTheLastCopyOfIt) {
    // What stands at the kept-copy names before the start: an earlier copy
    // (a file) or a person's folder. The unreadable report takes the name
    // after the last of them, also where an older one's name is free again,
    // and everything that was there stays as it was.
    const std::string garbage = "garbage\n";
    struct Before {
        std::string name;
        bool folder;
    };
    struct Case {
        const char* what;
        std::vector<Before> before;
        const char* asideAs;
    };
    const Case cases[] = {
        {"nothing there", {}, "crash-1-1.report.bad"},
        {"an earlier copy", {{"crash-1-1.report.bad", false}}, "crash-1-1.report.bad.2"},
        {"a person's folder", {{"crash-1-1.report.bad", true}}, "crash-1-1.report.bad.2"},
        {"two earlier copies", {{"crash-1-1.report.bad", false}, {"crash-1-1.report.bad.2", false}},
         "crash-1-1.report.bad.3"},
        {"a copy, then a person's folder", {{"crash-1-1.report.bad", false}, {"crash-1-1.report.bad.2", true}},
         "crash-1-1.report.bad.3"},
        {"the second copy alone, the first gone", {{"crash-1-1.report.bad.2", false}}, "crash-1-1.report.bad.3"},
        {"copies with a gap", {{"crash-1-1.report.bad", false}, {"crash-1-1.report.bad.9", false}},
         "crash-1-1.report.bad.10"},
        {"another report's copies", {{"crash-1-2.report.bad.4", false}, {"crash-1-1.reports.bad.3", false}},
         "crash-1-1.report.bad"},
    };
    const auto spool = platform::crashSpoolPath(configuration.supportFolder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty support folder.
        fs::remove_all(configuration.supportFolder);
        std::map<std::string, std::string> expected;
        for (const auto& b : c.before) {
            if (b.folder) {
                fs::create_directories(spool / b.name);
                std::ofstream(spool / b.name / "notes") << "a person's";
            } else {
                // Earlier copies hold their own names as contents, so a copy that was overwritten
                // would show up in the tree comparison.
                leaveReport(b.name, "earlier: " + b.name);
            }
        }
        leaveReport("crash-1-1.report", garbage);
        // The tree as it should be: the report under its new name, the rest
        // untouched.
        expected = testsupport::fileTree(spool);
        expected[c.asideAs] = expected["crash-1-1.report"];
        expected.erase("crash-1-1.report");
        auto run = client();
        run->start(kServiceClientSecret, {AnalyticsService::crashReports});
        // An unreadable report does not count as a crash and is not offered.
        EXPECT_FALSE(run->hasCrashedInLastSession());
        EXPECT_TRUE(run->waitingReports().empty());
        auto after = testsupport::fileTree(spool);
        // The client creates outgoing/ itself, so it is left out of the comparison.
        after.erase("outgoing");  // the client's own folder for uploads
        EXPECT_EQ(after, expected);
        EXPECT_EQ(kittest::readFile(spool / c.asideAs), garbage);
    }
}

// The bound on the copies set aside removes the oldest, as their names
// tell: the crash's time and process number as numbers, then the copy's
// number. The copy made at this start is the newest of its report.
TEST_F(ServiceAnalyticsClientTest, TheBoundOnCopiesSetAsideRemovesTheOldest) {
    // The spool limit of 3 also bounds the copies set aside. Making one more removes the oldest.
    configuration.spoolLimit = 3;
    struct Case {
        const char* what;
        std::vector<std::string> before;  // copies kept by earlier starts
        const char* unreadable;           // the report found unreadable now
        std::vector<std::string> after;   // the copies kept, oldest first
    };
    const Case cases[] = {
        {"the first copy went before",
         {"crash-7-1.report.bad.2", "crash-7-1.report.bad.3", "crash-7-1.report.bad.4"},
         "crash-7-1.report",
         {"crash-7-1.report.bad.3", "crash-7-1.report.bad.4", "crash-7-1.report.bad.5"}},
        {"copy numbers of two digits",
         {"crash-7-1.report.bad.9", "crash-7-1.report.bad.10", "crash-7-1.report.bad.11"},
         "crash-7-1.report",
         {"crash-7-1.report.bad.10", "crash-7-1.report.bad.11", "crash-7-1.report.bad.12"}},
        {"an earlier crash's copy goes first",
         {"crash-9-1.report.bad", "crash-10-1.report.bad", "crash-10-1.report.bad.2"},
         "crash-11-1.report",
         {"crash-10-1.report.bad", "crash-10-1.report.bad.2", "crash-11-1.report.bad"}},
        {"within a second, by process number",
         {"crash-5-9.report.bad", "crash-5-10.report.bad", "crash-5-11.report.bad"},
         "crash-6-1.report",
         {"crash-5-10.report.bad", "crash-5-11.report.bad", "crash-6-1.report.bad"}},
    };
    const auto spool = platform::crashSpoolPath(configuration.supportFolder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(configuration.supportFolder);
        // Earlier copies hold their own names as contents.
        for (const auto& name : c.before) leaveReport(name, "earlier: " + name);
        leaveReport(c.unreadable, "garbage\n");
        auto run = client();
        run->start(kServiceClientSecret, {AnalyticsService::crashReports});
        std::vector<std::string> kept;
        for (const auto& [name, contents] : testsupport::fileTree(spool))
            if (name.find(".bad") != std::string::npos) kept.push_back(name);
        // Both lists are sorted by name because the file tree and the case list are ordered
        // differently. Age ordering is checked through which names remain.
        std::sort(kept.begin(), kept.end());
        auto wanted = c.after;
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(kept, wanted);
        // The copy made now is the unreadable report, whole.
        EXPECT_EQ(kittest::readFile(spool / c.after.back()), "garbage\n");
    }
}

TEST_F(ServiceAnalyticsClientTest, OnlyWhatTheClientNamedIsReadRenamedOrRemovedInItsFolders) {
    // Beside an upload of ours: files and folders the client never makes,
    // in the shapes it would take for reports and uploads.
    const auto spool = platform::crashSpoolPath(configuration.supportFolder);
    // A name without the crash-time-process form, and a .tmp name whose time part is not a number,
    // are not taken for reports.
    leaveReport("notes.report", "garbage\n");
    leaveReport("crash-x-1.tmp", "garbage\n");
    leaveReport("crash-1-10.report");
    // A folder not named like an upload, a stray file, and a plain file named like an upload are
    // left alone in outgoing/.
    fs::create_directories(spool / "outgoing" / "mine");
    std::ofstream(spool / "outgoing" / "mine" / "part-0") << "half";
    std::ofstream(spool / "outgoing" / "notes.txt") << "notes";
    std::ofstream(spool / "outgoing" / "crash-2-20") << "a file, not an upload";
    auto c = client();
    c->start(kServiceClientSecret, {AnalyticsService::crashReports});
    // Only the well-formed report is taken.
    EXPECT_EQ(c->waitingReports(), std::vector<std::string>{"crash-1-10.report"});
    EXPECT_EQ(kittest::readFile(spool / "notes.report"), "garbage\n");
    EXPECT_EQ(kittest::readFile(spool / "crash-x-1.tmp"), "garbage\n");
    EXPECT_EQ(kittest::readFile(spool / "outgoing" / "mine" / "part-0"), "half");
    EXPECT_EQ(kittest::readFile(spool / "outgoing" / "notes.txt"), "notes");
    EXPECT_EQ(kittest::readFile(spool / "outgoing" / "crash-2-20"), "a file, not an upload");
    // The file named crash-2-20 is not an upload folder, so no upload is counted.
    EXPECT_TRUE(c->waitingUploads().empty());
}

TEST_F(ServiceAnalyticsClientTest, WithCrashReportsDisabledTheSpoolIsNotRead) {
    leaveReport("crash-1-10.report");
    auto c = client();
    // Crash reports are turned off before start, and the report left in the spool is not reported
    // as a crash.
    c->setCrashReportsEnabled(false);
    c->start(kServiceClientSecret, {AnalyticsService::crashReports});
    EXPECT_FALSE(c->hasCrashedInLastSession());
}

TEST_F(ServiceAnalyticsClientTest, AWaitingUploadIsOursAloneAndLeftoversGoAtTheNextStart) {
    const auto spool = platform::crashSpoolPath(configuration.supportFolder);
    // mode() keeps only the permission bits, so the type bits do not affect comparisons.
    const auto mode = [](const fs::path& p) { return fs::status(p).permissions() & fs::perms::all; };
    leaveReport("crash-1-10.report");
    // An earlier version made the spool readable by everyone.
    fs::permissions(spool, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    auto delegate = std::make_shared<RecordingCrashDelegate>();
    delegate->attachments = {{"It broke", "message.txt", "text/plain"}};
    {
        auto c = client();
        c->setCrashReportDelegate(delegate);
        c->start(kServiceClientSecret, {AnalyticsService::crashReports});
        c->setUserConfirmationHandler([&](const auto&) { return false; });
        // With no endpoint the send fails, and the copy stays in outgoing/.
        time.settle();  // no endpoint: the upload waits on disk
        ASSERT_EQ(c->waitingUploads(), std::vector<std::string>{"crash-1-10"});
    }
    const auto upload = spool / "outgoing" / "crash-1-10";
    // The spool, outgoing/ and the upload folder end with owner-only access, 0700. Each file in
    // the upload ends as 0600.
    for (const auto& folder : {spool, spool / "outgoing", upload}) EXPECT_EQ(mode(folder), fs::perms::owner_all) << folder;
    for (const char* file : {"part-0", "part-1", "parts.json"})
        EXPECT_EQ(mode(upload / file), fs::perms::owner_read | fs::perms::owner_write) << file;

    // A run ended mid-way: an upload without its list of parts, and a
    // half-written part beside a complete upload.
    fs::create_directories(spool / "outgoing" / "crash-2-20");
    std::ofstream(spool / "outgoing" / "crash-2-20" / "part-0") << "half";
    // A .tmp part beside a complete upload is a half-written file.
    std::ofstream(upload / "part-1.tmp") << "half";
    auto c = client();
    c->start(kServiceClientSecret, {AnalyticsService::crashReports});
    // The complete upload survives the restart.
    EXPECT_EQ(c->waitingUploads(), std::vector<std::string>{"crash-1-10"});
    // The upload without a list is removed.
    EXPECT_FALSE(fs::exists(spool / "outgoing" / "crash-2-20"));
    // The stray .tmp part is removed, and the upload's list stays.
    EXPECT_FALSE(fs::exists(upload / "part-1.tmp"));
    EXPECT_TRUE(fs::exists(upload / "parts.json"));
}

TEST_F(ServiceAnalyticsClientTest, InAnUploadOnlyItsOwnFilesGoAndAFolderKeptForAPersonsFileIsNotSentAgain) {
    testsupport::HttpsCaptureServer server;
    configuration.crashReportsURL = server.url("/crash");
    configuration.caFile = server.caFile();
    const auto spool = platform::crashSpoolPath(configuration.supportFolder);
    const auto outgoing = spool / "outgoing";
    const auto outside = root / "outside";
    kittest::writeFile(outside / "target.txt", "the link's target");
    // The list names one part, part-0, to be sent as the report crash.txt.
    const std::string manifest = R"([{"name":"report","fileName":"crash.txt","file":"part-0"}])";
    // The files of ours an upload holds, and what a person put beside them.
    struct Entry {
        const char* path;  // in outgoing/
        // A nullptr here makes a folder and "->" makes a link; any other value is written as the
        // file's contents.
        const char* bytes;  // nullptr: a folder; "->": a link to target.txt
        bool ours;
    };
    const Entry entries[] = {
        // Whole, with a person's file and folder: sent, then only ours go.
        {"crash-1-10/part-0", "the upload of crash-1-10", true},
        {"crash-1-10/parts.json", manifest.c_str(), true},
        {"crash-1-10/part-1.tmp", "half", true},
        {"crash-1-10/notes.txt", "a person's notes", false},
        {"crash-1-10/photos", nullptr, false},
        {"crash-1-10/photos/a.jpg", "picture", false},
        // Empty (a run ended as it began): it goes.
        {"crash-2-20", nullptr, true},
        // Not whole: our part goes; names close to ours and a link stay.
        {"crash-3-30/part-0", "half", true},
        {"crash-3-30/parts.json.tmp", "[", true},
        {"crash-3-30/part-01", "near", false},
        {"crash-3-30/part-x", "near", false},
        {"crash-3-30/parts.json.bak", "near", false},
        {"crash-3-30/part-1", "->", false},
        // Only a person's file: no upload; it stays as it is.
        {"crash-4-40", nullptr, false},
        {"crash-4-40/notes.txt", "a person's notes", false},
        // Whole and nothing else: sent, and the folder goes with its files.
        {"crash-5-50/part-0", "the upload of crash-5-50", true},
        {"crash-5-50/parts.json", manifest.c_str(), true},
    };
    for (const auto& e : entries) {
        const auto at = outgoing / e.path;
        fs::create_directories(at.parent_path());
        if (!e.bytes) fs::create_directories(at);
        else if (std::string_view(e.bytes) == "->") fs::create_symlink(outside / "target.txt", at);
        else kittest::writeFile(at, e.bytes);
        // People's regular files get mode 0640, which must survive, so the test can tell they were
        // not rewritten.
        if (e.bytes && !e.ours && std::string_view(e.bytes) != "->") fs::permissions(at, fs::perms(0640));
    }
    // Each folder with a mode of its own: a person's folder keeps it.
    const std::pair<const char*, fs::perms> modes[] = {
        {"crash-1-10", fs::perms(0750)}, {"crash-1-10/photos", fs::perms(0755)}, {"crash-2-20", fs::perms(0755)},
        {"crash-3-30", fs::perms(0775)}, {"crash-4-40", fs::perms(0755)},        {"crash-5-50", fs::perms(0755)},
    };
    // Each folder gets a distinct mode, so the tree comparison shows that a person's folder keeps
    // its own.
    for (const auto& [folder, mode] : modes) fs::permissions(outgoing / folder, mode);
    // The expected tree after start is everything minus the client's own files.
    auto expected = testsupport::fileTree(outgoing);
    for (const auto& e : entries)
        if (e.ours) { ASSERT_EQ(expected.erase(e.path), 1u) << e.path; }
    // The crash-5-50 folder holds only the client's files, so it goes once they do.
    expected.erase("crash-5-50");  // emptied
    // A snapshot of the link's target, to show nothing behind the link changes.
    const auto outsideBefore = testsupport::fileTree(outside);

    testsupport::DiagnosticLines log;
    auto delegate = std::make_shared<RecordingCrashDelegate>();
    {
        auto c = client();
        c->setCrashReportDelegate(delegate);
        c->start(kServiceClientSecret, {AnalyticsService::crashReports});
        settleUploads(*c);
        // Nothing stays waiting: the two whole uploads were sent, and the rest held no upload.
        EXPECT_TRUE(c->waitingUploads().empty());
    }
    std::vector<std::string> sent;
    // The first part of each request is the report. Sorting removes the dependence on the order of
    // the posts.
    for (const auto& request : server.requests()) sent.push_back(request["parts"][0]["data"]);
    std::sort(sent.begin(), sent.end());
    EXPECT_EQ(sent, (std::vector<std::string>{"the upload of crash-1-10", "the upload of crash-5-50"}));
    EXPECT_EQ(testsupport::fileTree(outgoing), expected);
    // The target of the link placed in crash-3-30 is unchanged.
    EXPECT_EQ(testsupport::fileTree(outside), outsideBefore);
    // One true line for each folder that was not sent whole and gone.
    const auto said = [&](const std::vector<std::string>& lines, const char* folder) {
        // The path is matched with a trailing space so that one folder's lines do not match a
        // longer name.
        const std::string path = (outgoing / folder).string() + " ";
        std::vector<std::string> out;
        for (const auto& line : lines)
            if (line.find(path) != std::string::npos) out.push_back(line);
        return out;
    };
    const auto at = [&](const char* folder) { return "Analytics: the folder " + (outgoing / folder).string(); };
    const auto upload = [&](const char* folder) { return "Analytics: the upload " + (outgoing / folder).string(); };
    // Each folder's expected log lines: a whole upload beside a person's files, an empty folder,
    // and a partial one. Folders that were only a person's, or were sent and removed, say nothing.
    const std::pair<const char*, std::vector<std::string>> lines[] = {
        {"crash-1-10", {at("crash-1-10") + " holds something that is not ours; it is left as it is, with it"}},
        {"crash-2-20", {upload("crash-2-20") + " was not whole; it is removed"}},
        {"crash-3-30",
         {upload("crash-3-30") + " was not whole; only its own files are removed, and the folder is left as it is, "
                                 "with something in it that is not ours"}},
        {"crash-4-40", {}},
        {"crash-5-50", {}},
    };
    const auto taken = log.taken();
    for (const auto& [folder, expectedLines] : lines)
        EXPECT_EQ(said(taken, folder), expectedLines) << folder << ": " << testing::PrintToString(taken);

    // The next starts: a folder kept for a person's file holds no upload;
    // nothing is sent again, and nothing more is said or removed.
    for (int start = 0; start < 2; ++start) {
        auto c = client();
        c->setCrashReportDelegate(delegate);
        c->start(kServiceClientSecret, {AnalyticsService::crashReports});
        settleUploads(*c);
        EXPECT_TRUE(c->waitingUploads().empty());
    }
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(testsupport::fileTree(outgoing), expected);
    EXPECT_EQ(log.taken(), std::vector<std::string>{});

    // A new report of the same name is kept for sending in the folder the
    // person's file holds, sent, and leaves it as it was.
    leaveReport("crash-4-40.report");
    {
        auto c = client();
        c->setCrashReportDelegate(delegate);
        c->start(kServiceClientSecret, {AnalyticsService::crashReports});
        c->setUserConfirmationHandler([&](const auto&) { return false; });
        settleUploads(*c);
        // The handler gives no answer, so the copy is sent. Afterward neither the report nor the
        // upload waits.
        EXPECT_TRUE(c->waitingReports().empty());
        EXPECT_TRUE(c->waitingUploads().empty());
    }
    ASSERT_EQ(server.requests().size(), 3u);
    // Only the client's own files were added and removed, so the tree is as before.
    EXPECT_EQ(testsupport::fileTree(outgoing), expected);
    EXPECT_EQ(said(log.taken(), "crash-4-40"),
              std::vector<std::string>{at("crash-4-40") + " holds something that is not ours; it is left as it is, with it"});
}

TEST_F(ServiceAnalyticsClientTest, AnUploadPrunedOverTheBoundLeavesAPersonsFileAndNoLongerCounts) {
    // Three uploads waiting (no endpoint), two allowed: the oldest goes,
    // but for the file a person put in its folder.
    configuration.spoolLimit = 2;
    const auto outgoing = platform::crashSpoolPath(configuration.supportFolder) / "outgoing";
    const std::string manifest = R"([{"name":"report","fileName":"crash.txt","file":"part-0"}])";
    for (const char* upload : {"crash-1-10", "crash-2-20", "crash-3-30"}) {
        // Each part holds the upload's own name as its contents.
        kittest::writeFile(outgoing / upload / "part-0", upload);
        kittest::writeFile(outgoing / upload / "parts.json", manifest);
    }
    kittest::writeFile(outgoing / "crash-1-10" / "notes.txt", "a person's notes");
    auto c = client();
    c->start(kServiceClientSecret, {AnalyticsService::crashReports});
    // The oldest upload by name order, crash-1-10, is removed.
    EXPECT_EQ(c->waitingUploads(), (std::vector<std::string>{"crash-2-20", "crash-3-30"}));
    // Only the person's notes remain in the pruned folder.
    const auto left = testsupport::fileTree(outgoing / "crash-1-10");
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.begin()->first, "notes.txt");
    EXPECT_EQ(kittest::readFile(outgoing / "crash-1-10" / "notes.txt"), "a person's notes");
    // The next start counts only the two uploads: both stay.
    auto d = client();
    d->start(kServiceClientSecret, {AnalyticsService::crashReports});
    // Without its list the old folder is no longer an upload, so a second start counts two and
    // removes nothing.
    EXPECT_EQ(d->waitingUploads(), (std::vector<std::string>{"crash-2-20", "crash-3-30"}));
}

// Writes of private files fail as on a full disk while it is set (for the
// files whose path holds `match`), and the log lines are kept.
struct ServiceClientFullDisk {
    // While the object lives, private-file writes whose path contains `match` report ENOSPC, and
    // diagnostic lines are collected.
    explicit ServiceClientFullDisk(std::string match) {
        // The failure function returns 0 for any other path, which lets those writes succeed.
        kit::setPrivateWriteFailure([match](const fs::path& p) { return p.string().find(match) != std::string::npos ? ENOSPC : 0; });
        // The lines arrive from the client's upload thread as well as the main loop, so the log is
        // guarded by the mutex.
        kit::setDiagnosticHandler([this](std::string line) {
            std::lock_guard lock(mutex);
            log.push_back(std::move(line));
        });
    }
    // Both hooks are cleared, so later tests write and log normally.
    ~ServiceClientFullDisk() {
        kit::setPrivateWriteFailure({});
        kit::setDiagnosticHandler({});
    }
    // room() lifts only the write failure and keeps collecting lines.
    void room() { kit::setPrivateWriteFailure({}); }
    bool logged(const std::string& part) { return count(part) > 0; }
    std::size_t count(const std::string& part) {
        std::lock_guard lock(mutex);
        std::size_t n = 0;
        // count() counts the lines that contain the text, each line at most once.
        for (const auto& line : log) n += line.find(part) != std::string::npos;
        return n;
    }
    std::mutex mutex;
    std::vector<std::string> log;
};

TEST_F(ServiceAnalyticsClientTest, AReportWhoseCopyCannotBeWrittenWaitsAndIsSentOnceThereIsRoom) {
    testsupport::HttpsCaptureServer server;
    configuration.crashReportsURL = server.url("/crash");
    configuration.caFile = server.caFile();
    const auto spool = platform::crashSpoolPath(configuration.supportFolder);
    // Each file of the copy in turn fails: a part, the attachment, the list.
    for (const char* failing : {"/part-0", "/part-1", "/parts.json"}) {
        SCOPED_TRACE(failing);
        leaveReport("crash-1-10.report");
        auto delegate = std::make_shared<RecordingCrashDelegate>();
        delegate->attachments = {{"It broke", "message.txt", "text/plain"}};
        ServiceClientFullDisk disk(failing);
        {
            auto c = client();
            c->setCrashReportDelegate(delegate);
            c->start(kServiceClientSecret, {AnalyticsService::crashReports});
            c->setUserConfirmationHandler([&](const auto&) { return true; });
            time.settle();
            c->notifyUserConfirmation(CrashReportAnswer::send);
            settleUploads(*c);
            // A failed copy is reported to the delegate as a failed send.
            EXPECT_EQ(delegate->calls, (std::vector<std::string>{"should SIGSEGV at 0x10", "will", "failed"}));
            // The report stays in the spool, and no partial upload is left waiting.
            EXPECT_EQ(c->waitingReports(), std::vector<std::string>{"crash-1-10.report"});
            EXPECT_TRUE(c->waitingUploads().empty());
            EXPECT_TRUE(disk.logged("cannot keep the crash report crash-1-10 for sending (No space left on device); "
                                    "it stays waiting for the next start"));
        }
        // The next start has room: the report is asked for again and sent.
        disk.room();
        delegate->calls.clear();
        auto c = client();
        c->setCrashReportDelegate(delegate);
        c->start(kServiceClientSecret, {AnalyticsService::crashReports});
        EXPECT_TRUE(c->hasCrashedInLastSession());
        // The handler gives no answer, so the client sends on its own.
        c->setUserConfirmationHandler([&](const auto&) { return false; });
        settleUploads(*c);
        EXPECT_EQ(delegate->calls, (std::vector<std::string>{"should SIGSEGV at 0x10", "will", "succeeded"}));
        EXPECT_TRUE(c->waitingReports().empty());
        EXPECT_TRUE(c->waitingUploads().empty());
    }
    // One request per case, each made on the start that had room.
    EXPECT_EQ(server.requests().size(), 3u);
}

TEST_F(ServiceAnalyticsClientTest, AnUploadThatIsNotWholeIsMadeAgainFromItsReport) {
    const auto spool = platform::crashSpoolPath(configuration.supportFolder);
    const auto upload = spool / "outgoing" / "crash-1-10";
    // As an earlier version left it on a full disk: the list written, a part
    // missing, and the report still there; alone, or with a person's file
    // in its folder (which keeps the file and its own mode).
    struct Case {
        const char* name;
        bool persons;
        std::string line;
    };
    const std::string said = "Analytics: the upload " + upload.string() + " was not whole; ";
    const Case cases[] = {
        {"ours alone", false, said + "it is made again from its report"},
        {"with a person's file", true,
         said + "only its own files are removed, and the folder is left as it is, with something in it that is not "
                "ours; it is made again from its report"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(spool);
        leaveReport("crash-1-10.report");
        // The list names part-0, which is never written, so the upload is not whole.
        kittest::writeFile(upload / "parts.json", R"([{"name":"report","fileName":"crash.txt","file":"part-0"}])");
        if (c.persons) kittest::writeFile(upload / "notes.txt", "a person's notes");
        // The folder gets mode 0755, so the rebuilt folder's mode can be checked.
        fs::permissions(upload, fs::perms(0755));
        testsupport::DiagnosticLines log;
        auto delegate = std::make_shared<RecordingCrashDelegate>();
        auto run = client();
        run->setCrashReportDelegate(delegate);
        run->start(kServiceClientSecret, {AnalyticsService::crashReports});
        EXPECT_TRUE(run->hasCrashedInLastSession());
        // At start the broken upload is not counted as waiting.
        EXPECT_TRUE(run->waitingUploads().empty());
        run->setUserConfirmationHandler([&](const auto&) { return false; });
        // Without an endpoint, the rebuilt copy stays in outgoing/.
        time.settle();  // no endpoint: the copy is made anew and waits
        EXPECT_EQ(run->waitingUploads(), std::vector<std::string>{"crash-1-10"});
        EXPECT_TRUE(run->waitingReports().empty());
        EXPECT_TRUE(fs::exists(upload / "part-0"));
        // Exactly one line is logged, and it matches whether or not a person's file was present.
        EXPECT_EQ(log.taken(), std::vector<std::string>{c.line});
        // Made anew, the folder is ours alone; a person's keeps its mode.
        EXPECT_EQ(fs::status(upload).permissions() & fs::perms::all, c.persons ? fs::perms(0755) : fs::perms::owner_all);
        if (c.persons) { EXPECT_EQ(kittest::readFile(upload / "notes.txt"), "a person's notes"); }
    }
}

TEST_F(ServiceAnalyticsClientTest, LinksInPlaceOfTheClientsFoldersAreLeftAloneAndNothingBehindThemIsTouched) {
    const auto spool = platform::crashSpoolPath(configuration.supportFolder);
    const auto other = root / "someone-elses";
    fs::create_directories(other / "photos");
    std::ofstream(other / "photos" / "a.jpg") << "picture";
    std::ofstream(other / "notes.tmp") << "notes";
    std::ofstream(other / "old.report") << "Tuckaway crash report 1\nsignal 11 SIGSEGV\nend\n";
    // otherWhole checks that the link's target keeps its files, gains no report or outbox, and
    // keeps full permissions.
    const auto otherWhole = [&] {
        return fs::exists(other / "photos" / "a.jpg") && fs::exists(other / "notes.tmp") && fs::exists(other / "old.report") &&
               !fs::exists(other / "notes.report") && !fs::exists(other / "outbox.jsonl") &&
               (fs::status(other).permissions() & fs::perms::all) == fs::perms::all;
    };
    fs::permissions(other, fs::perms::all);
    // No path contains "nothing fails", so this only collects log lines.
    ServiceClientFullDisk log("nothing fails");

    // outgoing/ a link: nothing in its target goes; the report is still asked for.
    leaveReport("crash-1-10.report");
    // outgoing/ is replaced by a link to a folder outside the support tree.
    fs::create_directory_symlink(other, spool / "outgoing");
    {
        auto c = client();
        c->start(kServiceClientSecret, {AnalyticsService::crashReports});
        EXPECT_TRUE(c->hasCrashedInLastSession());
        c->setUserConfirmationHandler([&](const auto&) { return false; });
        // The copy cannot be made behind the link, so the report stays waiting.
        time.settle();  // the copy cannot be kept: the report waits
        EXPECT_EQ(c->waitingReports(), std::vector<std::string>{"crash-1-10.report"});
    }
    EXPECT_TRUE(otherWhole());
    EXPECT_TRUE(fs::is_symlink(spool / "outgoing"));
    // The refusal is logged with the folder's relative name.
    EXPECT_TRUE(log.logged("CrashReports/outgoing is refused (a symbolic link, not a folder of ours); it is left as it is"));

    // The spool itself a link: no report in the target is read, renamed or
    // removed, and none is taken for a crash.
    fs::remove_all(spool);
    // The spool itself now points at the other folder, which holds old.report.
    fs::create_directory_symlink(other, spool);
    {
        auto c = client();
        c->start(kServiceClientSecret, {AnalyticsService::crashReports});
        // The report behind the link is not read, so no crash is reported.
        EXPECT_FALSE(c->hasCrashedInLastSession());
    }
    EXPECT_TRUE(otherWhole());

    // The support folder itself a link: nothing behind it is read, and one
    // line names it however many of the client's folders are reached for.
    fs::remove_all(spool);
    const auto support = configuration.supportFolder;
    fs::rename(support, root / "support-before");
    // The whole support folder is replaced by a link, while the original is kept aside to be
    // restored.
    fs::create_directory_symlink(other, support);
    {
        auto c = client();
        c->start(kServiceClientSecret, {AnalyticsService::crashReports, AnalyticsService::analytics});
        EXPECT_FALSE(c->hasCrashedInLastSession());
        c->trackEvent("App Launched");
        time.settle();
        // The events stay in memory only.
        EXPECT_EQ(names(c->outboxEvents()), std::vector<std::string>{"App Launched"});  // in memory
        EXPECT_TRUE(c->waitingReports().empty());
        EXPECT_TRUE(c->waitingUploads().empty());
    }
    EXPECT_TRUE(otherWhole());
    EXPECT_TRUE(fs::is_symlink(support));
    // Several of the client's folders are reached, but the refusal is logged once.
    EXPECT_EQ(log.count("The folder " + support.string() +
                        " is refused (a symbolic link, not a folder of ours); it is left as it is"),
              1u);
    fs::remove(support);
    fs::rename(root / "support-before", support);

    // The outbox a link (and its folder): nothing is appended through either.
    const auto outbox = platform::analyticsOutboxPath(configuration.supportFolder);
    fs::create_directories(outbox.parent_path());
    // The outbox file is a link to the report in the other folder.
    fs::create_symlink(other / "old.report", outbox);
    {
        auto c = client();
        c->start(kServiceClientSecret, {AnalyticsService::analytics});
        c->trackEvent("App Launched");
        time.settle();
        EXPECT_EQ(names(c->outboxEvents()), std::vector<std::string>{"App Launched"});  // in memory
        // Turning usage events off is also checked to write nothing through the link.
        c->setUsageEventsAllowed(false);
        time.settle();
    }
    EXPECT_TRUE(fs::is_symlink(outbox));
    fs::remove_all(outbox.parent_path());
    // Now the outbox's folder is a link instead.
    fs::create_directory_symlink(other, outbox.parent_path());
    {
        auto c = client();
        c->start(kServiceClientSecret, {AnalyticsService::analytics});
        c->trackEvent("App Launched");
        time.settle();
    }
    EXPECT_TRUE(otherWhole());
}

TEST_F(ServiceAnalyticsClientTest, AFailedOutboxWriteKeepsTheFileAndIsWrittenWholeWithTheNextEvent) {
    const auto outbox = platform::analyticsOutboxPath(configuration.supportFolder);
    auto c = client();
    c->start(kServiceClientSecret, {AnalyticsService::analytics});
    c->trackEvent("1");
    time.settle();
    {
        // While the outbox cannot be written, event "2" is tracked and the failure is logged.
        ServiceClientFullDisk disk("outbox.jsonl");
        c->trackEvent("2");
        time.settle();
        EXPECT_TRUE(disk.logged("cannot write the outbox"));
    }
    std::ifstream in(outbox);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    // The file kept its one earlier line, with no partial line appended.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    // The next write rewrites the outbox in full, including the event that failed before.
    c->trackEvent("3");
    time.settle();
    auto again = client();
    again->start(kServiceClientSecret, {AnalyticsService::analytics});
    // A new start reads all three events in order.
    EXPECT_EQ(names(again->outboxEvents()), (std::vector<std::string>{"1", "2", "3"}));
}

}  // namespace
