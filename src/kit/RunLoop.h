#pragma once
// Run loops: one per thread that asks for it. The main thread's run loop runs
// timers, work posted from any thread and the application's events; it can be
// run re-entrantly to any depth. A secondary thread's run loop runs work posted
// to it while it has at least one valid source.
//
// Determinism under the virtual clock: every unit of work that threads other
// than the main thread have queued or in hand is counted (see Activity below).
// When the main run loop has nothing due, it waits until either work is posted
// to it or the count drops to zero; only then does it advance the virtual clock
// to the next timer or deadline. A run therefore depends only on the order in
// which work is posted, never on how fast the threads run.

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kit {

class RunLoop;

// Internal hooks for the dispatch queues.
struct RunLoopAccess {
    static std::shared_ptr<RunLoop> makeSecondary();
    // Makes `loop` the calling thread's loop and serves it until its
    // shutdown (or its end).
    static void runQueueBase(const std::shared_ptr<RunLoop>& loop);
    // The base run ends once the work already posted has run.
    static void shutdownQueueBase(RunLoop& loop);
    // The program's end: every run of the loop ends (nested ones too, and
    // any begun later) and the work still posted is dropped.
    static void endQueue(RunLoop& loop);
};

// Counting of off-main work that the virtual clock must wait for.
namespace activity {
// One more unit of work in hand or queued somewhere off the main thread.
void acquire();
// That unit is done.
void release();
// Units currently counted.
int busy();
}  // namespace activity

// A one-shot hand-over between threads that keeps the activity count exact:
// a tracked thread that waits gives up its unit while it waits, and the
// signalling side takes one on its behalf before waking it, so the count never
// touches zero while the waiter is about to run again.
class Handoff {
public:
    // Blocks until signal(). Returns at once when already signalled.
    void wait();
    // Wakes the waiter; later calls do nothing. Returns true for the first call.
    bool signal();
    bool isSignalled() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_ = false;
    bool waiterReleased_ = false;
};

class Timer {
public:
    virtual ~Timer() = default;
    // Stops the timer; it never fires afterwards. Safe from inside its own callback.
    virtual void invalidate() = 0;
    virtual bool isValid() const = 0;
    virtual double fireDate() const = 0;
};

// Membership of a secondary run loop: run() keeps running while the loop has
// a valid source. Invalidating the last source ends run().
class RunLoopSource {
public:
    RunLoopSource() = default;
    RunLoopSource(const RunLoopSource&) = delete;
    RunLoopSource& operator=(const RunLoopSource&) = delete;
    ~RunLoopSource();

    // Posts work to the loop the source was added to (on that loop's thread).
    // Work performed before the source is added waits in the source, as
    // messages wait in a port, and goes to the loop when the source is added.
    // Answers false (and drops the work) when the source is invalid.
    bool perform(std::function<void()> work);
    void invalidate();
    bool isValid() const;

private:
    friend class RunLoop;
    mutable std::mutex mutex_;
    std::shared_ptr<RunLoop> loop_;
    std::vector<std::function<void()>> waiting_;  // performed before the source was added
    bool valid_ = true;
};

class RunLoop : public std::enable_shared_from_this<RunLoop> {
public:
    enum class RunResult { finished, stopped, timedOut, handledSource };

    // The main thread's loop.
    static RunLoop& main();
    // The calling thread's loop, made on first use.
    static RunLoop& current();
    static std::shared_ptr<RunLoop> currentShared();

    ~RunLoop();
    bool isMain() const { return isMain_; }

    // Posts work; it runs on the loop's thread in the order posted. Any thread.
    void perform(std::function<void()> work);

    // Timers fire on the main loop only. The interval counts from now on the
    // process clock; ties fire in the order they were scheduled.
    std::shared_ptr<Timer> scheduleTimer(double interval, bool repeats, std::function<void(Timer&)> fire);
    std::shared_ptr<Timer> scheduleTimer(double interval, std::function<void()> fire);

    // Delayed work grouped by an owner, so that all of an owner's pending
    // requests can be cancelled at once. Main loop only.
    void performAfterDelay(const void* target, double delay, std::function<void()> work);
    void cancelPreviousPerformRequests(const void* target);

    // Main loop: handles due timers and posted work until the deadline (clock
    // seconds) has passed or stop() is called. Re-entrant. Under the virtual
    // clock it returns only when everything is quiet at the deadline.
    RunResult runUntil(double deadline);
    // One pass with the current time as limit: handles what is due and returns
    // without waiting for anything to become due.
    RunResult runOnce();
    // Runs until stop(); a secondary loop also ends when no valid source is left.
    RunResult run();
    // Main loop, virtual clock: handles everything that can run without
    // advancing time, until no thread has work. With the real clock: one pass.
    void runUntilQuiet();

    // Ends the innermost run of this loop. Any thread.
    void stop();

    void addSource(const std::shared_ptr<RunLoopSource>& source);
    bool hasValidSource() const;

    // Nesting depth of runs on this loop (0 when not running).
    int depth() const;

    // Main loop: drops all timers and pending work (between tests).
    void reset();

    struct Impl;

private:
    explicit RunLoop(bool isMain);
    friend class RunLoopSource;
    friend struct RunLoopAccess;
    void removeSource(RunLoopSource* source);
    RunResult runSecondary(bool base);

    bool isMain_;
    std::unique_ptr<Impl> impl_;
};

// Runs the main loop until `seconds` have passed on the process clock.
void delayMainLoop(double seconds);

}  // namespace kit
