// The command language's parser: lines that parse (checked through their
// canonical form, which must parse back to the same command) and lines that
// fail with a reason that says what is wrong.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver/CommandLexer.h"
#include "driver/CommandParser.h"
#include "platform/Event.h"

namespace {

using driver::Command;
using driver::CommandParser;

// A line that must parse, together with the exact text formatCommand must produce for it.
struct Good {
    std::string line;
    std::string canonical;
};

// Short, printable names for the cases in test listings.
std::string shortLine(const std::string& line) {
    std::string out;
    // Keeps the first 48 bytes and replaces anything outside printable ASCII with '?', so control
    // bytes and UTF-8 bytes both print as '?'; e.g. "click A/B\x01" lists as "click A/B?".
    for (char c : line.substr(0, 48)) out += (c >= 0x20 && c < 0x7F) ? c : '?';
    return out;
}
// gtest finds this overload by argument-dependent lookup when it prints a Good parameter, so
// failures show the shortened line.
void PrintTo(const Good& c, std::ostream* os) { *os << shortLine(c.line); }

// Value-parameterised fixture; the INSTANTIATE_TEST_SUITE_P below supplies one test per Good.
class ParsesTo : public ::testing::TestWithParam<Good> {};

// Parses a line, compares the canonical form, then parses that form again and requires an equal
// command, so formatting loses nothing the parser keeps.
TEST_P(ParsesTo, CanonicalFormAndRoundTrip) {
    const auto& c = GetParam();
    auto parsed = CommandParser::parse(c.line);
    // parse succeeds with an empty optional for blank and comment lines, so success alone does not
    // prove a command was produced.
    ASSERT_TRUE(parsed.ok()) << c.line << ": " << parsed.error();
    ASSERT_TRUE(parsed->has_value()) << c.line;
    // The canonical text must match exactly, spaces and quoting included.
    EXPECT_EQ(driver::formatCommand(**parsed), c.canonical);
    // Parsing the canonical text again checks that formatCommand only writes text the parser
    // accepts.
    auto again = CommandParser::parse(driver::formatCommand(**parsed));
    ASSERT_TRUE(again.ok()) << again.error();
    ASSERT_TRUE(again->has_value());
    // Compares the commands structurally with ==, not by their text, so two different commands
    // that format alike would still be caught.
    EXPECT_TRUE(**again == **parsed) << c.line;
}

// The pairs show the normalisations: repeated spaces collapse, a window gesture without 'at' gets
// 'at titlebar', 'alt' becomes 'opt', modifiers come out in a fixed order joined by '+'
// (caps+command gives cmd+caps), 'with' moves after 'to' in a drag, quotes stay only where a bare
// word would read differently (a name "at", one with '#', ' ' or ','), JSON is reprinted
// compactly, 10.15 gains its .0, exit becomes quit and minimise becomes minimize.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParsesTo,
    ::testing::Values(
        // Gestures on window references, parts and modifiers.
        Good{"double-click TextEdit/Notes.txt", "double-click TextEdit/Notes.txt at titlebar"},
        Good{"click  TextEdit#2   at content", "click TextEdit#2 at content"},
        Good{"right-click Finder/Documents at 10,5.5 with cmd+shift", "right-click Finder/Documents at 10,5.5 with cmd+shift"},
        Good{"double-click TextEdit/\"Read Me\" with opt ctrl", "double-click TextEdit/\"Read Me\" at titlebar with opt+ctrl"},
        Good{"double-click \"TextEdit/Read Me\"", "double-click TextEdit/\"Read Me\" at titlebar"},
        Good{"click \"Text Edit\"/Notes", "click \"Text Edit\"/Notes at titlebar"},
        Good{"click \"C#\"#3", "click \"C#\"#3 at titlebar"},
        Good{"click App/Issue#3/b", "click App/Issue#3/b at titlebar"},
        Good{"click App/\"\"", "click App/\"\" at titlebar"},
        Good{"double-click collapsed \"Notes.txt\" with caps+command", "double-click collapsed Notes.txt at titlebar with cmd+caps"},
        Good{"double-click collapsed \"at\"", "double-click collapsed \"at\" at titlebar"},
        Good{"click 100,-20", "click 100,-20"},
        Good{"click 100,200 with alt", "click 100,200 with opt"},
        Good{"drag TextEdit/Notes.txt to 400,300", "drag TextEdit/Notes.txt at titlebar to 400,300"},
        Good{"drag TextEdit/Notes.txt with shift to 400,300 at content", "drag TextEdit/Notes.txt at content to 400,300 with shift"},
        Good{"drag 10,10 to 20,20", "drag 10,10 to 20,20"},
        Good{"key cmd+opt+m", "key cmd+opt+m"},
        Good{"key \"cmd+\\\"\"", "key \"cmd+\\\"\""},
        Good{"pointer 0.25,+3", "pointer 0.25,3"},
        // Desktop events.
        Good{"app launch Xcode", "app launch Xcode"},
        Good{"app quit \"Text Edit\"", "app quit \"Text Edit\""},
        Good{"app activate com.apple.finder", "app activate com.apple.finder"},
        Good{"window open TextEdit \"New Doc\" 10,20,300,200", "window open TextEdit \"New Doc\" 10,20,300,200"},
        Good{"window close TextEdit#1", "window close TextEdit#1"},
        Good{"window retitle TextEdit/Notes.txt \"Notes 2\"", "window retitle TextEdit/Notes.txt \"Notes 2\""},
        Good{"window minimise TextEdit/Notes.txt", "window minimize TextEdit/Notes.txt"},
        Good{"window raise TextEdit#2", "window raise TextEdit#2"},
        Good{"window restore-from-dock TextEdit#2", "window restore-from-dock TextEdit#2"},
        Good{"screen add 1440,0,1920,1080", "screen add 1440,0,1920,1080"},
        Good{"screen remove 1", "screen remove 1"},
        Good{"space switch 2", "space switch 2"},
        Good{"system version 10.15", "system version 10.15.0"},
        Good{"system version 12.6.1", "system version 12.6.1"},
        Good{"switcher show Finder", "switcher show Finder"},
        Good{"switcher hide", "switcher hide"},
        Good{"menu Tuckaway/Preferences…", "menu Tuckaway/Preferences…"},
        Good{"menu   Window/Restore All  ", "menu Window/Restore All"},
        Good{"menu status/Quit", "menu status/Quit"},
        Good{"menu Window", "menu Window"},
        Good{"menu Debug/A/B", "menu Debug/A/B"},
        Good{"dock click Tuckaway", "dock click Tuckaway"},
        Good{"dock click \"Text Edit\"", "dock click \"Text Edit\""},
        Good{"dock menu Tuckaway/Quit", "dock menu Tuckaway/Quit"},
        Good{"dock menu  Text Edit/Hide ", "dock menu Text Edit/Hide"},
        Good{"dock menu Finder", "dock menu Finder"},
        Good{"system logout", "system logout"},
        // Time, settings, answers.
        Good{"wait 0.35", "wait 0.35"},
        Good{"wait 0", "wait 0"},
        Good{"wait   uploads", "wait uploads"},
        Good{"wait update", "wait update"},
        Good{"wait  update 800000", "wait update 800000"},
        Good{"defaults write Volume 0.5", "defaults write Volume 0.5"},
        Good{"defaults write -g AppleActionOnDoubleClick  \"Minimize\" ", "defaults write -g AppleActionOnDoubleClick \"Minimize\""},
        Good{"defaults write Rules [{\"app\": \"com.apple.TextEdit\", \"on\": true}]",
             "defaults write Rules [{\"app\":\"com.apple.TextEdit\",\"on\":true}]"},
        Good{"defaults write \"-g\" 1", "defaults write \"-g\" 1"},
        Good{"defaults read -g AppleActionOnDoubleClick", "defaults read -g AppleActionOnDoubleClick"},
        Good{"defaults delete Volume", "defaults delete Volume"},
        Good{"answer OK", "answer OK"},
        Good{"answer \"Don't Quit\" suppress", "answer \"Don't Quit\" suppress"},
        Good{"answer \"suppress\"", "answer \"suppress\""},
        Good{"answer open /Applications/TextEdit.app", "answer open /Applications/TextEdit.app"},
        Good{"answer \"open\"", "answer \"open\""},
        Good{"answer Quit suppress snapshot alert.png", "answer Quit suppress snapshot alert.png"},
        Good{"answer open /Applications/A.app snapshot p.png", "answer open /Applications/A.app snapshot p.png"},
        Good{"answer \"Send Report\" text \"It quit while I dragged.\" snapshot f.png",
             "answer \"Send Report\" text \"It quit while I dragged.\" snapshot f.png"},
        Good{"answer OK suppress text one", "answer OK suppress text one"},
        Good{"accessibility withhold", "accessibility withhold"},
        Good{"tuckaway quit", "tuckaway quit"},
        Good{"tuckaway crash", "tuckaway crash"},
        Good{"tuckaway open \"/Users/a/Read Me.txt\"", "tuckaway open \"/Users/a/Read Me.txt\""},
        // The dump and assertions.
        Good{"dump", "dump"},
        Good{"dump applications[name=TextEdit].windows", "dump applications[name=\"TextEdit\"].windows"},
        Good{"expect applications[name=TextEdit].windows[0].minimised == true",
             "expect applications[name=\"TextEdit\"].windows[0].minimised == true"},
        Good{"expect applications[pid=102].windows[title=\"Read Me\"].frame != [0, 0, 10, 10]",
             "expect applications[pid=102].windows[title=\"Read Me\"].frame != [0,0,10,10]"},
        Good{"expect screens[-1].name == \"External \\u0044isplay\"", "expect screens[-1].name == \"External Display\""},
        Good{"snapshot desktop.png", "snapshot desktop.png"},
        Good{"snapshot \"my shots/Desk.PNG\" 1", "snapshot \"my shots/Desk.PNG\" 1"},
        // Narration and the rest.
        Good{"echo Now the window \"tucks\" away: 50% #1", "echo Now the window \"tucks\" away: 50% #1"},
        Good{"echo", "echo"},
        Good{"help", "help"},
        Good{"launch", "launch"},
        Good{"check   windows", "check windows"},
        Good{"exit", "quit"},
        // Our windows' controls.
        Good{"click Preferences control \"Reset Actions...\"", "click Preferences control \"Reset Actions...\""},
        Good{"click Controls control rules with cmd", "click Controls control rules with cmd"},
        Good{"tick \"My Prefs\" control \"Play sounds\"", "tick \"My Prefs\" control \"Play sounds\""},
        Good{"untick Controls control live", "untick Controls control live"},
        Good{"choose Controls control sound item \"Bottle\"", "choose Controls control sound item Bottle"},
        Good{"choose Controls control rules row 2 column action item Hide",
             "choose Controls control rules row 2 column action item Hide"},
        Good{"type Controls control margin \"\"", "type Controls control margin \"\""},
        Good{"type Controls control margin \"a b\"", "type Controls control margin \"a b\""},
        Good{"pick Controls control rules row 3 with shift", "pick Controls control rules row 3 with shift"},
        Good{"slide Controls control opacity to 0.5", "slide Controls control opacity to 0.5"},
        Good{"step Controls control marginStepper down", "step Controls control marginStepper down"},
        Good{"record Controls control shortcut cmd+opt+k", "record Controls control shortcut cmd+opt+k"},
        Good{"click \"1,2\" control x", "click \"1,2\" control x"},
        Good{"demo controls", "demo controls"}));

