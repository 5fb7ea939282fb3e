#include "model/RangedSettings.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "kit/UserDefaults.h"

namespace tuckaway {

namespace {

// Ranges of the panes' controls: the sliders, the stepper and the pop-ups of
// the interface resources, and the clamps of the margins and Finder window
// sheets (the widest values those sheets store).
constexpr RangedSetting kRangedSettings[] = {
    // Title bar and transparency.
    {"titlebarOpacity", 0.1, 1.0, false},
    {"windowOpacity", 0.1, 1.0, false},
    // New Finder windows.
    {"finderViewOption", 0, 4, true},
    {"finderToolbarOption", 0, 2, true},
    {"finderSidebarOption", 0, 2, true},
    {"finderStatusbarOption", 0, 2, true},
    {"finderPathbarOption", 0, 2, true},
    {"finderWindowWidth", 280, 5000, true},
    {"finderWindowHeight", 220, 5000, true},
    {"finderWindowPositionX", 0, 10000, true},
    {"finderWindowPositionY", 0, 10000, true},
    {"finderWindowOffsetHoriz", 0, 500, true},
    {"finderWindowOffsetVert", 0, 500, true},
    // Thumbnails.
    {"thumbnailSize", 2.0, 10.0, false},
    {"thumbnailOpacity", 0.1, 1.0, false},
    {"tooltipDelay", 0, 10000, true},
    {"thumbnailIconSize", 0, 2, true},
    {"thumbnailIconPosition", 0, 3, true},
    {"thumbnailArrangeAlong", 0, 3, true},
    {"thumbnailStartingAt", 0, 3, true},
    {"thumbnailRows", 1, 5, true},
    {"thumbnailScreenMarginTop", 0, 300, true},
    {"thumbnailScreenMarginBottom", 0, 300, true},
    {"thumbnailScreenMarginLeft", 0, 300, true},
    {"thumbnailScreenMarginRight", 0, 300, true},
    {"thumbnailWindowSpacingHoriz", 10, 100, true},
    {"thumbnailWindowSpacingVert", 10, 100, true},
    // Advanced, and the volume slider of the Actions tab. The two defaults
    // of the application rules: 1 chooses the second item (the global
    // monitor, the floating layer), any other value the first.
    {"eventHandlingDefault", 0, 1, true, true},
    {"windowLayeringDefault", 0, 1, true, true},
    {"soundVolume", 0.0, 1.0, false},
};

// A stored number: integers and reals, not truth values, not NaN.
std::optional<double> numberIn(const std::optional<kit::Value>& v) {
    if (!v) return std::nullopt;
    if (const auto* i = v->asInteger()) return double(*i);
    if (const auto* r = v->asReal(); r && !std::isnan(*r)) return *r;
    return std::nullopt;
}

double within(const RangedSetting& range, double value) {
    if (range.whole) value = std::trunc(value);
    if (range.outsideReadsAsMinimum && (value < range.minimum || value > range.maximum)) return range.minimum;
    return std::clamp(value, range.minimum, range.maximum);
}

double read(const RangedSetting& range) { return rangedValue(range, kit::UserDefaults::standard().object(range.key)); }

}  // namespace

double rangedValue(const RangedSetting& range, const std::optional<kit::Value>& stored) {
    if (auto number = numberIn(stored)) return within(range, *number);
    if (auto registered = numberIn(kit::UserDefaults::standard().registeredObject(range.key)))
        return within(range, *registered);
    return within(range, 0);
}

std::span<const RangedSetting> rangedSettings() { return kRangedSettings; }

const RangedSetting* rangedSetting(std::string_view key) {
    for (const auto& r : kRangedSettings)
        if (r.key == key) return &r;
    return nullptr;
}

double rangedDouble(std::string_view key) {
    if (const auto* range = rangedSetting(key)) return read(*range);
    return kit::UserDefaults::standard().doubleForKey(key);
}

std::int64_t rangedInteger(std::string_view key) {
    // Every range lies well inside the 64-bit integers.
    if (const auto* range = rangedSetting(key)) return static_cast<std::int64_t>(read(*range));
    return kit::UserDefaults::standard().integerForKey(key);
}

}  // namespace tuckaway
