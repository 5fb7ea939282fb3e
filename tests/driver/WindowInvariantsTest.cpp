// The window invariants (docs/ui.md, "Window invariants"): each rule broken
// by hand in the facts and reported by its name, a sound state passing, and
// the check on the running application through `check windows` and
// --check-windows.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "DriverFixture.h"
#include "driver/AppLauncher.h"
#include "driver/WindowInvariants.h"
#include "platform/WindowInfo.h"
#include "ui/Application.h"
#include "ui/Window.h"

namespace {

using driver::WindowInvariants;
using State = WindowInvariants::State;
using Facts = WindowInvariants::WindowFacts;

// Tuckaway active on space 1 with the preference window (#10) active and key,
// its sheet (#11) hanging from it, a strip of TextEdit's (#12) behind them, and
// About (#13) ordered out. The stack: the sheet, the window, TextEdit's
// window (#50), the strip.
State soundState() {
    State s;
    s.running = true;
    s.active = true;
    auto window = [](platform::WindowNumber n, std::string title) {
        Facts f;
        f.number = n;
        f.title = std::move(title);
        f.shown = f.onCurrentSpace = true;
        f.space = 1;
        f.canBecomeKey = true;
        return f;
    };
    Facts prefs = window(10, "Actions");
    prefs.drawsActive = true;
    Facts sheet = window(11, "New Action");
    sheet.sheetParent = 10;
    sheet.drawsActive = true;
    Facts strip = window(12, "Notes.txt");
    strip.canBecomeKey = false;
    strip.collapsed = true;
    strip.application = "TextEdit";
    Facts about = window(13, "About Tuckaway");
    about.shown = about.onCurrentSpace = false;
    s.windows = {prefs, sheet, strip, about};
    s.stack = {{11, 0}, {10, 0}, {50, 0}, {12, 0}};
    s.keyWindow = 11;
    s.activeWindow = 10;
    s.closeWindowTarget = 0;  // a sheet hangs: Close Window closes nothing
    s.ourMenusShow = true;
    s.applicationMenuTitle = s.plainApplicationMenuTitle = "Application";
    s.openMenus = {{"the contextual menu", false}};
    return s;
}

Facts& window(State& s, platform::WindowNumber number) {
    for (auto& w : s.windows)
        if (w.number == number) return w;
    ADD_FAILURE() << "no window " << number;
    return s.windows.front();
}

TEST(WindowInvariants, ASoundStateBreaksNothing) {
    EXPECT_EQ(WindowInvariants::describe(WindowInvariants::check(soundState())), "");
    // The strip made active instead: no window takes the keys, and the
    // application menu speaks for TextEdit.
    State s = soundState();
    window(s, 11).shown = window(s, 11).onCurrentSpace = false;
    window(s, 11).drawsActive = window(s, 10).drawsActive = false;
    s.stack.erase(s.stack.begin());
    window(s, 12).drawsActive = true;
    s.keyWindow = 0;
    s.activeWindow = 12;
    s.closeWindowTarget = 12;
    s.applicationMenuTitle = "TextEdit";
    EXPECT_EQ(WindowInvariants::describe(WindowInvariants::check(s)), "");
    // Another application in front: the menu bar shows its menus, and what
    // our application menu is titled is seen by no one.
    s = soundState();
    s.active = s.ourMenusShow = false;
    window(s, 10).drawsActive = window(s, 11).drawsActive = false;
    s.applicationMenuTitle = "TextEdit";
    EXPECT_EQ(WindowInvariants::describe(WindowInvariants::check(s)), "");
    // A field of the key sheet draws its caret; then an alert at the
    // modal-panel level hanging from no window holds the keys for a while,
    // the preference window still drawn active.
    s = soundState();
    window(s, 11).fieldsDrawingFocus = {"nameField"};
    EXPECT_EQ(WindowInvariants::describe(WindowInvariants::check(s)), "");
    window(s, 11).fieldsDrawingFocus.clear();
    Facts alert = window(s, 13);
    alert.number = 14;
    alert.title = "Quit";
    alert.shown = alert.onCurrentSpace = alert.canBecomeKey = true;
    alert.level = platform::kModalPanelWindowLevel;
    alert.fieldsDrawingFocus = {"answerField"};
    s.windows.push_back(alert);
    s.stack.insert(s.stack.begin(), {14, platform::kModalPanelWindowLevel});
    s.keyWindow = 14;
    EXPECT_EQ(WindowInvariants::describe(WindowInvariants::check(s)), "");
}

TEST(WindowInvariants, NothingIsCheckedWhileTuckawayDoesNotRun) {
    State s = soundState();
    s.running = false;
    s.activeWindow = 99;  // would break several rules
    EXPECT_TRUE(WindowInvariants::check(s).empty());
}

struct Broken {
    const char* what;
    std::function<void(State&)> breakIt;
    const char* invariant;
    const char* found;  // a part of what is reported
};

class WindowInvariantsBroken : public ::testing::TestWithParam<Broken> {};

TEST_P(WindowInvariantsBroken, IsReportedByItsName) {
    State s = soundState();
    GetParam().breakIt(s);
    const auto broken = WindowInvariants::check(s);
    ASSERT_FALSE(broken.empty()) << GetParam().what;
    EXPECT_EQ(broken.front().invariant, GetParam().invariant) << WindowInvariants::describe(broken);
    EXPECT_NE(broken.front().found.find(GetParam().found), std::string::npos) << broken.front().found;
}

INSTANTIATE_TEST_SUITE_P(
    EachRule, WindowInvariantsBroken,
    ::testing::Values(
        Broken{"the sheet shows, its window was ordered out",
               [](State& s) {
                   window(s, 10).shown = window(s, 10).onCurrentSpace = false;
                   window(s, 10).drawsActive = false;
                   s.stack.erase(s.stack.begin() + 1);
               },
               "sheet-above-window", "the sheet #11 \"New Action\" of #10 \"Actions\" shows while its window does not"},
        Broken{"another window came between the sheet and its window",
               [](State& s) { std::swap(s.stack[1], s.stack[2]); }, "sheet-above-window",
               "stands above #50, not directly above its window"},
        Broken{"the sheet stayed on the normal level, its window floats",
               [](State& s) { s.stack[1].level = platform::kFloatingWindowLevel; }, "sheet-above-window",
               "is at level 0, its window at 3"},
        Broken{"the sheet on the other space",
               [](State& s) {
                   window(s, 11).space = 2;
                   window(s, 11).onCurrentSpace = false;
               },
               "sheet-above-window", "is on space 2, its window on space 1"},
        Broken{"drawn active while another application is active",
               [](State& s) {
                   s.active = false;
                   window(s, 11).drawsActive = false;
               },
               "drawn-active", "#10 \"Actions\" draws active while Tuckaway is not the active application"},
        Broken{"drawn active while hidden", [](State& s) { s.hidden = true; }, "drawn-active",
               "while Tuckaway is hidden"},
        Broken{"two windows draw active", [](State& s) { window(s, 12).drawsActive = true; }, "drawn-active",
               "more than one window draws active: #10 \"Actions\", #12 \"Notes.txt\""},
        Broken{"the key window was ordered out",
               [](State& s) {
                   s.keyWindow = 13;
                   window(s, 11).drawsActive = false;
               },
               "key-on-current-space", "the key window #13 \"About Tuckaway\" does not show"},
        Broken{"the key window is on the other space",
               [](State& s) {
                   window(s, 11).onCurrentSpace = window(s, 10).onCurrentSpace = false;
                   window(s, 11).space = window(s, 10).space = 2;
               },
               "key-on-current-space", "the key window #11 \"New Action\" is on space 2, not the current one"},
        Broken{"the key window lies on no screen", [](State& s) { window(s, 11).onAScreen = false; },
               "key-on-current-space", "lies on no screen"},
        Broken{"nothing active while the strip shows",
               [](State& s) {
                   s.activeWindow = 0;
                   s.keyWindow = 0;
                   window(s, 10).drawsActive = window(s, 11).drawsActive = false;
                   window(s, 10).shown = window(s, 10).onCurrentSpace = false;
                   window(s, 11).shown = window(s, 11).onCurrentSpace = false;
                   s.stack = {{50, 0}, {12, 0}};
               },
               "one-active", "no window is active while #12 \"Notes.txt\" shows (key window: none)"},
        Broken{"the active window was ordered out",
               [](State& s) {
                   s.activeWindow = 13;
                   s.keyWindow = 0;
                   window(s, 10).drawsActive = window(s, 11).drawsActive = false;
               },
               "active-is-shown", "the active window #13 \"About Tuckaway\" does not show"},
        Broken{"the active window is on the other space, the key none",
               [](State& s) {
                   s.keyWindow = 0;
                   window(s, 10).drawsActive = window(s, 11).drawsActive = false;
                   window(s, 10).onCurrentSpace = window(s, 11).onCurrentSpace = false;
                   window(s, 10).space = window(s, 11).space = 2;
               },
               "active-is-shown", "the active window #10 \"Actions\" is on space 2, not the current one"},
        Broken{"a window that is not the active one draws active",
               [](State& s) {
                   window(s, 10).drawsActive = window(s, 11).drawsActive = false;
                   window(s, 12).drawsActive = true;
               },
               "active-is-shown", "#12 \"Notes.txt\" draws active but the active window is #10 \"Actions\""},
        Broken{"Close Window would close the strip behind the active window",
               [](State& s) { s.closeWindowTarget = 12; }, "commands-follow-active",
               "Close Window would close #12 \"Notes.txt\" but the active window is #10 \"Actions\""},
        Broken{"the application menu speaks for TextEdit while the preference window is active",
               [](State& s) { s.applicationMenuTitle = "TextEdit"; }, "commands-follow-active",
               "the application menu names \"TextEdit\" but the active window is #10 \"Actions\""},
        Broken{"the application menu speaks for another application than the strip's",
               [](State& s) {
                   s.activeWindow = 12;
                   s.keyWindow = 0;
                   window(s, 10).drawsActive = window(s, 11).drawsActive = false;
                   window(s, 12).drawsActive = true;
                   s.applicationMenuTitle = "Finder";
               },
               "commands-follow-active", "names \"Finder\" but the active window is #12 \"Notes.txt\" of \"TextEdit\""},
        Broken{"the contextual menu is open over a window that went",
               [](State& s) { s.openMenus.front().anchorGone = true; }, "menus-anchored",
               "the contextual menu is open over what has gone"},
        Broken{"a field of the window under the key sheet draws its caret",
               [](State& s) { window(s, 10).fieldsDrawingFocus = {"nameField"}; }, "focus-follows-keys",
               "the field nameField of #10 \"Actions\" draws focus but the key window is #11 \"New Action\""},
        Broken{"a field draws its caret while another application is active",
               [](State& s) {
                   s.active = s.ourMenusShow = false;
                   window(s, 10).drawsActive = window(s, 11).drawsActive = false;
                   window(s, 11).fieldsDrawingFocus = {"\"Ann\""};
               },
               "focus-follows-keys",
               "the field \"Ann\" of #11 \"New Action\" draws focus while Tuckaway is not the active application"},
        Broken{"a field draws its caret while Tuckaway is hidden",
               [](State& s) {
                   s.hidden = true;
                   window(s, 10).drawsActive = window(s, 11).drawsActive = false;
                   window(s, 11).fieldsDrawingFocus = {"nameField"};
               },
               "focus-follows-keys", "draws focus while Tuckaway is hidden"},
        Broken{"the keys went to About while the preference window draws active",
               [](State& s) {
                   window(s, 13).shown = window(s, 13).onCurrentSpace = true;
                   s.stack.insert(s.stack.begin(), {13, 0});
                   s.keyWindow = 13;
               },
               "focus-follows-keys",
               "the key window #13 \"About Tuckaway\" is not drawn active (drawn active: #10 \"Actions\")"},
        Broken{"the preference window draws active and nothing of ours is key",
               [](State& s) {
                   s.keyWindow = 0;
                   window(s, 11).drawsActive = false;
               },
               "focus-follows-keys", "#10 \"Actions\" draws active but the key window is none"},
        // Questions, as they asked: the quit's confirmation (#14) while ...
        Broken{"a question asked while hidden",
               [](State& s) { s.questions = {{"Quit?", 14, true, true, true, 0}}; }, "questions-show",
               "\"Quit?\" was asked while Tuckaway was hidden"},
        Broken{"a question asked behind another application",
               [](State& s) { s.questions = {{"Quit?", 14, false, false, true, 0}}; }, "questions-show",
               "while Tuckaway was not the active application"},
        Broken{"a question asked off the current space",
               [](State& s) { s.questions = {{"Quit?", 14, true, false, false, 0}}; }, "questions-show",
               "while its window #14 was not on screen here"},
        Broken{"a question asked behind the preference window",
               [](State& s) { s.questions = {{"Quit?", 14, true, false, true, 10}}; }, "questions-show",
               "\"Quit?\" was asked behind #10 \"Actions\""},
        // A quit refused by the sheet's field, and what the person then sees.
        Broken{"a refused quit left Tuckaway behind another application",
               [](State& s) {
                   s.refusal = {{11, "marginField"}};
                   s.active = s.ourMenusShow = false;
                   window(s, 10).drawsActive = window(s, 11).drawsActive = false;
               },
               "refusals-show", "the quit refused by marginField of #11 \"New Action\" left Tuckaway behind another application"},
        Broken{"a refused quit left its window on another space",
               [](State& s) {
                   s.refusal = {{13, "nameField"}};
               },
               "refusals-show", "the quit refused by nameField of #13 \"About Tuckaway\" left its window away"},
        Broken{"a refused quit left the keys with another window",
               [](State& s) {
                   s.refusal = {{12, ""}};
               },
               "refusals-show", "the quit refused by a field of #12 \"Notes.txt\" left the keys with #11"},
        Broken{"a refused quit left the field without its caret",
               [](State& s) { s.refusal = {{11, "marginField"}}; }, "refusals-show",
               "left the field without its caret"}));

TEST(WindowInvariants, QuestionsSeenAndARefusalShownBreakNothing) {
    State s = soundState();
    // Asked in front of ours, active and shown; refused by the key sheet's
    // field, which draws its caret.
    s.questions = {{"Quit?", 11, true, false, true, 0}, {"Reset?", 11, true, false, true, 0}};
    s.refusal = {{11, "marginField"}};
    window(s, 11).fieldsDrawingFocus = {"marginField"};
    EXPECT_EQ(WindowInvariants::describe(WindowInvariants::check(s)), "");
    // Refused by the preference window's field while its sheet hangs: the
    // sheet came with it and has the keys.
    window(s, 11).fieldsDrawingFocus.clear();
    s.refusal = {{10, "heightField"}};
    EXPECT_EQ(WindowInvariants::describe(WindowInvariants::check(s)), "");
}

TEST(WindowInvariants, SeveralBrokenRulesAreAllNamedInOrder) {
    State s = soundState();
    s.hidden = false;
    s.closeWindowTarget = 12;
    s.openMenus.push_back({"the list of a pop-up", true});
    window(s, 12).drawsActive = true;
    EXPECT_EQ(WindowInvariants::describe(WindowInvariants::check(s)),
              "drawn-active: more than one window draws active: #10 \"Actions\", #12 \"Notes.txt\" | "
              "active-is-shown: #12 \"Notes.txt\" draws active but the active window is #10 \"Actions\" | "
              "commands-follow-active: Close Window would close #12 \"Notes.txt\" but the active window is "
              "#10 \"Actions\" | menus-anchored: the list of a pop-up is open over what has gone");
}

// The check on the running application.
class WindowCheckTest : public drivertest::DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        driver::AppLauncher::install(*session_);
    }
};

