// The mailer's temporary system profile: written 0600 in a folder of our own
// (0700) under the home, never in the shared temporary folder, and a profile
// left by a run that was ended mid-send is removed at the next start. Where
// the folder is refused, nothing is made, and nothing is removed or said to
// be removed when the send has finished.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/VirtualTime.h"
#include "kit/TempFolder.h"
#include "kit/UserDefaults.h"
#include "model/Logger.h"
#include "platform/CapturingLogSink.h"
#include "support/FeedbackMailer.h"
#include "support/FeedbackServices.h"

namespace tuckaway {
namespace {

namespace fs = std::filesystem;

// A home of the test's own, a system profile to attach, the log kept.
class FeedbackMailerFiles : public ::testing::Test {
protected:
    FeedbackMailerFiles() {
        kit::UserDefaults::configureStandard(home.path(), "com.tuckaway.Tuckaway");
        kit::UserDefaults::standard().set("enableDebugLogs", true);
        Logger::setSink(log);
        resetFeedbackServices();
        feedbackServices().systemInfo = [] { return std::string("System Version = 10.15.7 (19H2)\n"); };
    }
    ~FeedbackMailerFiles() override {
        Logger::setSink(nullptr);
        resetFeedbackServices();
    }
    std::shared_ptr<FeedbackMailer> mailer() const {
        SmtpAccount account;
        account.user = "feedback@tuckaway.test";
        account.recipient = "store@tuckaway.test";
        return FeedbackMailer::make(account);
    }

    testsupport::VirtualTime time;
    kittest::TempFolder home;
    std::shared_ptr<platform::CapturingLogSink> log = std::make_shared<platform::CapturingLogSink>();
};

TEST_F(FeedbackMailerFiles, TheSystemProfileIsOursAloneAndLeftoversGoAtStart) {
    const auto folder = FeedbackMailer::temporaryFolder().path();
    EXPECT_EQ(fs::relative(folder, home.path()).begin()->string(), "Library");
    auto mailer = this->mailer();
    const MailMessage m = mailer->buildMessage(std::string("Ann"), "", 0, "Hello there", std::nullopt, true);
    ASSERT_TRUE(mailer->tempFilePath());
    const fs::path temp = *mailer->tempFilePath();
    EXPECT_EQ(temp.parent_path(), folder);
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(fs::status(temp).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_FALSE(m.attachments.empty());
    EXPECT_EQ(m.attachments.back().fileName, "system_profile.txt");
    EXPECT_EQ(m.attachments.back().data, "System Version = 10.15.7 (19H2)\n");

    // The process ends before the send completes: the file stays until the
    // next start removes it, with one written part-way; what we did not
    // write there stays.
    std::ofstream(folder / "0123ABCD-4567-89EF-0123-456789ABCDEF.tmp") << "x";
    std::ofstream(folder / "notes.txt") << "not ours";
    FeedbackMailer::removeLeftoverTemporaryFiles();
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_FALSE(fs::exists(folder / "0123ABCD-4567-89EF-0123-456789ABCDEF.tmp"));
    EXPECT_TRUE(fs::exists(folder / "notes.txt"));
}

TEST_F(FeedbackMailerFiles, ARefusedFolderMakesNoProfileAndRemovesNone) {
    // "Temporary" is a link to someone else's folder.
    const auto folder = FeedbackMailer::temporaryFolder().path();
    const fs::path elsewhere = home.path() / "elsewhere";
    fs::create_directories(elsewhere);
    fs::create_directories(folder.parent_path());
    fs::create_symlink(elsewhere, folder);
    auto mailer = this->mailer();
    const MailMessage m = mailer->buildMessage(std::string("Ann"), "", 0, "Hello there", std::nullopt, true);
    EXPECT_FALSE(mailer->tempFilePath());
    for (const auto& a : m.attachments) EXPECT_NE(a.fileName, "system_profile.txt");
    mailer->mailSendCompleted(std::nullopt);
    mailer->mailSendCompleted(std::string("The mail server refused the message: 554"));

    std::size_t writing = 0;
    for (const auto& line : log->lines()) {
        EXPECT_EQ(line.message.find("Unable to delete temp file"), std::string::npos) << line.message;
        if (line.message.find("> Failure writing temp file: ") != std::string::npos) ++writing;
    }
    EXPECT_EQ(writing, 1u);
    EXPECT_TRUE(fs::is_symlink(folder));
    EXPECT_TRUE(fs::is_empty(elsewhere));
}

}  // namespace
}  // namespace tuckaway
