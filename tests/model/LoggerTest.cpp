/*
 * Tests how the logger decides to drop a line, write it publicly or write it redacted, and what
 * each written line carries. Every test runs in LogFixture, which points the standard user
 * defaults and the main bundle at temporary folders and installs a capturing sink. The tests
 * change the debug-logs setting and the bundle version between TKLOG calls, then read the captured
 * lines. A public message is rendered as "[thread] file function [line] > message", while
 * subsystem, category, level, time and date are kept as separate fields.
 */
#include "kit/ResourcesDir.h"
#include "model/Logger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "model/BundleInfo.h"
#include "model/LogFixture.h"
#include "platform/StderrLogSink.h"

namespace {

using platform::CapturedLogLine;
using tuckaway::LogCategory;
using tuckaway::LogType;

// The message every private line carries: the thread, file, function, line and message fields of
// the rendered form are each replaced by <private>, so none of the original text survives.
constexpr const char* kAllPrivate = "[<private>] <private> <private> [<private>] > <private>";

class LoggerTest : public testsupport::LogFixture {};

// Sweeps every combination of the debug-logs setting, level, category and version through one
// table. The table's outcome for each combination is checked against the single line written, or
// against no line.
TEST_F(LoggerTest, OutcomeFollowsSettingLevelCategoryAndBuild) {
    enum class Outcome { dropped, publicLine, privateLine };
    const std::set<LogType> anyLevel{LogType::debug, LogType::info, LogType::default_, LogType::error,
                                     LogType::fault};
    const std::set<LogType> errorOrFault{LogType::error, LogType::fault};
    const std::set<LogType> belowError{LogType::debug, LogType::info, LogType::default_};
    const std::set<LogCategory> notSecret{LogCategory::tuck, LogCategory::memory, LogCategory::test};
    const std::set<LogCategory> secret{LogCategory::secret};
    const std::set<LogCategory> anyCategory{LogCategory::tuck, LogCategory::memory, LogCategory::test,
                                            LogCategory::secret};
    // A beta version is matched whether its b is lower or upper case; "142" and an empty version
    // both count as release builds.
    const std::set<std::string> beta{"1.4b2", "1.4B2"};
    const std::set<std::string> release{"142", ""};
    const std::set<std::string> either{"1.4b2", "1.4B2", "142", ""};

    struct Row {
        bool debugLogs;
        std::set<LogType> levels;
        std::set<LogCategory> categories;
        std::set<std::string> versions;
        Outcome outcome;
    };
    // Reading the rows: with the setting on, non-secret categories are written publicly at any
    // level in any build, and secret ones are written only in a beta build, redacted. With the
    // setting off, only error and fault lines are written, redacted, and only in a beta build.
    const std::vector<Row> table{
        {true, anyLevel, notSecret, either, Outcome::publicLine},
        {true, anyLevel, secret, beta, Outcome::privateLine},
        {true, anyLevel, secret, release, Outcome::dropped},
        {false, errorOrFault, anyCategory, beta, Outcome::privateLine},
        {false, errorOrFault, anyCategory, release, Outcome::dropped},
        {false, belowError, anyCategory, either, Outcome::dropped},
    };

    // combinations counts the iterations and seen keeps the distinct tuples. The final checks
    // therefore show the rows neither overlap nor leave a gap: 2 settings x 5 levels x 4
    // categories x 4 versions = 160.
    int combinations = 0;
    std::set<std::tuple<bool, LogType, LogCategory, std::string>> seen;
    for (const Row& row : table) {
        setDebugLogs(row.debugLogs);
        for (const std::string& version : row.versions) {
            // Each call makes a fresh bundle folder with this CFBundleVersion, and the very next
            // TKLOG is expected to follow it.
            useVersion(version);
            for (const LogType level : row.levels) {
                for (const LogCategory category : row.categories) {
                    ++combinations;
                    seen.emplace(row.debugLogs, level, category, version);
                    // Cleared before each call so that written holds only this combination's line.
                    sink->clear();
                    // __LINE__ + 1 is the line of the TKLOG call below, which the public message
                    // must carry in its [line] field. The two statements must therefore stay
                    // adjacent.
                    const int line = __LINE__ + 1;
                    TKLOG(category, level, "hello");
                    const auto written = sink->lines();
                    // Names the combination in each failure message, since one test body covers
                    // all 160 combinations.
                    const std::string where = "debugLogs=" + std::to_string(row.debugLogs) + " version=\"" +
                                              version + "\" level=" + std::string(platform::logLevelName(level)) +
                                              " category=" + std::string(tuckaway::rawValue(category));
                    if (row.outcome == Outcome::dropped) {
                        EXPECT_TRUE(written.empty()) << where;
                        continue;
                    }
                    // An ASSERT, not an EXPECT, so that written[0] below is never read from an
                    // empty vector.
                    ASSERT_EQ(written.size(), 1u) << where;
                    const CapturedLogLine& w = written[0];
                    EXPECT_EQ(w.subsystem, "com.tuckaway.Tuckaway") << where;
                    EXPECT_EQ(w.category, tuckaway::rawValue(category)) << where;
                    EXPECT_EQ(w.level, level) << where;
                    if (row.outcome == Outcome::publicLine) {
                        EXPECT_FALSE(w.isPrivate) << where;
                        // TestBody is the function TEST_F generates for the test's body.
                        // LoggerTest is this file's name without its extension.
                        EXPECT_EQ(w.message, "[main] LoggerTest TestBody [" + std::to_string(line) + "] > hello")
                            << where;
                    } else {
                        EXPECT_TRUE(w.isPrivate) << where;
                        EXPECT_EQ(w.message, kAllPrivate) << where;
                    }
                }
            }
        }
    }
    // Every setting x level x category x version appears exactly once.
    EXPECT_EQ(combinations, 2 * 5 * 4 * 4);
    EXPECT_EQ(seen.size(), 2u * 5 * 4 * 4);
}

// The setting is read for every line, not once: info lines of a non-secret category are written
// only while it is true. Both a never-set setting and a removed setting drop them.
TEST_F(LoggerTest, DebugLogsSettingAppliesToTheNextLine) {
    TKLOG(LogCategory::tuck, LogType::info, "before");
    setDebugLogs(true);
    TKLOG(LogCategory::tuck, LogType::info, "on");
    setDebugLogs(false);
    TKLOG(LogCategory::tuck, LogType::info, "off");
    setDebugLogs(true);
    TKLOG(LogCategory::tuck, LogType::info, "on again");
    kit::UserDefaults::standard().removeObject("enableDebugLogs");
    TKLOG(LogCategory::tuck, LogType::info, "removed");

    std::vector<std::string> messages;
    // Keeps only the text after the last "> ", which is the message itself, so the check ignores
    // the thread, file and line fields.
    for (const auto& l : sink->lines()) messages.push_back(l.message.substr(l.message.rfind("> ") + 2));
    EXPECT_EQ(messages, (std::vector<std::string>{"on", "on again"}));
}

// The quit holds the setting before it removes it (for the next launch):
// the lines after it follow the held value, whatever the setting becomes,
// until lines follow the setting again (the next launch).
TEST_F(LoggerTest, AHeldSettingOutlastsItsChange) {
    struct Case {
        bool held;
        std::optional<bool> after;  // none: removed
    };
    // Three cases: held on then removed, held on then turned off, and held off then turned on. In
    // each case the first line follows the held value, and after followDebugLogsSetting the second
    // line follows the current one.
    for (const Case c : {Case{true, std::nullopt}, Case{true, false}, Case{false, true}}) {
        SCOPED_TRACE("held " + std::to_string(c.held) + ", then " + (c.after ? std::to_string(*c.after) : "removed"));
        setDebugLogs(c.held);
        tuckaway::Logger::holdDebugLogsSetting();
        if (c.after)
            setDebugLogs(*c.after);
        else
            kit::UserDefaults::standard().removeObject("enableDebugLogs");
        sink->clear();
        TKLOG(LogCategory::tuck, LogType::info, "held");
        EXPECT_EQ(sink->size(), c.held ? 1u : 0u);

        tuckaway::Logger::followDebugLogsSetting();
        sink->clear();
        TKLOG(LogCategory::tuck, LogType::info, "followed");
        // value_or(false): a removed setting behaves as off once lines follow the setting again.
        EXPECT_EQ(sink->size(), c.after.value_or(false) ? 1u : 0u);
    }
}

// Calls log directly with a chosen path, function and line to show how the file field is derived:
// the last path component without its final extension. For example, "relative/archive.tar.gz"
// gives "archive.tar", "/home/.profile" keeps its leading dot, and an empty path gives an empty
// field.
TEST_F(LoggerTest, LineCarriesFileNameFunctionLineAndTime) {
    setDebugLogs(true);
    // Advancing the virtual clock by 2.5 s shows that the line's time field comes from that clock.
    time.wait(2.5);
    struct Case {
        const char* file;
        const char* expected;
    };
    for (const Case c : {Case{"/work/src/engine/EventTap.cpp", "EventTap"}, Case{"EventTap", "EventTap"},
                         Case{"src/model/Logger.h", "Logger"}, Case{"relative/archive.tar.gz", "archive.tar"},
                         Case{"/home/.profile", ".profile"}, Case{"", ""}}) {
        sink->clear();
        // The line number -7 shows the number is written as given, sign included. A default_ level
        // line with debug logs on is written publicly.
        tuckaway::logger()->log(LogCategory::eventtap, "msg", LogType::default_, c.file, "startTap", -7);
        ASSERT_EQ(sink->size(), 1u) << c.file;
        const auto w = sink->lines()[0];
        EXPECT_EQ(w.message, "[main] " + std::string(c.expected) + " startTap [-7] > msg") << c.file;
        EXPECT_EQ(w.time, 2.5);
        EXPECT_EQ(w.date, kit::clock()->currentDate());
    }
}

// With the real stderr sink writing into a temporary file, two lines both come out redacted: a
// secret line in a beta build, and an error line with debug logs off. The secret text therefore
// never reaches the file.
TEST_F(LoggerTest, PrivateLinesReachTheStderrSinkRedacted) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> out(std::tmpfile(), &std::fclose);
    tuckaway::Logger::setSink(std::make_shared<platform::StderrLogSink>(out.get()));
    useVersion("1.4b2");
    setDebugLogs(true);
    TKLOG(LogCategory::secret, LogType::info, "password=hunter2");
    setDebugLogs(false);
    TKLOG(LogCategory::network, LogType::error, "login failed for hunter2");

