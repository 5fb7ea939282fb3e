#pragma once
// The settings that a preference pane edits within a range (a slider, a
// stepper, a pop-up's items, a sheet's clamps), and the one way code reads
// them: within that range, whatever the settings file holds.
//
// A stored value that is no number (a text, a dictionary, a truth value, NaN)
// reads as the registered default; a number outside the range is clamped to
// it. A whole-number setting drops the fraction of a real value first.
// Any thread.

#include <cstdint>
#include <span>
#include <string_view>

namespace tuckaway {

struct RangedSetting {
    std::string_view key;
    double minimum;
    double maximum;
    bool whole;  // stored as a whole number (a pop-up index, a count, points)
};

// The table of ranged settings.
std::span<const RangedSetting> rangedSettings();
// The entry of a key; null for a key that has no range.
const RangedSetting* rangedSetting(std::string_view key);

// The value of a ranged setting as code should use it. A key without a range
// reads as a number the plain way (see kit::UserDefaults).
double rangedDouble(std::string_view key);
std::int64_t rangedInteger(std::string_view key);

}  // namespace tuckaway
