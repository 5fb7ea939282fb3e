#pragma once
// The content of the information sheet: the system-information text and the
// settings text in a text view, and the Close button ("closeInfoSheet:").
//
// The texts are made elsewhere; the application hands the makers in at
// start-up (setInfoSheetTexts). Until then the sheet shows the application's
// name, version and build from the bundle.
//
// Main thread only.
#include <functional>
#include <memory>
#include <string>

#include "support/SupportWindows.h"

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
    // Outlets: "infoTextView" (kit::TextView).
    void viewDidLoad() override;
    // Re-reads both texts each time the sheet is about to show.
    void viewWillAppear() override;
    // What "closeInfoSheet:" does (set by the window controller).
    std::function<void()> closeSheet;
    // The text the sheet shows: the system information, a blank line and the
    // settings (a part that is empty is left out).
    static std::string sheetText();
};

}  // namespace tuckaway
