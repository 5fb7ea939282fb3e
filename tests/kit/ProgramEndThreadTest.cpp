#include "kit/ProgramEnd.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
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
             if (!kit::ProgramEnd::startThread("test.own", [until] { until.wait(); },
                                               [stopped] { stopped->set_value(); }))
                 std::abort();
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
            if (!kit::ProgramEnd::startThread("test.held", [until = never->get_future().share()] { until.wait(); }))
                std::abort();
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
            if (!kit::ProgramEnd::startThread("test.held", [until = never->get_future().share()] { until.wait(); }))
                std::abort();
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

// Once the end has begun no thread starts: startThread() refuses, and drops
// what it was given unrun; a queue made then has no thread, drops its work,
// and a sync on it returns at once.
TEST_F(ProgramEndThreadTest, NoThreadStartsOnceTheEndHasBegun) {
    EXPECT_EXIT(
        {
            if (!kit::ProgramEnd::endThreads(1.0)) say("a thread was left running");
            auto held = std::make_shared<int>(0);
            const auto thread = kit::ProgramEnd::startThread(
                "test.late", [held] { say("late body ran"); }, [held] { say("late stop called"); });
            if (!thread) say("late thread refused");
            if (held.use_count() == 1) say("what it was given is released");
            {
                kit::dispatch::SerialQueue queue("test.late-serial");
                queue.async([] { say("serial async ran"); });
                queue.sync([] { say("serial sync ran"); });
                say("sync returned");
            }
            auto* network = new kit::network::NetworkQueue("test.late-network");
            network->async([] { say("network work ran"); });
            if (kit::network::pending() == 0) say("nothing pending");
            std::exit(kit::ProgramEnd::finish(0, 1.0));
        },
        ::testing::ExitedWithCode(0),
        AllOf(HasSubstr("late thread refused\nwhat it was given is released\nsync returned\nnothing pending\n"),
              Not(HasSubstr(" ran")), Not(HasSubstr("late stop called")), Not(HasSubstr("left running")),
              noSanitizerReport()));
}

// A thread asked for while the end begins on another thread is either
// started before the end began, and then waited for by it, or refused: one
// thread asks for threads one after another until it is refused, while the
// end begins. Whichever comes first, every body that was started has run
// by the time the end returns, none was started once the end was over, and
// the asking ends with a refusal.
TEST_F(ProgramEndThreadTest, AThreadAskedForAsTheEndBeginsIsWaitedForOrRefused) {
    EXPECT_EXIT(
        {
            struct Counts {
                std::atomic<int> started{0};
                std::atomic<int> ran{0};
                std::atomic<bool> over{false};
            };
            static auto* counts = new Counts;
            std::promise<void> first;
            std::thread asking([&first] {
                for (bool said = false;;) {
                    // Read before asking: once the end is over, no start may succeed.
                    const bool over = counts->over.load();
                    const auto thread = kit::ProgramEnd::startThread("test.asked", [] { counts->ran.fetch_add(1); });
                    if (!thread) break;
                    if (over) {
                        say("a thread started once the end was over");
                        break;
                    }
                    counts->started.fetch_add(1);
                    if (!said) first.set_value();
                    said = true;
                }
            });
            first.get_future().wait();
            const bool ended = kit::ProgramEnd::endThreads(20.0);
            counts->over.store(true);
            asking.join();
            if (!ended) say("a thread was left running");
            if (counts->ran.load() != counts->started.load()) say("a started thread was not waited for");
            say("the asking ended");
            std::exit(kit::ProgramEnd::finish(0, 1.0));
        },
        ::testing::ExitedWithCode(0),
        AllOf(HasSubstr("the asking ended"), Not(HasSubstr("once the end was over")), Not(HasSubstr("left running")),
              Not(HasSubstr("not waited for")), noSanitizerReport()));
}

}  // namespace
