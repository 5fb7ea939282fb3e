#include "kit/ProgramEnd.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <exception>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <vector>

#include <fmt/format.h>

namespace kit {

struct ProgramEnd::Thread::Record {
    std::string name;
    pthread_t handle{};
    std::function<void()> stop;
    bool stopCalled = false;
    bool ended = false;  // the body has returned
};

namespace {

using ThreadRecord = ProgramEnd::Thread::Record;

struct ProgramEndState {
    std::mutex mutex;
    std::condition_variable changed;
    bool begun = false;
    unsigned long long nextHook = 1;
    std::map<unsigned long long, std::function<void()>> hooks;
    // The hook being called outside the lock (0: none).
    unsigned long long calling = 0;
    // Started and not joined yet.
    std::vector<std::shared_ptr<ThreadRecord>> threads;
    // The end's one deadline, once fixed, and the bound it was fixed with.
    std::optional<std::chrono::steady_clock::time_point> deadline;
    double boundSeconds = 0;
};

ProgramEndState& programEndState() {
    static auto* state = new ProgramEndState;
    return *state;
}

struct ProgramEndStart {
    std::shared_ptr<ThreadRecord> record;
    std::function<void()> body;
};

void* programEndThreadMain(void* argument) {
    std::unique_ptr<ProgramEndStart> start(static_cast<ProgramEndStart*>(argument));
    try {
        start->body();
    } catch (...) {
        std::terminate();  // as a std::thread does
    }
    // What the body captured goes before the thread counts as ended.
    std::shared_ptr<ThreadRecord> record = std::move(start->record);
    start.reset();
    auto& state = programEndState();
    {
        std::lock_guard lock(state.mutex);
        record->ended = true;
    }
    state.changed.notify_all();
    return nullptr;
}

// Joins the threads whose bodies have returned, without waiting (their
// thread-local clean-up may still be running: those are joined later).
// Under the state's lock, before the end has begun: from then on only the
// end joins, so no thread is ever joined twice.
void programEndReap(ProgramEndState& state) {
    std::erase_if(state.threads, [](const std::shared_ptr<ThreadRecord>& record) {
        return record->ended && !pthread_equal(record->handle, pthread_self()) &&
               pthread_tryjoin_np(record->handle, nullptr) == 0;
    });
}

// Calls a thread's stop function once.
void programEndStop(const std::shared_ptr<ThreadRecord>& record) {
    {
        std::lock_guard lock(programEndState().mutex);
        if (record->stopCalled || !record->stop) return;
        record->stopCalled = true;
    }
    record->stop();
}

// Begins the end: every thread's stop function is called, then every hook
// (those registered later are called as they come). The threads first: a
// queue drops what waits before the work under way is ended, so that
// nothing queued begins after it.
void programEndBegin() {
    auto& state = programEndState();
    std::vector<std::shared_ptr<ThreadRecord>> threads;
    {
        std::lock_guard lock(state.mutex);
        state.begun = true;
        threads = state.threads;
    }
    for (const auto& record : threads) programEndStop(record);
    // One hook at a time, outside the lock; dropping a hook waits for its call.
    unsigned long long last = 0;
    for (;;) {
        std::function<void()>* stop = nullptr;
        {
            std::lock_guard lock(state.mutex);
            auto next = state.hooks.upper_bound(last);
            if (next == state.hooks.end()) break;
            last = next->first;
            state.calling = last;
            stop = &next->second;
        }
        (*stop)();
        std::function<void()> called;  // released after the lock
        {
            std::lock_guard lock(state.mutex);
            state.calling = 0;
            // Called once: a later end does not call it again.
            if (auto found = state.hooks.find(last); found != state.hooks.end()) {
                called = std::move(found->second);
                state.hooks.erase(found);
            }
        }
        state.changed.notify_all();
    }
}

timespec programEndRealtime(std::chrono::steady_clock::duration after) {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto total = std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec) +
                       std::chrono::duration_cast<std::chrono::nanoseconds>(after);
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(total);
    timespec at{};
    at.tv_sec = static_cast<time_t>(seconds.count());
    at.tv_nsec = static_cast<long>((total - seconds).count());
    return at;
}

// The end's deadline, fixed `limitSeconds` from now by the first call.
std::chrono::steady_clock::time_point programEndDeadline(double limitSeconds) {
    auto& state = programEndState();
    std::lock_guard lock(state.mutex);
    if (!state.deadline) {
        state.boundSeconds = std::max(0.0, limitSeconds);
        state.deadline = std::chrono::steady_clock::now() +
                         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<double>(state.boundSeconds));
    }
    return *state.deadline;
}

// Ends every thread by the end's deadline; answers the names of those still
// running.
std::vector<std::string> programEndJoin(double limitSeconds) {
    const auto deadline = programEndDeadline(limitSeconds);
    programEndBegin();
    auto& state = programEndState();
    std::vector<std::shared_ptr<ThreadRecord>> running;
    for (;;) {
        std::vector<std::shared_ptr<ThreadRecord>> waiting;
        {
            std::lock_guard lock(state.mutex);
            for (const auto& record : state.threads)
                if (!pthread_equal(record->handle, pthread_self()) &&
                    std::find(running.begin(), running.end(), record) == running.end())
                    waiting.push_back(record);
        }
        if (waiting.empty()) break;
        for (const auto& record : waiting) {
            const auto left = std::max(deadline - std::chrono::steady_clock::now(), std::chrono::steady_clock::duration{});
            const timespec at = programEndRealtime(left);
            if (pthread_timedjoin_np(record->handle, nullptr, &at) != 0) {
                running.push_back(record);
                continue;
            }
            std::lock_guard lock(state.mutex);
            std::erase(state.threads, record);
        }
    }
    std::vector<std::string> names;
    for (const auto& record : running) names.push_back(record->name);
    return names;
}

}  // namespace