TEST_F(WindowCheckTest, PassesBeforeLaunchAndOnASoundDesktop) {
    runOk("check windows\n");
    runOk(R"(
launch
wait 1
dock click Tuckaway
menu Tuckaway/Preferences…
click Actions control addAction
wait 0.5
check windows
expect ownWindows[title="New Action"].onScreen == true
)");
}

// Right after a change of the desktop, before its notices reach Tuckaway (a
// switch of spaces here), nothing is judged: the command says so, and the
// check after every line waits for the first line that ends settled.
TEST_F(WindowCheckTest, TheStateIsJudgedOnceTuckawayHasHeardOfTheChange) {
    runOk("launch\nwait 1\nmenu status/About Tuckaway\nwait 0.5\n");
    EXPECT_EQ(run("space switch 2\ncheck windows\n"), 1);
    EXPECT_NE(err_.str().find("test.tk:2: check windows: the desktop's notices of the last change have not reached "
                              "Tuckaway yet"),
              std::string::npos)
        << err_.str();
    err_.str("");
    driver::ScriptRunner runner(*session_, out_, err_);
    runner.setCheckWindows(true);
    EXPECT_EQ(runner.runText("space switch 1\nwait 0.5\ncheck windows\n", "settled.tk"), 0) << err_.str();
}

