// Paths into the dump: what they find, and what a failure says.

#include <gtest/gtest.h>

#include <string>

#include "driver/ValuePath.h"

namespace {

// A function-local static parsed once and shared by all tests. ordered_json keeps member order.
// The string element and the null frontmost exist to exercise the failure messages.
const nlohmann::ordered_json& sample() {
    static const auto j = nlohmann::ordered_json::parse(R"({
        "time": 1.5,
        "applications": [
            {"pid": 101, "name": "Finder", "windows": [{"title": "Documents", "minimised": false}]},
            {"pid": 102, "name": "TextEdit", "windows": [
                {"title": "Notes.txt", "minimised": true},
                {"title": "Read Me", "minimised": false, "frame": [1, 2, 3, 4]}]},
            {"pid": 103, "name": "12", "windows": []},
            "not an object"
        ],
        "frontmost": null
    })");
    return j;
}

struct Found {
    std::string path;
    nlohmann::json value;
};

// PrintTo lets gtest name each parameter by its path in test output.
void PrintTo(const Found& c, std::ostream* os) { *os << c.path; }

class FindsValue : public ::testing::TestWithParam<Found> {};

TEST_P(FindsValue, AtPath) {
    auto path = driver::parseValuePath(GetParam().path);
    ASSERT_TRUE(path.ok()) << path.error();
    // findValue returns a pointer into sample rather than a copy, so **found reaches the value
    // itself.
    auto found = driver::findValue(sample(), *path);
    ASSERT_TRUE(found.ok()) << found.error();
    EXPECT_EQ(nlohmann::json(**found), GetParam().value);
    // The canonical text finds the same.
    auto again = driver::parseValuePath(driver::formatPath(*path));
    ASSERT_TRUE(again.ok()) << again.error();
    EXPECT_EQ(*again, *path);
}

// A negative index counts from the end: applications has four elements, so −2 is index 2, whose
// pid is 103.
INSTANTIATE_TEST_SUITE_P(
    Paths, FindsValue,
    ::testing::Values(Found{"time", 1.5}, Found{"frontmost", nullptr},
                      Found{"applications[1].name", "TextEdit"},
                      Found{"applications[-2].pid", 103},
                      Found{"applications[name=TextEdit].windows[0].minimised", true},
                      Found{"applications[name=\"TextEdit\"].windows[title=\"Read Me\"].frame[3]", 4},
                      Found{"applications[pid=101].windows[0].title", "Documents"},
                      // A bare word that reads as JSON is JSON: 12 is a number, "12" the string.
                      Found{"applications[name=\"12\"].pid", 103},
                      Found{"applications[name=TextEdit].windows[minimised=false].title", "Read Me"},
                      Found{"applications[0].windows", nlohmann::json::parse(R"([{"title":"Documents","minimised":false}])")}));

struct Missing {
    std::string path;
    std::string reason;
};

void PrintTo(const Missing& c, std::ostream* os) { *os << c.path; }

class FindsNothing : public ::testing::TestWithParam<Missing> {};

TEST_P(FindsNothing, SaysWhere) {
    auto path = driver::parseValuePath(GetParam().path);
    ASSERT_TRUE(path.ok()) << path.error();
    auto found = driver::findValue(sample(), *path);
    ASSERT_FALSE(found.ok());
    EXPECT_EQ(found.error(), GetParam().reason);
}

// Out-of-range indices report the element count: 4 and −5 both miss a list of four. An unquoted 12
// matches the number 12, not the string "12".
INSTANTIATE_TEST_SUITE_P(
    Paths, FindsNothing,
    ::testing::Values(
        Missing{"timez", "no member \"timez\" at the top"},
        Missing{"applications[4]", "no element 4 at applications (it has 4)"},
        Missing{"applications[-5]", "no element -5 at applications (it has 4)"},
        Missing{"applications[name=Mail]", "no element with name == \"Mail\" at applications"},
        Missing{"applications[name=12]", "no element with name == 12 at applications"},
        Missing{"applications[1].windows[1].frame.x", "applications[1].windows[1].frame is not an object"},
        Missing{"time[0]", "time is not an array"},
        Missing{"applications[3].name", "applications[3] is not an object"}));

TEST(ValuePath, EmptyPathIsTheWholeValue) {
    auto path = driver::parseValuePath("");
    ASSERT_TRUE(path.ok());
    auto found = driver::findValue(sample(), *path);
    ASSERT_TRUE(found.ok());
    // An empty path has no steps, so the result points at sample itself.
    EXPECT_EQ(*found, &sample());
}

TEST(ValuePath, BoundsOnLengthAndSteps) {
    std::string many = "a";
    // Seventy "[0]" steps exceed the limit on steps, and 2000 characters exceed the limit on
    // length; each error names its own limit.
    for (int i = 0; i < 70; ++i) many += "[0]";
    EXPECT_NE(driver::parseValuePath(many).error().find("too many steps"), std::string::npos);
    EXPECT_NE(driver::parseValuePath(std::string(2000, 'a')).error().find("too long"), std::string::npos);
}

}  // namespace
