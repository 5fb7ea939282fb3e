/*
 * Tests the shared AppInfoArrayController. It keeps one record per process in a list handed out as
 * shared snapshots. After each change it posts didChangeNotification with itself as the object. It
 * also returns sorted copies by column. SimModelFixture provides simulated processes through
 * addApp and start. This fixture sets the event-handling default and counts posts.
 */
#include "model/AppInfoArrayController.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kit/NotificationCenter.h"
#include "model/SimModelFixture.h"

namespace {

using namespace tuckaway;
using Column = AppInfoArrayController::ColumnOrder;

class AppInfoArrayControllerTest : public testsupport::SimModelFixture {
protected:
    void SetUp() override {
        SimModelFixture::SetUp();
        kit::UserDefaults::standard().set("eventHandlingDefault", 1);  // no taps here
        // Each post must name the shared registry as its object. posts counts them, so tests can
        // check that a call changed the list exactly once or not at all.
        observerId_ = kit::NotificationCenter::defaultCenter().addObserver(
            AppInfoArrayController::didChangeNotification, nullptr, [this](const kit::Notification& n) {
                EXPECT_EQ(n.object, &registry());
                ++posts;
            });
    }
    // The observer captures this, so it is removed before the fixture is destroyed.
    void TearDown() override {
        kit::NotificationCenter::defaultCenter().removeObserver(observerId_);
        SimModelFixture::TearDown();
    }
    static AppInfoArrayController& registry() { return AppInfoArrayController::shared(); }

    std::vector<std::string> titles(const AppInfoArrayController::AppInfoList& list) {
        std::vector<std::string> out;
        for (auto& r : list) out.push_back(r->appTitle());
        return out;
    }

