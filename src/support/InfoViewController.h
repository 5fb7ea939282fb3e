#pragma once
// The content of the information sheet: the system-information text and the
// settings text, each in a text view of its own (scrolled by the scroll views
// "systemInfoScrollView" and "preferencesScrollView" of the scene), and the
// Close button ("closeInfoSheet:", outlet "closeButton").
//
// The texts are made elsewhere; the application hands the makers in at
// start-up (setInfoSheetTexts). Until then the system information is the
// application's name, version and build from the bundle, and the settings
// text is empty. Both are made afresh each time the sheet is about to show.
//
// Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "support/SupportWindows.h"
#include "ui/Button.h"
#include "ui/TextView.h"

namespace tuckaway {

struct InfoSheetTexts {
    std::function<std::string()> systemInformation;
    std::function<std::string()> settings;
};
void setInfoSheetTexts(InfoSheetTexts texts);
const InfoSheetTexts& infoSheetTexts();

class InfoViewController : public SupportViewController {
public:
    InfoViewController();
    void viewDidLoad() override;
    // The Close button's localised title, then the settings text and the
    // system information, read afresh.
    void viewWillAppear() override;
    // What "closeInfoSheet:" does (set by the window controller).
    std::function<void()> closeSheet;

    std::shared_ptr<kit::Button> closeButton() const;
    // Null until the view has loaded (or when the scene lacks its scroll view).
    const std::shared_ptr<kit::TextView>& systemInfoTextView() const { return systemInfoTextView_; }
    const std::shared_ptr<kit::TextView>& preferencesTextView() const { return preferencesTextView_; }

private:
    std::shared_ptr<kit::TextView> systemInfoTextView_;
    std::shared_ptr<kit::TextView> preferencesTextView_;
};

}  // namespace tuckaway