    std::fflush(out.get());
    std::rewind(out.get());
    // Reads up to 4096 bytes, then trims the string to the count fread returns.
    std::string text(4096, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), out.get()));
    EXPECT_THAT(text, ::testing::Not(::testing::HasSubstr("hunter2")));
    // MatchesRegex must match the whole text, so exactly these two lines may be present. Each is a
    // date and time, the subsystem, the category, the level name and the redacted message.
    EXPECT_THAT(text, ::testing::MatchesRegex(
                          "[-0-9: .]+ com.tuckaway.Tuckaway secret Info \\[<private>\\] <private> <private> "
                          "\\[<private>\\] > <private>\n"
                          "[-0-9: .]+ com.tuckaway.Tuckaway network Error \\[<private>\\] <private> <private> "
                          "\\[<private>\\] > <private>\n"));
}

// While the logger is absent, logger() is null and TKLOG does not even evaluate its message
// argument. Once it is present again, the argument is evaluated once and one line is written.
TEST_F(LoggerTest, AbsentLoggerBuildsNoMessageAndWritesNothing) {
    setDebugLogs(true);
    int built = 0;
    auto message = [&] {
        ++built;
        return std::string("built");
    };

    // Switches off the process-wide logger; TearDown switches it back on even if this test fails
    // midway.
    tuckaway::setLoggerPresentForTesting(false);
    EXPECT_EQ(tuckaway::logger(), nullptr);
    TKLOG(LogCategory::generic, LogType::fault, message());
    EXPECT_EQ(built, 0);
    EXPECT_EQ(sink->size(), 0u);

    tuckaway::setLoggerPresentForTesting(true);
    TKLOG(LogCategory::generic, LogType::fault, message());
    EXPECT_EQ(built, 1);
    EXPECT_EQ(sink->size(), 1u);
}

