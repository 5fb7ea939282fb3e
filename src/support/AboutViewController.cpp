#include "support/AboutViewController.h"

#include <sstream>

#include "kit/Bundle.h"
#include "kit/Color.h"
#include "kit/Diagnostics.h"
#include "kit/Image.h"
#include "kit/RegularFile.h"
#include "model/Environment.h"
#include "model/Logger.h"
#include "support/RichTextReader.h"
#include "ui/Application.h"
#include "ui/ImageView.h"
#include "ui/TextField.h"
#include "ui/TextView.h"

namespace tuckaway {

namespace {

std::string aboutInfoString(std::string_view key) {
    // A missing key, or a value that is not a string, gives an empty string.
    const kit::Value* value = kit::Bundle::main().objectForInfoDictionaryKey(key);
    const std::string* text = value ? value->asString() : nullptr;
    return text ? *text : std::string();
}

// The credits document's text and styles, or the reason it cannot be read.
std::optional<RichText> aboutCreditsText(std::string& error) {
    auto path = kit::Bundle::main().pathForResource("Credits", "rtf");
    if (!path) {
        error = "the bundle has no resource Credits.rtf";
        return std::nullopt;
    }
    // The read is capped at the rich-text size limit. A resource that exists but cannot be read is
    // also reported as a diagnostic, besides the error handed back.
    const kit::RegularFile file = kit::readRegularFile(*path, RichTextLimits::maxBytes);
    if (!file) {
        error = "Credits.rtf cannot be read: " + file.error;
        kit::reportDiagnostic("Damaged resource " + path->string() + ": " + file.error);
        return std::nullopt;
    }
    std::string why;
    auto text = readAttributedRichText(file.bytes, &why);
    // The text goes back either way; `error` is set only when it is empty.
    if (!text) error = "Credits.rtf is no rich-text document: " + why;
    return text;
}

}  // namespace

std::string AboutViewController::versionLabelText() {
    const std::string prefix = kit::localized("Version", "'Version' text for About box.") + " ";
    // With a short version of 2.0 and a build of 117 this reads "Version 2.0 (117)". Missing keys
    // leave the empty parts, as in "Version  ()".
    return prefix + aboutInfoString("CFBundleShortVersionString") + " (" + aboutInfoString("CFBundleVersion") + ")";
}

std::string AboutViewController::copyrightText() {
    constexpr std::string_view key = "NSHumanReadableCopyright";
    // A table without the entry answers the key itself.
    std::string localized = kit::Bundle::main().localizedString(key, "Localized in InfoPlist.strings");
    // A localized entry wins; otherwise the raw Info dictionary value is used, or empty if there
    // is none.
    if (localized != key) return localized;
    return aboutInfoString(key);
}

void AboutViewController::viewDidLoad() {
    SupportViewController::viewDidLoad();
    if (auto icon = outlet<kit::ImageView>("appIconImageView")) {
        std::shared_ptr<const kit::Bitmap> bitmap;
        // hasPlatform() is checked before platform() is called. Without a workspace or a current
        // application, the image view keeps the image it had.
        if (hasPlatform() && platform().workspace)
            if (auto me = platform().workspace->currentApplication()) bitmap = me->icon();
        if (bitmap) icon->setImage(kit::Image(bitmap));
    }
    std::string error;
    if (auto credits = aboutCreditsText(error)) {
        if (auto view = outlet<kit::TextView>("appCreditsTextView")) {
            const auto appearance = kit::Application::shared().effectiveAppearance();
            // The characters keep their styles (bold headings, ...); the
            // colour is the appearance's for all of them.
            view->setAttributedString(std::move(credits->text), std::move(credits->runs));
            view->setTextColor(kit::Color::text(appearance));
            view->setBackgroundColor(kit::Color::controlBackground(appearance));
        }
    } else {
        // Only the credits view stays unfilled; the labels below are still set.
        TKLOG_AT(LogCategory::generic, LogType::error, "viewDidLoad()", "Unable to create attributed string: " + error);
    }
    if (auto label = outlet<kit::TextField>("appNameLabel")) label->setStringValue(aboutInfoString("CFBundleName"));
    if (auto label = outlet<kit::TextField>("appVersionLabel")) label->setStringValue(versionLabelText());
    if (auto label = outlet<kit::TextField>("appCopyrightLabel")) label->setStringValue(copyrightText());
}

}  // namespace tuckaway
