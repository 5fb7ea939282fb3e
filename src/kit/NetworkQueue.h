#pragma once
// Work that waits on a server: a mail sent, a page fetched. Each
// NetworkQueue is a thread of its own that runs its items one after
// another. Unlike a dispatch::SerialQueue its items are not counted as
// activity: the virtual clock does not wait for them, so a server that never
// answers holds up no click, key, timer or wait of the main loop, in either
// clock. An item hands its answer to the main thread with
// dispatch::mainAsync() before it returns.
//
// Whoever needs every answer in (a script's `wait uploads`, a test) waits
// for it explicitly and in real time: network::pending() counts the items
// queued or running on every network queue of the process, and
// network::waitUntilIdle() waits until there are none; the answers they
// posted are then queued on the main loop.
//
// Any thread. Dropping a queue never waits for its thread: the items already
// queued still run, then the thread ends. The program's end (kit/ProgramEnd.h)
// owns the thread: it drops what is queued (and what is queued after), the
// item under way is ended through its transfer's own hook on the end, and
// the thread is waited for. A queue made once the end has begun gets no
// thread, and drops what it is given.

#include <functional>
#include <memory>
#include <string>

namespace kit::network {

class NetworkQueue {
public:
    explicit NetworkQueue(std::string label);
    ~NetworkQueue();
    NetworkQueue(const NetworkQueue&) = delete;
    NetworkQueue& operator=(const NetworkQueue&) = delete;

    const std::string& label() const { return label_; }
    void async(std::function<void()> work);

    struct State;

private:
    std::string label_;
    std::shared_ptr<State> state_;
};

// Items queued or running on all network queues.
int pending();
// Waits until pending() is 0, at most `limitSeconds` of real time; answers
// whether it is.
bool waitUntilIdle(double limitSeconds);

}  // namespace kit::network
