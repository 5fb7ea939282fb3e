#pragma once
// The settings that a preference pane edits within a range (a slider, a
// stepper, a pop-up's items, a sheet's clamps), and the one way code reads
// them: within that range, whatever the settings file holds.
//
// A stored value that is no number (a text, a dictionary, a truth value, NaN)
// reads as the registered default; a number outside the range is clamped to
// it, except for a choice of two whose first is the fallback: there any value
// but the second's reads as the first (the default event handling and window
// layer: 1 is the second choice, 0, 5 or -3 the first). A whole-number
// setting drops the fraction of a real value first.
// Any thread.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "kit/Value.h"

namespace tuckaway {

struct RangedSetting {
    std::string_view key;
    double minimum;
    double maximum;
    bool whole;  // stored as a whole number (a pop-up index, a count, points)
    // A value outside the range reads as the minimum rather than the nearest end.
    bool outsideReadsAsMinimum = false;
};

// The table of ranged settings.
std::span<const RangedSetting> rangedSettings();
// The entry of a key; null for a key that has no range.
const RangedSetting* rangedSetting(std::string_view key);

// The value of a ranged setting as code should use it. A key without a range
// reads as a number the plain way (see kit::UserDefaults).
double rangedDouble(std::string_view key);
std::int64_t rangedInteger(std::string_view key);
// The value `stored` (the settings' value of the key, none when missing)
// reads as: what rangedDouble answers when the settings hold it.
double rangedValue(const RangedSetting& range, const std::optional<kit::Value>& stored);

}  // namespace tuckaway
