/*
 * Passes a ranged setting's stored value through rangedValue, so a bound control shows the reading
 * the code uses, and stores the control's value unchanged. registerAll installs one transformer
 * per ranged setting.
 */
#include "prefs/RangedSettingTransformer.h"

#include <memory>

#include "model/RangedSettings.h"

namespace tuckaway {

std::any RangedSettingTransformer::transformedValue(const std::any& value) const {
    const kit::Value v = kit::valueFromAny(value);
    const auto* range = rangedSetting(key_);
    // A key with no ranged setting passes the value through as it is.
    if (!range) return v;
    const double read = rangedValue(*range, v.isNull() ? std::nullopt : std::optional<kit::Value>(v));
    // Whole settings come back as integers, with the double truncated toward zero.
    if (range->whole) return kit::Value(static_cast<std::int64_t>(read));
    return kit::Value(read);
}

std::any RangedSettingTransformer::reverseTransformedValue(const std::any& value) const {
    return kit::valueFromAny(value);
}

std::string RangedSettingTransformer::name(std::string_view key) { return "RangedSetting:" + std::string(key); }

void RangedSettingTransformer::registerAll() {
    for (const auto& range : rangedSettings())
        kit::ValueTransformer::setValueTransformer(std::make_shared<RangedSettingTransformer>(std::string(range.key)),
                                                   name(range.key));
}

}  // namespace tuckaway
