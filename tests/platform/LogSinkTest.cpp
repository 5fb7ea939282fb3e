/*
 * Tests the log sinks and the rendering they share. `renderLogMessage` fills `%{public}@`
 * placeholders from an entry's five arguments and writes `<private>` for any other placeholder.
 * `formatLogDate` prints dates in UTC with milliseconds. The stderr, journal and capturing sinks
 * each put rendered entries out. `allSinks` hides each sink behind one write-and-read function, so
 * the privacy test can run all three the same way. `makeDefaultLogSink` picks the journal sink
 * only once a file exists at the given socket path.
 */
#include "platform/CapturingLogSink.h"
#include "platform/JournalLogSink.h"
#include "platform/LogSink.h"
#include "platform/StderrLogSink.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Builds an entry with a fixed subsystem, category, info level and time of 2.5 seconds. Only the
// format, arguments and private flag vary between tests.
platform::LogEntry makeEntry(std::string format, std::array<std::string, 5> args, bool isPrivate = false) {
    platform::LogEntry e;
    e.subsystem = "com.tuckaway.Tuckaway";
    e.category = "tuck";
    e.level = platform::LogLevel::info;
    e.format = std::move(format);
    e.arguments = std::move(args);
    e.isPrivate = isPrivate;
    e.time = 2.5;
    e.date = kit::Date{2.5};
    return e;
}

// The public format shows these as thread, file, function, line and message.
const std::array<std::string, 5> kArgs{"main", "EventTap", "startTap", "42", "hello"};

TEST(LogSinkTest, RenderReplacesOnlyPublicPlaceholdersWithArguments) {
    struct Case {
        const char* name;
        std::string format;
        std::array<std::string, 5> args;
        bool isPrivate;
        std::string expected;
    };
    // A placeholder shows its argument when its annotation holds `public` and not `private`, with
    // spaces allowed. Each placeholder takes the next argument whether it is shown or hidden,
    // which is why the fourth one prints 42. `%%` gives `%`, a trailing lone `%` stays, a sixth
    // placeholder with only five arguments gives `<private>`, an unclosed `%{` is copied as text,
    // and argument text is never scanned as format.
    const std::vector<Case> cases{
        {"public form", std::string(platform::kPublicLogFormat), kArgs, false, "[main] EventTap startTap [42] > hello"},
        {"private form", std::string(platform::kPrivateLogFormat), kArgs, false,
         "[<private>] <private> <private> [<private>] > <private>"},
        {"private entry in public form", std::string(platform::kPublicLogFormat), kArgs, true,
         "[<private>] <private> <private> [<private>] > <private>"},
        {"unmarked and mixed", "%{public}@|%@|%{private}@|%{ public , mask }@|%{public,private}@", kArgs, false,
         "main|<private>|<private>|42|<private>"},
        {"argument text is not format", "%{public}@ %{private}@", {"%{public}@ %@", "secret"}, false,
         "%{public}@ %@ <private>"},
        {"percent escape and trailing percent", "100%% %{public}@ %", kArgs, false, "100% main %"},
        {"more placeholders than arguments", "%{public}@%{public}@%{public}@%{public}@%{public}@%{public}@", kArgs,
         false, "mainEventTapstartTap42hello<private>"},
        {"unterminated annotation is text", "%{public}@ %{public", kArgs, false, "main %{public"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(platform::renderLogMessage(makeEntry(c.format, c.args, c.isPrivate)), c.expected) << c.name;
    }
}

TEST(LogSinkTest, DatesRenderAsUtcWithMilliseconds) {
    EXPECT_EQ(platform::formatLogDate(kit::Date{0}), "2001-01-01 00:00:00.000");
    EXPECT_EQ(platform::formatLogDate(kit::Date{86400 + 3661.25}), "2001-01-02 01:01:01.250");
    // 59.9996 seconds rounds to the nearest millisecond and carries into the next minute.
    EXPECT_EQ(platform::formatLogDate(kit::Date{59.9996}), "2001-01-01 00:01:00.000");
    // -0.5 prints half a second before the zero date, so negative times count back rather than
    // truncate toward zero.
    EXPECT_EQ(platform::formatLogDate(kit::Date{-0.5}), "2000-12-31 23:59:59.500");
}

// Reads back everything written to a temporary stream.
std::string contents(std::FILE* f) {
    // `fflush` pushes buffered writes to the file before `rewind`; without it the read could miss
    // them.
    std::fflush(f);
    std::rewind(f);
    std::string out;
    char buf[512];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    return out;
}

struct SinkUnderTest {
    const char* name;
    // Writes the entry through the sink and answers everything the sink put out.
    std::function<std::string(const platform::LogEntry&)> writeAndRead;
};

std::vector<SinkUnderTest> allSinks() {
    return {
        {"stderr",
         [](const platform::LogEntry& e) {
             // `tmpfile` gives an anonymous read-write stream, and the `unique_ptr` closes it with
             // `fclose` when the lambda returns.
             std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::tmpfile(), &std::fclose);
             platform::StderrLogSink(f.get()).write(e);
             return contents(f.get());
         }},
        {"journal",
         [](const platform::LogEntry& e) {
             std::string all;
             // The journal sink is checked through the fields it would send, so nothing reaches a
             // real journal.
             for (const auto& field : platform::JournalLogSink::fields(e)) all += field + "\n";
             return all;
         }},
        {"capturing",
         [](const platform::LogEntry& e) {
             platform::CapturingLogSink sink;
             sink.write(e);
             std::string all;
             for (const auto& l : sink.lines()) all += l.subsystem + " " + l.category + " " + l.message + "\n";
             return all;
         }},
    };
}

