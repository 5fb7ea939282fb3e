#pragma once
// The number fields of the preference sheets (Finder window options, thumbnail
// margins): each carries a tag that names its valid range and the sheet
// button it governs. A field is valid when its text is a decimal whole number
// (an optional sign and digits, nothing else) within the range of its tag;
// a valid field shows the control background and enables its button, an
// invalid one turns red and disables it. The ranges of this live check are
// not the clamps applied when a sheet is saved (each sheet has its own).
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "kit/Color.h"
#include "kit/NotificationCenter.h"

namespace kit {
class Button;
class TextField;
class Window;
}  // namespace kit

namespace tuckaway {

inline constexpr int kMarginFieldTag = 1100;          // a screen margin, 0 to 300
inline constexpr int kSpacingFieldTag = 1101;         // a window spacing, 10 to 100
inline constexpr int kFinderWidthFieldTag = 1200;     // 315 to 5000
inline constexpr int kFinderHeightFieldTag = 1201;    // 220 to 5000
inline constexpr int kFinderPositionXFieldTag = 1202; // 0 to 5000
inline constexpr int kFinderPositionYFieldTag = 1203; // 0 to 5000
inline constexpr int kFinderOffsetHFieldTag = 1204;   // 0 to 500
inline constexpr int kFinderOffsetVFieldTag = 1205;   // 0 to 500

// The background of a field with an invalid number.
inline constexpr kit::Color kInvalidFieldColor{1.0, 0.0, 0.0, 0.2};

struct NumberRange {
    std::int64_t min, max;
    bool contains(std::int64_t v) const { return v >= min && v <= max; }
    std::int64_t clamp(std::int64_t v) const { return v < min ? min : (v > max ? max : v); }
};

// The live range of a tag; none for a tag outside the table.
std::optional<NumberRange> liveRangeForTag(int tag);

// The text as a decimal whole number, or none.
std::optional<std::int64_t> wholeNumberFromText(std::string_view text);

// Checks the field by its tag: sets its background and enables or disables
// `button` (may be null); answers whether it is valid. A tag outside the
// table gets the control background, changes no button and is invalid.
bool validateNumberField(kit::TextField& field, kit::Button* button);

// One number field of a sheet: its outlet, its setting and the range its
// value is clamped to when the sheet is saved.
struct SheetNumberField {
    const char* outlet;
    const char* key;
    std::int64_t min, max;
};
using SheetFieldAt = std::function<std::shared_ptr<kit::TextField>(std::size_t index)>;

// Save: stores each field's whole number, clamped to its range; a field whose
// text is no whole number leaves its setting as it was.
void storeSheetNumberFields(std::span<const SheetNumberField> fields, const SheetFieldAt& fieldAt);
// Ends any editing in the fields without committing it.
void abortSheetNumberFields(std::size_t count, const SheetFieldAt& fieldAt);

// Quitting while the sheet shows applies the whole sheet or nothing of it:
// once the application is about to end (the editing in its windows has
// ended by then), the sheet ends as Save ends it (code 1) while its Save
// button is enabled, else as Cancel does (code 0). Answers the observation,
// for removeObserver.
kit::NotificationCenter::ObserverId endSheetWhenQuitting(std::weak_ptr<kit::Window> sheet,
                                                         std::function<std::shared_ptr<kit::Button>()> saveButton);

}  // namespace tuckaway
