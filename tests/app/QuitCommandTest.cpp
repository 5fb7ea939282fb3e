// Quitting Tuckaway through the program: the collapsed windows of a hidden
// application come back too, and a confirmation with no queued answer is a
// script error that leaves everything as it was.

#include <gtest/gtest.h>

#include "collapsed/BaseWindowController.h"
#include "collapsed/CollapsedWindow.h"
#include "driver/AppLauncher.h"
#include "driver/DriverFixture.h"
#include "kit/UserDefaults.h"
#include "model/Logger.h"

namespace apptest {
namespace {

class QuitCommandTest : public drivertest::DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        driver::AppLauncher::install(*session_);
    }
};

TEST_F(QuitCommandTest, QuitShowsAHiddenApplicationsCollapsedWindowsAndRestoresThem) {
    runOk("launch\nwait 1\ndouble-click TextEdit/Notes.txt with cmd+opt\nwait 0.5");
    ASSERT_EQ(at("tuckaway.collapsedWindows").size(), 2u);
    // TextEdit hidden: its collapsed windows are ordered out, as hiding does.
    for (const auto& cw : tuckaway::BaseWindowController::shared().allCollapsedWindows()) cw->orderOut();
    runOk("app hide TextEdit\nwait 0.5\nexpect tuckaway.collapsedWindows[0].visible == false");

    runOk("tuckaway quit\nwait 0.1");
    EXPECT_EQ(at("tuckaway.ended"), true);
    EXPECT_EQ(at("tuckaway.tuckedWindows"), nlohmann::json::array());
    EXPECT_EQ(at("applications[name=TextEdit].windows[title=\"Notes.txt\"].minimised"), false);
    EXPECT_EQ(at("applications[name=TextEdit].windows[title=\"Letter.rtf\"].minimised"), false);
    EXPECT_EQ(at("userNotifications[1].title"), "Tuckaway has been Quit");
}

TEST_F(QuitCommandTest, AConfirmationWithoutAnAnswerIsAScriptErrorAndCancelsTheQuit) {
    runOk("defaults write confirmQuit true\nlaunch\nwait 1\ndouble-click TextEdit/Notes.txt with cmd+opt\nwait 0.5");
    EXPECT_NE(run("tuckaway quit"), 0);
    EXPECT_NE(err_.str().find("was shown with no answer queued"), std::string::npos) << err_.str();
    EXPECT_EQ(at("tuckaway.ended"), false);
    EXPECT_EQ(at("alerts[0].answer"), nullptr);
    EXPECT_EQ(at("applications[name=TextEdit].windows[title=\"Notes.txt\"].minimised"), true);
    ASSERT_EQ(at("userNotifications").size(), 1u);
    EXPECT_EQ(at("userNotifications[0].title"), "Tuckaway is ready to use");

    // A title that is no button of the alert is an error too.
    EXPECT_NE(run("answer Later\ntuckaway quit"), 0);
    EXPECT_NE(err_.str().find("has no button \"Later\""), std::string::npos) << err_.str();
    EXPECT_EQ(at("tuckaway.ended"), false);
}

// The quit removes the debug switches for the next launch; what the rest of
// the run logs (the end's lines: a feedback mail that the end cuts short
// among them) is written as the person had chosen before the quit, and a
// later launch follows the settings again.
TEST_F(QuitCommandTest, TheLinesAfterTheQuitFollowTheDebugLogsAsTheQuitFoundThem) {
    using tuckaway::LogCategory;
    using tuckaway::LogType;
    // The lines that one error line logged now adds to the session's log.
    const auto errorLineWritten = [&](const char* text) {
        const auto before = session_->logSink()->lines().size();
        TKLOG(LogCategory::application, LogType::error, text);
        std::vector<std::string> added;
        const auto lines = session_->logSink()->lines();
        for (auto i = before; i < lines.size(); ++i) added.push_back(lines[i].message);
        return added;
    };
    for (const bool debugLogs : {true, false}) {
        SCOPED_TRACE(debugLogs ? "debug logs on" : "debug logs off");
        start(sim::defaultDesktop());
        driver::AppLauncher::install(*session_);
        runOk(std::string("defaults write enableDebugLogs ") + (debugLogs ? "true" : "false") +
              "\nlaunch\nwait 1\ntuckaway quit\nwait 0.1");
        EXPECT_EQ(at("tuckaway.ended"), true);
        // The setting reads as off now: the logger does not read it.
        EXPECT_FALSE(kit::UserDefaults::standard().boolForKey("enableDebugLogs"));
        const auto added = errorLineWritten("after the quit");
        if (!debugLogs) {
            EXPECT_TRUE(added.empty());
            continue;
        }
        ASSERT_EQ(added.size(), 1u);
        EXPECT_TRUE(added[0].ends_with("> after the quit")) << added[0];
    }
    start(sim::defaultDesktop());
    driver::AppLauncher::install(*session_);
    runOk("launch\nwait 1");
    EXPECT_TRUE(errorLineWritten("the next launch").empty());
}

}  // namespace
}  // namespace apptest
