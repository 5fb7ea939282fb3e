#include "kit/ProgramEnd.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "common/ProgramEndProcess.h"
#include "kit/Dispatch.h"
#include "kit/NetworkQueue.h"
#include "kit/RunLoop.h"

// The end of a process happens once: each case runs in a process of its own
// (a death test in the "threadsafe" style starts the test program afresh),
// which ends through ProgramEnd::finish() as main() does, and prints what it
// saw on stderr for the parent to read.

namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using testsupport::kEndWithoutCleanUp;
using testsupport::noSanitizerReport;

void say(const char* line) { testsupport::sayOnStderr(line); }

// Queues that live as long as the process, as the program's do.
template <class Queue>
Queue& processQueue(const char* label) {
    static auto* queues = new std::vector<std::shared_ptr<void>>;
    auto queue = std::make_shared<Queue>(label);
    queues->push_back(queue);
    return *queue;
}

class ProgramEndThreadTest : public ::testing::Test {
protected:
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

struct ThreadCase {
    const char* name;
    // Starts the thread(s) in the process that is about to end.
    std::function<void()> start;
};

// Whatever a thread of ours is doing, the end tells it to stop and waits for
// it: the process then ends as usual, with its exit clean-up, well within
// the bound.
TEST_F(ProgramEndThreadTest, EveryKindOfThreadIsEndedAndWaitedFor) {
    const std::vector<ThreadCase> cases = {
        {"an idle serial queue", [] { processQueue<kit::dispatch::SerialQueue>("test.idle"); }},
        {"the background queue", [] { kit::dispatch::background().async([] {}); }},
        {"a serial queue in a nested run of its loop (an event tap's)",
         [] {
             auto* queue = &processQueue<kit::dispatch::SerialQueue>("test.tap");
             auto source = std::make_shared<kit::RunLoopSource>();
             std::promise<void> running;
             queue->async([source, &running] {
                 auto& loop = kit::RunLoop::current();
                 loop.addSource(source);
                 running.set_value();
                 loop.run();  // until the source goes, or the end
             });
             running.get_future().wait();
         }},
        {"a serial queue with an item under way and work queued",
         [] {
             auto& queue = processQueue<kit::dispatch::SerialQueue>("test.serial");
             std::promise<void> running;
             queue.async([&running] {
                 // Work that ends when the end comes.
                 std::promise<void> ended;
                 auto hook = kit::ProgramEnd::onEnd([&ended] { ended.set_value(); });
                 running.set_value();
                 ended.get_future().wait();
             });
             for (int i = 0; i < 3; ++i) queue.async([] { say("queued work ran"); });
             running.get_future().wait();
         }},
        {"a dropped serial queue still running its last item",
         [] {
             std::promise<void> running;
             {
                 kit::dispatch::SerialQueue queue("test.dropped");
                 queue.async([&running] {
                     running.set_value();
                     // Work that ends when the end comes.
                     std::promise<void> ended;
                     auto hook = kit::ProgramEnd::onEnd([&ended] { ended.set_value(); });
                     ended.get_future().wait();
                 });
                 running.get_future().wait();
             }
         }},
        {"a network queue with an item under way and items queued",
         [] {
             auto* queue = &processQueue<kit::network::NetworkQueue>("test.network");
             std::promise<void> running;
             queue->async([&running] {
                 // A transfer: ended through its hook.
                 std::promise<void> cancelled;
                 auto hook = kit::ProgramEnd::onEnd([&cancelled] { cancelled.set_value(); });
                 running.set_value();
                 cancelled.get_future().wait();
             });
             for (int i = 0; i < 3; ++i) queue->async([] { say("queued work ran"); });
             running.get_future().wait();
         }},
        {"a thread of its own, ended by its stop function",
         [] {
             auto stopped = std::make_shared<std::promise<void>>();
             auto until = stopped->get_future().share();
             kit::ProgramEnd::startThread("test.own", [until] { until.wait(); }, [stopped] { stopped->set_value(); });
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                c.start();
                testsupport::endProcessAsMainDoes(7, 30.0);
            },
            ::testing::ExitedWithCode(7),
            AllOf(HasSubstr(testsupport::kExitCleanUpRan), Not(HasSubstr(kEndWithoutCleanUp)), Not(HasSubstr("queued work ran")),
                  noSanitizerReport()));
    }
}

// A thread held where nothing can end it: after the bound the process ends
// at once with the status, without its exit clean-up (nothing is torn down
// under the thread), and names the thread.
TEST_F(ProgramEndThreadTest, AThreadStillBusyAfterTheBoundEndsTheProcessWithoutItsCleanUp) {
    EXPECT_EXIT(
        {
            auto never = std::make_shared<std::promise<void>>();
            kit::ProgramEnd::startThread("test.held", [until = never->get_future().share()] { until.wait(); });
            testsupport::endProcessAsMainDoes(9, 0.2);
        },
        ::testing::ExitedWithCode(9),
        AllOf(HasSubstr(kEndWithoutCleanUp), HasSubstr("\"test.held\""), Not(HasSubstr(testsupport::kExitCleanUpRan)),
              noSanitizerReport()));
}

// Waits on the way to the end share its one bound: the countdown's deadline
// is fixed by its first beginning, a wait before the end may take what is
// left of it but the quarter the end keeps, and the end waits only what is
// left, whatever limit it is given (here far more than the test waits).
TEST_F(ProgramEndThreadTest, TheEndWaitsOnlyWhatIsLeftOfTheCountdown) {
    EXPECT_EXIT(
        {
            if (kit::ProgramEnd::secondsLeft(7.0) != 7.0) say("a countdown before it began");
            auto never = std::make_shared<std::promise<void>>();
            kit::ProgramEnd::startThread("test.held", [until = never->get_future().share()] { until.wait(); });
            testsupport::sayTheEndBegins();
            kit::ProgramEnd::beginCountdown(1.0);
            kit::ProgramEnd::beginCountdown(60.0);
            if (kit::ProgramEnd::secondsLeft(60.0) > 0.75) say("the deadline moved");
            testsupport::endProcessAsMainDoes(9, 120.0);
        },
        ::testing::ExitedWithCode(9),
        AllOf(HasSubstr(kEndWithoutCleanUp), HasSubstr("still running after 1 s: \"test.held\""),
              Not(HasSubstr("a countdown before")), Not(HasSubstr("the deadline moved")),
              testsupport::EndedWithin(30.0), noSanitizerReport()));
}

// Each hook is called once, when the end begins; a dropped one never; one
// added after the end has begun at once.
TEST_F(ProgramEndThreadTest, HooksAreCalledOnceWhenTheEndBegins) {
    EXPECT_EXIT(
        {
            auto kept = kit::ProgramEnd::onEnd([] { say("kept hook called"); });
            { auto dropped = kit::ProgramEnd::onEnd([] { say("dropped hook called"); }); }
            if (kit::ProgramEnd::hasBegun()) say("begun too early");
            kit::ProgramEnd::endThreads(1.0);
            kit::ProgramEnd::endThreads(1.0);  // a second end calls nothing again
            if (kit::ProgramEnd::hasBegun()) say("begun");
            auto late = kit::ProgramEnd::onEnd([] { say("late hook called"); });
            std::exit(kit::ProgramEnd::finish(0, 1.0));
        },
        ::testing::ExitedWithCode(0),
        AllOf(HasSubstr("kept hook called\nbegun\nlate hook called\n"), Not(HasSubstr("kept hook called\nkept")),
              Not(HasSubstr("dropped hook called")), Not(HasSubstr("too early"))));
}

}  // namespace
