// The program's commands that work our windows' controls (on the window of
// every control), the dump's list of controls, and a picture of that window.

#include <gtest/gtest.h>

#include <filesystem>

#include "driver/AppLauncher.h"
#include "driver/DriverFixture.h"
#include "ui/Application.h"
#include "ui/Window.h"

namespace apptest {
namespace {

// Fixture that installs the launcher, launches Tuckaway and opens the "Controls" gallery with the
// demo command, so every test starts with that window shown.
class ControlCommandTest : public drivertest::DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        driver::AppLauncher::install(*session_);
        // The gallery shows with Tuckaway activated; the activation settles.
        runOk("launch\nwait 1\ndemo controls\nwait 0.1");
    }
    // Builds the path to a control of the Controls window by its identifier. The identifier is put
    // in quotes in the path.
    nlohmann::json control(const std::string& name) {
        return at("ownWindows[title=Controls].controls[identifier=\"" + name + "\"]");
    }
};

TEST_F(ControlCommandTest, EachCommandIsAPersonsGestureAtTheControl) {
    // Controls are named by title ("Play sounds", Right, Options) or by identifier. showThumbnails
    // is unticked twice and still ends at state 0, so untick sets the state rather than toggling
    // it.
    runOk(R"(
tick Controls control "Play sounds"
untick Controls control showThumbnails
untick Controls control showThumbnails
click Controls control Right
choose Controls control sound item Bottle
slide Controls control opacity to 0.4
step Controls control marginStepper up
record Controls control shortcut ctrl+shift+t
click Controls control Options
tick Controls control live
)");
    EXPECT_EQ(control("playSounds")["state"], 1);
    EXPECT_EQ(control("showThumbnails")["state"], 0);
    // Clicking the Right radio button also turns Left off.
    EXPECT_EQ(at("ownWindows[title=Controls].controls[title=Right].state"), 1);
    EXPECT_EQ(at("ownWindows[title=Controls].controls[title=Left].state"), 0);
    EXPECT_EQ(control("sound")["value"], "Bottle");
    EXPECT_EQ(control("sound")["open"], false);
    EXPECT_NEAR(control("opacity")["value"].get<double>(), 0.4, 1e-9);
    EXPECT_EQ(control("marginStepper")["value"], 25);
    EXPECT_EQ(control("margin")["value"], "25");  // the stepper's action
    // The recorded ctrl+shift+t shows as the control and shift key symbols followed by a capital
    // T.
    EXPECT_EQ(control("shortcut")["value"], "\u2303\u21E7T");
    // Clicking the Options tab selects the tab whose identifier is "options".
    EXPECT_EQ(control("tabs")["selectedIdentifier"], "options");
    EXPECT_EQ(control("live")["state"], 1);
}

TEST_F(ControlCommandTest, TypingIsAKeyPerCharacterAndAnInvalidNumberTurnsTheFieldRed) {
    // "1x" goes in one key per character. The letter makes the margin an invalid number, so the
    // field turns red (RGBA 1, 0, 0, 0.2) and keeps the focus.
    runOk(R"(
type Controls control margin "1x"
)");
    EXPECT_EQ(control("margin")["value"], "1x");
    EXPECT_EQ(control("margin")["firstResponder"], true);
    EXPECT_EQ(control("margin")["background"], nlohmann::json::parse("[1, 0, 0, 0.2]"));
    // Delete takes off the x, and Return ends the edit. The field turns white again and its action
    // sets the stepper to 1.
    runOk("key delete\nkey return");
    EXPECT_EQ(control("margin")["value"], "1");
    EXPECT_EQ(control("margin")["background"], nlohmann::json::parse("[1, 1, 1, 1]"));
    EXPECT_EQ(control("marginStepper")["value"], 1);  // the field's action
    // Tab moves the focus out of the margin field.
    runOk("key tab");
    EXPECT_EQ(control("margin")["firstResponder"], false);
    // A space, capitals and "!" all have keys and can be typed, unlike "é" in the mistakes test.
    runOk("type Controls control name \"Tuck Away!\"");
    EXPECT_EQ(control("name")["value"], "Tuck Away!");
}

TEST_F(ControlCommandTest, PickingRowsSelectsThemAndFocusesTheTable) {
    // The second pick is made with cmd, so row 3 is added to the selection and row 1 stays
    // selected.
    runOk(R"(
pick Controls control rules row 1
pick Controls control rules row 3 with cmd
)");
    EXPECT_EQ(control("rules")["selection"], nlohmann::json::parse("[1, 3]"));
    EXPECT_EQ(control("rules")["firstResponder"], true);
    EXPECT_EQ(control("rules")["rows"][0]["app"], "Safari");
    // Choosing in a row's pop-up cell also selects that row alone, replacing rows 1 and 3.
    runOk("choose Controls control rules row 0 column action item Minimise");
    EXPECT_EQ(control("rules")["rows"][0]["action"], "Minimise");
    EXPECT_EQ(control("rules")["selection"], nlohmann::json::parse("[0]"));
    // A row out of sight: the scroller's knob is dragged first.
    EXPECT_EQ(control("rules")["visibleRows"].back(), 11);
    // Picking row 15 scrolls only until row 15 is the last visible row.
    runOk("pick Controls control rules row 15");
    EXPECT_EQ(control("rules")["selection"], nlohmann::json::parse("[15]"));
    EXPECT_EQ(control("rules")["visibleRows"].back(), 15);
    // Row 1 is above the view after the scroll to row 15, so choosing in it scrolls back up.
    runOk("choose Controls control rules row 1 column action item Tuck");
    EXPECT_EQ(control("rules")["rows"][1]["action"], "Tuck");
    EXPECT_EQ(control("rules")["visibleRows"][0], 1);  // scrolled just enough
}

