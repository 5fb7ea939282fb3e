#pragma once
// A write to a connection that was shut down or reset raises SIGPIPE in the
// writing thread, which ends the process unless the writer asked the system
// not to (some libraries' writes do not). While a SigpipeBlock lives, the
// signal is blocked for the calling thread; when it goes, a SIGPIPE that the
// thread raised meanwhile is taken away and the thread's mask is as before.
// The write itself fails with EPIPE, as it should.
//
// On one thread, for a stretch of work on its stack (a network exchange).

#include <signal.h>

namespace kit {

class SigpipeBlock {
public:
    SigpipeBlock();
    ~SigpipeBlock();
    SigpipeBlock(const SigpipeBlock&) = delete;
    SigpipeBlock& operator=(const SigpipeBlock&) = delete;

private:
    sigset_t previous_{};
    // A SIGPIPE was pending already: it is not ours to take.
    bool pendingBefore_ = false;
};

}  // namespace kit
