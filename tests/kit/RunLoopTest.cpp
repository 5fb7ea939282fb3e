/*
 * Drives the shared main run loop under virtual time, where waits advance a clock instead of
 * sleeping. The tests check how timers, posted blocks and delayed requests are ordered, how nested
 * runs and stop interact, and when a run returns.
 */
#include "kit/RunLoop.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/VirtualTime.h"

namespace {

using kit::RunLoop;

class RunLoopTest : public ::testing::Test {
protected:
    // Virtual clock: now() reads it, and wait() moves it forward while the timers that come due
    // fire, as the ordering tests rely on.
    testsupport::VirtualTime time;
    RunLoop& loop = RunLoop::main();
};

TEST_F(RunLoopTest, NestedRunFiresInnerTimersAndReturnsAtItsOwnDeadline) {
    std::vector<std::string> log;
    loop.scheduleTimer(0.1, [&] {
        log.push_back("outer timer");
        EXPECT_EQ(loop.depth(), 1);
        // Deadlines are absolute virtual times. The inner run goes past the outer deadline of 1.0
        // and fires the 0.5 timer at depth 2, and the outer run returns only after it.
        auto result = loop.runUntil(2.0);
        EXPECT_EQ(result, RunLoop::RunResult::timedOut);
        log.push_back("inner run returned at " + std::to_string(time.now()));
    });
    loop.scheduleTimer(0.5, [&] {
        EXPECT_EQ(loop.depth(), 2);
        log.push_back("timer at 0.5");
    });
    const auto realStart = std::chrono::steady_clock::now();
    loop.runUntil(1.0);
    const double realElapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - realStart).count();

    EXPECT_EQ(time.now(), 2.0);
    EXPECT_EQ(log, (std::vector<std::string>{"outer timer", "timer at 0.5", "inner run returned at 2.000000"}));
    EXPECT_LT(realElapsed, 2.0) << "virtual waits must not take real time";
    EXPECT_EQ(loop.depth(), 0);
}

TEST_F(RunLoopTest, TimersFireByTimeThenBySchedulingOrder) {
    std::string order;
    loop.scheduleTimer(0.3, [&] { order += "c"; });
    loop.scheduleTimer(0.2, [&] { order += "a"; });
    // Two timers at 0.2 fire in the order they were scheduled, both before the one at 0.3.
    loop.scheduleTimer(0.2, [&] { order += "b"; });
    time.wait(1.0);
    EXPECT_EQ(order, "abc");
}

TEST_F(RunLoopTest, OnePassHandlesWhatIsDueWithoutAdvancingTime) {
    int posted = 0, timers = 0;
    loop.perform([&] { ++posted; });
    loop.scheduleTimer(0.0, [&] { ++timers; });
    loop.scheduleTimer(0.5, [&] { ++timers; });
    // runOnce handles the posted block and the timer already due at 0.0, and leaves the 0.5 timer
    // without moving the clock.
    loop.runOnce();
    EXPECT_EQ(posted, 1);
    EXPECT_EQ(timers, 1);
    EXPECT_EQ(time.now(), 0.0);
}

TEST_F(RunLoopTest, CancellingRequestsOfOneTargetLeavesOthersAlone) {
    int a = 0, b = 0;
    int targetA = 0, targetB = 0;  // only their addresses matter
    loop.performAfterDelay(&targetA, 0.2, [&] { ++a; });
    loop.performAfterDelay(&targetA, 0.4, [&] { ++a; });
    loop.performAfterDelay(&targetB, 0.3, [&] { ++b; });
    // Cancels both requests made for targetA by its address and leaves targetB's.
    loop.cancelPreviousPerformRequests(&targetA);
    time.wait(1.0);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1);
}

TEST_F(RunLoopTest, RepeatingTimerStopsWhenInvalidatedFromItsCallback) {
    std::vector<double> fired;
    // Fires at 0.25 intervals; invalidating from the third call stops it, so nothing fires at 1.0
    // or later.
    loop.scheduleTimer(0.25, true, [&](kit::Timer& t) {
        fired.push_back(time.now());
        if (fired.size() == 3) t.invalidate();
    });
    time.wait(2.0);
    EXPECT_EQ(fired, (std::vector<double>{0.25, 0.5, 0.75}));
}

TEST_F(RunLoopTest, StopEndsOnlyTheInnermostRun) {
    bool outerContinued = false;
    loop.scheduleTimer(0.1, [&] {
        loop.scheduleTimer(0.1, [&] { loop.stop(); });
        // stop() ends only the inner run, at 0.2; the outer run goes on to fire the 0.5 timer and
        // reach its 1.0 deadline.
        EXPECT_EQ(loop.runUntil(100.0), RunLoop::RunResult::stopped);
        EXPECT_DOUBLE_EQ(time.now(), 0.2);
    });
    loop.scheduleTimer(0.5, [&] { outerContinued = true; });
    EXPECT_EQ(loop.runUntil(1.0), RunLoop::RunResult::timedOut);
    EXPECT_TRUE(outerContinued);
}

TEST_F(RunLoopTest, RunWithoutAnythingToWaitForReturns) {
    // With no timers or posted work the run returns finished at once, without moving time.
    EXPECT_EQ(loop.run(), RunLoop::RunResult::finished);
    EXPECT_EQ(time.now(), 0.0);
}

}  // namespace
