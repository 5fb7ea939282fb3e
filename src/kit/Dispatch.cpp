#include "kit/Dispatch.h"

#include <exception>
#include <future>
#include <thread>

#include "kit/Thread.h"

namespace kit::dispatch {

void mainAsync(std::function<void()> work) { RunLoop::main().perform(std::move(work)); }

void mainSync(const std::function<void()>& work) {
    if (isMainThread()) {
        work();
        return;
    }
    Handoff done;
    std::exception_ptr error;
    RunLoop::main().perform([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        done.signal();
    });
    done.wait();
    if (error) std::rethrow_exception(error);
}

struct SerialQueue::State {
    std::shared_ptr<RunLoop> loop;
};

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), state_(std::make_shared<State>()) {
    std::promise<std::shared_ptr<RunLoop>> ready;
    auto loopFuture = ready.get_future();
    std::thread([label = label_, &ready] {
        setCurrentQueueLabel(label);
        auto loop = RunLoop::currentShared();
        ready.set_value(loop);
        RunLoopAccess::runQueueBase(*loop);
    }).detach();
    state_->loop = loopFuture.get();
}

SerialQueue::~SerialQueue() {
    // The thread ends after the work already queued; nobody waits for it.
    RunLoopAccess::shutdownQueueBase(*state_->loop);
}

void SerialQueue::async(std::function<void()> work) { state_->loop->perform(std::move(work)); }

void SerialQueue::sync(const std::function<void()>& work) {
    Handoff done;
    std::exception_ptr error;
    state_->loop->perform([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        done.signal();
    });
    done.wait();
    if (error) std::rethrow_exception(error);
}

SerialQueue& background() {
    static SerialQueue* queue = new SerialQueue("TK Background Queue");
    return *queue;
}

}  // namespace kit::dispatch
