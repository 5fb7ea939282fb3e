#include "support/SmtpClient.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dlfcn.h>
#include <gnutls/gnutls.h>
#include <netinet/in.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <cstring>

#include "common/EndlessSmtpServer.h"
#include "common/SilentServer.h"
#include "common/SmtpTestServer.h"
#include "kit/TempFolder.h"
#include "kit/UserDefaults.h"
#include "kit/Utf8Text.h"
#include "model/Logger.h"
#include "platform/CapturingLogSink.h"
#include "support/FeedbackMail.h"

namespace tuckaway {
namespace {

using test::SmtpTestServer;

SmtpAccount smtpClientTestAccount(const SmtpTestServer& server, const std::string& caFile) {
    SmtpAccount a;
    a.host = "localhost";
    a.port = static_cast<std::uint16_t>(server.port());
    a.user = SmtpTestServer::kUser;
    a.password = SmtpTestServer::kPassword;
    a.sender = SmtpTestServer::kUser;
    a.recipient = "store@tuckaway.test";
    a.caFile = caFile;
    return a;
}

std::string smtpClientTestMessage() {
    MailMessage m;
    m.from = {"Tuckaway Feedback", SmtpTestServer::kUser};
    m.to = {"Store", "store@tuckaway.test"};
    m.subject = "Tuckaway - Feedback";
    m.htmlBody = feedbackHtmlBody("hello there");
    return renderMailMessage(m);
}

bool smtpClientTestSaw(const std::vector<std::string>& events, const std::string& e) {
    return std::find(events.begin(), events.end(), e) != events.end();
}

TEST(SmtpClient, DeliversOverVerifiedTlsAndLogsNoSecrets) {
    SmtpTestServer server;
    ASSERT_TRUE(server.ready());
    std::vector<std::string> log;
    const auto result = sendSmtpMail(smtpClientTestAccount(server, server.caFile()), SmtpTestServer::kUser,
                                     "store@tuckaway.test", smtpClientTestMessage(),
                                     [&](const std::string& line) { log.push_back(line); });
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(smtpClientTestSaw(server.events(), "auth-ok"));
    const auto message = server.message();
    ASSERT_TRUE(message.is_object());
    EXPECT_EQ(message["mailFrom"], SmtpTestServer::kUser);
    EXPECT_EQ(message["rcptTos"], nlohmann::json::array({"store@tuckaway.test"}));
    EXPECT_EQ(message["headers"]["Subject"], "Tuckaway - Feedback");

    // The dialogue is logged; the credentials and the message are not.
    ASSERT_FALSE(log.empty());
    bool sawEhlo = false;
    for (const auto& line : log) {
        if (line.rfind("EHLO", 0) == 0) sawEhlo = true;
        EXPECT_NE(line.rfind("AUTH", 0), 0u) << line;
        EXPECT_EQ(line.find("hello there"), std::string::npos) << line;
        EXPECT_EQ(line.find("Subject:"), std::string::npos) << line;
        EXPECT_EQ(line.find(SmtpTestServer::kPassword), std::string::npos) << line;
        // PLAIN's base64 of "\0user\0password" starts with "AGZlZWRiYWNr".
        EXPECT_EQ(line.find("AGZlZWRiYWNr"), std::string::npos) << line;
    }
    EXPECT_TRUE(sawEhlo);
}

// The reason is one sentence for the notification: it ends in one full stop.
void smtpClientTestEndsInOneFullStop(const std::string& error) {
    ASSERT_GE(error.size(), 2u);
    EXPECT_EQ(error.back(), '.') << error;
    EXPECT_NE(error[error.size() - 2], '.') << error;
    EXPECT_EQ(error.find(". ."), std::string::npos) << error;
}

TEST(SmtpClient, RefusesAnUnknownCaOrWrongHostBeforeAuth) {
    {
        SmtpTestServer server;
        ASSERT_TRUE(server.ready());
        const auto result = sendSmtpMail(smtpClientTestAccount(server, server.otherCaFile()), SmtpTestServer::kUser,
                                         "store@tuckaway.test", smtpClientTestMessage());
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.error.find("not trusted"), std::string::npos) << result.error;
        smtpClientTestEndsInOneFullStop(result.error);
        EXPECT_FALSE(smtpClientTestSaw(server.events(), "ehlo"));
        EXPECT_FALSE(smtpClientTestSaw(server.events(), "auth-ok"));
        EXPECT_FALSE(server.message().is_object());
    }
    {
        SmtpTestServer server({.wrongHostCertificate = true});
        ASSERT_TRUE(server.ready());
        const auto result = sendSmtpMail(smtpClientTestAccount(server, server.caFile()), SmtpTestServer::kUser,
                                         "store@tuckaway.test", smtpClientTestMessage());
        EXPECT_FALSE(result.ok);
        EXPECT_NE(result.error.find("not trusted"), std::string::npos) << result.error;
        smtpClientTestEndsInOneFullStop(result.error);
        EXPECT_FALSE(smtpClientTestSaw(server.events(), "ehlo"));
        EXPECT_FALSE(server.message().is_object());
    }
}

TEST(SmtpClient, StartTlsIsVerifiedBeforeAuth) {
    SmtpTestServer server({.wrongHostCertificate = false, .dropConnections = false, .startTls = true});
    ASSERT_TRUE(server.ready());
    auto account = smtpClientTestAccount(server, server.caFile());
    account.security = SmtpAccount::Security::startTls;
    auto result = sendSmtpMail(account, SmtpTestServer::kUser, "store@tuckaway.test", smtpClientTestMessage());
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(smtpClientTestSaw(server.events(), "auth-ok"));
    EXPECT_TRUE(server.message().is_object());

    SmtpTestServer other({.wrongHostCertificate = false, .dropConnections = false, .startTls = true});
    ASSERT_TRUE(other.ready());
    account = smtpClientTestAccount(other, other.otherCaFile());
    account.security = SmtpAccount::Security::startTls;
    result = sendSmtpMail(account, SmtpTestServer::kUser, "store@tuckaway.test", smtpClientTestMessage());
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("not trusted"), std::string::npos) << result.error;
    EXPECT_FALSE(smtpClientTestSaw(other.events(), "auth-ok"));
    EXPECT_FALSE(smtpClientTestSaw(other.events(), "auth-failed"));
    EXPECT_FALSE(other.message().is_object());
}