TEST_F(WindowCheckTest, AKeyWindowOrderedOutIsReportedByTheCommandAndAfterEveryLine) {
    runOk("launch\nwait 1\ndock click Tuckaway\nmenu Tuckaway/About Tuckaway\nwait 0.5\n");
    auto& app = kit::Application::shared();
    auto about = app.keyWindow();
    ASSERT_TRUE(about);
    // Out of sight behind the owner's back: the keys stay with it.
    about->orderOut();
    app.setKeyWindow(about.get());
    const std::string found = "key-on-current-space: the key window #" + std::to_string(about->windowNumber()) +
                              " \"About Tuckaway\" does not show";

    EXPECT_EQ(run("echo before\ncheck windows\necho after\n"), 1);
    EXPECT_NE(err_.str().find("test.tk:2: check windows failed: " + found), std::string::npos) << err_.str();
    EXPECT_EQ(out_.str().find("after"), std::string::npos);

    // With the check after every line, the first line that leaves it so
    // fails; lines that only look are not checked.
    err_.str("");
    driver::ScriptRunner runner(*session_, out_, err_);
    runner.setCheckWindows(true);
    EXPECT_EQ(runner.runText("# a comment is no command\necho one\ndump time\npointer 700,450\n", "every.tk"), 1);
    EXPECT_NE(err_.str().find("every.tk:4: check windows failed: " + found), std::string::npos) << err_.str();
}

