#pragma once
// Turns a stored shortcut dictionary into the value a shortcut recorder shows
// and back. Stored form: {"keyCode": integer, "modifierFlags": integer}; an
// empty dictionary means "no shortcut".
//
// transformedValue: the stored value (a Dictionary or a Value) to the
// recorder's value: a Dictionary holding exactly "keyCode" and
// "modifierFlags" when the stored value is a dictionary with both entries as
// integers (key code 0...65535, flags not negative), else an empty any (no
// shortcut). Nothing, a value that is not a dictionary, an empty or partial
// dictionary or entries that are not numbers all give no shortcut.
//
// reverseTransformedValue: a recorder value that is a shortcut dictionary
// gives exactly those two entries; anything else (no value, a cleared
// recorder) gives an empty Dictionary, so a cleared shortcut stays stored as
// "none" rather than falling back to the default.
//
// Stateless; registered under kName by registerKeyboardDefaults().

#include <any>
#include <optional>

#include "kit/ValueTransformer.h"
#include "platform/Shortcut.h"

namespace tuckaway {

class ShortcutRecorderTransformer : public kit::ValueTransformer {
public:
    static constexpr const char* kName = "ShortcutRecorderTransformer";

    std::any transformedValue(const std::any& value) const override;
    std::any reverseTransformedValue(const std::any& value) const override;
    bool allowsReverseTransformation() const override { return true; }

    // The shortcut held by a stored value, if any (the rule above).
    static std::optional<platform::Shortcut> shortcutIn(const std::any& value);
};

}  // namespace tuckaway
