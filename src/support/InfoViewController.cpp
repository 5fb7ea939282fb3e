#include "support/InfoViewController.h"

#include "ui/TextView.h"

namespace tuckaway {

namespace {

InfoSheetTexts& infoViewControllerTexts() {
    static InfoSheetTexts texts;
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
