/*
 * Four threads post "tick" 500 times each while the main thread keeps adding a second observer
 * that does nothing and removing it at once. NotificationCenter must deliver every post to the
 * observer added first, and run it on the posting threads, despite that churn in its observer
 * list.
 */
#include "kit/NotificationCenter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

using kit::Notification;
using kit::NotificationCenter;

// Posts from several threads while the main thread adds and removes
// observers: the permanent observer sees every post, on the posting threads.
TEST(NotificationCenterThreadTest, PostsFromManyThreadsWhileObserversChange) {
    NotificationCenter center;
    std::atomic<int> delivered{0};
    std::atomic<int> offMainThread{0};
    const auto mainId = std::this_thread::get_id();
    center.addObserver("tick", nullptr, [&](const Notification&) {
        ++delivered;
        if (std::this_thread::get_id() != mainId) ++offMainThread;
    });
    constexpr int threads = 4;
    constexpr int posts = 500;
    std::vector<std::thread> posters;
    for (int t = 0; t < threads; ++t) {
        posters.emplace_back([&] {
            for (int i = 0; i < posts; ++i) center.post("tick");
        });
    }
    for (int i = 0; i < 200; ++i) {
        auto id = center.addObserver("tick", nullptr, [](const Notification&) {});
        center.removeObserver(id);
    }
    for (auto& t : posters) t.join();
    // 4 threads times 500 posts gives 2000 deliveries, and the off-main count must be the same
    // 2000, so no post was handed to the main thread to run.
    EXPECT_EQ(delivered.load(), threads * posts);
    EXPECT_EQ(offMainThread.load(), threads * posts);
}

}  // namespace