// Blank lines and lines whose first non-space character is '#' parse successfully into no command.
TEST(CommandParser, BlankLinesAndCommentsAreNoCommand) {
    // The last case shows that a comment's text is never tokenised, since an unbalanced quote
    // would fail anywhere else.
    for (const char* line : {"", "   ", "\t", "# a comment", "   # indented comment \"unterminated"}) {
        auto parsed = CommandParser::parse(line);
        ASSERT_TRUE(parsed.ok()) << line;
        EXPECT_FALSE(parsed->has_value()) << line;
    }
}

// Checks the parsed fields rather than the text. "#2" gives a numbered reference with number 2, an
// X,Y after 'at' sets the part to point with that coordinate, and cmd+shift becomes the OR of the
// two flags.
TEST(CommandParser, GestureFields) {
    auto parsed = CommandParser::parse("right-click TextEdit#2 at 10,20 with cmd+shift");
    ASSERT_TRUE(parsed.ok());
    // std::get throws bad_variant_access if the parser produced another kind of command, which
    // fails the test.
    const auto& g = std::get<driver::GestureCommand>(**parsed);
    EXPECT_EQ(g.kind, driver::GestureCommand::Kind::rightClick);
    ASSERT_TRUE(g.target.window.has_value());
    EXPECT_EQ(g.target.window->kind, driver::WindowReference::Kind::numbered);
    EXPECT_EQ(g.target.window->application, "TextEdit");
    EXPECT_EQ(g.target.window->number, 2);
    EXPECT_EQ(g.target.part, driver::WindowPart::point);
    // The point is compared in full, so 10,20 must keep both coordinates exactly.
    EXPECT_EQ(g.target.point, (kit::Point{10, 20}));
    EXPECT_EQ(g.modifiers, platform::EventFlags::command | platform::EventFlags::shift);
}

