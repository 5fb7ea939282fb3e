// The program's start-up and command sources: desktop files, scripts,
// standard input, and how failures are reported.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <sstream>

#include "driver/Program.h"
#include "driver/Tour.h"
#include "kit/RunLoop.h"
#include "kit/Bundle.h"
#include "kit/ResourcesDir.h"
#include "kit/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

// Each test runs the whole program through Program::run with in-memory streams, so status, output
// and errors are compared as text; out_ and err_ keep accumulating across runs in one test unless
// a test clears them.
class ProgramTest : public ::testing::Test {
protected:
    // Resetting the main run loop after every test keeps whatever one test left queued there from
    // running in the next.
    void TearDown() override { kit::RunLoop::main().reset(); }

    // Every run gets its home inside the temporary folder, so defaults and history never touch the
    // real home; the first test checks that the program creates this folder.
    driver::ProgramOptions options() {
        driver::ProgramOptions o;
        o.home = folder_.path() / "home";
        return o;
    }
    // Input defaults to empty, so a run that reads standard input gets no commands unless a test
    // passes some.
    int run(const driver::ProgramOptions& o, const std::string& input = "") {
        std::istringstream in(input);
        return driver::Program::run(o, in, out_, err_);
    }

    kittest::TempFolder folder_;
    std::ostringstream out_, err_;
};

TEST_F(ProgramTest, ReadsCommandsFromStandardInput) {
    // With no desktop file the embedded default desktop is used, and this expect line shows
    // TextEdit is frontmost there.
    EXPECT_EQ(run(options(), "echo hello\nexpect frontmost.name == \"TextEdit\"\n"), 0) << err_.str();
    EXPECT_EQ(out_.str(), "hello\n");
    EXPECT_TRUE(std::filesystem::exists(folder_.path() / "home"));
}

TEST_F(ProgramTest, AFailingLineOnStandardInputEndsWithStatusOne) {
    EXPECT_EQ(run(options(), "echo a\nwait soon\necho b\n"), 1);
    EXPECT_EQ(err_.str(), "<stdin>:2: wait: \"soon\" is not a number\n");
}

TEST_F(ProgramTest, RunsAScriptFile) {
    auto o = options();
    o.script = folder_.path() / "s.tk";
    kittest::writeFile(*o.script, "echo from the script\nexpect applications[name=Books].bundleIdentifier == \"com.apple.iBooksX\"\n");
    // With a script set, standard input is not read: "echo not read" never reaches out_.
    EXPECT_EQ(run(o, "echo not read\n"), 0) << err_.str();
    EXPECT_EQ(out_.str(), "from the script\n");

    // Only a substring is checked because the message begins with the full path of the missing
    // script.
    o.script = folder_.path() / "missing.tk";
    EXPECT_EQ(run(o), 1);
    EXPECT_NE(err_.str().find("missing.tk: cannot open the script"), std::string::npos) << err_.str();
}

// A script, a desktop file or the certificates to trust that are no regular
// file are refused at once (a named pipe is never waited on, a device never
// read) and named with the reason.
TEST_F(ProgramTest, AScriptDesktopOrCertificateFileThatIsNoRegularFileIsRefusedAtOnce) {
    // A FIFO and a directory named like a JSON file supply two of the non-regular kinds; /dev/zero
    // supplies a character device.
    const auto pipe = folder_.path() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_directory(folder_.path() / "folder.json");
    enum class Which { script, desktop, certificates };
    struct Case {
        std::filesystem::path file;
        Which which;
        std::string error;
    };
    const Case cases[] = {
        {pipe, Which::script, pipe.string() + ": cannot open the script: a named pipe, not a regular file\n"},
        {"/dev/zero", Which::script, "/dev/zero: cannot open the script: a character device, not a regular file\n"},
        {pipe, Which::desktop, pipe.string() + ": cannot be read: a named pipe, not a regular file\n"},
        {folder_.path() / "folder.json", Which::desktop,
         (folder_.path() / "folder.json").string() + ": cannot be read: a folder, not a regular file\n"},
        {pipe, Which::certificates, pipe.string() + ": cannot read the certificates: a named pipe, not a regular file\n"},
        {"/dev/zero", Which::certificates,
         "/dev/zero: cannot read the certificates: a character device, not a regular file\n"},
    };
    // Each case sets exactly one of the three options, so the refusal comes from that file alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        auto o = options();
        (c.which == Which::script    ? o.script
         : c.which == Which::desktop ? o.desktop
                                     : o.trustedCertificates) = c.file;
        // err_ is cleared for each case because the whole stream must equal the one expected line.
        err_.str("");
        EXPECT_EQ(run(o, "echo not read\n"), 1);
        EXPECT_EQ(err_.str(), c.error);
    }
}