TEST(LogSinkTest, NoSinkPutsOutAPrivateArgumentInClearText) {
    const std::array<std::string, 5> secretArgs{"s3cret-thread", "s3cret-file", "s3cret-func", "s3cret-line",
                                                "password s3cret"};
    const std::vector<platform::LogEntry> entries{
        makeEntry(std::string(platform::kPrivateLogFormat), secretArgs),
        makeEntry(std::string(platform::kPublicLogFormat), secretArgs, /*isPrivate=*/true),
        makeEntry("%@ %{private}@ %{ private }@ %{public,private}@ %{mask}@", secretArgs),
    };
    // Secrets share the prefix `s3cret`, so one substring check catches any leak. `<private>` must
    // still appear, showing each placeholder was rendered and not dropped.
    for (const auto& sink : allSinks()) {
        for (const auto& e : entries) {
            const std::string out = sink.writeAndRead(e);
            EXPECT_THAT(out, Not(HasSubstr("s3cret"))) << sink.name << " / " << e.format;
            EXPECT_THAT(out, HasSubstr("<private>")) << sink.name << " / " << e.format;
        }
    }
}

TEST(LogSinkTest, StderrSinkWritesOneLinePerEntryWithDateSubsystemCategoryAndLevel) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> f(std::tmpfile(), &std::fclose);
    platform::StderrLogSink sink(f.get());
    // The message carries a newline and an escape sequence. The expected text shows both escaped,
    // so each entry stays on one line and no control byte reaches the stream.
    auto e = makeEntry(std::string(platform::kPublicLogFormat), {"main", "File", "fn", "7", "two\nlines\x1b[31m"});
    e.level = platform::LogLevel::fault;
    e.date = kit::Date{61.5};
    sink.write(e);
    auto second = makeEntry(std::string(platform::kPublicLogFormat), kArgs);
    second.subsystem = "-";
    sink.write(second);
    // Each line holds the date, subsystem, category, capitalised level and rendered message. A `-`
    // subsystem is printed as it stands.
    EXPECT_EQ(contents(f.get()),
              "2001-01-01 00:01:01.500 com.tuckaway.Tuckaway tuck Fault [main] File fn [7] > two\\nlines\\x1B[31m\n"
              "2001-01-01 00:00:02.500 - tuck Info [main] EventTap startTap [42] > hello\n");
}

TEST(LogSinkTest, JournalFieldsCarrySubsystemCategoryAndPriority) {
    struct Case {
        platform::LogLevel level;
        const char* priority;
    };
    // Levels map to syslog priorities: debug 7, info 6, default 5, error 3, fault 2.
    for (const Case c : {Case{platform::LogLevel::debug, "PRIORITY=7"}, Case{platform::LogLevel::info, "PRIORITY=6"},
                         Case{platform::LogLevel::default_, "PRIORITY=5"},
                         Case{platform::LogLevel::error, "PRIORITY=3"}, Case{platform::LogLevel::fault, "PRIORITY=2"}}) {
        auto e = makeEntry(std::string(platform::kPublicLogFormat), kArgs);
        e.level = c.level;
        // Fields come in a fixed order: message, priority, subsystem, category.
        EXPECT_EQ(platform::JournalLogSink::fields(e),
                  (std::vector<std::string>{"MESSAGE=[main] EventTap startTap [42] > hello", c.priority,
                                            "SUBSYSTEM=com.tuckaway.Tuckaway", "CATEGORY=tuck"}));
    }
}

TEST(LogSinkTest, DefaultSinkIsTheJournalOnlyWhenItsSocketIsWritable) {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tk-logsink-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const std::filesystem::path dir = tmpl;
    const auto socket = dir / "socket";

    auto missing = platform::makeDefaultLogSink(socket);
    // With nothing at the socket path, the stderr sink is chosen.
    EXPECT_NE(dynamic_cast<platform::StderrLogSink*>(missing.get()), nullptr);

    // An empty regular file at the path is enough to make the journal sink the choice.
    std::ofstream(socket) << "";
    auto present = platform::makeDefaultLogSink(socket);
    EXPECT_NE(dynamic_cast<platform::JournalLogSink*>(present.get()), nullptr);

    std::filesystem::remove_all(dir);
}

TEST(LogSinkTest, CapturingSinkKeepsRenderedLinesInOrderAndClears) {
    platform::CapturingLogSink sink;
    auto a = makeEntry(std::string(platform::kPublicLogFormat), kArgs);
    auto b = makeEntry(std::string(platform::kPrivateLogFormat), kArgs);
    b.level = platform::LogLevel::error;
    b.category = "secret";
    sink.write(a);
    sink.write(b);
    const auto lines = sink.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].message, "[main] EventTap startTap [42] > hello");
    EXPECT_EQ(lines[0].category, "tuck");
    EXPECT_EQ(lines[0].level, platform::LogLevel::info);
    EXPECT_EQ(lines[1].message, "[<private>] <private> <private> [<private>] > <private>");
    EXPECT_EQ(lines[1].category, "secret");
    EXPECT_EQ(lines[1].level, platform::LogLevel::error);
    // `clear` drops every kept line, and `size` then reports zero.
    sink.clear();
    EXPECT_EQ(sink.size(), 0u);
}

}  // namespace
