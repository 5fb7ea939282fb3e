/*
 * Keeps one process-wide table of named transformers, guarded by a mutex, and converts std::any
 * payloads into kit::Value for them. Both registration and lookup reach the table through
 * registry(), which seeds it with three built-ins on first use, so a built-in is present before
 * any caller can replace or remove it. The built-ins read their input through valueFromAny, so any
 * payload type it does not recognise is handled as Null.
 */
#include "kit/ValueTransformer.h"

#include <map>
#include <mutex>

namespace kit {
namespace {

// The shared state behind setValueTransformer and valueTransformer; every access to byName takes
// mutex first.
struct Registry {
    std::mutex mutex;
    // std::less<> is transparent, so find() can take the std::string_view passed to
    // valueTransformer without building a std::string.
    std::map<std::string, std::shared_ptr<ValueTransformer>, std::less<>> byName;
};

class NegateBoolean : public ValueTransformer {
public:
    std::any transformedValue(const std::any& value) const override {
        // toBool() yields no value for Null or a non-boolean payload, and value_or(false) turns
        // that into false before the negation.
        return Value(!valueFromAny(value).toBool().value_or(false));
    }
    // Negation is its own inverse, so reversing applies the same transform and a double trip
    // returns the original boolean.
    std::any reverseTransformedValue(const std::any& value) const override { return transformedValue(value); }
};

class IsNil : public ValueTransformer {
public:
    explicit IsNil(bool negated) : negated_(negated) {}
    std::any transformedValue(const std::any& value) const override {
        // Comparing with negated_ flips the answer: for "NSIsNotNil" (negated_ true) a Null
        // payload gives false and anything else gives true.
        return Value(valueFromAny(value).isNull() != negated_);
    }
    bool allowsReverseTransformation() const override { return false; }

private:
    bool negated_;
};

Registry& registry() {
    // The lambda runs once, under the thread-safe initialisation of function-local statics, so the
    // three built-ins are in place before the first lock is taken.
    static auto* r = [] {
        auto* made = new Registry();  // never destroyed: lookups may happen during exit
        made->byName.emplace("NSNegateBoolean", std::make_shared<NegateBoolean>());
        made->byName.emplace("NSIsNil", std::make_shared<IsNil>(false));
        made->byName.emplace("NSIsNotNil", std::make_shared<IsNil>(true));
        return made;
    }();
    return *r;
}

}  // namespace

Value valueFromAny(const std::any& value) {
    // Each any_cast matches only the exact stored type, so a payload such as short, float or
    // std::string_view falls through to Null.
    if (auto* v = std::any_cast<Value>(&value)) return *v;
    if (auto* b = std::any_cast<bool>(&value)) return *b;
    if (auto* i = std::any_cast<int>(&value)) return *i;
    if (auto* i = std::any_cast<std::int64_t>(&value)) return Value(static_cast<long long>(*i));
    if (auto* d = std::any_cast<double>(&value)) return *d;
    if (auto* s = std::any_cast<std::string>(&value)) return *s;
    // A null const char* gives Null instead of being read as a string.
    if (auto* s = std::any_cast<const char*>(&value)) return *s ? Value(*s) : Value();
    if (auto* a = std::any_cast<Array>(&value)) return *a;
    if (auto* d = std::any_cast<Dictionary>(&value)) return *d;
    if (auto* d = std::any_cast<Date>(&value)) return *d;
    if (auto* d = std::any_cast<Data>(&value)) return *d;
    return Value();
}

std::any ValueTransformer::reverseTransformedValue(const std::any&) const { return {}; }

void ValueTransformer::setValueTransformer(std::shared_ptr<ValueTransformer> t, std::string name) {
    Registry& r = registry();
    std::lock_guard lock(r.mutex);
    // A null transformer erases the name; insert_or_assign replaces an existing entry, built-ins
    // included.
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
    // The shared_ptr is returned by value, so the caller keeps the transformer alive even if its
    // name is replaced or erased afterwards.
    return it == r.byName.end() ? nullptr : it->second;
}

}  // namespace kit
