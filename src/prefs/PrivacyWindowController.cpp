#include "prefs/PrivacyWindowController.h"

#include "kit/Bundle.h"
#include "kit/Dispatch.h"
#include "kit/NetworkQueue.h"
#include "kit/Utf8Text.h"
#include "model/Environment.h"
#include "model/Logger.h"
#include "prefs/HtmlText.h"
#include "platform/HttpsClient.h"
#include "prefs/Updater.h"
#include "ui/InterfaceResource.h"
#include "ui/ScrolledTextView.h"
#include "ui/Sheet.h"

namespace tuckaway {

namespace {

std::shared_ptr<kit::View> privacyWindowFind(const std::shared_ptr<kit::View>& view, const std::string& identifier) {
    if (!view) return nullptr;
    if (view->identifier() == identifier) return view;
    for (const auto& sub : view->subviews())
        if (auto found = privacyWindowFind(sub, identifier)) return found;
    return nullptr;
}

std::shared_ptr<PrivacyWindowController>& privacyWindowShared() {
    static std::shared_ptr<PrivacyWindowController> shared;
    return shared;
}

// The queue that fetches the page: a network queue, which no command and no
// virtual-clock wait of the main loop waits for.
kit::network::NetworkQueue& privacyWindowQueue() {
    static auto* queue = new kit::network::NetworkQueue("com.tuckaway.privacy-page");
    return *queue;
}

// The platform the shared controller's window was made on: a new one (a new
// desktop session) gets a new controller.
const platform::Platform*& privacyWindowPlatform() {
    static const platform::Platform* made = nullptr;
    return made;
}

}  // namespace

std::shared_ptr<PrivacyWindowController> PrivacyWindowController::shared() {
    auto& shared = privacyWindowShared();
    const platform::Platform* current = platformPtr().get();
    if (shared && shared->window() && !shared->window()->isClosed() && privacyWindowPlatform() == current) return shared;
    privacyWindowPlatform() = current;
    try {
        auto resource = kit::InterfaceResource::load("PrivacyWindow");
        shared = resource->instantiateController<PrivacyWindowController>("PrivacyWindow", nullptr);
        TKLOG_AT(LogCategory::memory, LogType::info, "init()", "\u2713");
    } catch (const kit::InterfaceResourceError& error) {
        kit::reportInterfaceResourceError(error);
        TKLOG_AT(LogCategory::application, LogType::error, "PrivacyWindowController", error.what());
        shared.reset();
    }
    return shared;
}

void PrivacyWindowController::windowDidLoad() {
    kit::WindowController::windowDidLoad();
    auto w = window();
    if (!w) return;
    auto content = w->contentView();
    closeButton = std::dynamic_pointer_cast<kit::Button>(privacyWindowFind(content, "closeButton"));
    if (closeButton) {
        closeButton->setTitle(kit::localized("Close", "Text for Close button"));
        std::weak_ptr<kit::WindowController> weak = shared_from_this();
        closeButton->setAction("closePrivacySheet:", [weak](kit::Button&) {
            if (auto s = std::static_pointer_cast<PrivacyWindowController>(weak.lock())) s->closePrivacySheet();
        });
    }
    if (auto scroll = std::dynamic_pointer_cast<kit::ScrollView>(privacyWindowFind(content, "privacyScrollView"))) {
        scrollView = scroll;
        textView = kit::makeScrolledTextView(*scroll, "privacyTextView", {12, 10});
    }
    loadPrivacyPage();
}

void PrivacyWindowController::loadPrivacyPage() {
    if (loading_) return;
    const kit::Value* configured = kit::Bundle::main().objectForInfoDictionaryKey(kUpdaterInfoPrivacyURLKey);
    const std::string url = configured && configured->asString() ? *configured->asString() : kBuiltInPrivacyPolicyURL;
    platform::HttpsRequest request;
    request.url = url;
    request.caFile = Updater::shared().fetchOptions().caFile;
    // The page's time-out, a minute, for the whole request, its redirects
    // included.
    request.timeoutSeconds = 60;
    request.maxBytes = 4u << 20;
    request.sameHostOnly = true;
    loading_ = true;
    // The page comes over the network on a queue of its own; the answer is
    // shown on the main thread (when the controller still lives).
    std::weak_ptr<kit::WindowController> weak = shared_from_this();
    privacyWindowQueue().async([weak, request = std::move(request)] {
        auto response = std::make_shared<platform::HttpsResponse>(platform::httpsGet(request));
        kit::dispatch::mainAsync([weak, response] {
            if (auto self = std::static_pointer_cast<PrivacyWindowController>(weak.lock()))
                self->privacyPageLoaded(*response);
        });
    });
}

void PrivacyWindowController::privacyPageLoaded(const platform::HttpsResponse& result) {
    loading_ = false;
    if (!result.ok) {
        TKLOG_AT(LogCategory::application, LogType::error, "loadPrivacyPage()",
                 "The privacy page could not be loaded: " + result.error);
        loadFailed_ = true;
        showText(kit::localized("The privacy policy could not be loaded. Please check your connection and try again later.",
                                "Privacy window - load failed") +
                 "\n\n" + kit::utf8Excerpt(result.error, 300));
        return;
    }
    loadFailed_ = false;
    const HtmlText page = textFromHtml(result.body);
    showText(page.text);
}

void PrivacyWindowController::prepareForShowing() {
    loadWindowIfNeeded();
    // A page that could not be loaded is asked for again at each showing.
    if (loadFailed_) loadPrivacyPage();
}

const std::string& PrivacyWindowController::pageText() const {
    static const std::string empty;
    return textView ? textView->string() : empty;
}

void PrivacyWindowController::showText(const std::string& text) {
    if (!textView) return;
    // The view grows to hold the whole text; the scroll view scrolls it.
    kit::showScrolledText(*textView, scrollView.get(), text);
}

void PrivacyWindowController::closePrivacySheet() {
    auto w = window();
    if (!w) return;
    if (kit::sheetParent(*w)) kit::endSheet(w, 1);
    else w->orderOut();
}

}  // namespace tuckaway