// The dump counts the checks: judged, passed unjudged while the desktop's
// notices were on their way, and with no Tuckaway running.
TEST_F(WindowCheckTest, TheDumpCountsTheChecksMadeAndThoseThatJudgedNothing) {
    driver::ScriptRunner runner(*session_, out_, err_);
    runner.setCheckWindows(true);
    // Before launch: the defaults line is checked idly; the dump is not checked.
    EXPECT_EQ(runner.runText("defaults write confirmQuit true\ndump windowChecks\n", "idle.tk"), 0) << err_.str();
    EXPECT_EQ(session_->windowCheckCounts().idle, 1u);
    EXPECT_EQ(session_->windowCheckCounts().made, 0u);
    runOk("launch\nwait 1\n");  // not checked: the fixture's runner has no check
    // The two switches leave their notices on the way; the wait is judged.
    EXPECT_EQ(runner.runText("space switch 2\nspace switch 1\nwait 0.5\n", "run.tk"), 0) << err_.str();
    EXPECT_EQ(session_->windowCheckCounts().made, 1u);
    EXPECT_EQ(session_->windowCheckCounts().unsettled, 2u);
    runOk("expect windowChecks == {\"made\": 1, \"unsettled\": 2, \"idle\": 1, \"questions\": 0, \"refusals\": 0}\n");
}

