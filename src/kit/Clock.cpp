#include "kit/Clock.h"

#include <chrono>
#include <mutex>

namespace kit {

namespace {
double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// A short mutex rather than std::atomic<std::shared_ptr>: g++ 12's atomic
// shared pointer is reported racy by ThreadSanitizer.
struct ClockSlot {
    std::mutex mutex;
    std::shared_ptr<Clock> clock = std::make_shared<VirtualClock>();
};

ClockSlot& clockSlot() {
    static ClockSlot* slot = new ClockSlot;
    return *slot;
}
}  // namespace

RealClock::RealClock() : origin_(steadySeconds()) {
    using namespace std::chrono;
    // Calendar date of the start, in seconds since 2001-01-01 UTC.
    const double unixNow = duration<double>(system_clock::now().time_since_epoch()).count();
    setStartDate(Date{unixNow - 978307200.0});
}

double RealClock::now() const { return steadySeconds() - origin_; }

std::shared_ptr<Clock> clock() {
    auto& slot = clockSlot();
    std::lock_guard lock(slot.mutex);
    return slot.clock;
}

void setClock(std::shared_ptr<Clock> c) {
    auto& slot = clockSlot();
    std::lock_guard lock(slot.mutex);
    slot.clock = std::move(c);
}

}  // namespace kit
