/*
 * Tests a notification center that calls observers registered under a name and an optional sender,
 * in the order they were registered; a null sender matches any sender. A notification can carry
 * user info as a map of std::any values. Callbacks may post, add and remove observers while a post
 * is running, and removing an id a second time is allowed.
 */
#include "kit/NotificationCenter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using kit::Notification;
using kit::NotificationCenter;
using ::testing::ElementsAre;

TEST(NotificationCenterTest, DeliversByNameAndSenderInOrderOfRegistration) {
    NotificationCenter center;
    int senderA = 0, senderB = 0;
    std::vector<std::string> calls;
    center.addObserver("changed", nullptr, [&](const Notification& n) { calls.push_back("any:" + n.name); });
    center.addObserver("changed", &senderA, [&](const Notification&) { calls.push_back("fromA"); });
    center.addObserver("other", nullptr, [&](const Notification&) { calls.push_back("other"); });
    center.addObserver("changed", nullptr, [&](const Notification& n) {
        calls.push_back(n.object == &senderB ? "last:B" : "last");
    });

    // A post from senderA reaches the any-sender observers and the observer for A. The post from
    // senderB skips "fromA", and "unobserved" reaches nobody.
    center.post("changed", &senderA);
    center.post("changed", &senderB);
    center.post("unobserved");
    EXPECT_THAT(calls, ElementsAre("any:changed", "fromA", "last", "any:changed", "last:B"));
}

TEST(NotificationCenterTest, CarriesUserInfo) {
    NotificationCenter center;
    int pid = 0;
    center.addObserver("launched", nullptr, [&](const Notification& n) { pid = std::any_cast<int>(n.userInfo.at("pid")); });
    center.post("launched", nullptr, {{"pid", 512}});
    EXPECT_EQ(pid, 512);
}

TEST(NotificationCenterTest, CallbacksMayPostAndChangeObservers) {
    NotificationCenter center;
    std::vector<std::string> calls;
    NotificationCenter::ObserverId second = 0;
    center.addObserver("a", nullptr, [&](const Notification&) {
        calls.push_back("a1");
        center.removeObserver(second);  // not called for this post any more
        // The observer added here is not called for the post that is running, so "late" never
        // appears. The nested post of "b" completes before post("a") returns.
        center.addObserver("a", nullptr, [&](const Notification&) { calls.push_back("late"); });
        center.post("b");
    });
    second = center.addObserver("a", nullptr, [&](const Notification&) { calls.push_back("a2"); });
    center.addObserver("b", nullptr, [&](const Notification&) { calls.push_back("b"); });
    center.post("a");
    EXPECT_THAT(calls, ElementsAre("a1", "b"));
}

TEST(NotificationCenterTest, RemovedObserversStaySilent) {
    NotificationCenter center;
    int calls = 0;
    auto id = center.addObserver("n", nullptr, [&](const Notification&) { ++calls; });
    center.addObserver("m", nullptr, [&](const Notification&) { ++calls; });
    center.removeObserver(id);
    center.removeObserver(id);  // twice is harmless
    center.post("n");
    center.removeAllObservers();
    center.post("m");
    EXPECT_EQ(calls, 0);
    // defaultCenter returns the same instance on each call.
    EXPECT_EQ(&NotificationCenter::defaultCenter(), &NotificationCenter::defaultCenter());
}

}  // namespace
