// Accessibility element ids and the errors injected into their attributes.
#include "sim/Desktop.h"

#include <utility>

namespace sim {

// Interns keys: a known key keeps its id, and a new one takes the next counter value and goes into
// both maps, so elementKey can invert every id handed out.
std::uint64_t Desktop::elementId(const ElementKey& key) {
    auto it = elementIds_.find(key);
    if (it != elementIds_.end()) return it->second;
    auto id = nextElementId_++;
    elementIds_.emplace(key, id);
    elementKeys_.emplace(id, key);
    return id;
}

std::optional<ElementKey> Desktop::elementKey(std::uint64_t id) const {
    auto it = elementKeys_.find(id);
    if (it == elementKeys_.end()) return std::nullopt;
    return it->second;
}

// Takes no lock; injectAXError is the locking wrapper. Injecting success erases only that
// attribute and leaves the element's inner map, possibly empty, in place.
void Desktop::injectAXErrorRaw(std::uint64_t elementId, std::string attribute, platform::AXError error) {
    if (error == platform::AXError::success)
        injectedErrors_[elementId].erase(attribute);
    else
        injectedErrors_[elementId][std::move(attribute)] = error;
}

// nullopt means no error is injected for that element and attribute.
std::optional<platform::AXError> Desktop::injectedAXError(std::uint64_t elementId, std::string_view attribute) const {
    auto it = injectedErrors_.find(elementId);
    if (it == injectedErrors_.end()) return std::nullopt;
    auto jt = it->second.find(attribute);
    if (jt == it->second.end()) return std::nullopt;
    return jt->second;
}

void Desktop::injectAXError(std::uint64_t elementId, std::string attribute, platform::AXError error) {
    auto l = lock();
    injectAXErrorRaw(elementId, std::move(attribute), error);
}

}  // namespace sim