TEST(SmtpClient, ADroppedConnectionFails) {
    SmtpTestServer dropping({.dropConnections = true});
    ASSERT_TRUE(dropping.ready());
    auto result = sendSmtpMail(smtpClientTestAccount(dropping, dropping.caFile()), SmtpTestServer::kUser,
                               "store@tuckaway.test", smtpClientTestMessage());
    EXPECT_FALSE(result.ok);
    EXPECT_FALSE(result.error.empty());
}

TEST(SmtpClient, AWrongOrMissingPasswordFails) {
    SmtpTestServer server;
    ASSERT_TRUE(server.ready());
    auto account = smtpClientTestAccount(server, server.caFile());
    account.password = "wrong";
    auto result = sendSmtpMail(account, SmtpTestServer::kUser, "store@tuckaway.test", smtpClientTestMessage());
    EXPECT_FALSE(result.ok);
    EXPECT_TRUE(smtpClientTestSaw(server.events(), "auth-failed"));
    EXPECT_FALSE(server.message().is_object());

    account.password.clear();
    result = sendSmtpMail(account, SmtpTestServer::kUser, "store@tuckaway.test", smtpClientTestMessage());
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "No SMTP password is configured for feedback.");
}

// A server's reply is read within bounds, and a person sees only a short,
// valid excerpt of its text: an endless "220-" greeting and one greeting
// line of 10 MB end the send with a short error (instead of growing the
// process without end), and so does a refusal with bytes that are not UTF-8.
TEST(SmtpClient, AnEndlessOrHugeReplyEndsWithAShortError) {
    using test::EndlessSmtpServer;
    const struct {
        EndlessSmtpServer::Mode mode;
        const char* starts;
    } cases[] = {
        {EndlessSmtpServer::Mode::greeting,
         "Could not connect to the mail server: the reply was longer than 100 lines or 65536 bytes (\u201C220-xxx"},
        {EndlessSmtpServer::Mode::line,
         "Could not connect to the mail server: the reply was longer than 100 lines or 65536 bytes (\u201C220 "
         "\uFFFD\uFFFD<mail>"},
        {EndlessSmtpServer::Mode::refuse, "Could not connect to the mail server: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.starts);
        EndlessSmtpServer server(c.mode);
        ASSERT_TRUE(server.ready());
        SmtpAccount account;
        account.host = "127.0.0.1";
        account.port = static_cast<std::uint16_t>(server.port());
        account.security = SmtpAccount::Security::startTls;
        account.user = account.sender = SmtpTestServer::kUser;
        account.password = "anything";
        account.recipient = "store@tuckaway.test";
        std::size_t logged = 0;
        const auto result = sendSmtpMail(account, SmtpTestServer::kUser, "store@tuckaway.test", smtpClientTestMessage(),
                                         [&](const std::string& line) { logged += line.size(); });
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error.rfind(c.starts, 0), 0u) << result.error;
        // Short, and whole characters only.
        EXPECT_LE(result.error.size(), 400u) << result.error;
        EXPECT_EQ(kit::utf8Repaired(result.error), result.error);
        EXPECT_EQ(result.error.find('\x07'), std::string::npos);
        // What was read (and logged) stays within one reply's bound.
        EXPECT_LE(logged, kSmtpReplyMaxBytes + 8192);
    }
}

