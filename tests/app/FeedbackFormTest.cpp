// The feedback form worked through the program: validation while typing and
// on Send, the three-in-four-hours limit on the virtual clock, the attach
// button, the crash-report texts, and a message delivered to a real local
// mail server over verified TLS.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/AppDelegate.h"
#include "app/ShellWindows.h"
#include "common/SilentServer.h"
#include "common/SmtpTestServer.h"
#include "driver/AppLauncher.h"
#include "common/SupportFakes.h"
#include "driver/DriverFixture.h"
#include "kit/Clock.h"
#include "kit/RunLoop.h"
#include "kit/UserDefaults.h"
#include "support/FeedbackForm.h"
#include "support/FeedbackMailer.h"
#include "support/FeedbackServices.h"
#include "ui/Alert.h"
#include "ui/Application.h"
#include "platform/Platform.h"

namespace apptest {
namespace {

using tuckaway::FeedbackMailer;
using tuckaway::FeedbackViewController;

const std::string kForm = "\"Tuckaway Feedback\"";

class FeedbackFormTest : public drivertest::DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        driver::AppLauncher::install(*session_);
        tuckaway::resetFeedbackServices();
        // By default nothing leaves the machine: every send "succeeds".
        FeedbackMailer::setSendRunner([this](std::function<tuckaway::SmtpSendResult()>,
                                             std::function<void(const tuckaway::SmtpSendResult&)> done) {
            ++sends;
            done({true, ""});
        });
        runOk("launch\nwait 1\ndock click Tuckaway");
    }
    void TearDown() override {
        FeedbackMailer::setSendRunner({});
        tuckaway::resetFeedbackServices();
        DriverFixture::TearDown();
    }
    void openForm() { runOk("menu Tuckaway/Send Feedback…"); }
    std::shared_ptr<FeedbackViewController> form() {
        auto controller = tuckaway::currentFeedbackWindowController();
        return controller ? controller->viewController() : nullptr;
    }
    nlohmann::json control(const std::string& identifier) {
        return at("ownWindows[title=\"Tuckaway Feedback\"].controls[identifier=" + identifier + "]");
    }
    // Opens the form, types a valid message and sends it.
    void sendOne(const std::string& message = "The thumbnails flicker.") {
        openForm();
        runOk("type " + kForm + " control textView \"" + message + "\"\nclick " + kForm +
              " control sendFeedbackButton\nwait 2.5\nwait uploads");
    }
    int feedbackFailures() {
        int n = 0;
        for (const auto& note : at("userNotifications"))
            if (note["title"] == "Feedback Failure") ++n;
        return n;
    }
    int sends = 0;
};

TEST_F(FeedbackFormTest, AcceptableNamesAndAddresses) {
    struct Case {
        const char* text;
        bool name;
        bool email;
    };
    const Case cases[] = {
        {"", true, true},
        {"Al", false, false},
        {"Ann", true, false},
        {"Zoë", true, false},  // three characters, four bytes
        {"abcdefghijklmnopqrstuvwxyzabcdef", true, false},   // 32
        {"abcdefghijklmnopqrstuvwxyzabcdefg", false, false}, // 33
        {"ann@example.com", true, true},
        {"ann.b+x@mail.example.org", true, true},
        {"ann@example.c", true, false},  // one letter after the last dot
        {"ann@example", true, false},
        {"ann example@x.com", true, false},
        // User-perceived characters: a letter with a combining accent counts
        // once, so does a flag of two regional indicators.
        {"Al\u0301", false, false},
        {"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7", false, false},
        {"\U0001F1E9\U0001F1EA\U0001F1EB\U0001F1F7\U0001F1EE\U0001F1F9", true, false},
        {"@example.com", true, false},
        {"ann@.com", true, false},
        {"ann@b..com", true, true},
        {"ann@example.c0m", true, false},
        {"ann@example.com.", true, false},
        {"ann@@example.com", true, false},
        {"ann@exa_mple.com", true, false},
        {"ann%x@ex-ample.co", true, true},
        {"ann@example.com\n", true, false},
        {"ann\xC3\xA9@example.com", true, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FeedbackViewController::isAcceptableName(c.text), c.name) << c.text;
        EXPECT_EQ(FeedbackViewController::isValidEmail(c.text), c.email) << c.text;
    }
    // Addresses far longer than any field takes are answered, not crashed on.
    const std::string local(36000, 'x');
    EXPECT_TRUE(FeedbackViewController::isValidEmail(local + "@example.com"));
    EXPECT_FALSE(FeedbackViewController::isValidEmail(local + "@example.c"));
    EXPECT_FALSE(FeedbackViewController::isValidEmail(local));
    EXPECT_FALSE(FeedbackViewController::isValidEmail("ann@" + std::string(36000, '.') + "c"));
    EXPECT_FALSE(FeedbackViewController::isAcceptableName(local));
}

