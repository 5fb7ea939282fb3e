// Posting events to the Application from other threads while the main loop
// dispatches them.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "kit/RunLoop.h"
#include "ui/Application.h"
#include "common/VirtualTime.h"

namespace {

// Four threads post 50 application-defined events each and are joined before time settles, so all
// 200 are queued before any is dispatched. Events of different threads may interleave, but for
// each poster (data1) the indices (data2) must arrive as 0, 1, 2 … with none missing.
TEST(ApplicationThreadTest, EventsPostedFromOtherThreadsAreDispatchedOnTheMainLoopInOrderPerThread) {
    testsupport::VirtualTime time;
    auto& app = kit::Application::shared();
    // Only the handler writes this, and it runs on the main loop inside settle(), after every
    // poster has joined, so the vector needs no lock.
    std::vector<std::pair<std::int64_t, std::int64_t>> seen;  // main thread only
    app.setApplicationDefinedEventHandler([&](const kit::Event& e) { seen.emplace_back(e.data1(), e.data2()); });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i)
                kit::Application::shared().postEvent(kit::Event::applicationDefined(0, t, i), false);
        });
    for (auto& th : threads) th.join();
    time.settle();
    ASSERT_EQ(seen.size(), 200u);
    std::vector<std::int64_t> next(4, 0);
    // next[t] is the index expected next from thread t; after (2, 0) and (2, 1) have been seen,
    // next[2] is 2.
    for (auto& [t, i] : seen) EXPECT_EQ(i, next[std::size_t(t)]++);
    app.stop();
}

}  // namespace
