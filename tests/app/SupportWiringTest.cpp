// The support pieces as the started application connects them: the feedback
// mail's system profile, the crash report's text attachment and the
// information sheet all carry the system-information text that the desktop's
// own values and tool outputs make, and the settings text of the stored
// settings.

#include <gtest/gtest.h>

#include <string>

#include "app/AppDelegate.h"
#include "app/ShellWindows.h"
#include "driver/AppLauncher.h"
#include "driver/DriverFixture.h"
#include "support/CrashReportDelegate.h"
#include "support/FeedbackMailer.h"
#include "support/FeedbackServices.h"
#include "support/InfoViewController.h"
#include "support/SupportWindows.h"
#include "ui/TextView.h"

namespace apptest {
namespace {

// What the default desktop's values give, line by line: its kernel values,
// its locale, the status tool's output unchanged, the processor and two line
// feeds, then the hardware report without its two serial-number lines.
const std::string kInfoAfterVersion =
    "Kernel Version = Darwin 21.6.0\n"
    "Architecture = arm64\n"
    "64 Bit CPU = Yes\n"
    "Language = en_US\n"
    "System Integrity Protection status: enabled.\n"
    "Processor = Apple M1\n"
    "\n"
    "Hardware:\n\n    Hardware Overview:\n\n      Model Name: MacBook Air\n      Model Identifier: MacBookAir10,1\n"
    "      Chip: Apple M1\n      Memory: 8 GB\n\nGraphics/Displays:\n\n    Apple M1:\n\n"
    "      Chipset Model: Apple M1\n      Displays:\n        Color LCD:\n          Resolution: 2560 x 1600 Retina\n";

// The first line is the system's version and kern.osversion's build.
void expectDesktopSystemInfo(const std::string& text) {
    const auto firstLine = text.substr(0, text.find('\n') + 1);
    EXPECT_EQ(firstLine.rfind("System Version = 12.6", 0), 0u) << firstLine;
    EXPECT_TRUE(firstLine.ends_with(" (21G115)\n")) << firstLine;
    EXPECT_EQ(text.substr(firstLine.size()), kInfoAfterVersion);
}

class SupportWiringTest : public drivertest::DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        driver::AppLauncher::install(*session_);
        runOk("launch\nwait 1\ndefaults write wiringCheck \"wired\"\nwait 1");
    }
    void TearDown() override {
        tuckaway::CrashReportDelegate::shared()->textAttachment.reset();
        tuckaway::resetFeedbackServices();
        DriverFixture::TearDown();
    }
    std::shared_ptr<tuckaway::ShellWindows> shells() {
        auto app = std::dynamic_pointer_cast<tuckaway::AppDelegate>(tuckaway::appDelegate());
        return app ? app->shellWindows() : nullptr;
    }
};

TEST_F(SupportWiringTest, TheMailsSystemProfileAndSettingsAreTheRealOnes) {
    auto& services = tuckaway::feedbackServices();
    expectDesktopSystemInfo(services.systemInfo());
    const std::string settingsPath = services.settingsPropertyListPath();
    EXPECT_TRUE(settingsPath.ends_with("/Library/Preferences/com.tuckaway.Tuckaway.plist")) << settingsPath;

    auto mailer = tuckaway::FeedbackMailer::make(tuckaway::SmtpAccount{});
    const auto message = mailer->buildMessage(std::nullopt, "", 0, "The thumbnails flicker.", std::nullopt, true);
    const tuckaway::MailAttachment* profile = nullptr;
    const tuckaway::MailAttachment* settings = nullptr;
    for (const auto& a : message.attachments) {
        if (a.fileName == "system_profile.txt") profile = &a;
        if (a.fileName == "com.tuckaway.Tuckaway.plist") settings = &a;
    }
    ASSERT_TRUE(profile);
    expectDesktopSystemInfo(profile->data);
    ASSERT_TRUE(settings);
    EXPECT_NE(settings->data.find("wiringCheck"), std::string::npos);
}

TEST_F(SupportWiringTest, TheCrashReportsTextAttachmentGoesToTheCrashDelegate) {
    auto& services = tuckaway::feedbackServices();
    // A start without a crash before it.
    EXPECT_FALSE(services.previousRunCrashed());
    services.crashTextAttachment("It froze.", true);
    const auto& attachment = tuckaway::CrashReportDelegate::shared()->textAttachment;
    ASSERT_TRUE(attachment);
    EXPECT_EQ(attachment->fileName, "message+prefs.plist");
    const std::string prefix = "It froze.\n\n";
    ASSERT_EQ(attachment->data.rfind(prefix, 0), 0u);
    const std::string rest = attachment->data.substr(prefix.size());
    // The system information, two line feeds, then the settings text.
    const std::string info = services.systemInfo();
    ASSERT_EQ(rest.rfind(info + "\n\n", 0), 0u);
    EXPECT_NE(rest.find("wiringCheck: wired\n", info.size()), std::string::npos);
}

// Each text in its own view: the system information in one, the settings
// text (one line "key: value" per entry) in the other, under a Close button.
TEST_F(SupportWiringTest, TheInformationSheetShowsTheSystemInformationAndTheSettingsApart) {
    runOk("dock click Tuckaway\nmenu Tuckaway/Send Feedback…\nclick \"Tuckaway Feedback\" control profileHelpButton");
    auto info = std::dynamic_pointer_cast<tuckaway::InfoWindowController>(shells()->controller("Info"));
    ASSERT_TRUE(info);
    auto content = std::dynamic_pointer_cast<tuckaway::InfoViewController>(info->contentViewController());
    ASSERT_TRUE(content);
    ASSERT_TRUE(content->systemInfoTextView());
    ASSERT_TRUE(content->preferencesTextView());
    const std::string sysInfo = tuckaway::feedbackServices().systemInfo();
    expectDesktopSystemInfo(sysInfo);
    EXPECT_EQ(content->systemInfoTextView()->string(), sysInfo);
    const std::string settings = content->preferencesTextView()->string();
    EXPECT_NE(settings.find("wiringCheck: wired\n"), std::string::npos) << settings;
    EXPECT_EQ(settings.find("System Version = "), std::string::npos) << settings;
    EXPECT_EQ(at("ownWindows[title=\"System Information\"].controls[identifier=closeInfoSheet].title"), "Close");

    // Shown again, the texts are read afresh.
    runOk("click \"System Information\" control Close\ndefaults write wiringCheck \"again\"\nwait 1\nclick \"Tuckaway Feedback\" control profileHelpButton");
    EXPECT_NE(content->preferencesTextView()->string().find("wiringCheck: again\n"), std::string::npos);
}

}  // namespace
}  // namespace apptest
