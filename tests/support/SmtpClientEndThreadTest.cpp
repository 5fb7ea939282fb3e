#include "support/SmtpClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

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

// The threads of this process, by their ids.
std::set<pid_t> processThreads() {
    std::set<pid_t> ids;
    if (DIR* tasks = ::opendir("/proc/self/task")) {
        while (const dirent* entry = ::readdir(tasks))
            if (entry->d_name[0] != '.') ids.insert(static_cast<pid_t>(std::atoi(entry->d_name)));
        ::closedir(tasks);
    }
    return ids;
}

// The watch on a send's deadline runs on a thread of the program's, which
// the end tells to return and joins: once the end has ended its threads,
// no thread of the send's is left, even while the send itself is held (here
// on a thread that is not the program's, in its connection logger, by the
// server's greeting). The deadline is a minute away: only the end can have
// ended the watch.
TEST(SmtpClientEndThreadTest, TheEndJoinsTheWatchOnASendsDeadline) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            struct Gate {
                std::mutex mutex;
                std::condition_variable changed;
                bool go = false;
                bool held = false;
                bool open = false;
            };
            static auto* gate = new Gate;
            static auto* server = new testsupport::SilentServer;
            SmtpAccount account;
            account.host = "127.0.0.1";
            account.port = static_cast<std::uint16_t>(server->port());
            account.security = SmtpAccount::Security::startTls;
            account.user = account.sender = "feedback@tuckaway.test";
            account.password = "anything";
            account.recipient = "store@tuckaway.test";
            account.timeoutSeconds = 60;
            std::thread sender([account] {
                {
                    std::unique_lock lock(gate->mutex);
                    gate->changed.wait(lock, [] { return gate->go; });
                }
                const auto result =
                    sendSmtpMail(account, account.user, account.recipient, "Subject: x\r\n\r\nx\r\n",
                                 [](const std::string&) {
                                     std::unique_lock lock(gate->mutex);
                                     gate->held = true;
                                     gate->changed.notify_all();
                                     gate->changed.wait(lock, [] { return gate->open; });
                                 });
                std::fprintf(stderr, "send ended: %s\n", result.ok ? "sent" : result.error.c_str());
            });
            // The threads there are before the send starts (the sender's,
            // and whatever a sanitizer started with it).
            const std::set<pid_t> before = processThreads();
            {
                std::lock_guard lock(gate->mutex);
                gate->go = true;
            }
            gate->changed.notify_all();
            if (!server->takeConnection()) std::abort();
            server->say("220 mail.tuckaway.test ESMTP\r\n");
            {
                std::unique_lock lock(gate->mutex);
                if (!gate->changed.wait_for(lock, std::chrono::seconds(30), [] { return gate->held; })) std::abort();
            }
            if (!kit::ProgramEnd::endThreads(20.0)) std::fprintf(stderr, "the end left a thread running\n");
            // A joined thread leaves the kernel's list a moment after its
            // join: the list is read again for a while, far less than the
            // deadline's minute.
            std::size_t left = 0;
            for (int tries = 0; tries < 3000; ++tries) {
                left = 0;
                for (const pid_t id : processThreads()) left += before.count(id) == 0 ? 1 : 0;
                if (left == 0) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            std::fprintf(stderr, "threads of the send left: %zu\n", left);
            {
                std::lock_guard lock(gate->mutex);
                gate->open = true;
            }
            gate->changed.notify_all();
            sender.join();
            testsupport::endProcessAsMainDoes(6, 20.0);
        },
        ::testing::ExitedWithCode(6),
        AllOf(HasSubstr("threads of the send left: 0\n"), Not(HasSubstr("the end left a thread running")),
              HasSubstr("send ended: The program ended before the mail was sent.\n"),
              HasSubstr(testsupport::kExitCleanUpRan), Not(HasSubstr(testsupport::kEndWithoutCleanUp)),
              testsupport::noSanitizerReport()));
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