// One send has one deadline, whatever the server does: a greeting that
// trickles a byte a second (each byte within every read's own time-out), a
// TLS handshake never answered, a message's data never answered after a
// whole dialogue. Each ends when the account's deadline passes, with the
// error that says the server was too slow.
TEST(SmtpClient, TheWholeSendEndsAtItsDeadlineWhateverTheServerDoes) {
    using test::EndlessSmtpServer;
    using Clock = std::chrono::steady_clock;
    EndlessSmtpServer trickling(EndlessSmtpServer::Mode::trickle);
    testsupport::SilentServer silent;
    SmtpTestServer holding({.holdData = true});
    ASSERT_TRUE(trickling.ready());
    ASSERT_TRUE(holding.ready());
    const struct {
        const char* what;
        SmtpAccount account;
        int seconds;
        const char* error;
    } cases[] = {
        {"a greeting that trickles", [&] {
             SmtpAccount a = smtpClientTestAccount(holding, holding.caFile());
             a.host = "127.0.0.1";
             a.port = static_cast<std::uint16_t>(trickling.port());
             a.security = SmtpAccount::Security::startTls;
             return a;
         }(), 1, "The mail server was too slow: the mail was not sent within 1 second."},
        {"a handshake never answered", [&] {
             SmtpAccount a = smtpClientTestAccount(holding, holding.caFile());
             a.host = "127.0.0.1";
             a.port = static_cast<std::uint16_t>(silent.port());
             return a;
         }(), 1, "The mail server was too slow: the mail was not sent within 1 second."},
        // Long enough for the whole dialogue before the data, on a loaded
        // machine too.
        {"data never answered", smtpClientTestAccount(holding, holding.caFile()), 3,
         "The mail server was too slow: the mail was not sent within 3 seconds."},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.what);
        c.account.timeoutSeconds = c.seconds;
        const auto began = Clock::now();
        const auto result = sendSmtpMail(c.account, SmtpTestServer::kUser, "store@tuckaway.test", smtpClientTestMessage());
        const double took = std::chrono::duration<double>(Clock::now() - began).count();
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error, c.error);
        EXPECT_GE(took, c.seconds - 0.05);
        EXPECT_LT(took, c.seconds + 8.0);  // a loaded machine's scheduling, not weeks
    }
    EXPECT_TRUE(smtpClientTestSaw(holding.events(), "auth-ok"));
    EXPECT_TRUE(smtpClientTestSaw(holding.events(), "data-held"));
    EXPECT_FALSE(holding.message().is_object());
}

// 127.0.0.1 at `port`, as a look-up answers it.
SmtpServerAddress smtpClientTestLoopback(std::uint16_t port) {
    SmtpServerAddress a;
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.family = AF_INET;
    std::memcpy(&a.address, &in, sizeof in);
    a.size = sizeof in;
    return a;
}

