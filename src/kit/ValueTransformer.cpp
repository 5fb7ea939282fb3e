#include "kit/ValueTransformer.h"

#include <map>
#include <mutex>

namespace kit {
namespace {

struct Registry {
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<ValueTransformer>, std::less<>> byName;
};

Registry& registry() {
    static auto* r = new Registry();  // never destroyed: lookups may happen during exit
    return *r;
}

}  // namespace

std::any ValueTransformer::reverseTransformedValue(const std::any&) const { return {}; }

void ValueTransformer::setValueTransformer(std::shared_ptr<ValueTransformer> t, std::string name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    if (t) {
        r.byName.insert_or_assign(std::move(name), std::move(t));
    } else {
        r.byName.erase(name);
    }
}

std::shared_ptr<ValueTransformer> ValueTransformer::valueTransformer(std::string_view name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    auto it = r.byName.find(name);
    return it == r.byName.end() ? nullptr : it->second;
}

}  // namespace kit
