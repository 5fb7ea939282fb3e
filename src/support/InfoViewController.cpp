#include "support/InfoViewController.h"

#include "kit/Bundle.h"
#include "ui/TextView.h"

namespace tuckaway {

namespace {

// Until the application hands in its makers: the name, version and build
// from the bundle, and no settings.
std::string infoViewControllerDefaultText() {
    auto info = [](std::string_view key) {
        const kit::Value* value = kit::Bundle::main().objectForInfoDictionaryKey(key);
        return value && value->asString() ? *value->asString() : std::string();
    };
    return info("CFBundleName") + " " + info("CFBundleShortVersionString") + " (" + info("CFBundleVersion") + ")\n";
}

InfoSheetTexts& infoViewControllerTexts() {
    static InfoSheetTexts texts{infoViewControllerDefaultText, {}};
    return texts;
}

}  // namespace

void setInfoSheetTexts(InfoSheetTexts texts) { infoViewControllerTexts() = std::move(texts); }
const InfoSheetTexts& infoSheetTexts() { return infoViewControllerTexts(); }

InfoViewController::InfoViewController() {
    addAction("closeInfoSheet:", [this](const kit::ActionSender&) {
        if (closeSheet) closeSheet();
    });
}

std::string InfoViewController::sheetText() {
    const auto& texts = infoSheetTexts();
    std::string info = texts.systemInformation ? texts.systemInformation() : std::string();
    std::string settings = texts.settings ? texts.settings() : std::string();
    if (info.empty()) return settings;
    if (settings.empty()) return info;
    if (info.back() != '\n') info += '\n';
    return info + "\n" + settings;
}

void InfoViewController::viewDidLoad() {
    SupportViewController::viewDidLoad();
    viewWillAppear();
}

void InfoViewController::viewWillAppear() {
    if (auto text = outlet<kit::TextView>("infoTextView")) text->setString(sheetText());
}

}  // namespace tuckaway