TEST_F(FeedbackFormTest, OpensWithTheFeedbackTextsAndChecksWhileTyping) {
    openForm();
    EXPECT_EQ(control("feedbackTitleField")["title"], "Feedback Form");
    EXPECT_EQ(control("sendFeedbackButton")["title"], "Send Feedback");
    EXPECT_EQ(control("sendFeedbackButton")["enabled"], false);
    EXPECT_EQ(control("cancelButton")["title"], "Cancel");
    EXPECT_EQ(control("feedbackTypePopup")["enabled"], true);
    EXPECT_EQ(control("attachFileButton")["title"], "Attach File...");
    EXPECT_EQ(form()->textView->placeholderString(), "At least ten characters");
    // The always-send button is hidden, so it is not among the controls shown.
    EXPECT_EQ(at("ownWindows[title=\"Tuckaway Feedback\"].controls").dump().find("alwaysSendButton"), std::string::npos);

    auto f = form();
    ASSERT_TRUE(f);
    const kit::Color red(1, 0, 0, 0.2), green(0, 1, 0, 0.05);
    // A field that holds the focus takes the typed text at its caret. An
    // unacceptable value keeps its field editing: neither a click on another
    // field nor Tab takes the focus away.
    runOk("type " + kForm + " control emailField \"ann@example.c\"");
    EXPECT_EQ(f->emailField->backgroundColor(), red);
    runOk("click " + kForm + " control nameField\nkey tab");
    EXPECT_TRUE(f->emailField->isEditing());
    runOk("type " + kForm + " control emailField \"om\"");
    EXPECT_EQ(f->emailField->backgroundColor(), green);
    runOk("type " + kForm + " control nameField \"Al\"");
    EXPECT_EQ(f->nameField->backgroundColor(), red);
    runOk("click " + kForm + " control emailField");
    EXPECT_TRUE(f->nameField->isEditing());
    runOk("type " + kForm + " control nameField \"l\"");
    EXPECT_EQ(f->nameField->stringValue(), "All");
    EXPECT_EQ(f->nameField->backgroundColor(), green);
    runOk("click " + kForm + " control emailField");
    EXPECT_TRUE(f->emailField->isEditing());

    // Nine characters keep Send disabled; the tenth enables it.
    runOk("type " + kForm + " control textView \"123456789\"");
    EXPECT_EQ(control("sendFeedbackButton")["enabled"], false);
    runOk("type " + kForm + " control textView \"0\"");
    EXPECT_EQ(control("sendFeedbackButton")["enabled"], true);
}

// Typing goes on past what the fields take: each keeps its first
// characters up to its bound (name 64, address 254), the address stays red,
// and the program runs on.
TEST_F(FeedbackFormTest, OverlongEntriesAreCutAtTheFieldsBounds) {
    openForm();
    auto f = form();
    ASSERT_TRUE(f);
    runOk("type " + kForm + " control nameField \"" + std::string(70, 'n') + "\"");
    EXPECT_EQ(f->nameField->stringValue(), std::string(64, 'n'));
    EXPECT_EQ(f->nameField->backgroundColor(), kit::Color(1, 0, 0, 0.2));
    runOk("key cmd+a\ntype " + kForm + " control nameField \"Ann\"");
    EXPECT_EQ(f->nameField->stringValue(), "Ann");

    const std::string chunk(1000, 'x');
    std::string script;
    for (int i = 0; i < 3; ++i) script += "type " + kForm + " control emailField \"" + chunk + "\"\n";
    script += "type " + kForm + " control emailField \"@example.com\"";
    runOk(script);
    EXPECT_EQ(f->emailField->stringValue(), std::string(254, 'x'));
    EXPECT_EQ(f->emailField->backgroundColor(), kit::Color(1, 0, 0, 0.2));
    EXPECT_TRUE(f->emailField->isEditing());
}

// Cancel only puts the form away: the next showing has the message, the
// chosen file and the profile box as they were (name and address are
// emptied), and an unticked profile box sends no profile.
TEST_F(FeedbackFormTest, TheFormKeepsItsMessageFileAndProfileBoxAcrossShowings) {
    const std::string path = home_.path().string() + "/Shot.png";
    std::ofstream(path) << "png";
    openForm();
    auto first = form();
    ASSERT_TRUE(first);
    runOk("type " + kForm + " control nameField \"Ann\"\ntype " + kForm +
          " control textView \"Half a message\"\nanswer open " + path + "\nclick " + kForm +
          " control attachFileButton\nuntick " + kForm + " control sendProfileCheckbox\nclick " + kForm +
          " control cancelButton");
    EXPECT_FALSE(first->view()->window()->isVisible());

    openForm();
    EXPECT_EQ(form(), first);
    EXPECT_EQ(control("textView")["value"], "Half a message");
    EXPECT_EQ(control("attachFileButton")["title"], "Remove: Shot.png");
    EXPECT_EQ(first->sendProfileCheckbox->state(), kit::ControlState::off);
    EXPECT_EQ(control("nameField")["value"], "");

    runOk("click " + kForm + " control sendFeedbackButton\nwait 2.5");
    ASSERT_EQ(at("feedbackMails").size(), 1u);
    EXPECT_EQ(at("feedbackMails[0].attachments"), nlohmann::json::array({"Shot.png"}));
}

TEST_F(FeedbackFormTest, SendRefusesAnAddressWithoutANameAndABadAddress) {
    openForm();
    auto f = form();
    ASSERT_TRUE(f);
    const kit::Color red(1, 0, 0, 0.2);
    runOk("type " + kForm + " control emailField \"ann@example.com\"\ntype " + kForm +
          " control textView \"A long enough message\"\nclick " + kForm + " control sendFeedbackButton");
    EXPECT_EQ(f->nameField->backgroundColor(), red);
    EXPECT_TRUE(f->nameField->isFirstResponder());
    EXPECT_EQ(kit::UserDefaults::standard().integerForKey("FBUseCount"), 0);
    EXPECT_EQ(sends, 0);

    // A bad address is refused on Send even when typed past the live check.
    f->emailField->setStringValue("ann@example.c");
    f->nameField->setStringValue("Ann");
    f->sendFeedback();
    EXPECT_EQ(f->emailField->backgroundColor(), red);
    EXPECT_EQ(sends, 0);

    // The send action with a nine-character message does nothing.
    f->emailField->setStringValue("");
    f->textView->setStringValue("123456789");
    f->sendFeedback();
    EXPECT_EQ(sends, 0);
}

