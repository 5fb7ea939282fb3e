#include "kit/RunLoop.h"

#include <algorithm>
#include <cassert>
#include <chrono>
#include <deque>
#include <limits>
#include <map>
#include <vector>

#include "kit/Clock.h"
#include "kit/Thread.h"

namespace kit {

namespace {

constexpr double kForever = std::numeric_limits<double>::infinity();

// The activity count shares the main loop's mutex, so the main loop can wait
// for "work posted to me, or nobody else busy" without a lost wake-up.
struct MainSync {
    std::mutex mutex;
    std::condition_variable cv;
    int busy = 0;
};

MainSync& mainSync() {
    static MainSync* s = new MainSync;  // never destroyed: threads may outlive static destruction
    return *s;
}

// Accounting of a secondary thread: the units counted are the items queued
// on secondary loops plus one for every such thread that is running. A thread
// that takes an item off its queue turns the item's unit into its running
// unit; a thread that goes to wait gives its running unit back; whoever wakes
// a waiting thread for any reason other than a new item takes a unit for it.
// Whether the calling (secondary) thread currently holds its running unit:
thread_local bool tlRunning = false;

struct TimerKey {
    double fire;
    std::uint64_t seq;
    bool operator<(const TimerKey& o) const { return fire != o.fire ? fire < o.fire : seq < o.seq; }
};

}  // namespace

namespace activity {
void acquire() {
    auto& s = mainSync();
    std::lock_guard lock(s.mutex);
    ++s.busy;
}
void release() {
    auto& s = mainSync();
    bool quiet;
    {
        std::lock_guard lock(s.mutex);
        assert(s.busy > 0);
        quiet = --s.busy == 0;
    }
    if (quiet) s.cv.notify_all();
}
int busy() {
    auto& s = mainSync();
    std::lock_guard lock(s.mutex);
    return s.busy;
}
}  // namespace activity

// ---------------------------------------------------------------- Handoff

void Handoff::wait() {
    std::unique_lock lock(mutex_);
    if (signalled_) return;
    if (tlRunning && !isMainThread()) {
        tlRunning = false;
        waiterReleased_ = true;
        activity::release();
    }
    cv_.wait(lock, [&] { return signalled_; });
    if (waiterReleased_) tlRunning = true;  // the signaller took a unit for us
}

bool Handoff::signal() {
    std::lock_guard lock(mutex_);
    if (signalled_) return false;
    signalled_ = true;
    if (waiterReleased_) activity::acquire();
    cv_.notify_all();
    return true;
}

bool Handoff::isSignalled() const {
    std::lock_guard lock(mutex_);
    return signalled_;
}

// ---------------------------------------------------------------- Impl

struct TimerImpl;

struct Frame {
    bool stopped = false;
};

struct RunLoop::Impl {
    // Secondary loops use their own mutex; the main loop uses MainSync's.
    std::mutex ownMutex;
    std::condition_variable ownCv;
    std::mutex& mutex;
    std::condition_variable& cv;

    std::deque<std::function<void()>> posted;
    std::map<TimerKey, std::shared_ptr<TimerImpl>> timers;
    std::uint64_t seq = 0;
    std::vector<Frame*> frames;
    std::vector<RunLoopSource*> sources;
    // Secondary loops: the thread is blocked waiting, and whether a waker
    // already took a running unit for it.
    bool waiting = false;
    bool granted = false;
    // A serial queue's base run ends once this is set.
    bool shutdown = false;
    // The program's end: every run ends, and nothing more runs.
    bool ended = false;

    explicit Impl(bool isMain)
        : mutex(isMain ? mainSync().mutex : ownMutex), cv(isMain ? mainSync().cv : ownCv) {}
};

struct TimerImpl final : Timer {
    RunLoop::Impl* owner = nullptr;
    TimerKey key{};
    double interval = 0;
    bool repeats = false;
    bool valid = true;  // guarded by owner->mutex
    const void* target = nullptr;
    std::function<void(Timer&)> fire;

