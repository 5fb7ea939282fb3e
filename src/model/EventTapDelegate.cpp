#include "model/EventTapDelegate.h"

#include <mutex>

namespace tuckaway {

namespace {
std::mutex& slotMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::shared_ptr<EventTapDelegate>& slot() {
    static auto* s = new std::shared_ptr<EventTapDelegate>;
    return *s;
}
}  // namespace

void setMouseEventTapDelegate(std::shared_ptr<EventTapDelegate> delegate) {
    std::lock_guard lock(slotMutex());
    slot().swap(delegate);
}

std::shared_ptr<EventTapDelegate> mouseEventTapDelegate() {
    std::lock_guard lock(slotMutex());
    return slot();
}

}  // namespace tuckaway