TEST_F(FeedbackFormTest, ThreeMessagesInFourHoursThenTheLimit) {
    // Without name and address the message still goes, with no Reply-To.
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        sendOne();
        runOk("wait 60");
    }
    EXPECT_EQ(sends, 3);
    EXPECT_EQ(at("feedbackMails").size(), 3u);
    EXPECT_EQ(at("feedbackMails[0].replyTo"), "");
    EXPECT_EQ(at("feedbackMails[0].subject"), "Tuckaway - Feedback");
    EXPECT_FALSE(tuckaway::currentFeedbackWindowController()->window()->isVisible());  // closed after each send
    EXPECT_EQ(at("userNotifications[-1].title"), "Feedback Result");
    EXPECT_EQ(at("userNotifications[-1].text"), "Feedback sent successfully!");

    sendOne();
    EXPECT_EQ(sends, 3);
    EXPECT_EQ(feedbackFailures(), 1);
    EXPECT_EQ(at("userNotifications[-1].text"), "Feedback limit exceeded. Please try again later.");
    EXPECT_EQ(kit::UserDefaults::standard().integerForKey("FBUseCount"), 3);
    runOk("click " + kForm + " control cancelButton");

    // Four hours after the third message the count starts again.
    runOk("wait 14401");
    sendOne();
    EXPECT_EQ(sends, 4);
    EXPECT_EQ(kit::UserDefaults::standard().integerForKey("FBUseCount"), 1);
}

TEST_F(FeedbackFormTest, ASentMessageIsAUsageEventOnlyWithAnalyticsAllowed) {
    auto analytics = std::make_shared<testsupport::FakeAnalyticsClient>();
    auto& platform = kit::Application::shared().platform();
    ASSERT_TRUE(platform);
    auto previous = platform->analytics;
    platform->analytics = analytics;
    auto& defaults = kit::UserDefaults::standard();
    defaults.set("allowAnalytics", kit::Value(false));
    sendOne();
    EXPECT_TRUE(analytics->events.empty());

    defaults.set("allowAnalytics", kit::Value(true));
    openForm();
    runOk("type " + kForm + " control nameField \"Ann\"\ntype " + kForm +
          " control emailField \"ann@example.com\"\ntype " + kForm +
          " control textView \"Second message\"\nclick " + kForm + " control sendFeedbackButton\nwait 2.5");
    ASSERT_EQ(analytics->events.size(), 1u);
    EXPECT_EQ(analytics->events[0].first, "Feedback Sent");
    EXPECT_EQ(analytics->events[0].second,
              (platform::AnalyticsClient::Properties{{"From", "ann@example.com"}, {"Use", "2"}}));
    platform->analytics = previous;
}

TEST_F(FeedbackFormTest, ALastUseInTheFutureCountsAsExpired) {
    auto& defaults = kit::UserDefaults::standard();
    defaults.set("FBUseCount", kit::Value(std::int64_t{3}));
    defaults.set("FBLastUsed",
                 kit::Value(kit::Date{kit::clock()->currentDate().secondsSinceReferenceDate + 86400}));
    sendOne();
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(feedbackFailures(), 0);
    EXPECT_EQ(defaults.integerForKey("FBUseCount"), 1);
}

TEST_F(FeedbackFormTest, TheAttachButtonChoosesAndRemovesAFile) {
    const std::string path = home_.path().string() + "/Shot.JPG";
    std::ofstream(path) << "jpeg";
    openForm();
    runOk("answer open " + path + "\nclick " + kForm + " control attachFileButton");
    EXPECT_EQ(control("attachFileButton")["title"], "Remove: Shot.JPG");
    const auto panels = at("alerts").size();
    runOk("click " + kForm + " control attachFileButton");
    EXPECT_EQ(control("attachFileButton")["title"], "Attach File...");
    EXPECT_EQ(at("alerts").size(), panels);  // no panel the second time

    // Chosen again and sent: attached as "Shot.jpg".
    runOk("answer open " + path + "\nclick " + kForm + " control attachFileButton\nuntick " + kForm +
          " control sendProfileCheckbox\ntype " + kForm + " control textView \"See the picture\"\nclick " + kForm +
          " control sendFeedbackButton\nwait 2.5");
    EXPECT_EQ(at("feedbackMails[0].attachments"), nlohmann::json::array({"Shot.jpg"}));
}

