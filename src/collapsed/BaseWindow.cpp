#include "collapsed/BaseWindow.h"

#include <utility>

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
// The window whose flags makeActiveAndOrderFront() is taking away itself.
const BaseWindow* resigningHere = nullptr;
}  // namespace

BaseWindow::BaseWindow(kit::Rect contentRect, unsigned styleMask, kit::BackingStoreType backing, bool defer)
    : kit::Window(contentRect, styleMask, backing, defer) {
    TKLOG_AT(LogCategory::memory, LogType::info, "init(contentRect:styleMask:backing:defer:)", "\u2713");
    setExcludedFromWindowsMenu(true);
}

BaseWindow::~BaseWindow() { TKLOG_DEINIT(); }

void BaseWindow::makeKeyAndOrderFront() {
    TKLOG(LogCategory::application, LogType::error, "should never occur: " + title());
}

void BaseWindow::becomeKeyWindow() {
    if (!canBecomeKeyWindow()) return;
    isKey_ = true;
    kit::Window::becomeKeyWindow();
}

void BaseWindow::resignKeyWindow() {
    if (!canBecomeKeyWindow()) return;
    isKey_ = false;
    kit::Window::resignKeyWindow();
}

void BaseWindow::takeKey() {
    // The Application's active window: one that can become key takes the
    // keyboard (a sheet of the window takes it instead; becomeKeyWindow()
    // sets the flag), one that cannot leaves it to none.
    kit::Application::shared().makeWindowActive(*this);
    if (canBecomeKeyWindow() || isKey_) return;
    kit::Window::becomeKeyWindow();
    isKey_ = true;
}

void BaseWindow::resignKey() {
    if (!isKey_) return;
    auto& app = kit::Application::shared();
    if (canBecomeKeyWindow() && app.keyWindow().get() == this) {
        app.setKeyWindow(nullptr);  // resignKeyWindow() clears the flag
        if (!isKey_) return;
    }
    kit::Window::resignKeyWindow();
    isKey_ = false;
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
    auto& controller = BaseWindowController::shared();
    if (auto previous = controller.lastActiveWindow()) {
        // The previous window gives up its flags here, step by step, not
        // deactivated as another window becomes the active one.
        const BaseWindow* const outer = std::exchange(resigningHere, previous.get());
        struct Restore {
            const BaseWindow* saved;
            ~Restore() { resigningHere = saved; }
        } restore{outer};
        previous->resignKey();
        takeKey();
        if (previous->isMain_) {
            previous->kit::Window::resignMainWindow();
            previous->isMain_ = false;
        }
        previous->redrawContent();
        controller.setLastActiveWindow(nullptr);
    } else {
        takeKey();
    }
    if (!isMain_) {
        kit::Window::becomeMainWindow();
        isMain_ = true;
    }
    orderFront();
    controller.setLastActiveWindow(std::static_pointer_cast<BaseWindow>(shared_from_this()));

    if (auto* collapsed = dynamic_cast<CollapsedWindow*>(this)) {
        redrawContent();
        const pid_t pid = collapsed->axData()->axPID();
        if (auto& menu = shellMenus().applicationMenu)
            if (auto record = AppInfoArrayController::shared().appInfo(pid)) menu->setTitle(record->appTitle());
    }
    kit::RunLoop::current().runOnce();
}

void BaseWindow::resignActiveWindow() {
    if (this == resigningHere || !(isKey_ || isMain_)) return;
    deactivate();
    // The application menu spoke for this collapsed window's application.
    if (dynamic_cast<CollapsedWindow*>(this)) titleApplicationMenuPlainly();
}

void BaseWindow::deactivate() {
    TKLOG(LogCategory::application, LogType::info, "\u2713 deactivate: " + title());
    resignKey();
    if (isMain_) {
        kit::Window::resignMainWindow();
        isMain_ = false;
    }
    redrawContent();
}

}  // namespace tuckaway
