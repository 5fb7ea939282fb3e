/*
 * Records each delivered notification with its time and whether it was presented. Presentation
 * depends on whether our pid is the desktop's active one; the desktop lock is held only for that
 * check.
 */
#include "sim/SimUserNotificationCenter.h"

#include "kit/Clock.h"
#include "sim/Desktop.h"

namespace sim {

namespace {
// Older entries are dropped past this many (half at a time).
constexpr std::size_t kMaxDelivered = 4096;
}  // namespace

SimUserNotificationCenter::SimUserNotificationCenter(std::shared_ptr<Desktop> desktop) : desktop_(std::move(desktop)) {}

void SimUserNotificationCenter::deliver(const platform::UserNotification& notification) {
    bool frontmost = false;
    {
        auto l = desktop_->lock();
        frontmost = desktop_->activePid() == desktop_->ourPid();
    }
    // At 4096 entries the oldest 2048 are dropped, so the list holds 2049 after this push.
    if (delivered_.size() >= kMaxDelivered)
        delivered_.erase(delivered_.begin(), delivered_.begin() + std::ptrdiff_t(kMaxDelivered / 2));
    delivered_.push_back({notification, kit::now(), !frontmost || presentsWhileFrontmost_});
}

}  // namespace sim
