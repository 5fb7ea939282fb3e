#include "kit/NetworkQueue.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "kit/ProgramEnd.h"
#include "kit/Thread.h"

namespace kit::network {

namespace {

// The count of items in hand on every queue, with its own lock.
struct NetworkQueueCount {
    std::mutex mutex;
    std::condition_variable changed;
    int pending = 0;
};

NetworkQueueCount& networkQueueCount() {
    static auto* count = new NetworkQueueCount;
    return *count;
}

void networkQueueAdd(int delta) {
    auto& count = networkQueueCount();
    {
        std::lock_guard lock(count.mutex);
        count.pending += delta;
    }
    count.changed.notify_all();
}

}  // namespace

struct NetworkQueue::State {
    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::function<void()>> items;
    bool ending = false;
    // The program's end: what is queued is dropped, and so is what comes.
    bool stopped = false;

    void stop() {
        std::deque<std::function<void()>> dropped;  // released after the lock
        {
            std::lock_guard lock(mutex);
            ending = true;
            stopped = true;
            dropped.swap(items);
        }
        changed.notify_all();
        if (!dropped.empty()) networkQueueAdd(-static_cast<int>(dropped.size()));
    }
};

NetworkQueue::NetworkQueue(std::string label) : label_(std::move(label)), state_(std::make_shared<State>()) {
    // The item under way is ended by the program's end through its own
    // transfer; the thread then ends. A queue made once the end has begun
    // gets no thread: it is stopped from the start.
    const auto thread = kit::ProgramEnd::startThread(label_, [state = state_, label = label_] {
        setCurrentQueueLabel(label);
        for (;;) {
            std::function<void()> work;
            {
                std::unique_lock lock(state->mutex);
                state->changed.wait(lock, [&] { return state->ending || !state->items.empty(); });
                if (state->items.empty()) return;  // ending, and nothing left
                work = std::move(state->items.front());
                state->items.pop_front();
            }
            work();
            work = nullptr;  // what it captured goes before the item counts as done
            networkQueueAdd(-1);
        }
    }, [state = state_] { state->stop(); });
    if (!thread) state_->stop();
}

NetworkQueue::~NetworkQueue() {
    {
        std::lock_guard lock(state_->mutex);
        state_->ending = true;
    }
    state_->changed.notify_all();
}

void NetworkQueue::async(std::function<void()> work) {
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopped) return;
        networkQueueAdd(1);
        state_->items.push_back(std::move(work));
    }
    state_->changed.notify_all();
}

int pending() {
    auto& count = networkQueueCount();
    std::lock_guard lock(count.mutex);
    return count.pending;
}

bool waitUntilIdle(double limitSeconds) {
    auto& count = networkQueueCount();
    std::unique_lock lock(count.mutex);
    return count.changed.wait_for(lock, std::chrono::duration<double>(limitSeconds < 0 ? 0 : limitSeconds),
                                  [&] { return count.pending == 0; });
}

}  // namespace kit::network
