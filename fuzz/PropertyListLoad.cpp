// Arbitrary bytes through the settings-file loader: the bounds checks, the
// reading of integer texts, the libplist parse, the "root must be a
// dictionary" check and the conversion to values. Whatever is accepted must
// serialise again in both forms, read back from both as the same value (dates
// to the second in the XML form), be text that XML readers accept, and have
// the size the settings store reckons for it.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kit/PropertyList.h"

namespace {

// Equal, with dates allowed some drift: libplist hands out the microseconds
// of a binary date truncated, not rounded, and the XML form keeps seconds.
// NaN equals NaN here.
bool sameValue(const kit::Value& a, const kit::Value& b, double dateDrift) {
    if (a.isDate() && b.isDate()) {
        double d = a.asDate()->secondsSinceReferenceDate - b.asDate()->secondsSinceReferenceDate;
        return d <= dateDrift && d >= -dateDrift;
    }
    if (a.isReal() && b.isReal() && *a.asReal() != *a.asReal()) return *b.asReal() != *b.asReal();
    if (a.isArray() && b.isArray()) {
        const auto &x = *a.asArray(), &y = *b.asArray();
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i) {
            if (!sameValue(x[i], y[i], dateDrift)) return false;
        }
        return true;
    }
    if (a.isDictionary() && b.isDictionary()) {
        const auto &x = *a.asDictionary(), &y = *b.asDictionary();
        if (x.size() != y.size()) return false;
        for (auto i = x.begin(), j = y.begin(); i != x.end(); ++i, ++j) {
            if (i->first != j->first || !sameValue(i->second, j->second, dateDrift)) return false;
        }
        return true;
    }
    return a == b;
}

bool allText(const kit::Value& v) {
    if (auto* s = v.asString()) return kit::isPropertyListText(*s);
    if (auto* a = v.asArray()) {
        for (const auto& x : *a) {
            if (!allText(x)) return false;
        }
    }
    if (auto* d = v.asDictionary()) {
        for (const auto& [k, x] : *d) {
            if (!kit::isPropertyListText(k) || !allText(x)) return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    std::vector<std::string> notes;
    auto dict = kit::parseSettingsDictionary(std::span<const std::uint8_t>(data, size), &error, &notes);
    if (!dict) {
        if (error.empty()) std::abort();  // every refusal says why
        return 0;
    }
    if (notes.size() > kit::kMaxPropertyListNotes + 1) std::abort();
    const kit::Value value(std::move(*dict));
    if (!allText(value)) std::abort();  // text is read as it is written
    auto xml = kit::serializePropertyList(value, kit::PropertyListFormat::xml);
    auto binary = kit::serializePropertyList(value, kit::PropertyListFormat::binary);
    if (xml.empty() || binary.empty()) std::abort();  // accepted input is always within the limits
    // Other readers take the XML form: its text is well-formed.
    if (!kit::isPropertyListText(std::string_view(reinterpret_cast<const char*>(xml.data()), xml.size()))) std::abort();
    // The store reckons the file's size entry by entry.
    std::size_t bytes = 0;
    for (const auto& [k, v] : *value.asDictionary()) {
        auto entry = kit::settingsEntrySize(k, v);
        if (!entry) std::abort();
        bytes += *entry;
    }
    if (kit::settingsFileSize(bytes, value.asDictionary()->size()) != xml.size()) std::abort();
    // What we write we must be able to read again, unchanged, or a settings
    // file would be moved aside on the next start or change on the way.
    std::vector<std::string> again;
    auto fromXml = kit::parseSettingsDictionary(xml, &error, &again);
    if (!fromXml || !again.empty() || !sameValue(kit::Value(std::move(*fromXml)), value, 1.0)) std::abort();
    auto fromBinary = kit::parsePropertyList(binary, &error, &again);
    if (!fromBinary || !again.empty() || !sameValue(*fromBinary, value, 2e-6)) std::abort();
    return 0;
}
