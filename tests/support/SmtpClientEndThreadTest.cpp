#include "support/SmtpClient.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/ProgramEndProcess.h"
#include "common/SilentServer.h"
#include "kit/NetworkQueue.h"
#include "kit/ProgramEnd.h"

// A mail send waiting on a server that never answers while the process ends,
// in a process of its own (a death test in the "threadsafe" style starts the
// test program afresh) that ends through ProgramEnd::finish() as main() does.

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
            AllOf(HasSubstr("send ended: "), Not(HasSubstr("send ended: sent")),
                  HasSubstr(testsupport::kExitCleanUpRan), Not(HasSubstr(testsupport::kEndWithoutCleanUp)),
                  testsupport::noSanitizerReport()));
    }
}

}  // namespace
}  // namespace tuckaway
