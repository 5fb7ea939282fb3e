/*
 * Blocks SIGPIPE for the calling thread in the constructor, keeping the old mask and noting
 * whether one was already pending; the destructor takes away a SIGPIPE raised meanwhile and only
 * then restores the old mask.
 */
#include "kit/SigpipeBlock.h"

#include <pthread.h>

#include <cerrno>
#include <ctime>

namespace kit {

namespace {

sigset_t sigpipeOnly() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGPIPE);
    return set;
}

bool sigpipePending() {
    sigset_t pending;
    sigemptyset(&pending);
    return sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE) == 1;
}

}  // namespace

SigpipeBlock::SigpipeBlock() {
    const sigset_t pipe = sigpipeOnly();
    pthread_sigmask(SIG_BLOCK, &pipe, &previous_);
    pendingBefore_ = sigpipePending();
}

SigpipeBlock::~SigpipeBlock() {
    // The signal is taken while still blocked, because restoring the mask first would deliver the
    // pending signal; the zero timeout means it never waits.
    if (!pendingBefore_ && sigpipePending()) {
        const sigset_t pipe = sigpipeOnly();
        const timespec none{};
        while (sigtimedwait(&pipe, nullptr, &none) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace kit