// The name is looked up with the look-up given, and the send connects to
// what it answered: a server whose certificate names "other.example", a
// name no resolver of ours knows, takes the mail when the look-up answers
// that name with the server's loopback address, and the certificate is
// verified for the name configured.
TEST(SmtpClient, TheSendConnectsToTheAddressesItsLookUpAnswered) {
    SmtpTestServer server({.wrongHostCertificate = true});
    ASSERT_TRUE(server.ready());
    SmtpAccount account = smtpClientTestAccount(server, server.caFile());
    account.host = "other.example";
    std::vector<std::string> asked;
    std::mutex askedMutex;
    const auto result = sendSmtpMail(account, SmtpTestServer::kUser, "store@tuckaway.test", smtpClientTestMessage(),
                                     {}, [&](const std::string& host, std::uint16_t port) {
                                         std::lock_guard lock(askedMutex);
                                         asked.push_back(host + ":" + std::to_string(port));
                                         return std::vector<SmtpServerAddress>{smtpClientTestLoopback(port)};
                                     });
    ASSERT_TRUE(result.ok) << result.error;
    EXPECT_TRUE(server.message().is_object());
    std::lock_guard lock(askedMutex);
    EXPECT_EQ(asked, std::vector<std::string>{"other.example:" + std::to_string(server.port())});
}

// A name that cannot be found is named in the error, whatever the port and
// the security.
TEST(SmtpClient, ANameThatCannotBeFoundIsNamed) {
    for (const auto security : {SmtpAccount::Security::tls, SmtpAccount::Security::startTls}) {
        SmtpAccount account;
        account.host = "mail.tuckaway.invalid";
        account.security = security;
        account.user = account.sender = SmtpTestServer::kUser;
        account.password = "anything";
        account.recipient = "store@tuckaway.test";
        account.timeoutSeconds = 60;
        const auto began = std::chrono::steady_clock::now();
        const auto result = sendSmtpMail(account, SmtpTestServer::kUser, "store@tuckaway.test", smtpClientTestMessage(),
                                         {}, [](const std::string&, std::uint16_t) {
                                             return std::vector<SmtpServerAddress>{};
                                         });
        EXPECT_FALSE(result.ok);
        EXPECT_EQ(result.error,
                  "Could not connect to the mail server: the server name \u201Cmail.tuckaway.invalid\u201D could not "
                  "be found.");
        // Not a wait for the deadline of a minute.
        EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count(), 30.0);
    }
}

// A look-up that has not answered when the deadline passes ends the send
// then, with the error that says the server was too slow. The look-up goes
// on alone; when it answers at last, it answers into its own record (not
// the send's, long gone) and its thread ends: what it held goes.
TEST(SmtpClient, ALookUpThatDoesNotAnswerEndsTheSendAtItsDeadline) {
    using Clock = std::chrono::steady_clock;
    struct Gate {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        bool released = false;  // the look-up's function is gone
    };
    auto gate = std::make_shared<Gate>();
    // Goes with the look-up's function, when the look-up's thread is done.
    std::shared_ptr<void> token(nullptr, [gate](void*) {
        {
            std::lock_guard lock(gate->mutex);
            gate->released = true;
        }
        gate->changed.notify_all();
    });
    SmtpAccount account;
    account.host = "mail.tuckaway.invalid";
    account.user = account.sender = SmtpTestServer::kUser;
    account.password = "anything";
    account.recipient = "store@tuckaway.test";
    account.timeoutSeconds = 1;
    const auto began = Clock::now();
    const auto result = sendSmtpMail(
        account, SmtpTestServer::kUser, "store@tuckaway.test", smtpClientTestMessage(), {},
        SmtpNameLookup([gate, token = std::move(token)](const std::string&, std::uint16_t port) {
            std::unique_lock lock(gate->mutex);
            gate->changed.wait(lock, [&] { return gate->open; });
            return std::vector<SmtpServerAddress>{smtpClientTestLoopback(port)};
        }));
    const double took = std::chrono::duration<double>(Clock::now() - began).count();
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.error, "The mail server was too slow: the mail was not sent within 1 second.");
    EXPECT_GE(took, 1.0);
    EXPECT_LT(took, 1.0 + 8.0);  // a loaded machine's scheduling

    {
        std::lock_guard lock(gate->mutex);
        EXPECT_FALSE(gate->released);
        gate->open = true;
    }
    gate->changed.notify_all();
    std::unique_lock lock(gate->mutex);
    EXPECT_TRUE(gate->changed.wait_for(lock, std::chrono::seconds(30), [&] { return gate->released; }));
}

