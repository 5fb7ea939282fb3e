/*
 * Keeps the mouse-tap delegate in one heap slot that is never freed, behind a mutex, so setting
 * and reading it from different threads never race.
 */
#include "model/EventTapDelegate.h"

#include <mutex>

namespace tuckaway {

namespace {
std::mutex& tapDelegateMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::shared_ptr<EventTapDelegate>& tapDelegateSlot() {
    static auto* s = new std::shared_ptr<EventTapDelegate>;
    return *s;
}
}  // namespace

void setMouseEventTapDelegate(std::shared_ptr<EventTapDelegate> delegate) {
    std::lock_guard lock(tapDelegateMutex());
    // The old delegate leaves through the parameter, so it is released after the lock is given up.
    tapDelegateSlot().swap(delegate);
}

std::shared_ptr<EventTapDelegate> mouseEventTapDelegate() {
    std::lock_guard lock(tapDelegateMutex());
    return tapDelegateSlot();
}

}  // namespace tuckaway
