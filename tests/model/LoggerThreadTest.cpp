/*
 * Tests that each line names the thread that wrote it, and that writers on several threads keep
 * logging correctly while the sink is replaced under them. The fixture turns debug logs on so that
 * info lines are written. labels() takes the text between the leading "[" and the first "] " of
 * each captured message.
 */
#include "model/Logger.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "kit/Dispatch.h"
#include "kit/Thread.h"
#include "model/LogFixture.h"

namespace {

using tuckaway::LogCategory;
using tuckaway::LogType;

class LoggerThreadTest : public testsupport::LogFixture {
protected:
    void SetUp() override {
        LogFixture::SetUp();
        setDebugLogs(true);
    }

    // The thread label field of each line written so far.
    std::vector<std::string> labels() const {
        std::vector<std::string> out;
        for (const auto& l : sink->lines()) out.push_back(l.message.substr(1, l.message.find("] ") - 1));
        return out;
    }
};

// The label order shown: a thread's own name wins, then the running queue's label, then "main" on
// the main thread, and otherwise the thread's id in hex.
TEST_F(LoggerThreadTest, LinesCarryTheLabelOfTheWritingThread) {
    TKLOG(LogCategory::eventtap, LogType::info, "on main");
    {
        kit::dispatch::SerialQueue queue("TK EventTap Runloop");
        queue.sync([] { TKLOG(LogCategory::eventtap, LogType::info, "on the queue's unnamed thread"); });
        queue.sync([] {
            kit::setCurrentThreadName("tap worker");
            TKLOG(LogCategory::eventtap, LogType::info, "on the queue's named thread");
            // Clearing the name lets a later block on the same queue thread fall back to the queue
            // label.
            kit::setCurrentThreadName("");
        });
    }
    std::thread([] {
        kit::setCurrentThreadName("sound player");
        TKLOG(LogCategory::audio, LogType::info, "on a named thread");
    }).join();
    std::thread([] { TKLOG(LogCategory::audio, LogType::info, "on a thread with neither"); }).join();

    const auto l = labels();
    ASSERT_EQ(l.size(), 5u);
    EXPECT_EQ(l[0], "main");
    EXPECT_EQ(l[1], "TK EventTap Runloop");
    EXPECT_EQ(l[2], "tap worker");
    EXPECT_EQ(l[3], "sound player");
    EXPECT_THAT(l[4], ::testing::MatchesRegex("0x[0-9a-f]+"));
}

TEST_F(LoggerThreadTest, ThreadsLogWhileTheSinkIsSwapped) {
    constexpr int kThreads = 6;
    constexpr int kLines = 200;
    auto other = std::make_shared<platform::CapturingLogSink>();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            kit::setCurrentThreadName("writer " + std::to_string(t));
            for (int i = 0; i < kLines; ++i) {
                TKLOG(LogCategory::test, LogType::info, std::to_string(i));
            }
        });
    }
    // Makes 100 swaps between the two sinks while the writers run. The count check below shows no
    // line was lost or written twice.
    for (int swap = 0; swap < 100; ++swap) {
        tuckaway::Logger::setSink(swap % 2 == 0 ? std::shared_ptr<platform::LogSink>(other) : sink);
    }
    for (auto& th : threads) th.join();

    // Every line reached exactly one of the two sinks, whole.
    EXPECT_EQ(sink->size() + other->size(), std::size_t{kThreads * kLines});
    for (const auto* s : {sink.get(), other.get()}) {
        for (const auto& l : s->lines()) {
            // Each captured message must be a whole line: the writer's label, the file, a
            // function, then the number it logged.
            EXPECT_THAT(l.message, ::testing::MatchesRegex(R"(\[writer [0-9]\] LoggerThreadTest .+ > [0-9]+)"));
        }
    }
}

}  // namespace