// What the TLS library says of a failed handshake ("GnuTLS error: …") goes
// to the log, not to standard error: here a server that answers the
// handshake in plain text. The mail library says it through the TLS
// library's gnutls_perror(), which the program's own definition takes the
// place of only while the program exports it (GnutlsPerror.cpp): the dynamic
// linker finds ours, the one this program was linked with, first.
TEST(SmtpClient, TheTlsLibrarysLinesGoToTheLog) {
    EXPECT_EQ(::dlsym(RTLD_DEFAULT, "gnutls_perror"), reinterpret_cast<void*>(&gnutls_perror));
    kittest::TempFolder home;
    kit::UserDefaults::configureStandard(home.path(), "com.tuckaway.Tuckaway");
    kit::UserDefaults::standard().set("enableDebugLogs", true);
    auto log = std::make_shared<platform::CapturingLogSink>();
    Logger::setSink(log);
    test::EndlessSmtpServer plain(test::EndlessSmtpServer::Mode::refuse);
    ASSERT_TRUE(plain.ready());
    SmtpAccount account;
    account.host = "127.0.0.1";
    account.port = static_cast<std::uint16_t>(plain.port());
    account.user = account.sender = SmtpTestServer::kUser;
    account.password = "anything";
    account.recipient = "store@tuckaway.test";
    ::testing::internal::CaptureStderr();
    const auto result = sendSmtpMail(account, SmtpTestServer::kUser, "store@tuckaway.test", smtpClientTestMessage());
    const std::string said = ::testing::internal::GetCapturedStderr();
    Logger::setSink(nullptr);
    EXPECT_EQ(result.error, "Could not connect to the mail server: the secure connection could not be made.");
    EXPECT_EQ(said.find("GnuTLS"), std::string::npos) << said;
    std::vector<std::string> tls;
    for (const auto& line : log->lines())
        if (line.message.find("> GnuTLS error: ") != std::string::npos) tls.push_back(line.category);
    EXPECT_EQ(tls, std::vector<std::string>{"network"});
}

TEST(SmtpAccountConfig, FileThenEnvironment) {
    SmtpAccount a;
    std::vector<std::string> problems;
    EXPECT_EQ(a.timeoutSeconds, 60);
    readSmtpAccountText("# comment\nhost = mail.example\nport=587\nsecurity = starttls\nuser=u@x\npassword = p w\n"
                        "bogus\ncolour = red\nport = 99999\ntimeout = 5\ntimeout = 61\ntimeout = 0\ntimeout = 2s\n",
                        a, [&](const std::string& p) { problems.push_back(p); });
    EXPECT_EQ(a.host, "mail.example");
    EXPECT_EQ(a.port, 587);
    EXPECT_EQ(a.security, SmtpAccount::Security::startTls);
    EXPECT_EQ(a.password, "p w");
    // A deadline of 1 to 60 seconds; any other is refused and the last
    // good one stays.
    EXPECT_EQ(a.timeoutSeconds, 5);
    EXPECT_EQ(problems.size(), 6u);
    for (const auto& p : problems) EXPECT_EQ(p.find("p w"), std::string::npos);
    applySmtpAccountEnvironment(a, [](const char* name) -> std::optional<std::string> {
        if (std::string(name) == "TUCKAWAY_SMTP_HOST") return std::string("other.example");
        if (std::string(name) == "TUCKAWAY_SMTP_TIMEOUT") return std::string("3");
        return std::nullopt;
    });
    EXPECT_EQ(a.host, "other.example");
    EXPECT_EQ(a.timeoutSeconds, 3);
    EXPECT_EQ(a.user, "u@x");
}

}  // namespace
}  // namespace tuckaway
