#pragma once
// Time sources for the run loops. The virtual clock moves only when the main
// run loop advances it (when nothing else in the process can run), so waits
// cost no real time and every run is reproducible. The real clock follows the
// machine's monotonic time.

#include <atomic>
#include <memory>

#include "kit/Value.h"

namespace kit {

class Clock {
public:
    virtual ~Clock() = default;
    // Seconds since the clock started.
    virtual double now() const = 0;
    virtual bool isVirtual() const = 0;
    // The calendar date of now(): the start date plus the elapsed seconds.
    Date currentDate() const { return Date{startDate_ + now()}; }
    void setStartDate(Date d) { startDate_ = d.secondsSinceReferenceDate; }

private:
    double startDate_ = 0;
};

class VirtualClock final : public Clock {
public:
    double now() const override { return now_.load(std::memory_order_acquire); }
    bool isVirtual() const override { return true; }
    // Only the main run loop calls this; time never moves backwards.
    void advanceTo(double t) {
        if (t > now()) now_.store(t, std::memory_order_release);
    }

private:
    std::atomic<double> now_{0.0};
};

class RealClock final : public Clock {
public:
    RealClock();
    double now() const override;
    bool isVirtual() const override { return false; }

private:
    double origin_;
};

// The process-wide clock that every run loop uses. A virtual clock until set.
std::shared_ptr<Clock> clock();
void setClock(std::shared_ptr<Clock> c);
inline double now() { return clock()->now(); }

}  // namespace kit
