// The mailer's hand-over: the send runs on the mailer's own network queue and its
// completion comes back on the main run loop, holding the mailer until it
// has run; the temporary system-information file is gone afterwards; the
// send's deadline ends a send under way.

#include <gtest/gtest.h>

#include <filesystem>

#include "common/SilentServer.h"
#include "common/VirtualTime.h"
#include "kit/NetworkQueue.h"
#include "kit/TempFolder.h"
#include "kit/UserDefaults.h"
#include "support/FeedbackMailer.h"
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

}  // namespace
}  // namespace tuckaway
