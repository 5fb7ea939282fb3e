/*
 * Holds the process-wide processor in a slot guarded by a mutex. Both are allocated once and never
 * freed, so they outlive static destruction.
 */
#include "model/ShortcutProcessor.h"

#include <mutex>

namespace tuckaway {

namespace {
std::mutex& processorMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::shared_ptr<ShortcutProcessor>& processorSlot() {
    static auto* s = new std::shared_ptr<ShortcutProcessor>;
    return *s;
}
}  // namespace

void setShortcutProcessor(std::shared_ptr<ShortcutProcessor> processor) {
    std::lock_guard lock(processorMutex());
    // After the swap the old processor sits in the parameter, which is released only after the
    // lock is.
    processorSlot().swap(processor);
}

std::shared_ptr<ShortcutProcessor> shortcutProcessor() {
    std::lock_guard lock(processorMutex());
    return processorSlot();
}

}  // namespace tuckaway