TEST(CommandParser, JsonTailsAreTakenAsWritten) {
    // The rest of the line is JSON, with escapes the words of a line do not know.
    auto parsed = CommandParser::parse(R"(defaults write Title "caf\u00e9 \"x\"")");
    // The stored value is compared as nlohmann::json, so the JSON escapes must already be decoded,
    // including the escaped quotes inside the string.
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    EXPECT_EQ(std::get<driver::DefaultsCommand>(**parsed).value, nlohmann::json("café \"x\""));
    // echo keeps the rest of the line verbatim, so an unbalanced quote and \q, both errors in
    // other commands, pass through unchanged.
    auto echo = CommandParser::parse(R"(echo unbalanced " quote \q)");
    ASSERT_TRUE(echo.ok()) << echo.error();
    // The text excludes the single space after the verb.
    EXPECT_EQ(std::get<driver::EchoCommand>(**echo).text, R"(unbalanced " quote \q)");
}

// A line that must fail, with text that must appear somewhere in its error.
struct Bad {
    std::string line;
    std::string reason;  // a part of the failure message
};

// Shortened printing for failing lines, as for Good.
void PrintTo(const Bad& c, std::ostream* os) { *os << shortLine(c.line); }

// Value-parameterised fixture; one test per Bad case below.
class FailsWith : public ::testing::TestWithParam<Bad> {};