    void invalidate() override {
        std::shared_ptr<TimerImpl> dropped;  // released after the lock
        std::lock_guard lock(owner->mutex);
        if (!valid) return;
        valid = false;
        auto it = owner->timers.find(key);
        if (it != owner->timers.end()) {
            dropped = std::move(it->second);
            owner->timers.erase(it);
        }
    }
    bool isValid() const override {
        std::lock_guard lock(owner->mutex);
        return valid;
    }
    double fireDate() const override {
        std::lock_guard lock(owner->mutex);
        return key.fire;
    }
};

// Grants a running unit to a waiting secondary loop's thread. Caller holds impl.mutex.
static void grantIfWaiting(RunLoop::Impl& impl, bool isMain) {
    if (isMain || !impl.waiting || impl.granted) return;
    impl.granted = true;
    activity::acquire();
}

// ---------------------------------------------------------------- RunLoop

RunLoop::RunLoop(bool isMain) : isMain_(isMain), impl_(std::make_unique<Impl>(isMain)) {}

RunLoop::~RunLoop() = default;

RunLoop& RunLoop::main() {
    static RunLoop* loop = new RunLoop(true);
    return *loop;
}

namespace {
thread_local std::shared_ptr<RunLoop> tlLoop;
}

std::shared_ptr<RunLoop> RunLoopAccess::makeSecondary() { return std::shared_ptr<RunLoop>(new RunLoop(false)); }

void RunLoopAccess::runQueueBase(const std::shared_ptr<RunLoop>& loop) {
    tlLoop = loop;
    loop->runSecondary(true);
    if (tlRunning) {  // woken for the shutdown: hand the unit back before the thread ends
        tlRunning = false;
        activity::release();
    }
    // Ended by the program's end: the work still posted is dropped, and its
    // units with it.
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(loop->impl_->mutex);
        if (loop->impl_->ended) dropped.swap(loop->impl_->posted);
    }
    for (std::size_t i = 0; i < dropped.size(); ++i) activity::release();
}

void RunLoopAccess::shutdownQueueBase(RunLoop& loop) {
    auto& impl = *loop.impl_;
    {
        std::lock_guard lock(impl.mutex);
        impl.shutdown = true;
        grantIfWaiting(impl, false);
    }
    impl.cv.notify_all();
}

void RunLoopAccess::endQueue(RunLoop& loop) {
    auto& impl = *loop.impl_;
    {
        std::lock_guard lock(impl.mutex);
        impl.ended = true;
        for (Frame* frame : impl.frames) frame->stopped = true;
        grantIfWaiting(impl, false);
    }
    impl.cv.notify_all();
}

std::shared_ptr<RunLoop> RunLoop::currentShared() {
    if (isMainThread()) return std::shared_ptr<RunLoop>(&main(), [](RunLoop*) {});
    if (!tlLoop) tlLoop = RunLoopAccess::makeSecondary();
    return tlLoop;
}

RunLoop& RunLoop::current() {
    if (isMainThread()) return main();
    return *currentShared();
}

void RunLoop::perform(std::function<void()> work) {
    if (!isMain_) activity::acquire();  // the item's unit, counted until the item runs
    {
        std::lock_guard lock(impl_->mutex);
        impl_->posted.push_back(std::move(work));
    }
    impl_->cv.notify_all();
}

std::shared_ptr<Timer> RunLoop::scheduleTimer(double interval, bool repeats, std::function<void(Timer&)> fire) {
    auto t = std::make_shared<TimerImpl>();
    t->owner = impl_.get();
    t->interval = std::max(0.0, interval);
    t->repeats = repeats && interval > 0;
    t->fire = std::move(fire);
    {
        std::lock_guard lock(impl_->mutex);
        t->key = TimerKey{clock()->now() + t->interval, impl_->seq++};
        impl_->timers.emplace(t->key, t);
    }
    impl_->cv.notify_all();
    return t;
}

std::shared_ptr<Timer> RunLoop::scheduleTimer(double interval, std::function<void()> fire) {
    return scheduleTimer(interval, false, [f = std::move(fire)](Timer&) { f(); });
}

void RunLoop::performAfterDelay(const void* target, double delay, std::function<void()> work) {
    auto t = std::static_pointer_cast<TimerImpl>(scheduleTimer(delay, std::move(work)));
    std::lock_guard lock(impl_->mutex);
    t->target = target;
}