// Each wrong line must fail with status 1, and the error text must contain its reason.
TEST_F(ControlCommandTest, MistakesSayWhatIsWrong) {
    struct Case {
        std::string line, reason;
    };
    // The cases cover a window that is not ours, an unknown control, the wrong kind of control, a
    // disabled item, a missing item, a row past the 16 rows, a column with no pop-up cells, a
    // table choice without row and column, an item outside a cell's list, and a character that no
    // key types.
    for (const auto& c : {Case{"click Nothing control x", "none of our windows is titled \"Nothing\""},
                          Case{"click Controls control nothing", "\"Controls\" has no control titled or identified \"nothing\""},
                          Case{"tick Controls control sound", "\"sound\" is a popUp, not a check box or radio button"},
                          Case{"choose Controls control sound item Glass", "the item \"Glass\" of \"sound\" is disabled"},
                          Case{"choose Controls control sound item Frog", "has no item \"Frog\""},
                          Case{"pick Controls control rules row 40", "\"rules\" has 16 rows"},
                          Case{"choose Controls control rules row 0 column app item x", "has no pop-up cells"},
                          Case{"choose Controls control rules item Hide", "say `row N column ID`"},
                          Case{"choose Controls control rules row 0 column action item Frog", "is not in its list"},
                          Case{"type Controls control name \"\u00e9\"", "no key of the keyboard types"}}) {
        // The error text is emptied for each case, so a reason printed for an earlier line cannot
        // match a later one.
        err_.str("");
        EXPECT_EQ(run(c.line), 1) << c.line;
        EXPECT_NE(err_.str().find(c.reason), std::string::npos) << c.line << ": " << err_.str();
    }
    // A disabled item leaves the list closed and the choice as it was.
    EXPECT_EQ(control("sound")["open"], false);
    // The refused choice of Glass leaves Basso, the value it held before.
    EXPECT_EQ(control("sound")["value"], "Basso");
}

TEST_F(ControlCommandTest, AControlUnderAnotherWindowIsNotClickedThrough) {
    // TextEdit opens a window over the whole of ours: a click on a control
    // names what lies there and reaches neither the control nor TextEdit.
    const auto frame = at("ownWindows[title=Controls].frame");
    // Cover is opened with exactly the frame of the Controls window, so it lies over every control
    // in it.
    runOk("window open TextEdit Cover " + frame[0].dump() + "," + frame[1].dump() + "," + frame[2].dump() + "," +
          frame[3].dump() + "\nwait 0.1");
    const std::string box = "ownWindows[title=Controls].controls[title=\"Play sounds\"].state";
    // The box's state and the frontmost application are read before the tick, so the tick can be
    // shown to have changed neither.
    const auto before = at(box);
    const auto frontmost = at("frontmost.name");
    EXPECT_EQ(run("tick Controls control \"Play sounds\""), 1);
    // The error names the script and line (test.tk:1), the control, its window, and the window
    // lying over it.
    EXPECT_NE(err_.str().find("test.tk:1: at \"Play sounds\" in \"Controls\" lies TextEdit's window \u201cCover\u201d"),
              std::string::npos)
        << err_.str();
    EXPECT_EQ(at(box), before);
    EXPECT_EQ(at("frontmost.name"), frontmost);
}

TEST_F(ControlCommandTest, PictureOfTheWindowOfEveryControl) {
    // Written for a person to look at: tuckaway-controls.png in the
    // temporary folder.
    std::shared_ptr<kit::Window> window;
    // Finds the Controls window among the application's windows by title; if several matched, the
    // last one is kept.
    for (const auto& w : kit::Application::shared().windows())
        if (w->title() == "Controls") window = w;
    ASSERT_TRUE(window);
    // Before the picture: a ticked box, a picked row, a red margin field and the sound pop-up
    // opened by a click.
    runOk("tick Controls control \"Play sounds\"\npick Controls control rules row 2\n"
          "type Controls control margin \"1x\"\nclick Controls control sound");
    std::string error;
    auto path = std::filesystem::temp_directory_path() / "tuckaway-controls.png";
    ASSERT_TRUE(window->writePNG(path, &error, 2)) << error;
    // The only check on the picture is that more than 10000 bytes were written.
    EXPECT_GT(std::filesystem::file_size(path), 10000u);
    // The open list of the pop-up is a window of its own.
    std::shared_ptr<kit::Window> list;
    // The pop-up's open list is the visible window at a level above the Controls window.
    for (const auto& w : kit::Application::shared().windows())
        if (w->isVisible() && w->level() > window->level()) list = w;
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->writePNG(std::filesystem::temp_directory_path() / "tuckaway-controls-list.png", &error, 2))
        << error;
    // A third picture shows the window after the Options tab is clicked.
    runOk("click Controls control Options");
    ASSERT_TRUE(window->writePNG(std::filesystem::temp_directory_path() / "tuckaway-controls-options.png", &error, 2))
        << error;
}

}  // namespace
}  // namespace apptest
