// Commands run on the embedded desktop through a session: what they change,
// what they print, and how failures read.

#include <gtest/gtest.h>

#include <fstream>

#include "DriverFixture.h"
#include "driver/CommandLexer.h"
#include "driver/CommandParser.h"

namespace {

using drivertest::DriverFixture;

// SessionTest adds nothing to DriverFixture: every test below uses the fixture's session_, out_,
// err_ and its helpers run, runOk, at and posted.
class SessionTest : public DriverFixture {};

TEST_F(SessionTest, MinimisedThroughAccessibilityLeavesTheScreenAndComesBackFromTheDock) {
    // The window number is saved before minimising so it can be compared against the onScreen
    // list, whose first entry is the window in front of all others.
    const auto number = at("applications[name=TextEdit].windows[title=\"Notes.txt\"].number");
    runOk(R"(
window minimize TextEdit/Notes.txt
wait 0.1
expect applications[name=TextEdit].windows[title="Notes.txt"].minimised == true
expect applications[name=TextEdit].windows[title="Notes.txt"].onScreen == false
)");
    // No entry of onScreen may equal the saved number, so the window has really left the screen
    // and is not only flagged as minimised.
    for (const auto& n : at("onScreen")) EXPECT_NE(n, number);
    // posted counts accessibility notifications: exactly one miniaturize so far and no
    // deminiaturize, which the second block then expects to reach exactly one.
    EXPECT_EQ(posted("AXWindowMiniaturized"), 1);
    EXPECT_EQ(posted("AXWindowDeminiaturized"), 0);

    runOk(R"(
window restore-from-dock TextEdit/Notes.txt
wait 0.1
expect applications[name=TextEdit].windows[title="Notes.txt"].minimised == false
expect applications[name=TextEdit].windows[title="Notes.txt"].onScreen == true
expect frontmost.name == "TextEdit"
)");
    // A restore from the Dock must put the window back at index 0 of onScreen, in front of every
    // other window, not just make it visible.
    EXPECT_EQ(at("onScreen[0]"), number) << "back in front of every window";
    EXPECT_EQ(posted("AXWindowDeminiaturized"), 1);
}

TEST_F(SessionTest, RaiseThroughAccessibilityBringsAMinimisedWindowBack) {
    // One deminiaturize after raising Letter.rtf means the raise itself brought back the window
    // minimised as TextEdit#2.
    runOk("window minimize TextEdit#2\nwait 0.1\nwindow raise TextEdit/Letter.rtf\nwait 0.1");
    EXPECT_EQ(at("applications[name=TextEdit].windows[title=\"Letter.rtf\"].onScreen"), true);
    EXPECT_EQ(posted("AXWindowDeminiaturized"), 1);
}

TEST_F(SessionTest, TitleBarDoubleClickReachesTheOtherApplication) {
    // The embedded desktop says "None": the click activates Finder, nothing else.
    const auto frame = at("applications[name=Finder].windows[title=Documents].frame");
    // With AppleActionOnDoubleClick at "None", the double-click only activates Finder: the
    // minimised state and the frame captured above must both be unchanged.
    runOk("double-click Finder/Documents\nwait 0.1");
    EXPECT_EQ(at("frontmost.name"), "Finder");
    EXPECT_EQ(at("applications[name=Finder].windows[title=Documents].minimised"), false);
    EXPECT_EQ(at("applications[name=Finder].windows[title=Documents].frame"), frame);

    // A write with -g goes to the global domain and changes what the next double-click does within
    // the same session.
    runOk(R"(
defaults write -g AppleActionOnDoubleClick "Minimize"
double-click TextEdit/Letter.rtf
wait 0.1
expect applications[name=TextEdit].windows[title="Letter.rtf"].minimised == true
)");
    EXPECT_EQ(posted("AXWindowMiniaturized"), 1);

    // "Maximize" must change the Documents frame, so it has to differ from the frame captured
    // before the first double-click.
    runOk("defaults write -g AppleActionOnDoubleClick \"Maximize\"\ndouble-click Finder/Documents\nwait 0.1");
    EXPECT_NE(at("applications[name=Finder].windows[title=Documents].frame"), frame);
}

TEST_F(SessionTest, GesturesLandOnAVisiblePartOfTheWindow) {
    // Finder's Documents lies under TextEdit's windows: the click finds its
    // uncovered stretch of title bar instead of clicking TextEdit.
    runOk("click Finder/Documents\nwait 0.1\nexpect frontmost.name == \"Finder\"");
    // "at content" aims at the window's content area rather than its title bar, and that is enough
    // to bring TextEdit back in front.
    runOk("click TextEdit#1 at content\nwait 0.1\nexpect frontmost.name == \"TextEdit\"");
    // A part that no one can see cannot be clicked.
    runOk("window open TextEdit Cover 0,0,1440,900\nwait 0.1");
    // Cover spans 0,0 to 1440,900 and hides every stretch of the Documents title bar, so run
    // returns 1 and nothing is clicked.
    EXPECT_EQ(run("click Finder/Documents"), 1);
    // Failures read as script file, line and reason; run names its script test.tk.
    EXPECT_NE(err_.str().find("test.tk:1: the title bar of Finder/Documents is covered by other windows"),
              std::string::npos)
        << err_.str();
}

TEST_F(SessionTest, PointGesturesOnOurWindowsReachOnlyWhatThePersonSees) {
    // ours holds every window created below until the test ends.
    std::vector<std::shared_ptr<platform::OwnWindow>> ours;
    // own creates a window of this process through the session's window server, with its frame in
    // bottom-left coordinates, and orders it front unless shown is false. That leaves Gone created
    // but never ordered in.
    auto own = [&](std::string title, kit::Rect bottomLeftFrame, bool shown = true) {
        platform::OwnWindowConfiguration configuration;
        configuration.frame = bottomLeftFrame;
        configuration.title = std::move(title);
        ours.push_back(session_->platform()->windowServer->createWindow(configuration));
        if (shown) ours.back()->orderFront();
    };
    // Preferences lies at 300..700 x 300..600 (top-left): TextEdit's Cover
    // over its right half from x 500, our Palette over 300..400 x 350..450.
    own("Preferences", {300, 300, 400, 300});
    // The Cover frame here is given in top-left coordinates: x 500..900, y 300..600, which covers
    // the right half of Preferences.
    runOk("window open TextEdit Cover 500,300,400,300\nwait 0.1");
    own("Palette", {300, 450, 100, 100});
    // Low's bottom-left y of 0..100 becomes top-left 800..900, the band the Dock occupies.
    own("Low", {600, 0, 240, 100});      // its bottom under the Dock
    // Edge spans x −100..200, so 100 of its 300 points of width lie left of every screen.
    own("Edge", {-100, 300, 300, 200});  // its left third off every screen
    own("Gone", {300, 300, 100, 100}, false);
    // The pointer is parked at a known point so that any failing case that moved it would show up
    // in the comparison below.
    runOk("pointer 1000,700\nwait 0.1");
    const auto frontmost = at("frontmost");

    // The "at x,y" offsets are measured from the window's top-left corner. For example, 300,50 of
    // Preferences is screen 600,350, which falls inside Cover's 500..900 × 300..600. Likewise
    // 50,100 is 350,400, inside Palette's 300..400 × 350..450.
    struct Case {
        const char* line;
        const char* reason;
    };
    const Case cases[] = {
        {"click collapsed Preferences at 300,50", "at 300,50 of collapsed Preferences lies TextEdit's window \u201cCover\u201d"},
        {"double-click collapsed Preferences at 50,100", "at 50,100 of collapsed Preferences lies Tuckaway's window \u201cPalette\u201d"},
        {"right-click collapsed Preferences at 1000,200", "at 1000,200 of collapsed Preferences lies the desktop"},
        {"drag collapsed Low at 120,90 to 10,10", "at 120,90 of collapsed Low lies the Dock"},
        {"click collapsed Edge at 50,100", "at 50,100 of collapsed Edge is off screen"},
        {"click collapsed Gone at 10,10", "collapsed Gone is not on screen"},
    };
    // err_ is emptied before each case so that the exact comparison sees only that case's message.
    for (const auto& c : cases) {
        err_.str("");
        EXPECT_EQ(run(c.line), 1) << c.line;
        EXPECT_EQ(err_.str(), std::string("test.tk:1: ") + c.reason + "\n") << c.line;
        // Nothing was pressed: the pointer did not move, no application came forward.
        EXPECT_EQ(at("pointer"), nlohmann::json::parse("[1000, 700]")) << c.line;
        // A refused gesture must not activate anything: frontmost must equal the value captured
        // before the cases ran.
        EXPECT_EQ(at("frontmost"), frontmost) << c.line;
    }

    // Points a person can see: an uncovered one, and the part of a window
    // partly off screen that lies on it.
    runOk("click collapsed Preferences at 10,10\nwait 0.1");
    // 10,10 from Preferences' top-left is screen 310,310. The dump reports the pointer in
    // bottom-left coordinates on the 900-high screen implied by the frames above, so y becomes 900
    // − 310 = 590.
    EXPECT_EQ(at("pointer"), nlohmann::json::parse("[310, 590]"));
    runOk("click collapsed Edge at 200,100\nwait 0.1");
    // Edge's top-left y is 900 − 300 − 200 = 400, so offset 200,100 is screen −100+200, 400+100 =
    // 100,500. In bottom-left coordinates that is 100,400.
    EXPECT_EQ(at("pointer"), nlohmann::json::parse("[100, 400]"));
}

TEST_F(SessionTest, WindowReferencesCountFrontToBack) {
    // A newly opened window goes in front, so it takes index 0.
    runOk("window open TextEdit \"Third\" 300,300,400,300\nwait 0.1");
    EXPECT_EQ(at("applications[name=TextEdit].windows[0].title"), "Third");
    // TextEdit now has three windows and #3 is the rearmost, which shows up at dump index 2.
    // References count from 1; dump indices count from 0.
    runOk("window retitle TextEdit#3 \"Letter (old)\"\nwait 0.1");
    EXPECT_EQ(at("applications[name=TextEdit].windows[2].title"), "Letter (old)");
    runOk("window close TextEdit/\"Letter (old)\"\nwait 0.1");
    // Closing by a quoted title that contains spaces and parentheses leaves two windows.
    EXPECT_EQ(at("applications[name=TextEdit].windows").size(), 2u);

    // Each line runs alone through a fresh ScriptRunner's runLine, which returns a result carrying
    // ok() and error(). An empty message marks the single line that must succeed.
    struct Case {
        const char* line;
        const char* message;
    } cases[] = {
        {"window close TextEdit#3", "TextEdit#3: TextEdit has 2 windows"},
        {"window close TextEdit/Nope", "TextEdit/Nope: TextEdit has no window titled \"Nope\""},
        {"window close Mail#1", "no running application named \"Mail\""},
        {"click collapsed Notes.txt", "no collapsed window titled \"Notes.txt\""},
        {"window restore-from-dock TextEdit#1", "is not in the Dock"},
        {"click TextEdit/Notes.txt", ""},  // works: ends the table with a success
    };
    for (const auto& c : cases) {
        err_.str("");
        auto ran = driver::ScriptRunner(*session_, out_, err_).runLine(c.line);
        // *c.message == 0 tests for the empty string, so only the final row takes the success
        // branch.
        if (*c.message == 0) {
            EXPECT_TRUE(ran.ok()) << c.line << ": " << ran.error();
        } else {
            // ASSERT stops the test here, so error() is only ever read from a failed result.
            ASSERT_FALSE(ran.ok()) << c.line;
            EXPECT_NE(ran.error().find(c.message), std::string::npos) << c.line << " -> " << ran.error();
        }
    }
}

TEST_F(SessionTest, ApplicationsLaunchHideAndQuit) {
    runOk(R"(
app launch Xcode
wait 0.5
expect applications[name=Xcode].policy == "regular"
app hide TextEdit
wait 0.1
expect applications[name=TextEdit].hidden == true
expect applications[name=TextEdit].windows[0].onScreen == false
app unhide TextEdit
app activate com.apple.TextEdit
wait 0.1
expect frontmost.name == "TextEdit"
app quit Stickies
wait 1
)");
    // After quit and a one-second wait, "Stickies" must appear nowhere in the dumped applications
    // text.
    EXPECT_FALSE(at("applications").dump().find("Stickies") != std::string::npos);
    // Launching a name that is not installed fails with status 1 and an error naming it.
    EXPECT_EQ(run("app launch Nothing"), 1);
    EXPECT_NE(err_.str().find("no installed application \"Nothing\""), std::string::npos) << err_.str();
}

// The screen added at negative x lies left of the main screen and becomes screens[2]. Removing
// index 2 brings the count back to two.
TEST_F(SessionTest, ScreensSpacesAndTheSwitcher) {
    runOk(R"(
screen add -1280,0,1280,800
wait 0.1
expect screens[2].frame == [-1280, 0, 1280, 800]
screen remove 2
space switch 2
wait 0.1
expect currentSpace == 2
expect applications[name=Stickies].windows[title=Ideas].onScreen == true
expect applications[name=Stickies].windows[title=Groceries].onScreen == false
switcher show Finder
expect switcher == {"shown": true, "selected": "Finder"}
switcher hide
expect switcher.shown == false
)");
    EXPECT_EQ(at("screens").size(), 2u);
    // Switching to a space that does not exist fails the script.
    EXPECT_EQ(run("space switch 9"), 1);
    EXPECT_NE(err_.str().find("there is no space 9"), std::string::npos);
}

TEST_F(SessionTest, PointerAndKeysGoThroughTheWindowServer) {
    runOk("pointer 700,450\nkey cmd+n\nwait 0.1");
    // The pointer command moves the pointer in the window server, and the dump reads it back
    // unchanged.
    EXPECT_EQ(at("pointer"), nlohmann::json::parse("[700, 450]"));
    // TextEdit is active: Command-N opens a window there.
    EXPECT_EQ(at("applications[name=TextEdit].windows").size(), 3u);
    // Exactly one key press is recorded; moving the pointer adds none.
    EXPECT_EQ(at("keyPresses").size(), 1u);
}

TEST_F(SessionTest, FailedExpectNamesPathWantedAndFound) {
    // The script stops at its first failing expect, so "echo two" never prints.
    EXPECT_EQ(run("echo one\nexpect applications[name=TextEdit].windows[0].minimised == true\necho two"), 1);
    EXPECT_EQ(out_.str(), "one\n") << "the script stops at the failure";
    // The failure shows the path in its formatted form, with the bare TextEdit now quoted.
    EXPECT_EQ(err_.str(),
              "test.tk:2: expect applications[name=\"TextEdit\"].windows[0].minimised == true failed: "
              "wanted true, found false\n");

    err_.str("");
    // With !=, the message reads "wanted anything but".
    EXPECT_EQ(run("expect frontmost.name != \"TextEdit\""), 1);
    EXPECT_NE(err_.str().find("wanted anything but \"TextEdit\", found \"TextEdit\""), std::string::npos)
        << err_.str();

    err_.str("");
    EXPECT_EQ(run("\n# comment\nexpect applications[name=Mail].pid == 1"), 1);
    EXPECT_EQ(err_.str(),
              "test.tk:3: expect applications[name=\"Mail\"].pid == 1 failed: found nothing (no element with "
              "name == \"Mail\" at applications)\n");
}

TEST_F(SessionTest, BadLinesStopAScriptWithFileLineAndReason) {
    EXPECT_EQ(run("echo first\n\nclick TextEdit\necho never"), 1);
    EXPECT_EQ(out_.str(), "first\n");
    EXPECT_EQ(err_.str(),
              "test.tk:3: expected a window reference (App/Title, App#N or collapsed Title), found \"TextEdit\"\n");

    err_.str("");
    EXPECT_EQ(run("echo a\r\necho " + std::string(driver::kMaxLineLength + 10, 'x') + "\necho b\n"), 1);
    EXPECT_NE(err_.str().find("test.tk:2: line too long"), std::string::npos) << err_.str();
}

TEST_F(SessionTest, QuitEndsAScriptEarly) {
    // quit ends the script with status 0, not 1, skips "echo b" and sets quitRequested.
    EXPECT_EQ(run("echo a\nquit\necho b"), 0);
    EXPECT_EQ(out_.str(), "a\n");
    EXPECT_TRUE(session_->quitRequested());
}

TEST_F(SessionTest, DefaultsWriteReadAndDelete) {
    runOk(R"(
defaults write Volume 0.5
defaults write Rules [{"app": "com.apple.TextEdit", "on": true}]
defaults write Stamp {"$date": 12.5}
defaults read Volume
defaults read Rules
defaults read Stamp
defaults write -g AppleInterfaceStyle "Dark"
defaults read -g AppleInterfaceStyle
defaults read -g AppleActionOnDoubleClick
defaults delete Volume
defaults read Volume
defaults write Rules null
defaults read Rules
)");
    // Reads print JSON compactly, without the spaces the script wrote. The unset global
    // AppleActionOnDoubleClick reads "None", and both a delete and a null write read back as "(not
    // set)".
    EXPECT_EQ(out_.str(),
              "0.5\n[{\"app\":\"com.apple.TextEdit\",\"on\":true}]\n{\"$date\":12.5}\n\"Dark\"\n\"None\"\n"
              "(not set)\n(not set)\n");
    // Script writes land in the process's standard UserDefaults. A {"$date": …} object is read
    // back as a date of 12.5 seconds since the reference date.
    auto& defaults = kit::UserDefaults::standard();
    EXPECT_FALSE(defaults.object("Volume").has_value());
    ASSERT_TRUE(defaults.dateForKey("Stamp").has_value());
    EXPECT_EQ(defaults.dateForKey("Stamp")->secondsSinceReferenceDate, 12.5);
    // Writes made with -g are found in the global persistent domain.
    auto global = defaults.persistentDomain(kit::UserDefaults::globalDomainName);
    ASSERT_TRUE(global.has_value());
    EXPECT_EQ(*kit::stringIn(*global, "AppleInterfaceStyle"), "Dark");
}

TEST_F(SessionTest, SnapshotsArePngFilesUnderTheSnapshotsFolder) {
    kittest::TempFolder shots;
    driver::SessionOptions options;
    // Snapshot names are relative to this folder, and subfolders such as screens/ are created as
    // needed.
    options.snapshotsDirectory = shots.path() / "shots";
    // start restarts the session with the given desktop and options.
    start(sim::defaultDesktop(), options);
    // The trailing number chooses a screen; below, the number 7 names none and fails.
    runOk("snapshot desktop.png\nsnapshot screens/second.png 1");
    for (auto name : {"shots/desktop.png", "shots/screens/second.png"}) {
        std::ifstream png(shots.path() / name, std::ios::binary);
        ASSERT_TRUE(png) << name;
        // The first eight bytes of each file must be the PNG file signature.
        char signature[8] = {};
        png.read(signature, 8);
        EXPECT_EQ(std::string(signature, 8), "\x89PNG\r\n\x1a\n") << name;
    }
    // A name containing ".." is refused before anything is written outside the folder.
    EXPECT_EQ(run("snapshot ../outside.png"), 1);
    EXPECT_NE(err_.str().find("may not contain \"..\""), std::string::npos) << err_.str();
    EXPECT_FALSE(std::filesystem::exists(shots.path() / "outside.png"));
    err_.str("");
    EXPECT_EQ(run("snapshot missing-screen.png 7"), 1);
    EXPECT_NE(err_.str().find("test.tk:1: snapshot "), std::string::npos) << err_.str();

    // Screens wider than a picture may be: refused with their size, and the
    // session goes on.
    auto wide = sim::defaultDesktop();
    // One screen 40000 pixels wide makes a picture too large. The error gives the size, no file is
    // left behind, and the session still runs the next line.
    wide.screens = {platform::Screen{1, kit::Rect(0, 0, 40000, 900), {}, 1, "Wall"}};
    start(wide, options);
    err_.str("");
    EXPECT_EQ(run("snapshot wall.png"), 1);
    EXPECT_NE(err_.str().find("wall.png: a picture of 40000 × 900 pixels is larger"), std::string::npos)
        << err_.str();
    EXPECT_FALSE(std::filesystem::exists(shots.path() / "shots" / "wall.png"));
    runOk("echo still here");
}

// A symbolic link inside the snapshots folder may lead to another place
// inside it, never out of it: not for the file, its folder, or the
// temporary file written first.
TEST_F(SessionTest, SnapshotsDoNotFollowLinksOutOfTheirFolder) {
    kittest::TempFolder root;
    // shots and outside are siblings under one temporary root, so a link from shots to outside
    // leaves the snapshots folder.
    const auto shots = root.path() / "shots", outside = root.path() / "outside";
    std::filesystem::create_directories(shots / "inner");
    std::filesystem::create_directories(outside);
    kittest::writeFile(outside / "kept.png", "kept");
    // away points to a folder outside; kept.png points to an existing file outside;
    // planted.png.tmp points to a file outside that does not exist yet; here points to a folder
    // inside.
    std::filesystem::create_directory_symlink(outside, shots / "away");
    std::filesystem::create_symlink(outside / "kept.png", shots / "kept.png");
    std::filesystem::create_symlink(outside / "planted.png.tmp", shots / "planted.png.tmp");
    std::filesystem::create_directory_symlink(shots / "inner", shots / "here");
    driver::SessionOptions options;
    options.snapshotsDirectory = shots;
    start(sim::defaultDesktop(), options);

    // Snapshot names that go through a link to outside are each refused.
    for (const char* name : {"away/x.png", "kept.png", "planted.png"}) {
        err_.str("");
        EXPECT_EQ(run(std::string("snapshot ") + name), 1) << name;
        EXPECT_NE(err_.str().find("leads out of the snapshots folder"), std::string::npos) << name << ": "
                                                                                            << err_.str();
    }
    // Nothing is created outside, and kept.png keeps its content rather than being overwritten.
    EXPECT_FALSE(std::filesystem::exists(outside / "x.png"));
    EXPECT_FALSE(std::filesystem::exists(outside / "planted.png.tmp"));
    EXPECT_EQ(kittest::readFile(outside / "kept.png"), "kept");

    // A link that stays inside the folder is followed, so y.png lands in inner.
    runOk("snapshot here/y.png");
    EXPECT_TRUE(std::filesystem::exists(shots / "inner" / "y.png"));
}

TEST_F(SessionTest, AByteOrderMarkBeforeTheFirstLineIsSkipped) {
    // A byte order mark before a comment line is skipped.
    EXPECT_EQ(run("\xEF\xBB\xBF# a script saved with a mark\necho one\n"), 0) << err_.str();
    EXPECT_EQ(run("\xEF\xBB\xBF\xEF\xBB\xBF\necho two\n"), 1) << "only one mark, only before the first line";
    // A mark placed directly before a command with a CRLF ending also works.
    EXPECT_EQ(run("\xEF\xBB\xBF" "echo three\r\n"), 0) << err_.str();
    // out_ collects the output of all three runs; the failed run printed nothing.
    EXPECT_EQ(out_.str(), "one\nthree\n");
}

TEST_F(SessionTest, AnswersQueueForTheNextAlerts) {
    runOk("answer OK\nanswer \"Don't Quit\" suppress");
    // answer queues each reply in order, and "suppress" sets the flag.
    EXPECT_EQ(at("answers"), nlohmann::json::parse(R"([{"button":"OK","suppress":false},
                                                       {"button":"Don't Quit","suppress":true}])"));
    // takeAnswer removes the front of the queue and returns an empty optional once the queue is
    // drained.
    auto first = session_->takeAnswer();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->button, "OK");
    EXPECT_FALSE(first->suppress);
    EXPECT_EQ(session_->takeAnswer()->button, "Don't Quit");
    EXPECT_FALSE(session_->takeAnswer().has_value());
}

