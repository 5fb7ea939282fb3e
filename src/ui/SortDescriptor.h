#pragma once
// A sort descriptor: the key path an array controller sorts its arranged
// objects by, the direction and how two values compare.
//
// Comparisons ("selector" in the value form):
//   "compare"                 Null first; numbers (booleans, integers, reals)
//                             by number; texts by the Unicode scalar values of
//                             their composed (NFC) forms; dates by time; other
//                             values after those, by their description
//   "caseInsensitiveCompare"  the same, texts lower-cased first
// A custom comparator (negative, zero, positive) replaces both.
//
// Value form (for bindings and resources): a dictionary {"key": text,
// "ascending": bool, "selector": text}; a list of descriptors is an Array of
// them.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kit/Value.h"

namespace kit {

struct SortDescriptor {
    using Comparator = std::function<int(const Value&, const Value&)>;

    std::string key;
    bool ascending = true;
    std::string selector = "compare";
    Comparator comparator;  // replaces the selector when set

    // Negative when a sorts before b, in this descriptor's direction.
    int compare(const Value& a, const Value& b) const;

    Value toValue() const;

    // Equal when key, direction and comparison name agree (a custom
    // comparator is not compared).
    friend bool operator==(const SortDescriptor& a, const SortDescriptor& b) {
        return a.key == b.key && a.ascending == b.ascending && a.selector == b.selector;
    }
    // Absent for a value that is no dictionary with a text "key".
    static std::optional<SortDescriptor> fromValue(const Value& value);
};

// The comparisons by name; 0 for equal.
int compareValues(const Value& a, const Value& b, bool caseInsensitive = false);
// Texts by the scalar values of their NFC forms (optionally lower-cased).
int compareTexts(std::string_view a, std::string_view b, bool caseInsensitive = false);

Value sortDescriptorsToValue(const std::vector<SortDescriptor>& descriptors);
std::vector<SortDescriptor> sortDescriptorsFromValue(const Value& value);

}  // namespace kit
