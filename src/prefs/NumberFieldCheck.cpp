/*
 * Validates and stores the whole-number fields of the preference sheets. The tag of a field picks
 * its live range in liveRangeForTag; validateNumberField parses the text and colours the field and
 * its button. On save, storeSheetNumberFields writes each parsed value clamped to the sheet's own
 * range, and abortSheetNumberFields abandons editing in the fields. endSheetWhenQuitting registers
 * a termination observer that finishes a sheet still open when the application ends.
 */
#include "prefs/NumberFieldCheck.h"

#include "kit/UserDefaults.h"

#include "model/IntFromString.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Sheet.h"
#include "ui/TextField.h"

namespace tuckaway {

std::optional<NumberRange> liveRangeForTag(int tag) {
    switch (tag) {
        case kMarginFieldTag: return NumberRange{0, 300};
        case kSpacingFieldTag: return NumberRange{10, 100};
        case kFinderWidthFieldTag: return NumberRange{315, 5000};
        case kFinderHeightFieldTag: return NumberRange{220, 5000};
        case kFinderPositionXFieldTag:
        case kFinderPositionYFieldTag: return NumberRange{0, 5000};
        case kFinderOffsetHFieldTag:
        case kFinderOffsetVFieldTag: return NumberRange{0, 500};
        default: return std::nullopt;
    }
}

std::optional<std::int64_t> wholeNumberFromText(std::string_view text) { return intFromString(text, 10); }

bool validateNumberField(kit::TextField& field, kit::Button* button) {
    const auto range = liveRangeForTag(field.tag());
    if (!range) {
        field.setBackgroundColor(kit::Color::controlBackground());
        return false;
    }
    const auto number = wholeNumberFromText(field.stringValue());
    // Example with tag 1200: "314" parses but is below 315, so the field turns red and the button
    // is disabled; "abc" does not parse and gets the same result.
    const bool valid = number && range->contains(*number);
    field.setBackgroundColor(valid ? kit::Color::controlBackground() : kInvalidFieldColor);
    if (button) button->setEnabled(valid);
    return valid;
}

void storeSheetNumberFields(std::span<const SheetNumberField> fields, const SheetFieldAt& fieldAt) {
    auto& defaults = kit::UserDefaults::standard();
    // Index i of fields names the setting for the text field that fieldAt(i) returns.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        auto field = fieldAt(i);
        // A field that is not connected is skipped, and its setting keeps its value.
        if (!field) continue;
        auto number = wholeNumberFromText(field->stringValue());
        if (!number) continue;
        // The clamp uses the sheet's bounds, not the live table; for example, 6000 with a max of
        // 5000 stores 5000.
        defaults.set(fields[i].key, NumberRange{fields[i].min, fields[i].max}.clamp(*number));
    }
}

void abortSheetNumberFields(std::size_t count, const SheetFieldAt& fieldAt) {
    for (std::size_t i = 0; i < count; ++i)
        if (auto field = fieldAt(i)) field->abortEditing();
}

kit::NotificationCenter::ObserverId endSheetWhenQuitting(std::weak_ptr<kit::Window> sheet,
                                                         std::function<std::shared_ptr<kit::Button>()> saveButton) {
    return kit::NotificationCenter::defaultCenter().addObserver(
        kit::kApplicationWillTerminateNotification, nullptr,
        [sheet = std::move(sheet), saveButton = std::move(saveButton)](const kit::Notification&) {
            auto window = sheet.lock();
            if (!window || !kit::sheetParent(*window)) return;
            // The Save button is looked up when the notification arrives, so its enabled state is
            // the one the last validation left.
            auto save = saveButton ? saveButton() : nullptr;
            // Code 1 only if the button exists and is enabled; a missing button counts as code 0.
            kit::endSheet(window, save && save->isEnabled() ? 1 : 0);
        });
}

}  // namespace tuckaway