void RunLoop::cancelPreviousPerformRequests(const void* target) {
    std::vector<std::shared_ptr<TimerImpl>> dropped;  // released after the lock
    std::lock_guard lock(impl_->mutex);
    for (auto it = impl_->timers.begin(); it != impl_->timers.end();) {
        if (it->second->target == target && target != nullptr) {
            it->second->valid = false;
            dropped.push_back(std::move(it->second));
            it = impl_->timers.erase(it);
        } else {
            ++it;
        }
    }
}

void RunLoop::addSource(const std::shared_ptr<RunLoopSource>& source) {
    std::lock_guard sl(source->mutex_);
    if (!source->valid_ || source->loop_) return;
    source->loop_ = shared_from_this();
    {
        std::lock_guard lock(impl_->mutex);
        impl_->sources.push_back(source.get());
    }
    // Work that waited in the source moves to the loop.
    for (auto& work : source->waiting_) perform(std::move(work));
    source->waiting_.clear();
}

void RunLoop::removeSource(RunLoopSource* source) {
    {
        std::lock_guard lock(impl_->mutex);
        auto& v = impl_->sources;
        v.erase(std::remove(v.begin(), v.end(), source), v.end());
        if (v.empty()) grantIfWaiting(*impl_, isMain_);
    }
    impl_->cv.notify_all();
}

bool RunLoop::hasValidSource() const {
    std::lock_guard lock(impl_->mutex);
    return !impl_->sources.empty();
}

int RunLoop::depth() const {
    std::lock_guard lock(impl_->mutex);
    return static_cast<int>(impl_->frames.size());
}

void RunLoop::stop() {
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->frames.empty()) return;
        impl_->frames.back()->stopped = true;
        grantIfWaiting(*impl_, isMain_);
    }
    impl_->cv.notify_all();
}

void RunLoop::reset() {
    std::deque<std::function<void()>> posted;  // released after the lock
    std::map<TimerKey, std::shared_ptr<TimerImpl>> timers;
    std::lock_guard lock(impl_->mutex);
    posted.swap(impl_->posted);
    for (auto& [k, t] : impl_->timers) t->valid = false;
    timers.swap(impl_->timers);
}

namespace {

// Runs one posted item or one due timer of the main loop. Answers whether
// anything ran. The lock is held on entry and on return, released meanwhile.
bool runOneMainItem(RunLoop::Impl& impl, std::unique_lock<std::mutex>& lock) {
    if (!impl.posted.empty()) {
        auto work = std::move(impl.posted.front());
        impl.posted.pop_front();
        lock.unlock();
        work();
        work = nullptr;  // whatever the item held goes before the lock is taken again
        lock.lock();
        return true;
    }
    if (impl.timers.empty()) return false;
    auto it = impl.timers.begin();
    const double now = clock()->now();
    if (it->first.fire > now) return false;
    auto timer = it->second;
    impl.timers.erase(it);
    if (timer->repeats) {
        double next = timer->key.fire + timer->interval;
        if (next <= now) next = now + timer->interval;
        timer->key = TimerKey{next, impl.seq++};
        impl.timers.emplace(timer->key, timer);
    } else {
        timer->valid = false;
    }
    lock.unlock();
    timer->fire(*timer);
    timer.reset();
    lock.lock();
    return true;
}

double nextTimerFire(const RunLoop::Impl& impl) {
    return impl.timers.empty() ? kForever : impl.timers.begin()->first.fire;
}

}  // namespace

RunLoop::RunResult RunLoop::runUntil(double deadline) {
    if (!isMain_) return run();
    auto& impl = *impl_;
    Frame frame;
    std::unique_lock lock(impl.mutex);
    impl.frames.push_back(&frame);
    auto clk = clock();
    auto* vclock = dynamic_cast<VirtualClock*>(clk.get());
    auto& busy = mainSync().busy;
    RunResult result = RunResult::timedOut;
    bool handled = false;
    for (;;) {
        if (frame.stopped) {
            result = RunResult::stopped;
            break;
        }
        if (runOneMainItem(impl, lock)) {
            handled = true;
            continue;
        }
        const double now = clk->now();
        if (vclock) {
            // Nothing due here: wait until work is posted or nobody else is busy.
            if (impl.posted.empty() && busy > 0 && !frame.stopped) {
                impl.cv.wait(lock, [&] { return !impl.posted.empty() || busy == 0 || frame.stopped; });
                continue;
            }
            if (now >= deadline) {
                result = RunResult::timedOut;
                break;
            }
            const double next = std::min(nextTimerFire(impl), deadline);
            if (next == kForever) {
                // Nothing can ever become due: running on would block for good.
                result = handled ? RunResult::handledSource : RunResult::finished;
                break;
            }
            vclock->advanceTo(next);
            continue;
        }
        if (now >= deadline) {
            result = RunResult::timedOut;
            break;
        }
        const double next = std::min(nextTimerFire(impl), deadline);
        auto pred = [&] { return !impl.posted.empty() || frame.stopped; };
        if (next == kForever) {
            impl.cv.wait(lock, pred);
        } else {
            impl.cv.wait_for(lock, std::chrono::duration<double>(next - now), pred);
        }
    }
    impl.frames.pop_back();
    return result;
}