// What the person chose is checked again at Send: something that is no
// longer a regular file of a sensible size is left out (and never waited on
// or read whole), and the message goes without it.
TEST_F(FeedbackFormTest, AFileReplacedBeforeSendIsLeftOutWithTheReason) {
    const auto shot = home_.path() / "Shot.png";
    struct Case {
        const char* what;
        std::function<void()> replace;
        const char* reason;
    };
    const Case cases[] = {
        {"pipe", [&] { ASSERT_EQ(::mkfifo(shot.c_str(), 0600), 0); }, "a named pipe, not a regular file"},
        {"folder", [&] { std::filesystem::create_directory(shot); }, "a folder, not a regular file"},
        {"device", [&] { std::filesystem::create_symlink("/dev/zero", shot); }, "a character device, not a regular file"},
        {"huge", [&] { std::ofstream(shot) << "x"; std::filesystem::resize_file(shot, (16u << 20) + 1); },
         "16777217 bytes, larger than the limit of 16777216 bytes"},
    };
    std::size_t mails = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        kit::UserDefaults::standard().set("FBUseCount", kit::Value(std::int64_t{0}));
        std::filesystem::remove_all(shot);
        std::ofstream(shot) << "png";
        openForm();
        runOk("type " + kForm + " control textView \"See the picture\"\nuntick " + kForm +
              " control sendProfileCheckbox\nanswer open " + shot.string() + "\nclick " + kForm +
              " control attachFileButton");
        ASSERT_EQ(control("attachFileButton")["title"], "Remove: Shot.png");
        std::filesystem::remove(shot);
        c.replace();
        runOk("click " + kForm + " control sendFeedbackButton\nwait 2.5");
        ASSERT_EQ(at("feedbackMails").size(), ++mails);
        EXPECT_EQ(at("feedbackMails[-1].attachments"), nlohmann::json::array());
        EXPECT_EQ(control("attachFileButton")["title"], "Attach File...");
        // The person sees why on the form, which stays until the sheet is read.
        ASSERT_TRUE(form()->notice());
        EXPECT_EQ(form()->notice()->sheetParent(), tuckaway::currentFeedbackWindowController()->window());
        EXPECT_EQ(at("alerts[-1].kind"), "sheet");
        EXPECT_EQ(at("alerts[-1].message"), "The file \u201CShot.png\u201D cannot be attached.");
        std::string reason = c.reason;
        reason.front() = char(std::toupper(reason.front()));
        EXPECT_EQ(at("alerts[-1].informativeText"), reason + ".");
        EXPECT_EQ(at("ownWindows[title=\"Tuckaway Feedback\"].visible"), true);
        runOk("key return");
        EXPECT_FALSE(form()->notice());
        EXPECT_EQ(at("alerts[-1].answer.button"), "OK");
    }
    std::filesystem::remove_all(shot);
}

// Chosen in the panel, a file over the size limit is refused with a sheet on
// the form that says why; the button stays "Attach File...", and OK closes
// the sheet leaving the form as it was.
TEST_F(FeedbackFormTest, AFileOverTheLimitIsRefusedWithItsReasonOnTheForm) {
    const auto big = home_.path() / "Big.png";
    std::ofstream(big) << "x";
    std::filesystem::resize_file(big, (16u << 20) + 1);
    openForm();
    runOk("type " + kForm + " control textView \"See the picture\"\nanswer open " + big.string() + "\nclick " + kForm +
          " control attachFileButton");
    EXPECT_EQ(control("attachFileButton")["title"], "Attach File...");
    ASSERT_TRUE(form()->notice());
    EXPECT_EQ(at("alerts[-1].kind"), "sheet");
    EXPECT_EQ(at("alerts[-1].message"), "The file \u201CBig.png\u201D cannot be attached.");
    EXPECT_EQ(at("alerts[-1].informativeText"), "16777217 bytes, larger than the limit of 16777216 bytes.");
    runOk("key return");
    EXPECT_FALSE(form()->notice());
    EXPECT_EQ(at("ownWindows[title=\"Tuckaway Feedback\"].visible"), true);
    EXPECT_EQ(control("textView")["value"], "See the picture");
    std::filesystem::remove(big);
}

