/*
 * Tests serial dispatch queues against the main run loop under virtual time. It covers work sent
 * from a queue thread to main (mainSync, mainAsync, mainSyncValue), a run loop on a queue thread
 * fed through a RunLoopSource, finishing a queue, and thread labels. The fixture's VirtualTime
 * drives the clock, and wait and settle run the main loop until the work under test is done.
 * Several tests end by checking that activity::busy() is zero, so that no work is left pending on
 * any thread.
 */
#include "kit/Dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "kit/Thread.h"
#include "common/VirtualTime.h"

namespace {

using kit::RunLoop;
namespace dispatch = kit::dispatch;

class DispatchThreadTest : public ::testing::Test {
protected:
    testsupport::VirtualTime time;
    // RunLoop::main() is shared; each test schedules its timers on it.
    RunLoop& loop = RunLoop::main();
};

TEST_F(DispatchThreadTest, MainSyncFromAQueueIsServedInsideANestedWait) {
    dispatch::SerialQueue queue("test.sync");
    int servedAtDepth = -1;
    double servedAt = -1;
    std::atomic<bool> returned{false};
    // The timer at 0.1 starts a nested run until 5.0, and the timer at 0.2 fires inside it. The
    // queue's mainSync therefore arrives while the loop is at depth 2 and must be served there,
    // not held back for the outer loop.
    loop.scheduleTimer(0.1, [&] { loop.runUntil(5.0); });
    loop.scheduleTimer(0.2, [&] {
        queue.async([&] {
            dispatch::mainSync([&] {
                servedAtDepth = loop.depth();
                servedAt = time.now();
            });
            returned = true;
        });
    });
    time.wait(1.0);
    EXPECT_EQ(servedAtDepth, 2);
    EXPECT_DOUBLE_EQ(servedAt, 0.2);
    EXPECT_TRUE(returned);
    // The nested runUntil(5.0) returns only at 5.0, so the clock ends past the 1.0 that was waited
    // for.
    EXPECT_EQ(time.now(), 5.0);
}

TEST_F(DispatchThreadTest, VirtualTimeWaitsForWorkOnOtherThreads) {
    // However slow the queue's thread is, its answer arrives before the
    // timer at 1.0: time may not move while another thread has work.
    dispatch::SerialQueue queue("test.order");
    std::vector<std::string> order;
    queue.async([&] {
        // volatile keeps the busy loop from being optimized away, so the queue thread really
        // spends time before posting.
        volatile long spin = 0;
        for (long i = 0; i < 2000000; ++i) spin = spin + i;
        dispatch::mainAsync([&] { order.push_back("queue@" + std::to_string(time.now())); });
    });
    loop.scheduleTimer(1.0, [&] { order.push_back("timer"); });
    time.wait(2.0);
    // std::to_string(0.0) gives "0.000000", so the mainAsync block ran before any virtual time
    // passed.
    EXPECT_EQ(order, (std::vector<std::string>{"queue@0.000000", "timer"}));
    EXPECT_EQ(kit::activity::busy(), 0);
}

TEST_F(DispatchThreadTest, QueueThreadRunsARunLoopUntilItsSourceIsInvalidated) {
    dispatch::SerialQueue queue("TK EventTap Runloop");
    auto source = std::make_shared<kit::RunLoopSource>();
    std::vector<std::string> seen;  // written on the queue thread, read after quiet
    std::atomic<bool> runEnded{false};
    queue.async([&] {
        // The source is added before run(). The loop keeps running while the source is valid, and
        // invalidating the source ends it.
        RunLoop::current().addSource(source);
        seen.push_back("label=" + kit::threadLabel());
        RunLoop::current().run();
        runEnded = true;
    });
    time.settle();
    for (int i = 0; i < 3; ++i) {
        // perform returns true while the source is valid; the blocks run in order on the queue
        // thread's loop.
        ASSERT_TRUE(source->perform([&, i] { seen.push_back("event " + std::to_string(i)); }));
    }
    time.settle();
    // Performing work does not end the run loop; only invalidation does.
    EXPECT_FALSE(runEnded);
    source->invalidate();
    // Once the source is invalidated, perform refuses work and returns false.
    EXPECT_FALSE(source->perform([] {}));
    time.settle();
    EXPECT_TRUE(runEnded);
    EXPECT_EQ(seen, (std::vector<std::string>{"label=TK EventTap Runloop", "event 0", "event 1", "event 2"}));

    // The queue goes on serving work after the run loop ended.
    std::atomic<bool> later{false};
    queue.async([&] { later = true; });
    time.settle();
    EXPECT_TRUE(later);
    EXPECT_EQ(kit::activity::busy(), 0);
}

// A queue's owner finishes it: the work already queued runs first, the
// thread is joined before finish() returns, and work given afterwards is
// dropped (sync returns at once, the virtual clock is not held).
TEST_F(DispatchThreadTest, AQueueFinishedByItsOwnerRunsWhatWasQueuedAndEnds) {
    dispatch::SerialQueue queue("test.finish");
    std::vector<int> ran;
    queue.async([&] { ran.push_back(1); });
    queue.async([&] { ran.push_back(2); });
    EXPECT_TRUE(queue.finish(30));
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    queue.async([&] { ran.push_back(3); });
    queue.sync([&] { ran.push_back(4); });
    EXPECT_TRUE(queue.finish(30)) << "a second finish answers as the first";
    // A second of virtual time gives any dropped work the chance to run. ran must still hold only
    // 1 and 2.
    time.wait(1.0);
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));
    EXPECT_EQ(kit::activity::busy(), 0);
}

TEST_F(DispatchThreadTest, ThreadLabels) {
    EXPECT_EQ(kit::threadLabel(), "main");
    dispatch::SerialQueue queue("test.labels");
    std::string unnamed, named;
    // A queue thread with no name of its own is labeled with its queue's label.
    // setCurrentThreadName overrides that label, and the name is reset to empty before the block
    // ends so later work on this thread is unaffected.
    queue.sync([&] { unnamed = kit::threadLabel(); });
    queue.sync([&] {
        kit::setCurrentThreadName("worker");
        named = kit::threadLabel();
        kit::setCurrentThreadName("");
    });
    EXPECT_EQ(unnamed, "test.labels");
    EXPECT_EQ(named, "worker");

    dispatch::SerialQueue badLabel(std::string("\xff\xfe", 2));
    std::string address;
    badLabel.sync([&] { address = kit::threadLabel(); });
    // With this label, threadLabel gives a text starting with 0x. Calling rfind with position 0
    // works as a starts-with test.
    EXPECT_EQ(address.rfind("0x", 0), 0u) << address;
}

TEST_F(DispatchThreadTest, MainSyncRethrowsAndReturnsValues) {
    dispatch::SerialQueue queue("test.values");
    int value = 0;
    bool threw = false;
    queue.async([&] {
        // mainSyncValue hands the block's return value back to the queue thread.
        value = dispatch::mainSyncValue([] { return 42; });
        try {
            // An exception thrown inside the main-thread block is rethrown to the caller on the
            // queue thread.
            dispatch::mainSync([] { throw std::runtime_error("boom"); });
        } catch (const std::runtime_error&) {
            threw = true;
        }
    });
    time.settle();
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(threw);
}

}  // namespace
