/*
 * Converts property-list values between number kinds, renders them as one line of text, and looks
 * up typed fields in dictionaries. Booleans, integers and reals convert into one another, while
 * strings and the other kinds give no number. The `…In` helpers find the key first and then
 * convert or type-check the entry.
 */
#include "kit/Value.h"

#include <fmt/format.h>

namespace kit {

std::optional<std::int64_t> Value::toInteger() const {
    // Booleans are tested first, so true reads as 1 and false as 0.
    if (auto b = asBool()) return *b ? 1 : 0;
    if (auto i = asInteger()) return *i;
    if (auto d = asReal()) {
        // Out-of-range reals saturate instead of invoking undefined behaviour.
        if (*d != *d) return 0;
        // 9.2233720368547758e18 is 2^63, the first double past the int64 range. So 1e19 gives
        // INT64_MAX, while 3.9 truncates toward zero to 3.
        if (*d >= 9.2233720368547758e18) return INT64_MAX;
        if (*d <= -9.2233720368547758e18) return INT64_MIN;
        return static_cast<std::int64_t>(*d);
    }
    return std::nullopt;
}

std::optional<double> Value::toDouble() const {
    if (auto b = asBool()) return *b ? 1.0 : 0.0;
    if (auto i = asInteger()) return static_cast<double>(*i);
    if (auto d = asReal()) return *d;
    return std::nullopt;
}

std::optional<bool> Value::toBool() const {
    if (auto b = asBool()) return *b;
    if (auto i = asInteger()) return *i != 0;
    // Any nonzero real is true, for example 0.5.
    if (auto d = asReal()) return *d != 0.0;
    return std::nullopt;
}

const Value* Value::find(std::string_view key) const {
    auto d = asDictionary();
    if (!d) return nullptr;
    auto it = d->find(key);
    return it == d->end() ? nullptr : &it->second;
}

std::string Value::description() const {
    switch (type()) {
    case Type::null: return "nil";
    // Booleans render as "1" or "0", not as words.
    case Type::boolean: return *asBool() ? "1" : "0";
    case Type::integer: return std::to_string(*asInteger());
    case Type::real: return fmt::format("{}", *asReal());
    case Type::string: return *asString();
    case Type::date: return fmt::format("<date {}>", asDate()->secondsSinceReferenceDate);
    case Type::data: return fmt::format("<{} bytes>", asData()->size());
    case Type::array: {
        std::string s = "(";
        bool first = true;
        for (const auto& v : *asArray()) {
            if (!first) s += ", ";
            first = false;
            s += v.description();
        }
        return s + ")";
    }
    case Type::dictionary: {
        std::string s = "{";
        bool first = true;
        // `std::map` keeps keys sorted, so entries print in key order, for example {a = 1; b = (x,
        // y)}.
        for (const auto& [k, v] : *asDictionary()) {
            if (!first) s += "; ";
            first = false;
            s += k + " = " + v.description();
        }
        return s + "}";
    }
    }
    return {};
}

// A missing key and an entry of another type both give nullopt, so callers cannot tell the two
// apart.
std::optional<std::int64_t> integerIn(const Dictionary& d, std::string_view key) {
    auto it = d.find(key);
    return it == d.end() ? std::nullopt : it->second.toInteger();
}
std::optional<double> doubleIn(const Dictionary& d, std::string_view key) {
    auto it = d.find(key);
    return it == d.end() ? std::nullopt : it->second.toDouble();
}
std::optional<bool> boolIn(const Dictionary& d, std::string_view key) {
    auto it = d.find(key);
    return it == d.end() ? std::nullopt : it->second.toBool();
}
// The returned pointers point into `d` and stay valid only while that entry exists.
const std::string* stringIn(const Dictionary& d, std::string_view key) {
    auto it = d.find(key);
    return it == d.end() ? nullptr : it->second.asString();
}
const Dictionary* dictionaryIn(const Dictionary& d, std::string_view key) {
    auto it = d.find(key);
    return it == d.end() ? nullptr : it->second.asDictionary();
}
const Array* arrayIn(const Dictionary& d, std::string_view key) {
    auto it = d.find(key);
    return it == d.end() ? nullptr : it->second.asArray();
}

}  // namespace kit