// The form lets go of a message only when the server took it: a failed send
// leaves the message, the file, the name and the address in the form, shows
// the error on it and counts nothing; the send that then goes clears it.
TEST_F(FeedbackFormTest, AFailedSendKeepsTheMessageAndCountsNothing) {
    FeedbackMailer::setSendRunner([this](std::function<tuckaway::SmtpSendResult()>,
                                         std::function<void(const tuckaway::SmtpSendResult&)> done) {
        ++sends;
        done({false, "No SMTP server is configured for feedback."});
    });
    const std::string path = home_.path().string() + "/Shot.png";
    std::ofstream(path) << "png";
    openForm();
    runOk("type " + kForm + " control nameField \"Ann Lee\"\ntype " + kForm +
          " control emailField \"ann@example.com\"\ntype " + kForm + " control textView \"It flickers a lot.\"\nanswer open " +
          path + "\nclick " + kForm + " control attachFileButton\nuntick " + kForm +
          " control sendProfileCheckbox\nclick " + kForm + " control sendFeedbackButton\nwait 2.5");
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(at("feedbackMails[0].attachments"), nlohmann::json::array({"Shot.png"}));
    EXPECT_EQ(at("ownWindows[title=\"Tuckaway Feedback\"].visible"), true);
    EXPECT_EQ(control("textView")["value"], "It flickers a lot.");
    EXPECT_EQ(control("nameField")["value"], "Ann Lee");
    EXPECT_EQ(control("emailField")["value"], "ann@example.com");
    EXPECT_EQ(control("attachFileButton")["title"], "Remove: Shot.png");
    EXPECT_EQ(kit::UserDefaults::standard().integerForKey("FBUseCount"), 0);
    EXPECT_EQ(at("userNotifications[-1].text"), "No SMTP server is configured for feedback.");
    // The "Feedback Result" sheet hangs on the form with the error; OK
    // closes it and the form keeps all it held.
    ASSERT_TRUE(form()->notice());
    EXPECT_TRUE(form()->notice()->isShown());
    EXPECT_EQ(form()->notice()->sheetParent(), tuckaway::currentFeedbackWindowController()->window());
    EXPECT_EQ(at("alerts[-1].kind"), "sheet");
    EXPECT_EQ(at("alerts[-1].message"), "Feedback Result");
    EXPECT_EQ(at("alerts[-1].informativeText"), "No SMTP server is configured for feedback.");
    EXPECT_EQ(at("alerts[-1].buttons"), nlohmann::json::array({"OK"}));
    EXPECT_TRUE(at("alerts[-1].answer").is_null());
    runOk("wait 30");
    EXPECT_TRUE(form()->notice());  // until the person answers
    runOk("key return");
    EXPECT_FALSE(form()->notice());
    EXPECT_EQ(at("alerts[-1].answer.button"), "OK");
    EXPECT_EQ(at("ownWindows[title=\"Tuckaway Feedback\"].visible"), true);
    EXPECT_EQ(control("textView")["value"], "It flickers a lot.");
    EXPECT_EQ(control("nameField")["value"], "Ann Lee");

    // Send again, and this time the server takes it.
    FeedbackMailer::setSendRunner([this](std::function<tuckaway::SmtpSendResult()>,
                                         std::function<void(const tuckaway::SmtpSendResult&)> done) {
        ++sends;
        done({true, ""});
    });
    runOk("wait 0");
    EXPECT_EQ(control("sendFeedbackButton")["enabled"], true);
    runOk("click " + kForm + " control sendFeedbackButton\nwait 2.5");
    EXPECT_EQ(sends, 2);
    EXPECT_EQ(at("feedbackMails[1].attachments"), nlohmann::json::array({"Shot.png"}));
    EXPECT_EQ(at("ownWindows[title=\"Tuckaway Feedback\"].visible"), false);
    EXPECT_EQ(kit::UserDefaults::standard().integerForKey("FBUseCount"), 1);
    openForm();
    EXPECT_EQ(control("textView")["value"], "");
    EXPECT_EQ(control("attachFileButton")["title"], "Attach File...");
}

// The form's sheets come one after another: a file left out at Send and the
// send's failure. The form takes no clicks under them (Send sends nothing
// more), and closing the form takes the sheet and the one waiting with it.
TEST_F(FeedbackFormTest, TheFormsSheetsComeInTurnAndGoWithTheForm) {
    FeedbackMailer::setSendRunner([this](std::function<tuckaway::SmtpSendResult()>,
                                         std::function<void(const tuckaway::SmtpSendResult&)> done) {
        ++sends;
        done({false, "No SMTP server is configured for feedback."});
    });
    const auto shot = home_.path() / "Shot.png";
    std::ofstream(shot) << "png";
    openForm();
    runOk("type " + kForm + " control textView \"See the picture\"\nanswer open " + shot.string() + "\nclick " +
          kForm + " control attachFileButton");
    std::filesystem::remove(shot);
    std::filesystem::create_directory(shot);
    runOk("click " + kForm + " control sendFeedbackButton\nwait 2.5");
    EXPECT_EQ(sends, 1);
    EXPECT_EQ(at("alerts[-1].message"), "The file \u201CShot.png\u201D cannot be attached.");
    EXPECT_TRUE(at("alerts[-1].answer").is_null());
    runOk("click " + kForm + " control sendFeedbackButton\nwait 2.5");
    EXPECT_EQ(sends, 1);
    runOk("key return");
    EXPECT_EQ(at("alerts[-1].message"), "Feedback Result");
    EXPECT_TRUE(at("alerts[-1].answer").is_null());
    EXPECT_EQ(at("ownWindows[title=\"Feedback Result\"].key"), true);

    // Both failures come again; the form closes with the first showing.
    runOk("key return\nclick " + kForm + " control sendFeedbackButton\nwait 2.5");
    EXPECT_EQ(sends, 2);
    ASSERT_TRUE(form()->notice());
    const auto shown = at("alerts").size();
    tuckaway::currentFeedbackWindowController()->window()->close();
    runOk("wait 1");
    EXPECT_FALSE(form()->notice());
    EXPECT_EQ(at("ownWindows[title=\"Tuckaway Feedback\"].visible"), false);
    EXPECT_EQ(at("alerts").size(), shown);
    openForm();
    EXPECT_FALSE(form()->notice());
    EXPECT_EQ(at("alerts").size(), shown);
    std::filesystem::remove_all(shot);
}

