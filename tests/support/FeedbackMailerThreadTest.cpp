// The mailer's hand-over: the send runs on the mailer's own network queue and its
// completion comes back on the main run loop, holding the mailer until it
// has run; the temporary system-information file is gone afterwards.

#include <gtest/gtest.h>

#include <filesystem>

#include "common/VirtualTime.h"
#include "kit/NetworkQueue.h"
#include "kit/TempFolder.h"
#include "kit/UserDefaults.h"
#include "support/FeedbackMailer.h"
#include "support/FeedbackServices.h"

namespace tuckaway {
namespace {

TEST(FeedbackMailerThread, TheResultComesBackOnTheMainLoop) {
    testsupport::VirtualTime time;
    kittest::TempFolder home;
    kit::UserDefaults::configureStandard(home.path(), "com.tuckaway.Tuckaway");
    resetFeedbackServices();
    feedbackServices().systemInfo = [] { return std::string("Model: Test\n"); };
    FeedbackMailer::setSendRunner({});
    FeedbackMailer::clearSentMails();

    SmtpAccount account;
    account.host = "localhost";
    account.port = 9;  // nothing is asked of it: there is no password
    account.user = "feedback@tuckaway.test";
    account.recipient = "store@tuckaway.test";
    std::optional<std::string> temp;
    {
        auto mailer = FeedbackMailer::make(account);
        mailer->composeFeedbackMail(std::string("Ann"), "ann@example.com", 0, "Hello there", std::nullopt, true);
        temp = mailer->tempFilePath();
    }  // the completion holds the mailer
    ASSERT_TRUE(temp);
    EXPECT_TRUE(FeedbackMailer::sentMails().empty());  // not before the main loop runs
    // The send is network work: the main loop does not wait for it.
    ASSERT_TRUE(kit::network::waitUntilIdle(30.0));
    time.settle();
    ASSERT_EQ(FeedbackMailer::sentMails().size(), 1u);
    EXPECT_FALSE(FeedbackMailer::sentMails()[0].ok);
    EXPECT_EQ(FeedbackMailer::sentMails()[0].error, "No SMTP password is configured for feedback.");
    EXPECT_FALSE(std::filesystem::exists(*temp));
    resetFeedbackServices();
    FeedbackMailer::clearSentMails();
}

}  // namespace
}  // namespace tuckaway