// Its constructor and destructor each write one memory-category info line.
struct Tracked {
    Tracked() { TKLOG_INIT(); }
    ~Tracked() { TKLOG_DEINIT(); }
};

TEST_F(LoggerTest, ObjectsMarkCreationAndReleaseInTheMemoryCategory) {
    setDebugLogs(true);
    { Tracked t; }
    const auto lines = sink->lines();
    ASSERT_EQ(lines.size(), 2u);
    for (const auto& l : lines) {
        EXPECT_EQ(l.category, "memory");
        EXPECT_EQ(l.level, LogType::info);
    }
    // The function field is the constructor's name for TKLOG_INIT and "deinit" for TKLOG_DEINIT,
    // and both carry the same check-mark message.
    EXPECT_THAT(lines[0].message, ::testing::MatchesRegex(R"(\[main\] LoggerTest Tracked \[[0-9]+\] > ✓)"));
    EXPECT_THAT(lines[1].message, ::testing::MatchesRegex(R"(\[main\] LoggerTest deinit \[[0-9]+\] > ✓)"));
}

// Without CFBundleIdentifier the subsystem is "-"; otherwise it is the current main bundle's
// identifier, read again for each line.
TEST_F(LoggerTest, SubsystemIsTheBundleIdentifierOrDash) {
    setDebugLogs(true);
    useBundle({{"CFBundleVersion", std::string("142")}});
    TKLOG(LogCategory::test, LogType::info, "no identifier");
    useBundle({{"CFBundleIdentifier", std::string("org.example.other")}});
    TKLOG(LogCategory::test, LogType::info, "other identifier");
    const auto lines = sink->lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].subsystem, "-");
    EXPECT_EQ(lines[1].subsystem, "org.example.other");
}