// A failure that comes after the form closed brings it back.
TEST_F(FeedbackFormTest, ALateFailureShowsTheFormAgain) {
    // The server's answer comes ten seconds after the message was handed on.
    FeedbackMailer::setSendRunner([this](std::function<tuckaway::SmtpSendResult()>,
                                         std::function<void(const tuckaway::SmtpSendResult&)> done) {
        ++sends;
        kit::RunLoop::main().scheduleTimer(10.0, [done] { done({false, "The connection timed out."}); });
    });
    openForm();
    runOk("type " + kForm + " control nameField \"Ann Lee\"\ntype " + kForm +
          " control emailField \"ann@example.com\"\ntype " + kForm + " control textView \"It flickers a lot.\"\nclick " +
          kForm + " control sendFeedbackButton\nwait 2.5");
    EXPECT_EQ(at("ownWindows[title=\"Tuckaway Feedback\"].visible"), false);
    EXPECT_TRUE(form()->isSending());
    runOk("wait 10");
    EXPECT_FALSE(form()->isSending());
    EXPECT_EQ(at("ownWindows[title=\"Tuckaway Feedback\"].visible"), true);
    EXPECT_EQ(control("textView")["value"], "It flickers a lot.");
    EXPECT_EQ(control("nameField")["value"], "Ann Lee");
    EXPECT_EQ(control("emailField")["value"], "ann@example.com");
    EXPECT_EQ(at("userNotifications[-1].text"), "The connection timed out.");
    EXPECT_EQ(kit::UserDefaults::standard().integerForKey("FBUseCount"), 0);
    ASSERT_TRUE(form()->notice());
    EXPECT_EQ(at("alerts[-1].informativeText"), "The connection timed out.");
}

// The form opened again while a send is under way shows an empty name and
// address and Send disabled (one message at a time); the send's failure
// gives back all it carried (the name, the address, the type, the message,
// the file) and Send comes back.
TEST_F(FeedbackFormTest, AFailureAfterTheFormWasOpenedAgainGivesBackAllItCarried) {
    FeedbackMailer::setSendRunner([this](std::function<tuckaway::SmtpSendResult()>,
                                         std::function<void(const tuckaway::SmtpSendResult&)> done) {
        ++sends;
        kit::RunLoop::main().scheduleTimer(10.0, [done] { done({false, "The server was too slow."}); });
    });
    const std::string path = home_.path().string() + "/Shot.png";
    std::ofstream(path) << "png";
    openForm();
    runOk("type " + kForm + " control nameField \"Ann Lee\"\ntype " + kForm +
          " control emailField \"ann@example.com\"\nchoose " + kForm + " control feedbackTypePopup item \"Bug Report\"\n"
          "type " + kForm + " control textView \"It flickers a lot.\"\nanswer open " + path + "\nclick " + kForm +
          " control attachFileButton\nclick " + kForm + " control sendFeedbackButton\nwait 2.5");
    EXPECT_EQ(at("ownWindows[title=\"Tuckaway Feedback\"].visible"), false);
    openForm();
    EXPECT_TRUE(form()->isSending());
    EXPECT_EQ(control("nameField")["value"], "");
    EXPECT_EQ(control("sendFeedbackButton")["enabled"], false);
    runOk("wait 10");
    EXPECT_FALSE(form()->isSending());
    EXPECT_EQ(at("alerts[-1].informativeText"), "The server was too slow.");
    runOk("key return");
    EXPECT_EQ(control("nameField")["value"], "Ann Lee");
    EXPECT_EQ(control("emailField")["value"], "ann@example.com");
    EXPECT_EQ(control("feedbackTypePopup")["value"], "Bug Report");
    EXPECT_EQ(control("textView")["value"], "It flickers a lot.");
    EXPECT_EQ(control("attachFileButton")["title"], "Remove: Shot.png");
    EXPECT_EQ(control("sendFeedbackButton")["enabled"], true);
    EXPECT_EQ(sends, 1);
}

// A mail server that never answers holds up nothing: Send returns, the two
// seconds pass, the form closes and the application takes clicks while the
// mail is under way; a later wait sees its failure, and the form comes back
// with its text and the "Feedback Result" sheet.
TEST_F(FeedbackFormTest, ASilentMailServerHoldsUpNoCommand) {
    FeedbackMailer::setSendRunner({});  // the real queue and connection
    auto silent = std::make_unique<testsupport::SilentServer>();
    const int port = silent->port();
    tuckaway::feedbackServices().smtpAccount = [port] {
        tuckaway::SmtpAccount a;
        a.host = "127.0.0.1";
        a.port = static_cast<std::uint16_t>(port);
        a.user = a.sender = tuckaway::test::SmtpTestServer::kUser;
        a.password = "anything";
        a.recipient = "store@tuckaway.test";
        return a;
    };
    openForm();
    runOk("type " + kForm + " control textView \"It flickers a lot.\"\nclick " + kForm +
          " control sendFeedbackButton\nwait 2.5");
    EXPECT_TRUE(form()->isSending());
    EXPECT_EQ(at("ownWindows[title=\"Tuckaway Feedback\"].visible"), false);
    EXPECT_TRUE(at("feedbackMails").empty());
    runOk("wait 100\nmenu Tuckaway/Preferences…");
    EXPECT_EQ(at("ownWindows[class=PrefsWindow].visible"), true);
    EXPECT_TRUE(form()->isSending());

    silent.reset();  // the server goes: the connection is refused at last
    runOk("wait uploads");
    EXPECT_FALSE(form()->isSending());
    EXPECT_EQ(at("feedbackMails[0].sent"), false);
    EXPECT_EQ(at("ownWindows[title=\"Tuckaway Feedback\"].visible"), true);
    EXPECT_EQ(control("textView")["value"], "It flickers a lot.");
    ASSERT_TRUE(form()->notice());
    EXPECT_EQ(at("alerts[-1].message"), "Feedback Result");
}

