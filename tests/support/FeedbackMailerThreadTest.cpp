// The mailer's hand-over: the send runs on the mailer's own network queue and its
// completion comes back on the main run loop, holding the mailer until it
// has run; the temporary system-information file is gone afterwards; the
// send's deadline ends a send under way; a mail that the program's end
// finds unsent is one line in the log.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "common/ProgramEndProcess.h"
#include "common/SilentServer.h"
#include "common/VirtualTime.h"
#include "kit/NetworkQueue.h"
#include "kit/TempFolder.h"
#include "kit/UserDefaults.h"
#include "support/FeedbackMailer.h"
#include "model/Logger.h"
#include "platform/StderrLogSink.h"
#include "support/FeedbackServices.h"

namespace tuckaway {
namespace {

class FeedbackMailerThread : public ::testing::Test {
protected:
    FeedbackMailerThread() {
        kit::UserDefaults::configureStandard(home.path(), "com.tuckaway.Tuckaway");
        resetFeedbackServices();
        feedbackServices().systemInfo = [] { return std::string("Model: Test\n"); };
        FeedbackMailer::setSendRunner({});
        FeedbackMailer::clearSentMails();
        account.host = "localhost";
        account.port = 9;  // nothing is asked of it: there is no password
        account.user = "feedback@tuckaway.test";
        account.recipient = "store@tuckaway.test";
    }
    ~FeedbackMailerThread() override {
        resetFeedbackServices();
        FeedbackMailer::clearSentMails();
    }
    // Sends one message and waits for its result on the main loop; answers
    // the path its system profile had.
    std::optional<std::string> sendOne() {
        std::optional<std::string> temp;
        {
            auto mailer = FeedbackMailer::make(account);
            mailer->composeFeedbackMail(std::string("Ann"), "ann@example.com", 0, "Hello there", std::nullopt, true);
            temp = mailer->tempFilePath();
        }  // the completion holds the mailer
        EXPECT_TRUE(FeedbackMailer::sentMails().empty());  // not before the main loop runs
        // The send is network work: the main loop does not wait for it.
        EXPECT_TRUE(kit::network::waitUntilIdle(30.0));
        time.settle();
        return temp;
    }

    testsupport::VirtualTime time;
    kittest::TempFolder home;
    SmtpAccount account;
};

TEST_F(FeedbackMailerThread, TheResultComesBackOnTheMainLoop) {
    const auto temp = sendOne();
    ASSERT_TRUE(temp);
    ASSERT_EQ(FeedbackMailer::sentMails().size(), 1u);
    EXPECT_FALSE(FeedbackMailer::sentMails()[0].ok);
    EXPECT_EQ(FeedbackMailer::sentMails()[0].error, "No SMTP password is configured for feedback.");
    EXPECT_FALSE(std::filesystem::exists(*temp));
}

// The send's deadline is watched on a thread of the send's own, which shuts
// the connection down under the send's wait (here, for a TLS handshake that
// is never answered) and is ended before the send returns.
TEST_F(FeedbackMailerThread, TheDeadlineEndsASendUnderWay) {
    testsupport::SilentServer silent;
    account.host = "127.0.0.1";
    account.port = static_cast<std::uint16_t>(silent.port());
    account.password = "anything";
    account.timeoutSeconds = 1;
    sendOne();
    ASSERT_EQ(FeedbackMailer::sentMails().size(), 1u);
    EXPECT_EQ(FeedbackMailer::sentMails()[0].error, "The mail server was too slow: the mail was not sent within 1 second.");
}

// How many times `text` holds `part`.
std::size_t feedbackMailerCount(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
    return n;
}

// The program ends while a mail is in hand, each case in a process of its
// own that ends as main() does (the main loop no longer runs): a send under
// way (its server silent), a send that never began (its queue had not run
// it), a send that failed and whose result was never shown. Each says once
// that the mail was not sent, and why; of a mail whose result was shown,
// the completion has said it, and the end says nothing more.
TEST_F(FeedbackMailerThread, TheEndSaysThatAMailInHandWasNotSent) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    using Runner = FeedbackMailer::SendRunner;
    static const std::string kCut = "Error sending email. The program ended before the mail was sent.";
    const struct {
        const char* what;
        std::function<Runner()> runner;  // none: the mailer's own queue
        bool password;
        std::string line;  // the one line that says the mail was not sent
    } cases[] = {
        {"a send under way", {}, true, kCut},
        {"a send never begun", [] { return Runner([](auto, auto) {}); }, true, kCut},
        {"a result never shown",
         [] { return Runner([](auto send, auto) { send(); }); }, false,
         "Error sending email. No SMTP password is configured for feedback."},
        {"a result shown", [] { return Runner([](auto send, auto done) { done(send()); }); }, false,
         "Error sending email. No SMTP password is configured for feedback."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EXIT(
            {
                kit::UserDefaults::standard().set("enableDebugLogs", true);
                Logger::setSink(std::make_shared<platform::StderrLogSink>());
                static auto* silent = new testsupport::SilentServer;
                account.host = "127.0.0.1";
                account.port = static_cast<std::uint16_t>(silent->port());
                if (c.password) account.password = "anything";
                if (c.runner) FeedbackMailer::setSendRunner(c.runner());
                FeedbackMailer::make(account)->composeFeedbackMail(std::string("Ann"), "ann@example.com", 0,
                                                                   "Hello there", std::nullopt, false);
                if (!c.runner && !silent->takeConnection()) std::abort();
                testsupport::endProcessAsMainDoes(6, 20.0);
            },
            ::testing::ExitedWithCode(6),
            ::testing::AllOf(::testing::Truly([&](const std::string& said) {
                                 return feedbackMailerCount(said, c.line) == 1 &&
                                        feedbackMailerCount(said, "Error sending email.") == 1;
                             }),
                             ::testing::HasSubstr(testsupport::kExitCleanUpRan), testsupport::noSanitizerReport()));
    }
}

}  // namespace
}  // namespace tuckaway
