#pragma once
// Locale-independent text keys for sorting and searching.
//
// Sorting: texts compare by the Unicode scalar values of their canonically
// composed (NFC) forms; a case-insensitive column lower-cases first (the
// default, locale-independent mapping). UTF-8 keeps scalar-value order, so
// the keys compare as byte strings.
//
// Searching: "contains, ignoring case and diacritics" compares texts folded
// by decomposing them, dropping the combining marks, folding case and
// composing again.
//
// Invalid UTF-8 is read with replacement characters. Any thread.

#include <string>
#include <string_view>

namespace tuckaway {

// The NFC form of the text, lower-cased first when asked.
std::string composedSortKey(std::string_view text, bool lowercased);

// The text without combining marks, case-folded, in NFC.
std::string foldedForSearch(std::string_view text);

// Whether `text` contains `part`, ignoring case and diacritics (an empty part
// is contained in every text).
bool containsIgnoringCaseAndDiacritics(std::string_view text, std::string_view part);

// Whether the two texts are equal, ignoring case and diacritics.
bool equalsIgnoringCaseAndDiacritics(std::string_view a, std::string_view b);

}  // namespace tuckaway