TEST_F(SessionTest, LaunchRunsTheInstalledLauncher) {
    // With no launcher installed, "launch" fails as not available.
    EXPECT_EQ(run("launch"), 1);
    EXPECT_NE(err_.str().find("not available"), std::string::npos);
    int launches = 0;
    // The launcher installed here counts its calls, so a single launch command must call it
    // exactly once.
    session_->setLauncher([&](driver::Session&) {
        ++launches;
        return platform::Result<bool>(true);
    });
    runOk("launch");
    EXPECT_EQ(launches, 1);
}

TEST_F(SessionTest, DumpSectionsExtendTheDump) {
    // A new section appears as a top-level key of the dump.
    session_->desktopDump().setSection("tuckaway", [] { return nlohmann::ordered_json{{"launched", false}}; });
    session_->desktopDump().setSection("applications", [] { return nlohmann::ordered_json("replaced"); });
    // A section named "applications" does not replace the desktop's list: applications[0] is still
    // the Dock.
    runOk("expect tuckaway.launched == false\nexpect applications[0].name == \"Dock\"");
    // Setting a section to nullptr removes it.
    session_->desktopDump().setSection("tuckaway", nullptr);
    EXPECT_FALSE(session_->dump().contains("tuckaway"));
}

TEST_F(SessionTest, OwnWindowsAreListedWithTheKitsDetails) {
    platform::OwnWindowConfiguration configuration;
    configuration.frame = kit::Rect{100, 100, 300, 22};
    configuration.title = "Notes.txt";
    configuration.level = platform::kFloatingWindowLevel;
    auto own = session_->platform()->windowServer->createWindow(configuration);
    own->orderFront();
    // The describer gives details only for this window and returns nullopt for every other. The
    // class field in the dump comes from it.
    session_->desktopDump().setOwnWindowDescriber([&](platform::WindowNumber n) -> std::optional<driver::OwnWindowDetails> {
        if (n != own->number()) return std::nullopt;
        return driver::OwnWindowDetails{"CollapsedWindow", true, false};
    });
    // The floating level shows up as level 3 in the dump.
    EXPECT_EQ(at("ownWindows[0]"), nlohmann::json::parse(R"({
        "number": )" + std::to_string(own->number()) + R"(, "class": "CollapsedWindow", "title": "Notes.txt",
        "frame": [100, 100, 300, 22], "level": 3, "alpha": 1, "visible": true, "onScreen": true, "space": 1,
        "key": true, "main": false, "active": false})"));
    // Gestures find our windows by title.
    runOk("double-click collapsed Notes.txt\nwait 0.1");
    // Without "at", the gesture aims at the window's centre: 100 + 300/2 = 250 and 100 + 22/2 =
    // 111 in bottom-left coordinates.
    EXPECT_EQ(at("pointer"), nlohmann::json::parse("[250, 111]"));
}

TEST_F(SessionTest, DumpPrintsAPartByPath) {
    runOk("dump applications[name=TextEdit].windows[0].frame\ndump frontmost");
    // A single value such as the frame prints on one line; an object is pretty-printed with a
    // two-space indent.
    EXPECT_EQ(out_.str(), "[120, 360, 640, 460]\n{\n  \"pid\": 102,\n  \"name\": \"TextEdit\"\n}\n");
    EXPECT_EQ(run("dump applications[9]"), 1);
    EXPECT_NE(err_.str().find("dump: no element 9 at applications"), std::string::npos);
}

}  // namespace