RunLoop::RunResult RunLoop::runOnce() {
    if (!isMain_) return RunResult::finished;
    auto& impl = *impl_;
    Frame frame;
    std::unique_lock lock(impl.mutex);
    impl.frames.push_back(&frame);
    const bool isVirtual = clock()->isVirtual();
    auto& busy = mainSync().busy;
    bool handled = false;
    for (;;) {
        if (frame.stopped) break;
        if (runOneMainItem(impl, lock)) {
            handled = true;
            continue;
        }
        if (!isVirtual || busy == 0) break;
        impl.cv.wait(lock, [&] { return !impl.posted.empty() || busy == 0 || frame.stopped; });
    }
    impl.frames.pop_back();
    if (frame.stopped) return RunResult::stopped;
    return handled ? RunResult::handledSource : RunResult::timedOut;
}

void RunLoop::runUntilQuiet() { runOnce(); }

RunLoop::RunResult RunLoop::run() {
    if (isMain_) return runUntil(kForever);
    return runSecondary(false);
}

RunLoop::RunResult RunLoop::runSecondary(bool base) {
    auto& impl = *impl_;
    Frame frame;
    std::unique_lock lock(impl.mutex);
    impl.frames.push_back(&frame);
    RunResult result;
    for (;;) {
        if (frame.stopped || impl.ended) {
            result = RunResult::stopped;
            break;
        }
        if (!base && impl.sources.empty()) {
            result = RunResult::finished;
            break;
        }
        if (!impl.posted.empty()) {
            auto work = std::move(impl.posted.front());
            impl.posted.pop_front();
            lock.unlock();
            // The item's unit becomes the thread's running unit; a thread
            // that is already running gives the item's unit back.
            if (tlRunning) {
                activity::release();
            } else {
                tlRunning = true;
            }
            work();
            work = nullptr;
            lock.lock();
            continue;
        }
        if (base && impl.shutdown) {
            result = RunResult::finished;
            break;
        }
        if (tlRunning) {
            tlRunning = false;
            impl.granted = false;
            impl.waiting = true;
            lock.unlock();
            activity::release();
            lock.lock();
        } else {
            impl.waiting = true;
        }
        impl.cv.wait(lock, [&] {
            return !impl.posted.empty() || frame.stopped || impl.ended ||
                   (base ? impl.shutdown : impl.sources.empty());
        });
        impl.waiting = false;
        if (impl.granted) {
            impl.granted = false;
            tlRunning = true;
        }
    }
    impl.frames.pop_back();
    return result;
}

// ---------------------------------------------------------------- sources

RunLoopSource::~RunLoopSource() { invalidate(); }

bool RunLoopSource::perform(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    if (!valid_) return false;
    if (!loop_) {
        // Not counted as activity: whoever is going to add the source holds
        // a unit until it has, and a source nobody adds must not stop time.
        waiting_.push_back(std::move(work));
        return true;
    }
    loop_->perform(std::move(work));
    return true;
}

void RunLoopSource::invalidate() {
    std::shared_ptr<RunLoop> loop;
    std::vector<std::function<void()>> dropped;  // released after the lock
    {
        std::lock_guard lock(mutex_);
        if (!valid_) return;
        valid_ = false;
        loop = std::move(loop_);
        dropped.swap(waiting_);
    }
    dropped.clear();
    if (loop) loop->removeSource(this);
}

bool RunLoopSource::isValid() const {
    std::lock_guard lock(mutex_);
    return valid_;
}

void delayMainLoop(double seconds) { RunLoop::main().runUntil(clock()->now() + seconds); }

}  // namespace kit