TEST_F(ProgramTest, LoadsADesktopFileAndReportsWhereItIsWrong) {
    auto o = options();
    o.desktop = folder_.path() / "desk.json";
    kittest::writeFile(*o.desktop, R"({
  "screens": [{"frame": [0, 0, 800, 600]}],
  "applications": [{"pid": 500, "name": "Editor", "windows": [{"title": "One", "frame": [10, 10, 300, 200]}]}]
})");
    // Values from the desktop file reach the dump unchanged, and expect compares a frame as a JSON
    // array.
    EXPECT_EQ(run(o, "expect applications[name=Editor].windows[0].title == \"One\"\nexpect screens[0].frame == [0,0,800,600]\n"), 0)
        << err_.str();

    kittest::writeFile(*o.desktop, "{\n  \"screens\": [\n    {\"frame\": [0, 0, 800 600]}\n  ]\n}\n");
    EXPECT_EQ(run(o), 1);
    EXPECT_NE(err_.str().find("desk.json:3:"), std::string::npos) << err_.str();

    err_.str("");
    // A desktop file that does not exist also ends with status 1, and the error names the file.
    o.desktop = folder_.path() / "none.json";
    EXPECT_EQ(run(o), 1);
    EXPECT_NE(err_.str().find("none.json"), std::string::npos) << err_.str();
}

TEST_F(ProgramTest, TheTourPlaysThroughWithNarrationAndSnapshots) {
    auto o = options();
    // The tour needs no input; it plays its own commands and writes numbered PNG snapshots into
    // the snapshots folder.
    o.tour = true;
    o.snapshots = folder_.path() / "tour";
    ASSERT_EQ(run(o), 0) << err_.str();
    const auto out = out_.str();
    EXPECT_NE(out.find("\n> window minimize TextEdit/Notes.txt\n"), std::string::npos) << "commands are shown";
    // rfind from position 0 checks that the output begins with the title line.
    EXPECT_EQ(out.rfind("== Tuckaway on a simulated desktop ==\n", 0), 0u) << "narration is printed";
    EXPECT_EQ(out.find("echo"), std::string::npos) << "narration is not shown as a command";
    // The rule added through the "New Action" sheet is a new pair, so Continue really adds it.
    EXPECT_NE(out.find("\"actionTitle\": \"Reduce to Thumbnail\",\n  \"keyShortcutText\": \"⌃⌥⇧B\""),
              std::string::npos)
        << "the tour adds a rule";
    // Numbers 06 to 12 are not in this list, so their files are not checked.
    for (auto name : {"01-desktop.png", "02-minimised.png", "03-zoomed.png", "04-space-2.png", "05-switcher.png",
                      "13-status-menu.png", "14-preferences.png", "15-general.png", "16-new-action.png",
                      "17-rule-added.png", "18-title-bar-pane.png", "19-thumbnails-pane.png",
                      "20-thumbnail-moved.png", "21-agent.png", "22-regular.png", "23-about.png",
                      "24-quit-alert.png", "25-quit.png"})
        EXPECT_TRUE(std::filesystem::exists(folder_.path() / "tour" / name)) << name;
}

TEST_F(ProgramTest, VersionComesFromTheBundle) {
    // The expected text carries both a dotted version and a build number in parentheses.
    EXPECT_EQ(driver::Program::versionText(), "Tuckaway 5.3.2 (532)");
}

