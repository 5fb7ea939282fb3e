/*
 * Connects a controller to one window. setWindow detaches the old window, clears the loaded flag
 * and registers this controller with the new one. showWindow loads once, which runs windowDidLoad,
 * before making the window key.
 */
#include "ui/WindowController.h"

namespace kit {

void WindowController::setWindow(std::shared_ptr<Window> window) {
    if (window_ && window_->windowController().get() == this) window_->setWindowController(nullptr);
    window_ = std::move(window);
    loaded_ = false;
    // weak_from_this().lock() is null when the controller is not owned by a shared_ptr, so the
    // window is then given no controller.
    if (window_) window_->setWindowController(weak_from_this().lock());
}

void WindowController::loadWindowIfNeeded() {
    if (loaded_ || !window_) return;
    loaded_ = true;
    window_->setWindowController(weak_from_this().lock());
    windowDidLoad();
}

void WindowController::showWindow() {
    loadWindowIfNeeded();
    if (window_) window_->makeKeyAndOrderFront();
}

void WindowController::close() {
    if (window_) window_->close();
}

}  // namespace kit
