#include "support/SmtpClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "common/ProgramEndProcess.h"
#include "common/SilentServer.h"
#include "kit/NetworkQueue.h"
#include "kit/ProgramEnd.h"

// A mail send waiting on a server that never answers, or on the look-up of
// its name, while the process ends, in a process of its own (a death test
// in the "threadsafe" style starts the test program afresh) that ends
// through ProgramEnd::finish() as main() does.

namespace tuckaway {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;

TEST(SmtpClientEndThreadTest, TheEndEndsASendWaitingOnItsServer) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto security : {SmtpAccount::Security::tls, SmtpAccount::Security::startTls}) {
        SCOPED_TRACE(security == SmtpAccount::Security::tls ? "TLS from the start" : "STARTTLS");
        EXPECT_EXIT(
            {
                testsupport::SilentServer server;
                SmtpAccount account;
                account.host = "127.0.0.1";
                account.port = static_cast<std::uint16_t>(server.port());
                account.security = security;
                account.user = account.sender = "feedback@tuckaway.test";
                account.password = "anything";
                account.recipient = "store@tuckaway.test";
                static auto* queue = new kit::network::NetworkQueue("test.mail-end");
                queue->async([account] {
                    const auto result = sendSmtpMail(account, account.user, account.recipient, "Subject: x\r\n\r\nx\r\n");
                    std::fprintf(stderr, "send ended: %s\n", result.ok ? "sent" : result.error.c_str());
                });
                // The send is waiting on the server once the server has its
                // connection (for a TLS handshake or a greeting).
                if (!server.takeConnection()) std::abort();
                // Far longer than the end takes: the send's own time-out
                // (30 s a read) is not what ends it.
                testsupport::endProcessAsMainDoes(6, 20.0);
            },
            ::testing::ExitedWithCode(6),
            AllOf(HasSubstr("send ended: The program ended before the mail was sent.\n"),
                  HasSubstr(testsupport::kExitCleanUpRan), Not(HasSubstr(testsupport::kEndWithoutCleanUp)),
                  testsupport::noSanitizerReport()));
    }
}

// The look-up of the server's name cannot be interrupted: the end ends the
// send waiting for it at once, and waits for the look-up's thread (which it
// owns) as for every other. Here the look-up answers only after the send's
// own hook on the end has been called (the end calls the hooks in the order
// they came, and the look-up's comes after the send's).
TEST(SmtpClientEndThreadTest, TheEndEndsASendWaitingOnItsLookUp) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            struct Gate {
                std::mutex mutex;
                std::condition_variable changed;
                bool asked = false;
                bool open = false;
                kit::ProgramEnd::Hook opens;
            };
            static auto* gate = new Gate;
            SmtpAccount account;
            account.host = "mail.tuckaway.invalid";
            account.user = account.sender = "feedback@tuckaway.test";
            account.password = "anything";
            account.recipient = "store@tuckaway.test";
            static auto* queue = new kit::network::NetworkQueue("test.mail-end");
            queue->async([account] {
                const auto result = sendSmtpMail(
                    account, account.user, account.recipient, "Subject: x\r\n\r\nx\r\n", {},
                    [](const std::string&, std::uint16_t) {
                        auto opens = kit::ProgramEnd::onEnd([] {
                            {
                                std::lock_guard lock(gate->mutex);
                                gate->open = true;
                            }
                            gate->changed.notify_all();
                        });
                        std::unique_lock lock(gate->mutex);
                        gate->opens = std::move(opens);
                        gate->asked = true;
                        gate->changed.notify_all();
                        gate->changed.wait(lock, [] { return gate->open; });
                        return std::vector<SmtpServerAddress>{};
                    });
                std::fprintf(stderr, "send ended: %s\n", result.ok ? "sent" : result.error.c_str());
            });
            {
                std::unique_lock lock(gate->mutex);
                if (!gate->changed.wait_for(lock, std::chrono::seconds(30), [] { return gate->asked; })) std::abort();
            }
            testsupport::endProcessAsMainDoes(6, 20.0);
        },
        ::testing::ExitedWithCode(6),
        AllOf(HasSubstr("send ended: The program ended before the mail was sent.\n"),
              HasSubstr(testsupport::kExitCleanUpRan), Not(HasSubstr(testsupport::kEndWithoutCleanUp)),
              testsupport::noSanitizerReport()));
}

// A send that comes once the end has begun starts no look-up of its
// server's name (the end would have to wait for its thread) and ends for the
// end.
TEST(SmtpClientEndThreadTest, ASendOnceTheEndHasBegunLooksNothingUp) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (!kit::ProgramEnd::endThreads(1.0)) std::abort();
            SmtpAccount account;
            account.host = "mail.tuckaway.invalid";
            account.user = account.sender = "feedback@tuckaway.test";
            account.password = "anything";
            account.recipient = "store@tuckaway.test";
            const auto result = sendSmtpMail(account, account.user, account.recipient, "Subject: x\r\n\r\nx\r\n", {},
                                             [](const std::string&, std::uint16_t) {
                                                 std::fprintf(stderr, "looked up\n");
                                                 return std::vector<SmtpServerAddress>{};
                                             });
            std::fprintf(stderr, "send ended: %s\n", result.ok ? "sent" : result.error.c_str());
            testsupport::endProcessAsMainDoes(6, 1.0);
        },
        ::testing::ExitedWithCode(6),
        AllOf(HasSubstr("send ended: The program ended before the mail was sent.\n"), Not(HasSubstr("looked up")),
              HasSubstr(testsupport::kExitCleanUpRan), testsupport::noSanitizerReport()));
}

}  // namespace
}  // namespace tuckaway