    int posts = 0;

private:
    kit::NotificationCenter::ObserverId observerId_ = 0;
};

TEST_F(AppInfoArrayControllerTest, EstablishingFindsOrMakesOneRecordPerProcess) {
    addApp(701, "Alpha", "com.example.alpha");
    addApp(702, "Locked", "com.example.locked");
    appDescription(702).accessibilityFails = true;
    start();

    // Our own pid is refused with a log line. For 701, only the first establish posts; the second
    // returns the same record silently. A pid whose application element cannot be created, and a
    // pid with no process, both give nothing and leave the list unchanged.
    EXPECT_FALSE(registry().establishAppInfo(kOurPid));
    EXPECT_TRUE(logged("Attempt to add Tuckaway to appInfoArray (skipping)"));
    EXPECT_EQ(posts, 0);

    auto first = registry().establishAppInfo(701);
    auto again = registry().establishAppInfo(701);
    ASSERT_TRUE(first);
    EXPECT_EQ(first, again);
    EXPECT_EQ(registry().appInfoArray()->size(), 1u);
    EXPECT_EQ(posts, 1);

    EXPECT_FALSE(registry().establishAppInfo(702));
    EXPECT_TRUE(logged("Could not establish an AppInfo for pid [702]: Could not create an Application element"));
    EXPECT_FALSE(registry().establishAppInfo(9999));
    EXPECT_EQ(registry().appInfoArray()->size(), 1u);
    EXPECT_EQ(posts, 1);
    EXPECT_EQ(registry().appInfo(701), first);
    EXPECT_FALSE(registry().appInfo(702));
}

TEST_F(AppInfoArrayControllerTest, RemovingOutsideTheListChangesNothing) {
    addApp(701, "Alpha", "com.example.alpha");
    start();
    // Removing index 0 from an empty list changes nothing and posts nothing. So do indices 1 and
    // -1 on a one-record list below.
    registry().removeAppInfo(0);
    EXPECT_EQ(posts, 0);
    auto record = registry().establishAppInfo(701);
    posts = 0;
    registry().removeAppInfo(1);
    registry().removeAppInfo(-1);
    EXPECT_EQ(posts, 0);
    EXPECT_EQ(registry().appInfoArray()->size(), 1u);

    // appInfoArray hands out a shared snapshot. After removal the registry's list is empty, while
    // held still has its one record.
    auto held = registry().appInfoArray();  // a reader's snapshot stays whole
    registry().removeAppInfo(0);
    EXPECT_EQ(posts, 1);
    EXPECT_TRUE(registry().appInfoArray()->empty());
    ASSERT_EQ(held->size(), 1u);
    EXPECT_EQ(held->front(), record);
}

TEST_F(AppInfoArrayControllerTest, SortedCopiesAreStableBothWaysAndCompareComposedScalars) {
    // pid, title, bundle identifier
    addApp(100, "gamma", "alpha.app");
    addApp(99, "Beta", "Zed.app");
    addApp(101, "alpha", "zed.app");
    addApp(102, "Beta", "\xC3\xA9t\xC3\xA9.app");      // é precomposed
    addApp(103, "B\xC3\xA9ta", "e\xCC\x81t\xC3\xA9.app");  // é decomposed: the same identifier composed
    start();
    for (pid_t pid : {100, 99, 101, 102, 103}) ASSERT_TRUE(registry().establishAppInfo(pid));
    auto list = *registry().appInfoArray();
    auto pids = [](const AppInfoArrayController::AppInfoList& l) {
        std::vector<pid_t> out;
        for (auto& r : l) out.push_back(*r->pid());
        return out;
    };

    // Titles compare without case, and ties keep list order in both directions. Ascending gives
    // alpha, Beta(99), Beta(102), Béta, gamma. Descending keeps 99 before 102 rather than
    // reversing them.
    EXPECT_THAT(pids(registry().sortedAppInfoArray(Column::appTitle, true)), ::testing::ElementsAre(101, 99, 102, 103, 100));
    EXPECT_THAT(pids(registry().sortedAppInfoArray(Column::appTitle, false)), ::testing::ElementsAre(100, 103, 99, 102, 101));
    EXPECT_THAT(pids(registry().sortedAppInfoArray(Column::pid, true)), ::testing::ElementsAre(99, 100, 101, 102, 103));
    // Case matters and scalars decide: "Zed" < "alpha" < "zed" < "été" (U+00E9),
    // the two spellings of "été" equal and in list order.
    EXPECT_THAT(pids(registry().sortedAppInfoArray(Column::bundleIdString, true)), ::testing::ElementsAre(99, 100, 101, 102, 103));
    // Descending reverses the groups, but the two equal spellings of "été" stay in list order, 102
    // then 103.
    EXPECT_THAT(pids(registry().sortedAppInfoArray(Column::bundleIdString, false)), ::testing::ElementsAre(102, 103, 101, 100, 99));
    // unsorted returns list order whatever the direction flag says.
    EXPECT_THAT(pids(registry().sortedAppInfoArray(Column::unsorted, false)), ::testing::ElementsAre(100, 99, 101, 102, 103));
    EXPECT_EQ(*registry().appInfoArray(), list);  // the list itself is untouched

}

// tapStatus gives "disabled" for a stopped tap that keeps its port, "enabled" for a running tap
// and "no tap" otherwise. Ascending sorts the groups in that order and descending reverses the
// groups. Within each group the list order 100, 99, 101, 102, 103 holds.
TEST_F(AppInfoArrayControllerTest, SortingByTapStatusOrdersDisabledEnabledNoTapAndKeepsListOrderWithin) {
    for (pid_t pid : {100, 99, 101, 102, 103}) addApp(pid, "App " + std::to_string(pid), "com.example.a" + std::to_string(pid));
    start();
    for (pid_t pid : {100, 99, 101, 102, 103}) ASSERT_TRUE(registry().establishAppInfo(pid));
    auto pids = [](const AppInfoArrayController::AppInfoList& l) {
        std::vector<pid_t> out;
        for (auto& r : l) out.push_back(*r->pid());
        return out;
    };
    // 100 and 103 tapped, 101 tapped and stopped (its port stays, disabled),
    // 99 and 102 without a tap.
    std::vector<std::shared_ptr<EventTap>> taps;
    for (pid_t pid : {100, 101, 103}) {
        auto tap = EventTap::create(pid, 6, nullptr);
        tap->startTap();
        registry().appInfo(pid)->setEventTap(tap);
        taps.push_back(tap);
    }
    taps[1]->stopTap();
    ASSERT_EQ(AppInfoArrayController::tapStatus(*registry().appInfo(100)), "enabled");
    ASSERT_EQ(AppInfoArrayController::tapStatus(*registry().appInfo(101)), "disabled");
    ASSERT_EQ(AppInfoArrayController::tapStatus(*registry().appInfo(99)), "no tap");

    EXPECT_THAT(pids(registry().sortedAppInfoArray(Column::tapStatus, true)), ::testing::ElementsAre(101, 100, 103, 99, 102));
    EXPECT_THAT(pids(registry().sortedAppInfoArray(Column::tapStatus, false)), ::testing::ElementsAre(99, 102, 100, 103, 101));
    for (auto& tap : taps) tap->stopTap();
}

// Conversion is exact and case-sensitive. Each of the nine names round-trips through rawValue,
// while a longer name, a capitalised name and the empty string give nothing.
TEST_F(AppInfoArrayControllerTest, ColumnNamesConvertExactly) {
    for (auto name : {"unsorted", "appTitle", "pid", "executableName", "localizedName", "nameAtPath",
                      "bundleIdString", "bundlePath", "tapStatus"}) {
        auto column = AppInfoArrayController::columnOrder(name);
        ASSERT_TRUE(column) << name;
        EXPECT_EQ(AppInfoArrayController::rawValue(*column), name);
    }
    EXPECT_FALSE(AppInfoArrayController::columnOrder("bundlePathString"));
    EXPECT_FALSE(AppInfoArrayController::columnOrder("AppTitle"));
    EXPECT_FALSE(AppInfoArrayController::columnOrder(""));
}

}  // namespace
