#pragma once
// Test fixture support: a fresh virtual clock and an empty main run loop per test.

#include <memory>

#include "kit/Clock.h"
#include "kit/RunLoop.h"

namespace testsupport {

class VirtualTime {
public:
    VirtualTime() : clock_(std::make_shared<kit::VirtualClock>()) {
        kit::RunLoop::main().reset();
        kit::setClock(clock_);
    }
    ~VirtualTime() { kit::RunLoop::main().reset(); }
    double now() const { return clock_->now(); }
    // Runs the main loop for `seconds` of virtual time, until everything is quiet.
    void wait(double seconds) { kit::RunLoop::main().runUntil(clock_->now() + seconds); }
    void settle() { kit::RunLoop::main().runUntilQuiet(); }

private:
    std::shared_ptr<kit::VirtualClock> clock_;
};

}  // namespace testsupport