// Only a substring of the error is matched, so a case can name its key phrase, such as "out of
// range", without the full message; the full error is printed on a mismatch.
TEST_P(FailsWith, Reason) {
    const auto& c = GetParam();
    auto parsed = CommandParser::parse(c.line);
    // A line that parses, even into no command, fails this test.
    ASSERT_FALSE(parsed.ok()) << c.line;
    EXPECT_NE(parsed.error().find(c.reason), std::string::npos) << c.line << " -> " << parsed.error();
}

// Cases cover missing, unknown and surplus words for each command, numeric bounds (#0 and #99999,
// screen 64 and -1, space 0, snapshot 99), versions other than MAJOR.MINOR or MAJOR.MINOR.PATCH,
// malformed or too-deep JSON and null inside arrays, expect-path syntax, and lexer errors with
// 1-based columns: in "click \"A/B" the quote is character 7, and in "click A/B\x01" the control
// byte is character 10. The long echo case is kMaxLineLength plus the five characters of "echo ".
INSTANTIATE_TEST_SUITE_P(
    Lines, FailsWith,
    ::testing::Values(
        Bad{"frobnicate", "unknown command \"frobnicate\""},
        Bad{"\"click\" A/B", "unknown command"},
        Bad{"Click A/B", "unknown command"},
        Bad{"click", "missing window reference"},
        Bad{"click TextEdit", "expected a window reference"},
        Bad{"click /Notes", "names no application"},
        Bad{"click TextEdit#0", "out of range"},
        Bad{"click TextEdit#x", "not a whole number"},
        Bad{"click TextEdit#99999", "out of range"},
        Bad{"click A/B at middle", "expected titlebar, content or X,Y"},
        Bad{"click A/B at", "missing titlebar"},
        Bad{"click A/B with", "missing modifiers"},
        Bad{"click A/B with hyper", "unknown modifier \"hyper\""},
        Bad{"click A/B at content at titlebar", "unexpected \"at\""},
        Bad{"click A/B to 1,2", "unexpected \"to\""},
        Bad{"click 1,2 at content", "'at' needs a window"},
        Bad{"drag A/B", "drag needs 'to X,Y'"},
        Bad{"drag A/B to 1", "expected X,Y"},
        Bad{"drag A/B to 1,2,3", "expected X,Y"},
        Bad{"pointer 1e3,2", "not a number"},
        Bad{"pointer nan,2", "not a number"},
        Bad{"pointer 2000000,2", "out of range"},
        Bad{"pointer \"1,2\"", "expected X,Y"},
        Bad{"key", "missing key combination"},
        Bad{"key cmd+", "no key after the last '+'"},
        Bad{"key cmd+nosuchkey", "unknown key"},
        Bad{"app explode Finder", "unknown app action"},
        Bad{"app quit", "missing application name"},
        Bad{"app quit \"\"", "application name is empty"},
        Bad{"app quit Finder now", "unexpected \"now\""},
        Bad{"window open TextEdit Doc 1,2,0,5", "width and height must be greater than 0"},
        Bad{"window open TextEdit Doc", "missing frame"},
        Bad{"window close collapsed Notes", "not on collapsed windows"},
        Bad{"window retitle TextEdit#1", "missing new title"},
        Bad{"window shake TextEdit#1", "unknown window action"},
        Bad{"screen add 0,0,100", "expected X,Y,W,H"},
        Bad{"screen remove 64", "out of range"},
        Bad{"screen remove -1", "out of range"},
        Bad{"screen rotate 1", "unknown screen action"},
        Bad{"space switch 0", "out of range"},
        Bad{"space jump 1", "unknown space action"},
        Bad{"system version 11", "not MAJOR.MINOR"},
        Bad{"system version 10.15.1.2", "not MAJOR.MINOR"},
        Bad{"system version 10.-1", "not MAJOR.MINOR"},
        Bad{"system version 10.x", "not MAJOR.MINOR"},
        Bad{"system version 10..1", "not MAJOR.MINOR"},
        Bad{"system version 12345.1", "not MAJOR.MINOR"},
        Bad{"system version", "missing version"},
        Bad{"system reboot", "unknown system action"},
        Bad{"switcher show", "missing application name"},
        Bad{"menu", "menu: write MENU/ITEM"},
        Bad{"menu /Quit", "menu: write MENU/ITEM"},
        Bad{"menu Window/", "menu: write MENU/ITEM"},
        Bad{"dock click", "missing application name"},
        Bad{"dock poke Finder", "unknown dock action"},
        Bad{"dock menu", "dock menu: write NAME/ITEM"},
        Bad{"dock menu /Quit", "dock menu: write NAME/ITEM"},
        Bad{"dock menu Finder/", "dock menu: write NAME/ITEM"},
        Bad{"system logout now", "unexpected"},
        Bad{"wait", "missing seconds"},
        Bad{"wait -1", "out of range"},
        Bad{"wait soon", "not a number"},
        Bad{"wait uploads 3", "unexpected"},
        Bad{"wait update 0", "whole number from 1"},
        Bad{"wait update 2.5", "whole number from 1"},
        Bad{"wait update soon", "not a number"},
        Bad{"wait update 3 4", "unexpected"},
        Bad{"defaults write Key", "missing JSON value"},
        Bad{"defaults write Key {\"a\": }", "bad JSON"},
        Bad{"defaults write Key 1 2", "bad JSON"},
        Bad{"defaults write Key 1e999", "bad JSON"},
        Bad{"defaults write Key [null]", "null inside an array"},
        Bad{"defaults write Key {\"$data\": \"abc\"}", "even number"},
        Bad{"defaults write Key " + std::string(40, '[') + std::string(40, ']'), "nested too deeply"},
        Bad{"defaults read", "missing key"},
        Bad{"defaults read -g", "missing key"},
        Bad{"defaults copy A", "unknown defaults action"},
        Bad{"answer", "missing button title"},
        Bad{"answer OK later", "unexpected \"later\""},
        Bad{"answer open Documents", "must be absolute"},
        Bad{"answer open", "missing path"},
        Bad{"answer OK snapshot alert.jpg", "must end in .png"},
        Bad{"answer OK text", "missing text to type"},
        Bad{"answer OK snapshot a.png text words", "unexpected \"text\""},
        Bad{"tuckaway", "missing quit or open"},
        Bad{"tuckaway stop", "unknown tuckaway action"},
        Bad{"accessibility maybe", "unknown accessibility action"},
        Bad{"expect", "missing path"},
        Bad{"expect time", "missing == or !="},
        Bad{"expect time = 1", "expected == or !="},
        Bad{"expect time ==", "missing JSON value"},
        Bad{"expect time == nope", "bad JSON"},
        Bad{"expect applications[ == 1", "path:"},
        Bad{"expect .time == 1", "expected a member name"},
        Bad{"expect a..b == 1", "expected a member name"},
        Bad{"expect a[name=x == 1", "'[' without ']'"},
        Bad{"expect a[1x] == 1", "'[' without ']'"},
        Bad{"expect a[=x] == 1", "expected an index or NAME=VALUE"},
        Bad{"expect a[name] == 1", "expected '='"},
        Bad{"expect a[name=] == 1", "missing value"},
        Bad{"expect a[name=\"x] == 1", "unterminated quote"},
        Bad{"drag \"A/B to 1,2", "unterminated quote"},
        Bad{"expect a$ == 1", "unexpected '$'"},
        Bad{"dump a.", "expected a member name after '.'"},
        Bad{"snapshot desktop.jpg", "must end in .png"},
        Bad{"snapshot .png", "must end in .png"},
        Bad{"snapshot a.png 99", "out of range"},
        Bad{"help me", "unexpected \"me\""},
        Bad{"click \"A/B", "unterminated quote at column 7"},
        Bad{"click \"A\\q/B\"", "unknown escape \\q"},
        Bad{std::string("click A/B\x01"), "control character at column 10"},
        Bad{std::string("click A/\xC3"), "invalid UTF-8 at column 9"},
        Bad{std::string("click A/\xED\xA0\x80"), "invalid UTF-8"},
        Bad{std::string("click A/\xC0\xAF"), "invalid UTF-8"},
        Bad{"echo " + std::string(driver::kMaxLineLength, 'x'), "line too long"},
        Bad{"tick Controls", "missing 'control' after the window title"},
        Bad{"tick Controls button x", "expected 'control' after the window title"},
        Bad{"choose Controls control sound Bottle", "expected 'item'"},
        Bad{"choose Controls control rules row 2 item Hide", "expected 'column'"},
        Bad{"pick Controls control rules row -1", "out of range"},
        Bad{"slide Controls control opacity to x", "is not a number"},
        Bad{"step Controls control s sideways", "expected up or down"},
        Bad{"record Controls control s cmd+nothing", "unknown key"},
        Bad{"tick Controls control x with cmd", "unexpected \"with\""},
        Bad{"demo everything", "unknown demo"},
        Bad{"check", "missing what to check (windows)"},
        Bad{"check menus", "check: unknown check \"menus\" (windows)"},
        Bad{"check \"windows\"", "unknown check"},
        Bad{"check windows now", "unexpected \"now\""}));

// The help must mention every listed verb and phrase.
TEST(CommandParser, HelpNamesEveryCommand) {
    auto help = CommandParser::helpText();
    // Each entry is searched as plain text anywhere in the help, and a miss reports that entry;
    // multi-word entries such as "app launch" must appear as that exact phrase.
    for (const char* verb : {"double-click", "right-click", "drag", "key", "pointer", "app launch", "window open",
                             "restore-from-dock", "screen add", "space switch", "system version", "switcher show",
                             "menu", "dock click", "dock menu", "system logout", "wait", "defaults write", "answer", "dump", "expect", "snapshot",
                             "launch", "echo", "quit", "tuckaway quit", "accessibility", "tick", "choose", "type",
                             "pick", "slide", "step", "record", "demo controls", "check windows"})
        EXPECT_NE(help.find(verb), std::string::npos) << verb;
}

}  // namespace
