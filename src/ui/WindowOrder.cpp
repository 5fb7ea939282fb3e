// A window's order and its place among ours: ordering in and out, closing,
// minimising and zooming, and its key, main and active states (the
// Application keeps which window holds them).

#include <memory>

#include "ui/Application.h"
#include "ui/Sheet.h"
#include "ui/TextField.h"
#include "ui/Window.h"
#include "ui/WindowController.h"

namespace kit {

namespace {

platform::WindowOrderingMode orderingMode(WindowOrdering place) {
    switch (place) {
        case WindowOrdering::above: return platform::WindowOrderingMode::above;
        case WindowOrdering::below: return platform::WindowOrderingMode::below;
        case WindowOrdering::out: return platform::WindowOrderingMode::out;
    }
    return platform::WindowOrderingMode::above;
}

}  // namespace

void Window::orderFront() { orderWindow(WindowOrdering::above, platform::kNullWindow); }

void Window::orderBack() { orderWindow(WindowOrdering::below, platform::kNullWindow); }

void Window::orderOut() { orderWindow(WindowOrdering::out, platform::kNullWindow); }

void Window::orderWindow(WindowOrdering place, platform::WindowNumber relativeTo) {
    if (closed_) return;
    auto self = weak_from_this().lock();
    auto& app = Application::shared();
    if (place == WindowOrdering::out) {
        bool wasVisible = isVisible();
        if (own_) own_->orderOut();
        if (wasVisible) app.windowDidOrderOut(*this);
        else app.windowStaysOut(*this);
        return;
    }
    // A sheet shows only with its window: while the window is off the
    // screen (hidden with us, say) the sheet waits, and comes with it.
    if (auto parent = sheetParent(*this); parent && !parent->isVisible()) return;
    const bool comingIn = !isVisible();
    if (!isVisible()) {
        // Coming on screen: where its title bar can be reached (a sheet
        // hangs where its parent is).
        if (!presentedAsSheet_) {
            const Rect constrained = constrainFrameRect(frame_, screen());
            if (constrained != frame_) applyFrame(constrained, true);
        }
        if (closed_) return;
        if (!app.isAwayWithApplication(*this))
            if (auto controller = contentViewController()) controller->viewWillAppear();
        if (closed_) return;
    }
    app.windowWillOrderIn(*this);
    if (own_) own_->order(orderingMode(place), relativeTo);
    // Its sheet, waiting off the screen, comes in with it, directly above,
    // and has the keys when the window has them.
    if (!comingIn) return;
    if (auto sheet = attachedSheet(*this); sheet && !sheet->isVisible() && !sheet->isClosed()) {
        sheet->orderWindow(WindowOrdering::above, number_);
        if (app.keyWindow().get() == this) makeKeyWindow();
    }
    app.windowDidOrderIn(*this);
}

bool Window::isVisible() const { return own_ && !closed_ && own_->isOrderedIn(); }

bool Window::setParentWindow(const std::shared_ptr<Window>& parent) {
    if (parent.get() == this || !own_) return false;
    return own_->setParentWindow(parent ? parent->windowNumber() : platform::kNullWindow);
}

bool Window::isOnActiveSpace() const { return own_ && !closed_ && own_->isOnScreen(); }

void Window::orderFrontOnItsSpace() {
    if (closed_) return;
    // On another space the person goes there first; then the order is the
    // usual one (coming on screen, the Windows menu ...).
    if (own_ && isVisible() && !isOnActiveSpace()) own_->orderFrontOnItsSpace();
    orderFront();
}

// Commands.

void Window::close() {
    if (closed_) return;
    auto self = weak_from_this().lock();
    withDelegate([&](WindowDelegate& d) { d.windowWillClose(*this); });
    notify(kWindowWillCloseNotification);
    if (closed_) return;  // closed again from the delegate
    bool wasVisible = isVisible();
    if (own_) own_->orderOut();
    closed_ = true;
    if (wasVisible) Application::shared().windowDidOrderOut(*this);
    if (own_) {
        own_->setContentProvider(nullptr);
        own_->close();
    }
    Application::shared().windowDidClose(*this);
}

void Window::performClose() {
    if (!(styleMask_ & windowStyleClosable)) return;
    // A window does not close under its sheet: the sheet is ended first.
    if (attachedSheet(*this)) return;
    // A field that refuses to end its editing keeps the window, and says so.
    if (!endEditing()) {
        Application::shared().beep();
        return;
    }
    std::optional<bool> answer;
    withDelegate([&](WindowDelegate& d) { answer = d.windowShouldClose(*this); });
    if (answer && !*answer) return;
    close();
}

void Window::performMiniaturize() {
    if (!(styleMask_ & windowStyleMiniaturizable)) return;
    miniaturize();
}

void Window::miniaturize() {
    if (miniaturized_ || closed_) return;
    miniaturized_ = true;
    orderOut();
    withDelegate([&](WindowDelegate& d) { d.windowDidMiniaturize(*this); });
}

void Window::deminiaturize() {
    if (!miniaturized_) return;
    miniaturized_ = false;
    orderFront();
    withDelegate([&](WindowDelegate& d) { d.windowDidDeminiaturize(*this); });
}

void Window::performZoom() {
    if (!(styleMask_ & windowStyleResizable)) return;
    zoom();
}

void Window::zoom() {
    Rect target = zoomed_ ? unzoomedFrame_ : (screen() ? screen()->visibleFrame : frame_);
    std::optional<bool> answer;
    withDelegate([&](WindowDelegate& d) { answer = d.windowShouldZoom(*this, target); });
    if (answer && !*answer) return;
    if (!zoomed_) unzoomedFrame_ = frame_;
    zoomed_ = !zoomed_;
    setFrame(target, true, true);
}

void Window::toggleFullScreen() {}

// Key and main.

bool Window::canBecomeKeyWindow() const { return (styleMask_ & (windowStyleTitled | windowStyleResizable)) != 0; }
bool Window::canBecomeMainWindow() const { return canBecomeKeyWindow(); }
bool Window::canBecomeActiveWindow() const {
    return canBecomeKeyWindow() && level_ < platform::kModalPanelWindowLevel;
}
bool Window::isKeyWindow() const { return Application::shared().keyWindow().get() == this; }
bool Window::isMainWindow() const { return Application::shared().mainWindow().get() == this; }

void Window::keyOrMainChanged(void (WindowDelegate::*told)(Window&), const char* notification) {
    withDelegate([&](WindowDelegate& d) { (d.*told)(*this); });
    notify(notification);
    setViewsNeedDisplay(true);
}

void Window::becomeKeyWindow() { keyOrMainChanged(&WindowDelegate::windowDidBecomeKey, kWindowDidBecomeKeyNotification); }
void Window::resignKeyWindow() { keyOrMainChanged(&WindowDelegate::windowDidResignKey, kWindowDidResignKeyNotification); }
void Window::becomeMainWindow() {
    keyOrMainChanged(&WindowDelegate::windowDidBecomeMain, kWindowDidBecomeMainNotification);
}
void Window::resignMainWindow() {
    keyOrMainChanged(&WindowDelegate::windowDidResignMain, kWindowDidResignMainNotification);
}

void Window::makeKeyWindow() {
    if (closed_ || !canBecomeKeyWindow()) return;
    // A window with a sheet leaves the keyboard to its sheet (one that shows
    // with it; one waiting off the screen takes the keys as it comes in).
    if (auto sheet = attachedSheet(*this); sheet && sheet->canBecomeKeyWindow() && (sheet->isVisible() || !isVisible())) {
        Application::shared().setKeyWindow(sheet.get());
        return;
    }
    Application::shared().setKeyWindow(this);
}

void Window::makeMainWindow() {
    if (closed_ || !canBecomeMainWindow()) return;
    Application::shared().setMainWindow(this);
}

void Window::makeKeyAndOrderFront() {
    orderFrontOnItsSpace();
    makeKeyWindow();
    makeMainWindow();
}

bool Window::drawsActive() const {
    if (closed_ || !Application::shared().isActive()) return false;
    if (isKeyWindow() || isMainWindow()) return true;
    auto sheet = attachedSheet(*this);
    return sheet && sheet->isKeyWindow();
}

}  // namespace kit