// Launched with the preference window's Applications pane in front, a
// rule's title-bar height being edited to "2" (the field takes 10 to 100).
const std::string kHeightRefused =
    "launch\nwait 1\ndock click Tuckaway\nmenu Tuckaway/Preferences…\nclick Actions control Applications\n"
    "pick Applications control appTableView row 0\ntype Applications control titlebarHeightTextField \"2\"\n";

// A refused quit and the quit's question, each judged once at the next
// check that judges the state: both show here.
TEST_F(WindowCheckTest, ARefusedQuitAndAQuestionAreJudgedAndCounted) {
    runOk("defaults write confirmQuit true\n" + kHeightRefused + "menu status/Send Feedback…\nwait 0.5\n");
    driver::ScriptRunner runner(*session_, out_, err_);
    runner.setCheckWindows(true);
    EXPECT_EQ(runner.runText("app hide Tuckaway\nwait 0.5\nsystem logout\nwait 1\n", "refused.tk"), 0) << err_.str();
    EXPECT_EQ(session_->windowCheckCounts().refusals, 1u);
    EXPECT_EQ(session_->windowCheckCounts().questions, 0u);
    EXPECT_EQ(runner.runText("key 5\nkey return\nanswer \"Cancel Quit\"\napp hide Tuckaway\nwait 0.5\n"
                             "system logout\nwait 1\n",
                             "asked.tk"),
              0)
        << err_.str();
    EXPECT_EQ(session_->windowCheckCounts().refusals, 1u);
    EXPECT_EQ(session_->windowCheckCounts().questions, 1u);
    runOk("expect alerts[-1].seen == true\nexpect tuckaway.ended == false\n");
}

// What the person sees after a refusal is judged by the check that follows
// it: here the refusing window is put out of sight behind the owner's back
// before the check.
TEST_F(WindowCheckTest, ARefusalThatDoesNotShowIsReported) {
    runOk(kHeightRefused + "menu status/About Tuckaway\nwait 0.5\nsystem logout\n");
    auto& app = kit::Application::shared();
    auto prefs = app.keyWindow();
    ASSERT_TRUE(prefs);
    ASSERT_EQ(app.refusedQuits().window, prefs->windowNumber());
    app.setKeyWindow(nullptr);
    EXPECT_EQ(run("wait 1\ncheck windows\n"), 1);
    EXPECT_NE(err_.str().find("refusals-show: the quit refused by titlebarHeightTextField of #" +
                              std::to_string(prefs->windowNumber()) + " \"Applications\" left the keys with none"),
              std::string::npos)
        << err_.str();
    // Judged once: the next check passes it by.
    err_.str("");
    app.setKeyWindow(prefs.get());
    EXPECT_EQ(run("check windows\n"), 0) << err_.str();
}

}  // namespace
