// The tuckaway program's `launch` command and the dump's "tuckaway" member.

#include <gtest/gtest.h>

#include "driver/AppLauncher.h"
#include "driver/DriverFixture.h"
#include "model/ApplicationDelegate.h"

namespace apptest {
namespace {

// Drives the tuckaway program through the driver session: SetUp installs the launcher on the
// session so that scripts run by runOk understand "launch". One test reads the dump's "tuckaway"
// member before and after launching and checks that a second launch is refused with a message. The
// other checks that ending the session stops the application.
class LaunchCommandTest : public drivertest::DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        // session_ is dereferenced here, so this must come after the fixture's own SetUp has made
        // it.
        driver::AppLauncher::install(*session_);
    }
};

// Before launch the member still answers, with false and two empty arrays rather than an error.
TEST_F(LaunchCommandTest, TheDumpShowsTheApplicationBeforeAndAfterLaunching) {
    EXPECT_EQ(at("tuckaway.launched"), false);
    EXPECT_EQ(at("tuckaway.records"), nlohmann::json::array());
    EXPECT_EQ(at("tuckaway.log"), nlohmann::json::array());

    runOk(R"(
defaults write enableDebugLogs true
launch
double-click TextEdit/Notes.txt
wait 1
)");
    EXPECT_EQ(at("tuckaway.launched"), true);
    EXPECT_EQ(at("tuckaway.records"), nlohmann::json::parse(R"([
        {"pid": 101, "title": "Finder", "eventHandling": 2, "tap": "no tap"},
        {"pid": 102, "title": "TextEdit", "eventHandling": 2, "tap": "no tap"},
        {"pid": 103, "title": "Books", "eventHandling": 1, "tap": "enabled"}])"));

    // The double-click left Notes.txt collapsed, so there is exactly one collapsed window to read.
    const auto cw = at("tuckaway.collapsedWindows[0]");
    EXPECT_EQ(cw["title"], "Notes.txt");
    EXPECT_EQ(cw["pid"], 102);
    EXPECT_EQ(cw["tkAction"], 0);
    EXPECT_EQ(cw["visible"], true);
    EXPECT_EQ(cw["key"], true);
    EXPECT_EQ(cw["main"], true);
    EXPECT_EQ(cw["level"], 0);
    EXPECT_EQ(cw["frame"][2], 640);
    const auto tucked = at("tuckaway.tuckedWindows[0]");
    EXPECT_EQ(tucked["title"], "Notes.txt");
    EXPECT_EQ(tucked["owner"], "TextEdit");
    // The tucked entry refers to its collapsed window by that window's number, which links the two
    // lists.
    EXPECT_EQ(tucked["collapsedWindowNumber"], cw["number"]);

    runOk("expect tuckaway.log[message=\"Starting point\"].category == \"tuck\"");
    EXPECT_EQ(at("tuckaway.log[message=\"Starting point\"].level"), "Info");

    // A non-zero result means the command failed, and its reason is written to err_.
    EXPECT_NE(run("launch"), 0);
    EXPECT_NE(err_.str().find("launch: the application has been launched already"), std::string::npos);
}

TEST_F(LaunchCommandTest, TheEndOfTheSessionStopsTheApplication) {
    runOk("launch");
    ASSERT_TRUE(tuckaway::appDelegate());
    // Dropping the session ends it; time_.settle() lets the pending shutdown run before the
    // delegate is checked.
    session_.reset();
    time_.settle();
    EXPECT_FALSE(tuckaway::appDelegate());
}

}  // namespace
}  // namespace apptest
