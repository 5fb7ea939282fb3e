#pragma once
// Dispatch queues: the main queue (work on the main run loop), named serial
// queues that each own one thread with a run loop of its own, and a shared
// background queue.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "kit/RunLoop.h"

namespace kit::dispatch {

// Queues work on the main run loop. Any thread.
void mainAsync(std::function<void()> work);

// Runs work on the main thread and waits for it. On the main thread it runs at
// once; from another thread it is served by whatever run of the main loop is
// active, at any nesting depth.
void mainSync(const std::function<void()>& work);

template <class F>
auto mainSyncValue(F&& f) -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    if constexpr (std::is_void_v<R>) {
        mainSync(std::forward<F>(f));
    } else {
        std::optional<R> out;
        mainSync([&] { out.emplace(f()); });
        return std::move(*out);
    }
}

// A serial queue: one thread, work items run one after another in the order
// they were queued. The thread serves the queue's run loop, so an item may add
// a source to RunLoop::current() and run() it; the queue then serves nothing
// else until that run ends. Dropping the queue never waits for its thread; the
// program's end (kit/ProgramEnd.h) owns it: it ends the queue's runs, drops
// the work not begun, and waits for the thread. A queue made once the end has
// begun gets no thread: what it is given is dropped (sync returns at once).
class SerialQueue {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    const std::string& label() const { return label_; }
    void async(std::function<void()> work);
    // Waits for the item to finish. Must not be called from the queue's own thread.
    void sync(const std::function<void()>& work);
    // Its owner's end: the work already queued runs, then the thread ends
    // and is joined here (kit::ProgramEnd::Thread::join), waiting at most
    // `limitSeconds` of real time. Answers whether it has ended. Work given
    // afterwards is dropped; give none while this runs. Not from the
    // queue's own thread.
    bool finish(double limitSeconds);

    struct State;

private:
    std::string label_;
    std::shared_ptr<State> state_;
};

// The shared background queue (serial), for work that must leave the main thread.
SerialQueue& background();

}  // namespace kit::dispatch
