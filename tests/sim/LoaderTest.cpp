/*
 * Tests of sim::DesktopLoader, which parses a JSON desktop description into a
 * sim::DesktopDescription or reports a single error with file, line, path and reason. The embedded
 * default desktop must parse and equal its resource file byte for byte. Frames must convert from
 * bottom-left to top-left coordinates, and window numbers and order must be assigned. A
 * parameterised table checks that each kind of bad input is caught at the right place and that no
 * description is returned. File loading is tested with a missing file, an oversized file and a
 * good one.
 */
#include "kit/ResourcesDir.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "kit/TempFolder.h"
#include "sim/DefaultDesktop.h"
#include "sim/DesktopLoader.h"

namespace simtest {
namespace {

using sim::DesktopLoader;

TEST(LoaderTest, EmbeddedDefaultDesktopLoadsAndMatchesTheResourceFile) {
    // The embedded text must parse and also match default.json on disk. Reading in binary mode
    // keeps the comparison byte for byte.
    auto r = DesktopLoader::loadText(sim::defaultDesktopText());
    ASSERT_TRUE(r.ok()) << r.error.message();
    std::ifstream in(std::string(TK_RESOURCES_DIR) + "/desktops/default.json", std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(file, sim::defaultDesktopText());

    auto& d = *r.description;
    // Screen frames come out top-left, with the second screen starting at x 1440, to the right of
    // the first.
    ASSERT_EQ(d.screens.size(), 2u);
    EXPECT_EQ(d.screens[0].frame, kit::Rect(0, 0, 1440, 900));
    EXPECT_EQ(d.screens[1].frame, kit::Rect(1440, 0, 1920, 1080));
    EXPECT_EQ(d.spaces.size(), 2u);
    EXPECT_EQ(d.osVersion, (platform::OperatingSystemVersion{12, 6, 0}));
    EXPECT_EQ(*kit::stringIn(d.globalDefaults, "AppleActionOnDoubleClick"), "None");
    EXPECT_EQ(*kit::stringIn(d.persistentDomains.at("com.apple.dock"), "orientation"), "bottom");
    std::set<std::string> ids;
    for (auto& a : d.applications) ids.insert(a.bundleIdentifier.value_or(""));
    EXPECT_THAT(ids, ::testing::IsSupersetOf({"com.apple.dock", "com.apple.finder", "com.apple.TextEdit",
                                               "com.apple.iBooksX", "com.apple.Stickies"}));
    std::map<std::string, std::string> bundles;
    // Bundles are indexed by identifier so that each one's install path can be checked.
    for (auto& b : d.bundles) bundles[b.identifier().value_or("")] = b.path;
    EXPECT_EQ(bundles["com.apple.dt.Xcode"], "/Applications/Xcode.app");
    EXPECT_EQ(bundles["com.apple.iChat"], "/System/Applications/Messages.app");
    EXPECT_EQ(bundles["com.culturedcode.ThingsMac"], "/Applications/Things3.app");
    EXPECT_EQ(bundles["com.apple.iBooksX"], "/System/Applications/Books.app");
    // Every Finder window has its folder.
    for (auto& w : d.windows)
        if (w.pid == 101) {
            EXPECT_TRUE(d.finderWindowPaths.count(w.number)) << *w.title;
        }
}

TEST(LoaderTest, FramesAreTurnedIntoTopLeftCoordinatesAgainstScreenZero) {
    // Frames in the text are bottom-left against screen zero. On this 800-point-high screen, the
    // first window's [10, 100, 300, 200] becomes top-left y = 800 - 100 - 200 = 500.
    auto r = DesktopLoader::loadText(R"({
        "screens": [{"frame": [0, 0, 1000, 800]}],
        "applications": [{"pid": 7, "name": "A", "windows": [
            {"title": "w", "frame": [10, 100, 300, 200]},
            {"frame": [0, 0, 50, 50], "number": 1, "order": -1}
        ]}]})");
    ASSERT_TRUE(r.ok()) << r.error.message();
    auto& d = *r.description;
    ASSERT_EQ(d.windows.size(), 2u);
    // "order" puts the second window in front; numbers skip the given one.
    EXPECT_EQ(d.windows[0].number, 1u);
    EXPECT_FALSE(d.windows[0].title.has_value()) << "a window without a title has none (not an empty one)";
    EXPECT_EQ(d.windows[1].number, 2u);
    EXPECT_EQ(d.windows[1].frame, kit::Rect(10, 500, 300, 200));
    // A window that names no space is placed in space 1.
    EXPECT_EQ(d.windows[1].space, 1u);
}

// One malformed document and where its error must be reported. The path is empty for errors not
// tied to a key, and name becomes the test's suffix.
struct BadCase {
    const char* name;
    const char* text;
    int line;  // 0: not a syntax error
    const char* path;
    const char* reasonPart;
};

// Runs NamesThePlaceAndLoadsNothing once for each BadCase below.
class LoaderErrorTest : public ::testing::TestWithParam<BadCase> {};

// Every failure returns no description and carries the given file name, and its message starts
// with that name.
TEST_P(LoaderErrorTest, NamesThePlaceAndLoadsNothing) {
    auto& c = GetParam();
    auto r = DesktopLoader::loadText(c.text, "desk.json");
    ASSERT_FALSE(r.ok());
    EXPECT_FALSE(r.description.has_value());
    EXPECT_EQ(r.error.file, "desk.json");
    EXPECT_EQ(r.error.line, c.line);
    EXPECT_EQ(r.error.path, c.path);
    EXPECT_THAT(r.error.reason, ::testing::HasSubstr(c.reasonPart));
    EXPECT_THAT(r.error.message(), ::testing::StartsWith("desk.json"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoaderErrorTest,
    ::testing::Values(
        BadCase{"SyntaxError", "{\n  \"screens\": [\n    {\"frame\": [0, 0, 10, 10]},,\n  ]\n}", 3, "", "syntax error"},
        BadCase{"Truncated", "{\"applications\": [", 1, "", "syntax error"},
        BadCase{"TooDeep", "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]",
                1, "", "nested deeper"},
        BadCase{"NotAnObject", "[1, 2]", 0, "", "must be an object"},
        BadCase{"UnknownKey", R"({"screns": []})", 0, "screns", "unknown key"},
        BadCase{"BadFrame",
                R"({"applications": [{"pid": 5}, {"pid": 6}, {"pid": 7, "windows": [{"frame": [0, 0, -5, 10]}]}]})", 0,
                "applications[2].windows[0].frame[2]", "between"},
        BadCase{"FrameOfThreeNumbers", R"({"applications": [{"pid": 5, "windows": [{"frame": [0, 0, 5]}]}]})", 0,
                "applications[0].windows[0].frame", "[x, y, width, height]"},
        BadCase{"ScreenZeroOffOrigin", R"({"screens": [{"frame": [10, 0, 100, 100]}]})", 0, "screens[0].frame",
                "origin"},
        BadCase{"PidTwice", R"({"applications": [{"pid": 5}, {"pid": 5}]})", 0, "applications[1].pid", "twice"},
        BadCase{"OurPidTaken", R"({"applications": [{"pid": 1000}]})", 0, "applications[0].pid", "twice"},
        BadCase{"WindowNumberTwice",
                R"({"applications": [{"pid": 5, "windows": [{"number": 3, "frame": [0,0,1,1]}, {"number": 3, "frame": [0,0,1,1]}]}]})",
                0, "applications[0].windows[1].number", "twice"},
        BadCase{"UnknownSpace", R"({"spaces": 2, "applications": [{"pid": 5, "windows": [{"frame": [0,0,1,1], "space": 3}]}]})",
                0, "applications[0].windows[0].space", "no such space"},
        BadCase{"NoSpaces", R"({"spaces": 0})", 0, "spaces", "between 1 and 16"},
        BadCase{"NegativePid", R"({"applications": [{"pid": -3}]})", 0, "applications[0].pid", "between 1"},
        // The top of the type leaves no next process id.
        BadCase{"PidAtTheTop", R"({"applications": [{"pid": 2147483647}]})", 0, "applications[0].pid",
                "between 1 and 2147483646"},
        BadCase{"DockPidAtTheTop", R"({"dock": {"pid": 2147483647}})", 0, "dock.pid", "between 1 and 2147483646"},
        BadCase{"OurPidAtTheTop", R"({"us": {"pid": 2147483647}})", 0, "us.pid", "between 1 and 2147483646"},
        // A key given twice would silently lose the first value.
        BadCase{"KeyTwiceAtTheTop", R"({"osVersion": "12.6", "tapTimeout": 1, "osVersion": "10.15"})", 0,
                "osVersion", "key given twice"},
        BadCase{"KeyTwiceAfterANestedArray", R"({"screens": [{"frame": [0, 0, 10, 10], "name": "A", "frame": [0, 0, 5, 5]}]})",
                0, "screens[0].frame", "key given twice"},
        BadCase{"KeyTwiceInALaterElement",
                R"({"applications": [{"pid": 5, "windows": [{"frame": [0,0,1,1]}]}, {"pid": 6, "windows": [{"frame": [0,0,1,1]}, {"title": "a", "frame": [0,0,1,1], "title": "b"}]}]})",
                0, "applications[1].windows[1].title", "key given twice"},
        BadCase{"KeyTwiceSpeltWithAnEscape", R"({"screens": [{"frame": [0, 0, 10, 10], "fr\u0061me": [0, 0, 20, 20]}]})",
                0, "screens[0].frame", "key given twice"},
        BadCase{"BadVersion", R"({"osVersion": "12"})", 0, "osVersion", "version"},
        BadCase{"BadColour", R"({"applications": [{"pid": 5, "iconColor": "red"}]})", 0, "applications[0].iconColor",
                "colour"},
        BadCase{"UnknownBundle", R"({"applications": [{"bundle": "com.example.Missing"}]})", 0,
                "applications[0].bundle", "no installed bundle"},
        BadCase{"UnknownAXError",
                R"({"applications": [{"pid": 5, "faults": {"failingAttributes": {"AXTitle": "oops"}}}]})", 0,
                "applications[0].faults.failingAttributes.AXTitle", "unknown accessibility error"},
        BadCase{"DocumentNotAFileURL",
                R"({"applications": [{"pid": 5, "windows": [{"frame": [0,0,1,1], "document": "/etc/passwd"}]}]})", 0,
                "applications[0].windows[0].document", "file URL"},
        BadCase{"DomainNameWithSlash", R"({"persistentDomains": {"../evil": {}}})", 0, "persistentDomains.../evil",
                "domain name"},
        BadCase{"TwoActive", R"({"applications": [{"pid": 5, "active": true}, {"pid": 6, "active": true}]})", 0,
                "applications[1].active", "one application"},
        BadCase{"MacAddress", R"({"system": {"macAddresses": ["12:34"]}})", 0, "system.macAddresses[0]", "MAC"},
        BadCase{"RelativeToolPath", R"({"system": {"toolOutputs": {"sw_vers": "x"}}})", 0, "system.toolOutputs.sw_vers",
                "absolute"},
        BadCase{"NumberOverflow", R"({"tapTimeout": 1e999})", 0, "", "number overflow"},
        BadCase{"InvalidUtf8", "{\"applications\": [{\"pid\": 5, \"name\": \"\xff\"}]}", 1, "", "syntax error"}),
    [](const auto& info) { return std::string(info.param.name); });

// loadFile reports errors with the file name in the message, refuses files over kMaxFileSize, and
// loads a good file just as loadText does.
TEST(LoaderTest, FileErrorsNameTheFile) {
    kittest::TempFolder dir;
    auto missing = DesktopLoader::loadFile(dir.path() / "none.json");
    EXPECT_FALSE(missing.ok());
    EXPECT_THAT(missing.error.message(), ::testing::HasSubstr("none.json"));

    auto big = dir.path() / "big.json";
    {
        std::ofstream out(big);
        out << "[";
        // Writes '[', then kMaxFileSize / 2 + 1 copies of '0,', then '0]'. With a limit of K bytes
        // that is at least K + 4 bytes: just past the limit, yet still valid JSON.
        for (std::size_t i = 0; i < DesktopLoader::kMaxFileSize / 2 + 1; ++i) out << "0,";
        out << "0]";
    }
    auto r = DesktopLoader::loadFile(big);
    EXPECT_FALSE(r.ok());
    // The reason shows the oversized file is rejected for its size, not for a parse error.
    EXPECT_THAT(r.error.reason, ::testing::HasSubstr("larger than"));

    auto good = dir.path() / "good.json";
    kittest::writeFile(good, R"({"osVersion": "10.15.7"})");
    auto g = DesktopLoader::loadFile(good);
    ASSERT_TRUE(g.ok()) << g.error.message();
    // A three-part version string fills all three fields.
    EXPECT_EQ(g.description->osVersion, (platform::OperatingSystemVersion{10, 15, 7}));
}

}  // namespace
}  // namespace simtest
