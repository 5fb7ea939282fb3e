/*
 * Keeps the process-wide delegate in a slot guarded by its own mutex; both are allocated once and
 * never destroyed, so they stay valid during shutdown.
 */
#include "model/ApplicationDelegate.h"

namespace tuckaway {

namespace {
std::mutex& slotMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::shared_ptr<ApplicationDelegate>& slot() {
    static auto* s = new std::shared_ptr<ApplicationDelegate>;
    return *s;
}
}  // namespace

void setAppDelegate(std::shared_ptr<ApplicationDelegate> delegate) {
    std::lock_guard lock(slotMutex());
    slot().swap(delegate);
}

std::shared_ptr<ApplicationDelegate> appDelegate() {
    std::lock_guard lock(slotMutex());
    return slot();
}

}  // namespace tuckaway
