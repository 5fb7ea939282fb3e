#include "collapsed/BaseWindow.h"

#include "collapsed/BaseWindowController.h"
#include "collapsed/CollapsedWindow.h"
#include "collapsed/ShellMenus.h"
#include "kit/Bundle.h"
#include "kit/RunLoop.h"
#include "model/AppInfo.h"
#include "model/AppInfoArrayController.h"
#include "model/AxWindowData.h"
#include "model/Logger.h"
#include "ui/Application.h"

namespace tuckaway {

namespace {

// The application menu speaks for the application of a collapsed window.
void titleApplicationMenuAfter(const CollapsedWindow& collapsed) {
    const pid_t pid = collapsed.axData()->axPID();
    if (auto& menu = shellMenus().applicationMenu)
        if (auto record = AppInfoArrayController::shared().appInfo(pid)) menu->setTitle(record->appTitle());
}

}  // namespace

BaseWindow::BaseWindow(kit::Rect contentRect, unsigned styleMask, kit::BackingStoreType backing, bool defer)
    : kit::Window(contentRect, styleMask, backing, defer) {
    TKLOG_AT(LogCategory::memory, LogType::info, "init(contentRect:styleMask:backing:defer:)", "\u2713");
    setExcludedFromWindowsMenu(true);
}

BaseWindow::~BaseWindow() { TKLOG_DEINIT(); }

bool BaseWindow::canBecomeActiveWindow() const {
    return canBecomeKeyWindow() ? kit::Window::canBecomeActiveWindow() : true;
}

bool BaseWindow::isKeyWindow() const {
    auto& app = kit::Application::shared();
    if (isClosed() || !app.isActive()) return false;
    if (canBecomeKeyWindow()) return app.keyWindow().get() == this;
    return app.activeWindow().get() == this;
}

bool BaseWindow::isMainWindow() const {
    auto& app = kit::Application::shared();
    return !isClosed() && app.isActive() && app.activeWindow().get() == this;
}

void BaseWindow::makeKeyAndOrderFront() {
    TKLOG(LogCategory::application, LogType::error, "should never occur: " + title());
}

void BaseWindow::becomeKeyWindow() {
    if (canBecomeKeyWindow()) kit::Window::becomeKeyWindow();
}

void BaseWindow::resignKeyWindow() {
    if (canBecomeKeyWindow()) kit::Window::resignKeyWindow();
}

void BaseWindow::redrawContent() {
    if (auto view = contentView()) view->setNeedsDisplay(true);
}

void BaseWindow::makeActiveAndOrderFront() {
    TKLOG(LogCategory::application, LogType::info, "\u2713 " + title());
    // A window that closed (or began to) during a caller's wait is not
    // brought back.
    if (isClosed()) return;
    if (auto* collapsed = dynamic_cast<CollapsedWindow*>(this); collapsed && collapsed->isClosing()) return;
    auto keep = shared_from_this();
    // Asked for while it stands on another space: the person goes there.
    orderFrontOnItsSpace();
    if (isClosed()) return;
    auto previous = BaseWindowController::shared().lastActiveWindow();
    const bool previousWasKey = previous && previous->isKeyWindow();
    const bool previousWasMain = previous && previous->isMainWindow();
    // The Application makes it the active window (the keys go with it when
    // it can take them; else the windows that had them give them up).
    kit::Application::shared().makeWindowActive(*this);
    // The window system hears of key and main where the Application does
    // not tell it (a window that takes no keys, the main state of ours): the
    // one before resigns, this one becomes, in that order; the same window
    // activated again resigns and becomes once more.
    if (previous && !previous->canBecomeKeyWindow() && previousWasKey) previous->kit::Window::resignKeyWindow();
    if (!canBecomeKeyWindow() && isKeyWindow()) kit::Window::becomeKeyWindow();
    if (previous && previousWasMain) previous->kit::Window::resignMainWindow();
    if (isMainWindow()) kit::Window::becomeMainWindow();
    if (previous && previous.get() != this) previous->redrawContent();
    orderFront();
    if (auto* collapsed = dynamic_cast<CollapsedWindow*>(this)) {
        redrawContent();
        if (kit::Application::shared().activeWindow().get() == this) titleApplicationMenuAfter(*collapsed);
    }
    kit::RunLoop::current().runOnce();
}

void BaseWindow::becomeActiveWindow() {
    redrawContent();
    if (auto* collapsed = dynamic_cast<CollapsedWindow*>(this)) titleApplicationMenuAfter(*collapsed);
}

void BaseWindow::resignActiveWindow() {
    redrawContent();
    // The application menu spoke for this collapsed window's application.
    if (dynamic_cast<CollapsedWindow*>(this)) titleApplicationMenuPlainly();
}

void BaseWindow::deactivate() {
    TKLOG(LogCategory::application, LogType::info, "\u2713 deactivate: " + title());
    // Still the active window, it is key and main no more while we are not
    // active: the window system's observers hear it resign both.
    if (kit::Application::shared().activeWindow().get() == this) {
        kit::Window::resignKeyWindow();
        kit::Window::resignMainWindow();
    }
    redrawContent();
}

}  // namespace tuckaway
