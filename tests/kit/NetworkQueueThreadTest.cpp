#include "kit/NetworkQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <string>
#include <vector>

#include "common/VirtualTime.h"
#include "kit/Dispatch.h"

namespace {

// Work that waits on a server is not waited for by the virtual clock: the
// main loop's waits and timers go on while it hangs, and whoever needs its
// answer waits for it explicitly.
TEST(NetworkQueueThread, TheVirtualClockGoesOnWhileAServerIsSilent) {
    testsupport::VirtualTime time;
    kit::network::NetworkQueue queue("test.network");
    std::promise<void> serverAnswers;
    auto answered = serverAnswers.get_future().share();
    std::vector<std::string> order;
    queue.async([answered, &order] {
        answered.wait();  // a server that has not answered yet
        kit::dispatch::mainAsync([&order] { order.push_back("answer"); });
    });
    kit::RunLoop::main().scheduleTimer(5.0, [&] { order.push_back("timer"); });
    time.wait(10.0);
    EXPECT_EQ(time.now(), 10.0);
    EXPECT_EQ(order, std::vector<std::string>{"timer"});
    EXPECT_EQ(kit::network::pending(), 1);
    EXPECT_EQ(kit::activity::busy(), 0);
    EXPECT_FALSE(kit::network::waitUntilIdle(0.01));

    serverAnswers.set_value();
    ASSERT_TRUE(kit::network::waitUntilIdle(30.0));
    EXPECT_EQ(kit::network::pending(), 0);
    // Its answer is on the main loop by then.
    time.settle();
    EXPECT_EQ(order, (std::vector<std::string>{"timer", "answer"}));
}

// Items of one queue run one after another, in order; a dropped queue still
// runs what it was given.
TEST(NetworkQueueThread, ItemsRunInOrderAndOutliveTheirQueue) {
    testsupport::VirtualTime time;
    std::vector<int> ran;
    {
        kit::network::NetworkQueue queue("test.network.order");
        for (int i = 0; i < 5; ++i)
            queue.async([i, &ran] { kit::dispatch::mainAsync([i, &ran] { ran.push_back(i); }); });
    }
    ASSERT_TRUE(kit::network::waitUntilIdle(30.0));
    time.settle();
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace
