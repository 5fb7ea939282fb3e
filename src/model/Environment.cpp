/*
 * Keeps the platform and script objects in two mutex-guarded shared-pointer slots, so setters
 * replace an object whole and each reader gets its own reference.
 */
#include "model/Environment.h"

#include <mutex>
#include <stdexcept>

namespace tuckaway {

namespace {

// Both set and get lock, so a reader never sees a half-written pointer, and the copy it receives
// keeps the object alive.
template <class T>
class Slot {
public:
    void set(std::shared_ptr<T> v) {
        std::lock_guard lock(mutex_);
        value_ = std::move(v);
    }
    std::shared_ptr<T> get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }

private:
    mutable std::mutex mutex_;
    std::shared_ptr<T> value_;
};

Slot<platform::Platform>& platformSlot() {
    // The slot is allocated once and never freed, so it stays usable during static destruction at
    // exit.
    static auto* slot = new Slot<platform::Platform>;
    return *slot;
}

Slot<platform::ScriptObject>& scriptSlot() {
    static auto* slot = new Slot<platform::ScriptObject>;
    return *slot;
}

}  // namespace

void setPlatform(std::shared_ptr<platform::Platform> p) { platformSlot().set(std::move(p)); }

std::shared_ptr<platform::Platform> platformPtr() { return platformSlot().get(); }

platform::Platform& platform() {
    // The slot keeps the object alive until the next setPlatform(), which only
    // start-up and the test fixtures call.
    auto p = platformSlot().get();
    // Throws std::logic_error instead of dereferencing an empty pointer.
    if (!p) throw std::logic_error("no platform object has been set");
    return *p;
}

bool hasPlatform() { return platformSlot().get() != nullptr; }

void setScriptObject(std::shared_ptr<platform::ScriptObject> object) { scriptSlot().set(std::move(object)); }

std::shared_ptr<platform::ScriptObject> scriptObject() { return scriptSlot().get(); }

}  // namespace tuckaway