TEST_F(FeedbackFormTest, TheCrashReportFormAsksAndHandsOnTheAttachments) {
    auto& services = tuckaway::feedbackServices();
    services.previousRunCrashed = [] { return true; };
    services.crashCleared = [] { return false; };
    std::vector<std::pair<std::string, bool>> texts;
    services.crashTextAttachment = [&](const std::string& text, bool profile) { texts.emplace_back(text, profile); };
    openForm();
    EXPECT_EQ(at("ownWindows[title=\"Tuckaway Crash Reporter\"].visible"), true);
    auto controller = tuckaway::currentFeedbackWindowController();
    ASSERT_TRUE(controller);
    auto f = controller->viewController();
    EXPECT_EQ(f->feedbackTitleField->stringValue(), "Ooops, there was a problem");
    EXPECT_EQ(f->feedbackTypePopup->indexOfSelectedItem(), 2);
    EXPECT_FALSE(f->feedbackTypePopup->isEnabled());
    EXPECT_FALSE(f->alwaysSendButton->isHidden());
    EXPECT_EQ(f->alwaysSendButton->title(), "Always Send");
    EXPECT_EQ(f->sendFeedbackButton->title(), "Send Report");
    EXPECT_TRUE(f->sendFeedbackButton->isEnabled());
    EXPECT_EQ(f->cancelButton->title(), "Don't Send");
    EXPECT_EQ(f->textView->placeholderString(), "");  // no minimum to tell of
    EXPECT_EQ(f->descriptionField->stringValue(),
              "The last time you used Tuckaway it unexpectedly quit. Would you like to report it to the Developer?"
              "\n\nPlease describe what you were doing just prior to the crash.");

    // While it runs modally: an empty description is accepted; Send Report
    // stops the run with "send"; Don't Send aborts it.
    controller->setModalForTesting(true);
    f->sendProfileCheckbox->setState(kit::ControlState::off);
    f->sendFeedback();
    EXPECT_EQ(controller->modalResponse(), kit::kModalResponseStop);
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], std::make_pair(std::string(), false));
    EXPECT_EQ(sends, 0);
    EXPECT_EQ(at("feedbackMails").size(), 0u);

    f->cancel();
    EXPECT_EQ(controller->modalResponse(), kit::kModalResponseAbort);

    f->alwaysSendReports();
    EXPECT_EQ(controller->modalResponse(), kit::kModalResponseStop);
    EXPECT_TRUE(kit::UserDefaults::standard().boolForKey("alwaysSendCrashReports"));
    controller->setModalForTesting(false);
}

TEST_F(FeedbackFormTest, TheModalCrashReportRunAnswersSendOrDontSend) {
    auto& services = tuckaway::feedbackServices();
    services.previousRunCrashed = [] { return true; };
    services.crashCleared = [] { return false; };
    int texts = 0;
    services.crashTextAttachment = [&](const std::string&, bool) { ++texts; };
    // A person answers a second after the form appears: the button by its
    // identifier, clicked through the view controller's button.
    auto answerLater = [](const char* button) {
        kit::RunLoop::main().scheduleTimer(1.0, [button] {
            auto controller = tuckaway::currentFeedbackWindowController();
            ASSERT_TRUE(controller);
            auto f = controller->viewController();
            EXPECT_EQ(controller->window()->title(), "Tuckaway Crash Reporter");
            (std::string(button) == "send" ? f->sendFeedbackButton : f->cancelButton)->performClick();
        });
    };
    answerLater("send");
    EXPECT_TRUE(tuckaway::runFeedbackCrashReportForm());
    EXPECT_EQ(texts, 1);
    answerLater("cancel");
    EXPECT_FALSE(tuckaway::runFeedbackCrashReportForm());
    EXPECT_EQ(texts, 1);
    EXPECT_EQ(sends, 0);
}

TEST_F(FeedbackFormTest, TheModalCrashReportRunTakesTheDesktopsQueuedAnswer) {
    auto& services = tuckaway::feedbackServices();
    services.previousRunCrashed = [] { return true; };
    services.crashCleared = [] { return false; };
    std::vector<std::pair<std::string, bool>> texts;
    services.crashTextAttachment = [&](const std::string& text, bool profile) { texts.emplace_back(text, profile); };

    // The description typed, then "Send Report": sent with the words and the
    // profile box as the form shows it (ticked).
    runOk("answer \"Send Report\" text \"It quit while I dragged.\"");
    EXPECT_TRUE(tuckaway::runFeedbackCrashReportForm());
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0], std::make_pair(std::string("It quit while I dragged."), true));
    EXPECT_EQ(at("alerts[-1].message"), "Ooops, there was a problem");
    EXPECT_EQ(at("alerts[-1].buttons"), nlohmann::json::array({"Send Report", "Don't Send", "Always Send"}));
    EXPECT_EQ(at("alerts[-1].answer.text"), "It quit while I dragged.");

    // "Always Send" sends and stores the choice; "Don't Send" does not send.
    runOk("answer \"Always Send\"\nanswer \"Don't Send\"");
    EXPECT_TRUE(tuckaway::runFeedbackCrashReportForm());
    EXPECT_TRUE(kit::UserDefaults::standard().boolForKey("alwaysSendCrashReports"));
    EXPECT_EQ(texts.size(), 2u);
    EXPECT_FALSE(tuckaway::runFeedbackCrashReportForm());
    EXPECT_EQ(texts.size(), 2u);

    // A title that is no button of the form, and no answer at all: not sent,
    // and the next command reports the unanswered form; nothing hangs.
    for (const std::string& queued : {std::string("answer Maybe"), std::string()}) {
        if (!queued.empty()) runOk(queued);
        EXPECT_FALSE(tuckaway::runFeedbackCrashReportForm()) << queued;
        EXPECT_NE(run("wait 0"), 0) << queued;
        EXPECT_EQ(texts.size(), 2u);
    }
    EXPECT_EQ(sends, 0);
}

