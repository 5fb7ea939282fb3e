#pragma once
// The privacy page: a window ("PrivacyWindow" of resources/PrivacyWindow.json)
// with the text of our privacy-policy page in a scrolling text view and a
// Close button. The page (the bundle's "TKPrivacyPolicyURL", else
// https://www.tuckaway.example/privacy.php) is fetched when the window
// loads, over verified HTTPS, on a queue of its own (the main thread never
// waits for it); redirects are followed only on the same host; its text is
// taken with the HTML parser (HtmlText.h); links are not followed. A failed
// load shows a short message in the view instead, and the next showing
// fetches the page again; a loaded page stays as it is.
// Close ends the sheet with response 1 (or closes a window that is no sheet).
//
// Main thread only (the fetch itself runs on its queue).

#include <memory>
#include <string>

#include "platform/HttpsClient.h"
#include "ui/Button.h"
#include "ui/ScrollView.h"
#include "ui/TextView.h"
#include "ui/WindowController.h"
#include "prefs/Updater.h"

namespace tuckaway {

class PrivacyWindowController : public kit::WindowController {
public:
    using kit::WindowController::WindowController;

    // The program's one privacy window controller, made from the resource
    // on first use; none when the resource cannot be loaded (logged).
    static std::shared_ptr<PrivacyWindowController> shared();

    void windowDidLoad() override;
    // The close button's action.
    void closePrivacySheet();
    // Fetches the page again and shows it when it arrives (nothing while a
    // fetch is under way).
    void loadPrivacyPage();
    // Before each showing: loads the window, and fetches the page again when
    // the last fetch failed.
    void prepareForShowing();

    const std::string& pageText() const;
    bool loadFailed() const { return loadFailed_; }
    bool isLoading() const { return loading_; }

    std::shared_ptr<kit::TextView> textView;
    std::shared_ptr<kit::Button> closeButton;
    std::shared_ptr<kit::ScrollView> scrollView;

private:
    void showText(const std::string& text);
    void privacyPageLoaded(const platform::HttpsResponse& result);
    bool loadFailed_ = false;
    bool loading_ = false;
};

}  // namespace tuckaway
