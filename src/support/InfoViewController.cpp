#include "support/InfoViewController.h"

#include <algorithm>

#include "kit/Bundle.h"
#include "ui/ScrollView.h"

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

namespace {

// A text view as the document of the scroll view, as wide as its clip view.
std::shared_ptr<kit::TextView> infoViewControllerTextView(const std::shared_ptr<kit::ScrollView>& scroll,
                                                          const std::string& identifier) {
    if (!scroll) return nullptr;
    const kit::Size size{scroll->frame().width() - kit::ScrollView::scrollerWidth - 2, scroll->frame().height() - 2};
    auto text = std::make_shared<kit::TextView>(kit::Rect{0, 0, size.width, size.height});
    text->setIdentifier(identifier);
    text->setTextContainerInset({6, 4});
    scroll->setDocumentView(text);
    return text;
}

// Shows the text, the view grown to hold all of it, scrolled to its top.
void infoViewControllerShow(const std::shared_ptr<kit::ScrollView>& scroll, const std::shared_ptr<kit::TextView>& text,
                            const std::string& value) {
    if (!text) return;
    text->setString(value);
    const kit::Rect frame = text->frame();
    const double visible = scroll && scroll->contentView() ? scroll->contentView()->frame().height() : frame.height();
    const kit::Size used = text->usedTextSize();
    text->setFrameSize({frame.width(), std::max(visible, used.height + 2 * text->textContainerInset().height)});
    if (scroll) scroll->scrollToTop();
}

}  // namespace

std::shared_ptr<kit::Button> InfoViewController::closeButton() const { return outlet<kit::Button>("closeButton"); }

void InfoViewController::viewDidLoad() {
    SupportViewController::viewDidLoad();
    systemInfoTextView_ = infoViewControllerTextView(outlet<kit::ScrollView>("systemInfoScrollView"), "systemInfoTextView");
    preferencesTextView_ =
        infoViewControllerTextView(outlet<kit::ScrollView>("preferencesScrollView"), "preferencesTextView");
    viewWillAppear();
}

void InfoViewController::viewWillAppear() {
    if (auto button = closeButton()) button->setTitle(kit::localized("Close", "Text for Close button"));
    const auto& texts = infoSheetTexts();
    infoViewControllerShow(outlet<kit::ScrollView>("preferencesScrollView"), preferencesTextView_,
                           texts.settings ? texts.settings() : std::string());
    infoViewControllerShow(outlet<kit::ScrollView>("systemInfoScrollView"), systemInfoTextView_,
                           texts.systemInformation ? texts.systemInformation() : std::string());
}

}  // namespace tuckaway
