/*
 * Orders Values for sorting: by a rank of kinds first, then by a comparison for each kind, with
 * texts converted to their composed form (and optionally lower-cased) before comparing.
 * SortDescriptor::compare picks either a custom comparator or these rules and then applies the
 * direction. The remaining functions convert descriptors to and from dictionaries and arrays.
 */
#include "ui/SortDescriptor.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace kit {

namespace {

std::string composed(std::string_view text, bool lowercased) {
    auto s = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    // Lower-casing uses the root locale, so no language's special rules apply.
    if (lowercased) s.toLower(icu::Locale::getRoot());
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_SUCCESS(status) && nfc) {
        auto n = nfc->normalize(s, status);
        // If normalisation fails, the text is used unnormalised.
        if (U_SUCCESS(status)) s = n;
    }
    std::string out;
    // Comparing the UTF-8 bytes orders texts by scalar value, since UTF-8 keeps that order.
    s.toUTF8String(out);
    return out;
}

int sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

// Order of kinds: Null, numbers, texts, dates, everything else.
int rank(const Value& v) {
    if (v.isNull()) return 0;
    if (v.isNumber()) return 1;
    if (v.isString()) return 2;
    if (v.isDate()) return 3;
    return 4;
}

}  // namespace

int compareTexts(std::string_view a, std::string_view b, bool caseInsensitive) {
    return sign(composed(a, caseInsensitive).compare(composed(b, caseInsensitive)));
}

int compareValues(const Value& a, const Value& b, bool caseInsensitive) {
    int ra = rank(a), rb = rank(b);
    if (ra != rb) return ra < rb ? -1 : 1;
    switch (ra) {
    case 0:
        return 0;
    case 1: {
        // Integers compare as integers unless a real is involved, so large integers are not
        // rounded through double.
        if (a.isReal() || b.isReal()) {
            double x = *a.toDouble(), y = *b.toDouble();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        auto x = *a.toInteger(), y = *b.toInteger();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    case 2:
        return compareTexts(*a.asString(), *b.asString(), caseInsensitive);
    case 3:
        return a.asDate()->secondsSinceReferenceDate < b.asDate()->secondsSinceReferenceDate
                   ? -1
                   : (a.asDate()->secondsSinceReferenceDate > b.asDate()->secondsSinceReferenceDate ? 1 : 0);
    default:
        // Values of the same remaining kind are ordered by their descriptions.
        return sign(a.description().compare(b.description()));
    }
}

int SortDescriptor::compare(const Value& a, const Value& b) const {
    // Any selector other than "caseInsensitiveCompare" compares case-sensitively. A comparator's
    // result is reduced to -1, 0 or 1 before the direction is applied.
    int c = comparator ? sign(comparator(a, b)) : compareValues(a, b, selector == "caseInsensitiveCompare");
    return ascending ? c : -c;
}

Value SortDescriptor::toValue() const {
    // The comparator has no value form and is left out.
    return Dictionary{{"key", key}, {"ascending", ascending}, {"selector", selector}};
}

std::optional<SortDescriptor> SortDescriptor::fromValue(const Value& value) {
    auto* d = value.asDictionary();
    if (!d) return std::nullopt;
    auto* key = stringIn(*d, "key");
    if (!key) return std::nullopt;
    SortDescriptor s;
    s.key = *key;
    // A missing "ascending" means ascending, and a missing selector keeps "compare".
    s.ascending = boolIn(*d, "ascending").value_or(true);
    if (auto* sel = stringIn(*d, "selector")) s.selector = *sel;
    return s;
}

Value sortDescriptorsToValue(const std::vector<SortDescriptor>& descriptors) {
    Array out;
    for (auto& d : descriptors) out.push_back(d.toValue());
    return out;
}

std::vector<SortDescriptor> sortDescriptorsFromValue(const Value& value) {
    std::vector<SortDescriptor> out;
    if (auto* a = value.asArray())
        for (auto& e : *a)
            if (auto s = SortDescriptor::fromValue(e)) out.push_back(std::move(*s));
    return out;
}

}  // namespace kit
