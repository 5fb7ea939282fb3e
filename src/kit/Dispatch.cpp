#include "kit/Dispatch.h"

#include <atomic>
#include <exception>
#include <optional>

#include "kit/ProgramEnd.h"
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
    std::optional<ProgramEnd::Thread> thread;
    // Made once the program's end had begun, or finished by its owner: no
    // thread, and so no work.
    std::atomic<bool> withoutThread = false;
};

SerialQueue::SerialQueue(std::string label) : label_(std::move(label)), state_(std::make_shared<State>()) {
    state_->loop = RunLoopAccess::makeSecondary();
    // The program's end ends every run of the loop, the one of an item
    // under way (an event tap's) too.
    state_->thread = ProgramEnd::startThread(
        label_,
        [label = label_, loop = state_->loop] {
            setCurrentQueueLabel(label);
            RunLoopAccess::runQueueBase(loop);
        },
        [loop = state_->loop] { RunLoopAccess::endQueue(*loop); });
    state_->withoutThread = !state_->thread;
}

SerialQueue::~SerialQueue() {
    // The thread ends after the work already queued; nobody waits for it
    // here (the program's end does).
    RunLoopAccess::shutdownQueueBase(*state_->loop);
}

void SerialQueue::async(std::function<void()> work) {
    if (state_->withoutThread) return;
    state_->loop->perform(std::move(work));
}

void SerialQueue::sync(const std::function<void()>& work) {
    if (state_->withoutThread) return;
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

bool SerialQueue::finish(double limitSeconds) {
    if (state_->withoutThread.exchange(true)) return !state_->thread || state_->thread->waitUntilEnded(0);
    RunLoopAccess::shutdownQueueBase(*state_->loop);
    return state_->thread->join(limitSeconds);
}

SerialQueue& background() {
    static SerialQueue* queue = new SerialQueue("TK Background Queue");
    return *queue;
}

}  // namespace kit::dispatch
