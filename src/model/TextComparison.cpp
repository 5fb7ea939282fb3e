/*
 * Converts UTF-8 to ICU strings, applies ICU normalizers and case mapping, and converts back. Sort
 * keys only lower-case and compose. Search folding decomposes, drops nonspacing marks, folds case
 * and composes again. A normalizer that cannot be obtained, or that fails, leaves the text
 * unchanged.
 */
#include "model/TextComparison.h"

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace tuckaway {

namespace {

std::string toUtf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

icu::UnicodeString fromUtf8(std::string_view text) {
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

icu::UnicodeString normalized(const icu::Normalizer2* normalizer, const icu::UnicodeString& s) {
    UErrorCode status = U_ZERO_ERROR;
    // A null normalizer and a failed call both return the input as is, so a key is produced in
    // every case.
    if (!normalizer) return s;
    auto out = normalizer->normalize(s, status);
    return U_SUCCESS(status) ? out : s;
}

const icu::Normalizer2* nfc() {
    UErrorCode status = U_ZERO_ERROR;
    auto* n = icu::Normalizer2::getNFCInstance(status);
    return U_SUCCESS(status) ? n : nullptr;
}

const icu::Normalizer2* nfd() {
    UErrorCode status = U_ZERO_ERROR;
    auto* n = icu::Normalizer2::getNFDInstance(status);
    return U_SUCCESS(status) ? n : nullptr;
}

}  // namespace

std::string composedSortKey(std::string_view text, bool lowercased) {
    auto s = fromUtf8(text);
    if (lowercased) s.toLower(icu::Locale::getRoot());
    return toUtf8(normalized(nfc(), s));
}

std::string foldedForSearch(std::string_view text) {
    auto decomposed = normalized(nfd(), fromUtf8(text));
    icu::UnicodeString stripped;
    for (int32_t i = 0; i < decomposed.length();) {
        UChar32 c = decomposed.char32At(i);
        // Only U_NON_SPACING_MARK characters are dropped. After NFD, "é" is "e" plus a combining
        // acute accent; the accent goes and "e" stays.
        if (u_charType(c) != U_NON_SPACING_MARK) stripped.append(c);
        i += U16_LENGTH(c);
    }
    stripped.foldCase();
    return toUtf8(normalized(nfc(), stripped));
}

bool containsIgnoringCaseAndDiacritics(std::string_view text, std::string_view part) {
    // An empty part folds to empty, and find locates an empty string at 0 in any text.
    return foldedForSearch(text).find(foldedForSearch(part)) != std::string::npos;
}

bool equalsIgnoringCaseAndDiacritics(std::string_view a, std::string_view b) {
    return foldedForSearch(a) == foldedForSearch(b);
}

}  // namespace tuckaway