TEST_F(FeedbackFormTest, AMessageArrivesAtARealMailServer) {
    FeedbackMailer::setSendRunner({});  // the real queue and connection
    tuckaway::test::SmtpTestServer server;
    ASSERT_TRUE(server.ready());
    auto& services = tuckaway::feedbackServices();
    services.smtpAccount = [&] {
        tuckaway::SmtpAccount a;
        a.host = "localhost";
        a.port = static_cast<std::uint16_t>(server.port());
        a.user = a.sender = tuckaway::test::SmtpTestServer::kUser;
        a.password = tuckaway::test::SmtpTestServer::kPassword;
        a.recipient = "store@tuckaway.test";
        a.recipientName = "Tuckaway Store";
        a.caFile = server.caFile();
        return a;
    };
    services.systemInfo = [] { return std::string("Model: Test\nMemory: 8 GB\n"); };
    const std::string settings = home_.path().string() + "/com.tuckaway.Tuckaway.plist";
    std::ofstream(settings) << "<plist/>";
    services.settingsPropertyListPath = [settings] { return settings; };

    openForm();
    runOk("choose " + kForm + " control feedbackTypePopup item Support\ntype " + kForm +
          " control nameField \"Ann Lee\"\ntype " + kForm + " control emailField \"ann@example.com\"\ntype " + kForm +
          " control textView \"a <b> & c\"\nkey return\ntype " + kForm + " control textView \"second\"\nclick " +
          kForm + " control sendFeedbackButton\nwait 2.5\nwait uploads");

    const auto m = server.message();
    ASSERT_TRUE(m.is_object()) << at("feedbackMails").dump() << at("userNotifications").dump();
    EXPECT_EQ(m["headers"]["Subject"], "Tuckaway - Support");
    EXPECT_EQ(m["headers"]["Reply-To"], "Ann Lee <ann@example.com>");
    EXPECT_EQ(m["headers"]["From"], "Tuckaway Feedback <feedback@tuckaway.test>");
    EXPECT_EQ(m["headers"]["To"], "Tuckaway Store <store@tuckaway.test>");
    EXPECT_EQ(m["rcptTos"], nlohmann::json::array({"store@tuckaway.test"}));
    ASSERT_EQ(m["parts"].size(), 3u);
    EXPECT_EQ(m["parts"][0]["contentType"], "text/html");
    // "a &lt;b&gt; &amp; c<br>second<br><br>" in base64:
    EXPECT_EQ(m["parts"][0]["base64"], "YSAmbHQ7YiZndDsgJmFtcDsgYzxicj5zZWNvbmQ8YnI+PGJyPg==");
    EXPECT_EQ(m["parts"][1]["fileName"], "com.tuckaway.Tuckaway.plist");
    EXPECT_EQ(m["parts"][1]["contentType"], "text/plain");
    EXPECT_EQ(m["parts"][2]["fileName"], "system_profile.txt");
    EXPECT_EQ(m["parts"][2]["contentType"], "text/plain");
    EXPECT_EQ(m["parts"][2]["base64"], "TW9kZWw6IFRlc3QKTWVtb3J5OiA4IEdCCg==");  // "Model: Test\nMemory: 8 GB\n"
    EXPECT_EQ(at("userNotifications[-1].title"), "Feedback Result");
    EXPECT_EQ(at("userNotifications[-1].text"), "Feedback sent successfully!");
    EXPECT_EQ(at("feedbackMails[0].sent"), true);
}

TEST_F(FeedbackFormTest, AMissingPasswordOrADroppedConnectionIsReported) {
    FeedbackMailer::setSendRunner({});
    tuckaway::test::SmtpTestServer dropping({.wrongHostCertificate = false, .dropConnections = true});
    ASSERT_TRUE(dropping.ready());
    std::string password;
    tuckaway::feedbackServices().smtpAccount = [&] {
        tuckaway::SmtpAccount a;
        a.host = "localhost";
        a.port = static_cast<std::uint16_t>(dropping.port());
        a.user = a.sender = tuckaway::test::SmtpTestServer::kUser;
        a.password = password;
        a.recipient = "store@tuckaway.test";
        a.caFile = dropping.caFile();
        return a;
    };
    sendOne();
    EXPECT_EQ(at("userNotifications[-1].title"), "Feedback Result");
    EXPECT_EQ(at("userNotifications[-1].text"), "No SMTP password is configured for feedback.");
    EXPECT_EQ(at("feedbackMails[0].sent"), false);
    runOk("key return");  // the "Feedback Result" sheet

    password = "anything";
    sendOne();
    EXPECT_EQ(at("userNotifications[-1].title"), "Feedback Result");
    EXPECT_NE(at("userNotifications[-1].text"), "Feedback sent successfully!");
    EXPECT_EQ(at("feedbackMails[1].sent"), false);
}

}  // namespace
}  // namespace apptest