// A damaged main-menu resource: launching stops in order, the program
// itself goes on and reports it.
TEST_F(ProgramTest, OnADamagedCopyOfTheResourcesLaunchingStopsInOrder) {
    // The damage is done to a copy, so TK_RESOURCES_DIR itself stays intact for other tests.
    const auto copy = folder_.path() / "Resources";
    std::filesystem::copy(TK_RESOURCES_DIR, copy, std::filesystem::copy_options::recursive);
    // Truncating MainMenu.json leaves JSON that stops in the middle of an array.
    std::ofstream(copy / "MainMenu.json", std::ios::trunc) << R"({"menus": [{"identifier": "MainMenu", "items": [)";
    auto o = options();
    o.resources = copy;
    // Debug logs are turned on first so the main-menu failure reaches tuckaway.log, which dump
    // prints; launched stays false, yet the script still ends with status 0.
    const int status = run(o, "defaults write enableDebugLogs true\nlaunch\nwait 1\nexpect tuckaway.launched == false\n"
                              "dump tuckaway.log\n");
    // The main bundle is pointed back at the real resources right after the run, before any
    // assertion can return early, so later tests see them.
    kit::Bundle::configureMain(TK_RESOURCES_DIR);
    EXPECT_EQ(status, 0) << err_.str();
    // The quotes appear escaped because the log line is printed inside a JSON string.
    EXPECT_NE(out_.str().find("Failed to load the main menu: interface resource \\\"MainMenu\\\""), std::string::npos)
        << out_.str();

    // A resources folder that does not exist stops the program at once with status 1.
    o.resources = folder_.path() / "nowhere";
    EXPECT_EQ(run(o), 1);
    EXPECT_NE(err_.str().find("no resources folder"), std::string::npos);
}

// A damaged interface resource is one line on the error stream naming the
// file, the place in it and the reason: at launch for what start-up loads
// (start-up then stops in order), and each time About is chosen for the
// About box, which start-up does not load.
TEST_F(ProgramTest, ADamagedInterfaceResourceIsOneLineOnTheErrorStream) {
    // launches tells whether start-up survives the damaged file; only AboutWindow.json is not
    // loaded at launch.
    struct Case {
        const char* file;
        bool launches;
    };
    const Case cases[] = {
        {"Prefs.json", false},     {"PrefsActions.json", false}, {"MainMenu.json", false},
        {"Feedback.json", false},  {"AboutWindow.json", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Each case gets its own resources copy and its own home, so neither a damaged file nor
        // saved defaults carry into the next case.
        const auto copy = folder_.path() / (std::string("Resources-") + c.file);
        std::filesystem::copy(TK_RESOURCES_DIR, copy, std::filesystem::copy_options::recursive);
        // The fault: no comma before "class", which ends on line 3, column 28.
        std::ofstream(copy / c.file, std::ios::trunc) << "{\"format\": 1,\n  \"scenes\": [\n  {\"identifier\": \"X\" \"class\": 3}]}";
        auto o = options();
        o.resources = copy;
        o.home = folder_.path() / (std::string("home-") + c.file);
        out_.str("");
        err_.str("");
        // Only the prefix up to the reason is compared; whatever the parser says after "not valid
        // JSON: " is not fixed here.
        const std::string expected = "Interface resource " + (copy / c.file).string() + ":3:28: not valid JSON: ";
        const std::string launch = "launch\nwait 1\nexpect tuckaway.launched == " + std::string(c.launches ? "true" : "false") +
                                   "\necho launched\n";
        const std::string about = "dock click Tuckaway\nmenu Tuckaway/About Tuckaway\necho about\n";
        // For the About box the About steps run twice, to show the error is reported on each
        // choice and not just the first.
        const int status = run(o, c.launches ? launch + about + about : launch);
        kit::Bundle::configureMain(TK_RESOURCES_DIR);
        EXPECT_EQ(status, 0) << err_.str();

        std::vector<std::string> lines;
        std::istringstream err(err_.str());
        for (std::string line; std::getline(err, line);) lines.push_back(line);
        // For the About box: none at launch, one at each choice of About.
        ASSERT_EQ(lines.size(), c.launches ? 2u : 1u) << err_.str();
        for (const auto& line : lines) EXPECT_EQ(line.substr(0, expected.size()), expected);
        // "launched" in the output shows the script goes on after a failed launch.
        EXPECT_EQ(out_.str(), c.launches ? "launched\nabout\nabout\n" : "launched\n");
    }
}

}  // namespace
