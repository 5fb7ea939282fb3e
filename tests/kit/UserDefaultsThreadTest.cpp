#include "kit/UserDefaults.h"

#include "kit/RunLoop.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "TempFolder.h"
#include "common/DiagnosticLines.h"
#include "common/VirtualTime.h"

namespace {

using kit::DefaultsChange;
using kit::Dictionary;
using kit::UserDefaults;

// Readers on several threads while the main thread writes. Every read sees a
// whole snapshot (the pair is never torn) and time never runs backwards on a
// thread. The readers stop when they have seen the last write, so the test
// does not depend on how the threads are scheduled.
TEST(UserDefaultsThreadTest, ReadersSeeWholeValuesWhileTheMainThreadWrites) {
    kittest::TempFolder home;
    UserDefaults d(home.path(), "com.tuckaway.Tuckaway");
    constexpr int writes = 60;
    d.registerDefaults({{"enableDebugLogs", false}, {"counter", 0}});

    std::atomic<int> failures{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 4; ++r) {
        readers.emplace_back([&] {
            std::int64_t last = 0;
            while (last < writes) {
                std::int64_t counter = d.integerForKey("counter");
                if (counter < last) ++failures;
                last = counter;
                if (auto pair = d.dictionaryForKey("pair")) {
                    if (pair->at("a").toInteger() != -*pair->at("b").toInteger()) ++failures;
                }
                (void)d.boolForKey("enableDebugLogs");
                (void)d.dictionaryRepresentation();
            }
        });
    }
    for (int i = 1; i <= writes; ++i) {
        d.set("pair", Dictionary{{"a", i}, {"b", -i}});
        d.set("enableDebugLogs", i % 2 == 0);
        d.set("counter", i);
        // The pass writes the file while the readers read.
        kit::RunLoop::main().runOnce();
    }
    for (auto& t : readers) t.join();
    EXPECT_EQ(failures.load(), 0);
    UserDefaults reopened(home.path(), "com.tuckaway.Tuckaway");
    EXPECT_EQ(reopened.integerForKey("counter"), writes);
}

// Writers on several threads: nothing is lost, in memory or in the file, and
// each observer call reports a real change.
TEST(UserDefaultsThreadTest, ConcurrentWritersLoseNothing) {
    kittest::TempFolder home;
    UserDefaults d(home.path(), "com.tuckaway.Tuckaway");
    constexpr int threads = 4;
    constexpr int writes = 15;
    std::atomic<int> changes{0};
    for (int t = 0; t < threads; ++t) {
        d.addObserver("key" + std::to_string(t), nullptr, [&](const DefaultsChange& c) {
            if (c.newValue && c.newValue != c.oldValue) ++changes;
        });
    }
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        writers.emplace_back([&, t] {
            std::string key = "key" + std::to_string(t);
            for (int i = 1; i <= writes; ++i) d.set(key, i);
            // Observers come and go while others write.
            auto id = d.addObserver(key, nullptr, [](const DefaultsChange&) {});
            d.removeObserver(id);
        });
    }
    for (auto& t : writers) t.join();
    EXPECT_EQ(changes.load(), threads * writes);
    EXPECT_TRUE(d.synchronize());
    UserDefaults reopened(home.path(), "com.tuckaway.Tuckaway");
    for (int t = 0; t < threads; ++t) EXPECT_EQ(reopened.integerForKey("key" + std::to_string(t)), writes);
}

// Writers on several threads, each asking for the file to be written while
// it cannot be: one line for all of them, and the retry they share on the
// main loop writes what each of them set once the file can be written.
TEST(UserDefaultsThreadTest, WritersOnSeveralThreadsShareOneFailureEpisode) {
    testsupport::VirtualTime time;
    kittest::TempFolder home;
    testsupport::DiagnosticLines lines;
    const std::filesystem::path preferences = home.path() / "Library" / "Preferences";
    {
        UserDefaults d(home.path(), "com.tuckaway.Tuckaway");
        // A file where the Preferences folder should be makes every write fail.
        kittest::writeFile(preferences, "blocker");
        constexpr int threads = 4;
        constexpr int writes = 15;
        std::vector<std::thread> writers;
        for (int t = 0; t < threads; ++t) {
            writers.emplace_back([&, t] {
                for (int i = 1; i <= writes; ++i) {
                    d.set("key" + std::to_string(t), i);
                    d.synchronize();
                }
            });
        }
        for (auto& t : writers) t.join();
        time.settle();
        EXPECT_EQ(lines.lines().size(), 1u);
        std::filesystem::remove(preferences);
        time.wait(kit::kSettingsWriteRetryMaxSeconds);
        UserDefaults reopened(home.path(), "com.tuckaway.Tuckaway");
        for (int t = 0; t < threads; ++t) EXPECT_EQ(reopened.integerForKey("key" + std::to_string(t)), writes);
    }
    EXPECT_EQ(lines.lines().size(), 1u);
}

}  // namespace
