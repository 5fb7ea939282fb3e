/*
 * Keeps the information sheet's two text makers in one function-local static. By default the
 * system information comes from the bundle and there is no settings maker. The controller reads
 * the makers through infoSheetTexts in every viewWillAppear, so a setInfoSheetTexts call made
 * after the view has loaded takes effect the next time the sheet shows. viewDidLoad turns each
 * scroll view into a scrolled text view and then fills both at once.
 */
#include "support/InfoViewController.h"

#include "kit/Bundle.h"
#include "ui/ScrolledTextView.h"

namespace tuckaway {

namespace {

// Until the application hands in its makers: the name, version and build
// from the bundle, and no settings.
std::string infoViewControllerDefaultText() {
    auto info = [](std::string_view key) {
        const kit::Value* value = kit::Bundle::main().objectForInfoDictionaryKey(key);
        // A missing key or a non-text value counts as empty. Name "Tuckaway", version "1.2" and
        // build "34" give "Tuckaway 1.2 (34)\n", and with all three missing the text is " ()\n".
        return value && value->asString() ? *value->asString() : std::string();
    };
    return info("CFBundleName") + " " + info("CFBundleShortVersionString") + " (" + info("CFBundleVersion") + ")\n";
}

InfoSheetTexts& infoViewControllerTexts() {
    // The settings maker starts empty, and viewWillAppear then shows an empty settings text.
    static InfoSheetTexts texts{infoViewControllerDefaultText, {}};
    return texts;
}

}  // namespace

void setInfoSheetTexts(InfoSheetTexts texts) { infoViewControllerTexts() = std::move(texts); }
const InfoSheetTexts& infoSheetTexts() { return infoViewControllerTexts(); }

InfoViewController::InfoViewController() {
    addAction("closeInfoSheet:", [this](const kit::ActionSender&) {
        // Until the window controller sets closeSheet, the button does nothing.
        if (closeSheet) closeSheet();
    });
}

std::shared_ptr<kit::Button> InfoViewController::closeButton() const { return outlet<kit::Button>("closeButton"); }

void InfoViewController::viewDidLoad() {
    SupportViewController::viewDidLoad();
    if (auto scroll = outlet<kit::ScrollView>("systemInfoScrollView"))
        systemInfoTextView_ = kit::makeScrolledTextView(*scroll, "systemInfoTextView", {6, 4});
    if (auto scroll = outlet<kit::ScrollView>("preferencesScrollView"))
        preferencesTextView_ = kit::makeScrolledTextView(*scroll, "preferencesTextView", {6, 4});
    // Called here so the title and both texts are in place right after loading, before any
    // appearance.
    viewWillAppear();
}

void InfoViewController::viewWillAppear() {
    if (auto button = closeButton()) button->setTitle(kit::localized("Close", "Text for Close button"));
    const auto& texts = infoSheetTexts();
    if (preferencesTextView_)
        kit::showScrolledText(*preferencesTextView_, outlet<kit::ScrollView>("preferencesScrollView").get(),
                              texts.settings ? texts.settings() : std::string());
    if (systemInfoTextView_)
        kit::showScrolledText(*systemInfoTextView_, outlet<kit::ScrollView>("systemInfoScrollView").get(),
                              texts.systemInformation ? texts.systemInformation() : std::string());
}

}  // namespace tuckaway
