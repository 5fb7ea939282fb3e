// Arbitrary bytes through the settings-file loader: the bounds checks, the
// libplist parse, the "root must be a dictionary" check and the conversion to
// values. Whatever is accepted must serialise again in both forms, read back
// from both, and come back from the binary form as the same value.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "kit/PropertyList.h"

namespace {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(const std::string& s) {
    for (std::size_t i = 0; i < s.size();) {
        auto c = static_cast<unsigned char>(s[i]);
        std::size_t n = 1;
        unsigned char lo = 0x80, hi = 0xBF;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            n = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 3;
            lo = c == 0xE0 ? 0xA0 : 0x80;
            hi = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 4;
            lo = c == 0xF0 ? 0x90 : 0x80;
            hi = c == 0xF4 ? 0x8F : 0xBF;
        } else {
            return false;
        }
        if (s.size() - i < n) return false;
        for (std::size_t k = 1; k < n; ++k) {
            auto b = static_cast<unsigned char>(s[i + k]);
            if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF)) return false;
        }
        i += n;
    }
    return true;
}

// Values the binary form cannot give back unchanged: text that is not valid
// UTF-8 (stored with replacement characters) and NaN (never equal to itself).
bool changesInBinary(const kit::Value& v) {
    if (auto* s = v.asString()) return !isValidUtf8(*s);
    if (auto* r = v.asReal()) return *r != *r;
    if (auto* a = v.asArray()) {
        for (const auto& x : *a) {
            if (changesInBinary(x)) return true;
        }
    }
    if (auto* d = v.asDictionary()) {
        for (const auto& [k, x] : *d) {
            if (!isValidUtf8(k) || changesInBinary(x)) return true;
        }
    }
    return false;
}

// Equal, with dates allowed a microsecond of drift each way: libplist hands
// out the microseconds of a binary date truncated, not rounded.
bool sameValue(const kit::Value& a, const kit::Value& b) {
    if (a.isDate() && b.isDate()) {
        double d = a.asDate()->secondsSinceReferenceDate - b.asDate()->secondsSinceReferenceDate;
        return d <= 2e-6 && d >= -2e-6;
    }
    if (a.isArray() && b.isArray()) {
        const auto &x = *a.asArray(), &y = *b.asArray();
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (!sameValue(x[i], y[i])) return false;
        }
        return true;
    }
    if (a.isDictionary() && b.isDictionary()) {
        const auto &x = *a.asDictionary(), &y = *b.asDictionary();
        if (x.size() != y.size()) return false;
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
            if (i->first != j->first || !sameValue(i->second, j->second)) return false;
        }
        return true;
    }
    return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    auto dict = kit::parseSettingsDictionary(std::span<const std::uint8_t>(data, size), &error);
    if (!dict) {
        if (error.empty()) std::abort();  // every refusal says why
        return 0;
    }
    const kit::Value value(std::move(*dict));
    auto xml = kit::serializePropertyList(value, kit::PropertyListFormat::xml);
    auto binary = kit::serializePropertyList(value, kit::PropertyListFormat::binary);
    if (xml.empty() || binary.empty()) std::abort();  // accepted input is always within the limits
    // What we write we must be able to read again, or a settings file would
    // be moved aside on the next start.
    if (!kit::parseSettingsDictionary(xml, &error)) std::abort();
    auto back = kit::parsePropertyList(binary, &error);
    if (!back) std::abort();
    if (!changesInBinary(value) && !sameValue(*back, value)) std::abort();
    return 0;
}