// rawValue over the numeric values 0 to kLogCategoryCount - 1 must give these 17 strings in this
// order. Inserting or reordering a category therefore changes this list.
TEST_F(LoggerTest, CategoriesHaveTheirStringsInDeclarationOrder) {
    const std::vector<std::string> expected{"accessibility", "applescript", "application", "audio",   "directory",
                                            "eventtap",      "memory",      "network",      "notification",
                                            "observer",      "overlay",     "updater",      "tuck",    "debug",
                                            "secret",        "generic",     "test"};
    std::vector<std::string> actual;
    for (std::size_t i = 0; i < tuckaway::kLogCategoryCount; ++i) {
        actual.emplace_back(tuckaway::rawValue(static_cast<LogCategory>(i)));
    }
    EXPECT_EQ(actual, expected);
}

// bundleVersion returns CFBundleVersion only when it is a string. The fixture's "142" is returned
// as is, an integer 142 or a missing key gives "", and only "2.0b1" here counts as a beta build.
TEST_F(LoggerTest, BundleVersionIsTheBuildNumberTextOrEmpty) {
    EXPECT_EQ(tuckaway::bundleVersion(), "142");
    useBundle({{"CFBundleIdentifier", std::string("com.tuckaway.Tuckaway")}, {"CFBundleVersion", 142L}});
    EXPECT_EQ(tuckaway::bundleVersion(), "");
    EXPECT_FALSE(tuckaway::isBetaBuild());
    useBundle({{"CFBundleIdentifier", std::string("com.tuckaway.Tuckaway")}});
    EXPECT_EQ(tuckaway::bundleVersion(), "");
    useVersion("2.0b1");
    EXPECT_EQ(tuckaway::bundleVersion(), "2.0b1");
    EXPECT_TRUE(tuckaway::isBetaBuild());
}

// The test resources folder, which TearDown restores as the main bundle, holds version "532" and
// counts as a release build.
TEST_F(LoggerTest, ProgramBundleIsAReleaseBuild) {
    kit::Bundle::configureMain(TK_RESOURCES_DIR);
    EXPECT_EQ(tuckaway::bundleVersion(), "532");
    EXPECT_FALSE(tuckaway::isBetaBuild());
}

}  // namespace