ProgramEnd::Hook::~Hook() {
    if (id_ == 0) return;
    auto& state = programEndState();
    std::function<void()> dropped;  // released after the lock
    std::unique_lock lock(state.mutex);
    state.changed.wait(lock, [&] { return state.calling != id_; });
    if (auto found = state.hooks.find(id_); found != state.hooks.end()) {
        dropped = std::move(found->second);
        state.hooks.erase(found);
    }
}

ProgramEnd::Hook::Hook(Hook&& other) noexcept : id_(other.id_) { other.id_ = 0; }

ProgramEnd::Hook& ProgramEnd::Hook::operator=(Hook&& other) noexcept {
    if (this != &other) {
        Hook old(std::move(*this));
        id_ = other.id_;
        other.id_ = 0;
    }
    return *this;
}

ProgramEnd::Hook ProgramEnd::onEnd(std::function<void()> stop) {
    auto& state = programEndState();
    {
        std::lock_guard lock(state.mutex);
        if (!state.begun) {
            const auto id = state.nextHook++;
            state.hooks.emplace(id, std::move(stop));
            return Hook(id);
        }
    }
    if (stop) stop();
    return Hook();
}

bool ProgramEnd::Thread::waitUntilEnded(double limitSeconds) const {
    auto& state = programEndState();
    std::unique_lock lock(state.mutex);
    return state.changed.wait_for(lock, std::chrono::duration<double>(std::max(0.0, limitSeconds)),
                                  [&] { return record_->ended; });
}

bool ProgramEnd::Thread::join(double limitSeconds) const {
    if (pthread_equal(record_->handle, pthread_self())) return false;
    auto& state = programEndState();
    std::unique_lock lock(state.mutex);
    if (!state.changed.wait_for(lock, std::chrono::duration<double>(std::max(0.0, limitSeconds)),
                                [&] { return record_->ended; }))
        return false;
    // Taken off the list under the lock, so that neither a reap nor the end
    // joins it as well; one they have joined already is off it, and once
    // the end has begun the end joins what is on it.
    const auto listed = std::find(state.threads.begin(), state.threads.end(), record_);
    if (listed == state.threads.end() || state.begun) return true;
    state.threads.erase(listed);
    lock.unlock();
    // The body has returned: only the thread's own clean-up is left.
    pthread_join(record_->handle, nullptr);
    return true;
}

std::optional<ProgramEnd::Thread> ProgramEnd::startThread(std::string name, std::function<void()> body,
                                                          std::function<void()> stop) {
    auto record = std::make_shared<ThreadRecord>();
    record->name = std::move(name);
    record->stop = std::move(stop);
    auto& state = programEndState();
    // Refused, or created and listed, under the lock that the end begins
    // under: the end sees every thread that was started, and none starts
    // after it has begun. What a refused thread would have run is released
    // after the lock.
    auto start = std::make_unique<ProgramEndStart>(ProgramEndStart{record, std::move(body)});
    {
        std::lock_guard lock(state.mutex);
        if (!state.begun) {
            programEndReap(state);
            if (const int error = pthread_create(&record->handle, nullptr, programEndThreadMain, start.get());
                error != 0)
                throw std::system_error(error, std::generic_category(), "cannot start the thread " + record->name);
            start.release();  // the thread's now
            state.threads.push_back(record);
            return Thread(record);
        }
    }
    return std::nullopt;
}

bool ProgramEnd::hasBegun() {
    std::lock_guard lock(programEndState().mutex);
    return programEndState().begun;
}

void ProgramEnd::beginCountdown(double limitSeconds) { programEndDeadline(limitSeconds); }

double ProgramEnd::secondsLeft(double otherwise) {
    std::optional<std::chrono::steady_clock::time_point> deadline;
    double bound = 0;
    {
        std::lock_guard lock(programEndState().mutex);
        deadline = programEndState().deadline;
        bound = programEndState().boundSeconds;
    }
    if (!deadline) return otherwise;
    const double left = std::chrono::duration<double>(*deadline - std::chrono::steady_clock::now()).count();
    return std::max(0.0, left - bound / 4);
}

bool ProgramEnd::endThreads(double limitSeconds) { return programEndJoin(limitSeconds).empty(); }

int ProgramEnd::finish(int status, double limitSeconds) {
    const auto running = programEndJoin(limitSeconds);
    if (running.empty()) return status;
    double bound = 0;
    {
        std::lock_guard lock(programEndState().mutex);
        bound = programEndState().boundSeconds;
    }
    std::string line =
        fmt::format("The program ends without its libraries' clean-up: still running after {:g} s:", bound);
    for (const auto& name : running) line += " \"" + name + "\"";
    std::cout.flush();
    std::cerr << line << '\n';
    std::cerr.flush();
    std::fflush(nullptr);
    ::_exit(status);
}

}  // namespace kit
