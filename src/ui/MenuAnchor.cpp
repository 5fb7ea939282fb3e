/*
 * Records what a menu popped up over and answers whether any of it has since gone. The constructor
 * notes the window and view weakly, whether the window showed on the active space, and the number
 * of the screen holding the point. hasGone() then tests the window, the view and the screen
 * against those notes, in that order.
 */
#include "ui/MenuAnchor.h"

#include "ui/Application.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace kit {

namespace {

// The screens attached now (none without a platform).
std::vector<platform::Screen> attachedScreens() {
    const auto& platform = Application::shared().platform();
    if (!platform || !platform->screens) return {};
    return platform->screens->screens();
}

}  // namespace

MenuAnchor::MenuAnchor(View* view, const std::shared_ptr<Window>& window, Point location)
    : window_(window), hasWindow_(window != nullptr), hasView_(view != nullptr) {
    if (view) view_ = view->weak_from_this();
    // This is taken once at opening, so a window that was already off the active space then counts
    // as gone only once it closes.
    windowShowed_ = window && window->isOnActiveSpace();
    for (const auto& screen : attachedScreens())
        if (screen.frame.contains(location)) {
            screen_ = screen.number;
            break;
        }
}

bool MenuAnchor::hasGone() const {
    auto window = window_.lock();
    if (hasWindow_ && (!window || window->isClosed() || (windowShowed_ && !window->isOnActiveSpace()))) return true;
    if (hasView_) {
        auto view = view_.lock();
        if (!view || view->window() != window) return true;
    }
    // When no attached screen held the location at opening, the screen check is skipped.
    if (screen_) {
        for (const auto& screen : attachedScreens())
            if (screen.number == *screen_) return false;
        return true;
    }
    return false;
}

}  // namespace kit
