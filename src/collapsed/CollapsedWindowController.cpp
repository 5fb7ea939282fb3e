/*
 * Implements the collapsed window's controller. create() makes the controller the window's
 * delegate and window controller, notes the real window's size and the window's origin, then loads
 * the window. Moves, live resizes and zooms of the collapsed window are passed on to the real
 * window through accessibility attributes. Positions are flipped between bottom-left and top-left
 * coordinates against a reference screen. windowWillClose undoes what the tuck registered and
 * drops the window's hold on the controller, which ends the pair's mutual ownership.
 */
#include "collapsed/CollapsedWindowController.h"

#include "collapsed/BaseWindowController.h"
#include "collapsed/CollapsedWindow.h"
#include "collapsed/ImageView.h"
#include "collapsed/AxWindowDataController.h"
#include "collapsed/ScreenGridController.h"
#include "kit/UserDefaults.h"
#include "model/AppInfo.h"
#include "model/AppInfoArrayController.h"
#include "model/AppUtilities.h"
#include "model/AxWindowData.h"
#include "model/Logger.h"
#include "model/ProcessUtils.h"
#include "platform/AXNames.h"

namespace tuckaway {

namespace {

// The screen whose frame flips positions for the real window: the one that
// contains (0, 0), else the first.
kit::Rect referenceScreenFrame() {
    // The screen containing the origin is preferred. With no screen at all, the empty rect makes
    // the flip in sendPosition use zero height.
    if (auto s = screen(kit::Point{0, 0})) return s->frame;
    if (auto s = firstScreen()) return s->frame;
    return {};
}

kit::Rect firstScreenFrame() {
    auto s = firstScreen();
    return s ? s->frame : kit::Rect{};
}

}  // namespace

std::shared_ptr<CollapsedWindowController> CollapsedWindowController::create(
    const std::shared_ptr<CollapsedWindow>& withCollapsedWindow) {
    auto controller = std::make_shared<CollapsedWindowController>(Passkey{}, withCollapsedWindow);
    auto& window = *withCollapsedWindow;
    window.setDelegate(controller);
    window.setWindowController(controller);
    // Closing does not release the window; how long it lives follows the shared pointers that hold
    // it.
    window.setReleasedWhenClosed(false);
    window.setTabbingMode(kit::WindowTabbingMode::disallowed);
    controller->lastOrigin_ = window.frame().origin;
    if (auto& element = window.axData()->uiWindowElement()) {
        // A failed read is logged. An absent size leaves originalSize_ at zero.
        auto size = element->sizeAttribute(platform::kAXSizeAttribute);
        if (size.failed()) TKLOG(LogCategory::tuck, LogType::info, "No .size attribute");
        else if (size) controller->originalSize_ = *size;
    }
    // Loading runs windowDidLoad below, which turns on mouse-moved events.
    controller->loadWindowIfNeeded();
    return controller;
}

CollapsedWindowController::CollapsedWindowController(Passkey, std::shared_ptr<CollapsedWindow> window)
    : kit::WindowController(std::move(window)) {
    TKLOG_AT(LogCategory::memory, LogType::info, "init(withCollapsedWindow:)", "\u2713");
}

CollapsedWindowController::~CollapsedWindowController() {
    TKLOG_DEINIT();
    // The title-bar menu view is taken out of the view tree here, so that the window no longer
    // holds it.
    if (auto cw = std::dynamic_pointer_cast<CollapsedWindow>(window())) {
        if (auto& menuView = cw->menuView()) menuView->removeFromSuperview();
        cw->setMenuView(nullptr);
    }
}

void CollapsedWindowController::windowDidLoad() {
    kit::WindowController::windowDidLoad();
    if (auto w = window()) {
        w->setAcceptsMouseMovedEvents(true);
        w->setIgnoresMouseEvents(false);
    }
}

kit::Size CollapsedWindowController::windowWillResize(kit::Window& window, kit::Size proposedFrameSize) {
    auto* cw = dynamic_cast<CollapsedWindow*>(&window);
    // Only title-bar strips (tkAction 0) have their height pinned. Thumbnails and see-through
    // copies resize freely.
    if (!cw || cw->axData()->tkAction() != 0) return proposedFrameSize;
    const double minHeight = cw->axData()->axMinSize().height;
    // Width follows the drag, and height stays at the real window's minimum. For example, a
    // minimum of 22 becomes 23 when the title bar adds extra height, and stays 22 otherwise.
    return {proposedFrameSize.width, titleBarExtraHeight() > 0 ? minHeight + 1 : minHeight};
}

bool CollapsedWindowController::sendPosition(CollapsedWindow& window) {
    auto& record = *window.axData();
    const platform::UIElement element = record.uiWindowElement().value_or(platform::UIElement{});
    const kit::Rect f = window.frame();
    const kit::Rect s = referenceScreenFrame();
    // Bottom-left to top-left: with a reference screen at y 0 and 1080 high, a frame at minY 900
    // and 30 high gives a top-left y of 0 + 1080 - 900 - 30 = 150.
    const kit::Point topLeft{f.minX(), s.minY() + s.height() - f.minY() - f.height()};
    auto error = element.setAttribute(platform::kAXPositionAttribute, platform::AXValue(topLeft));
    if (error != platform::AXError::success) {
        TKLOG(LogCategory::accessibility, LogType::error, "set position of window: " + platform::axErrorName(error));
        return false;
    }
    const kit::Rect real = record.topLeftFrameOfUIElement();
    const kit::Rect first = firstScreenFrame();
    // The real window's top-left frame is flipped back against the first screen. A real frame at y
    // 150, 30 high on a 1080-high screen becomes minY 900.
    record.setAxFrameRect({real.minX(), first.minY() + first.height() - (real.minY() + real.height()), real.width(),
                           real.height()});
    return true;
}

void CollapsedWindowController::windowDidEndLiveResize(kit::Window& window) {
    auto* cw = dynamic_cast<CollapsedWindow*>(&window);
    if (!cw || !cw->axData()->uiWindowElement()) {
        TKLOG(LogCategory::application, LogType::error, "window is nil");
        return;
    }
    const platform::UIElement element = *cw->axData()->uiWindowElement();
    auto size = element.sizeAttribute(platform::kAXSizeAttribute);
    if (size.failed()) {
        TKLOG(LogCategory::accessibility, LogType::error,
              "Could not get size attribute " + platform::axErrorName(size.error()));
    } else if (size) {
        // Only the width is carried over. The real window keeps the height it reported.
        originalSize_.width = cw->frame().width();
        auto error = element.setAttribute(platform::kAXSizeAttribute,
                                          platform::AXValue(kit::Size{cw->frame().width(), size->height}));
        if (error != platform::AXError::success)
            TKLOG(LogCategory::accessibility, LogType::error,
                  "Could not set size attribute " + platform::axErrorName(error));
    }
    // A resize from the left or top edge moves the origin, so the position is sent again to keep
    // the corners aligned.
    sendPosition(*cw);
}

void CollapsedWindowController::windowDidMove(kit::Window& window) {
    auto* cw = dynamic_cast<CollapsedWindow*>(&window);
    if (!cw) return;
    // Thumbnails move the real window only when "thumbnailRestorePosition" is on. Otherwise
    // lastOrigin_ keeps its older value.
    if (cw->axData()->tkAction() == 1 && !kit::UserDefaults::standard().boolForKey("thumbnailRestorePosition")) return;
    sendPosition(*cw);
    // The origin is recorded even when sendPosition failed.
    lastOrigin_ = cw->frame().origin;
}

std::optional<bool> CollapsedWindowController::windowShouldClose(kit::Window&) {
    TKLOG(LogCategory::accessibility, LogType::info, "via CollapsedWindowController");
    return true;
}

void CollapsedWindowController::windowWillClose(kit::Window& window) {
    TKLOG(LogCategory::memory, LogType::info, "DEALLOC should start. Finishes in ImageView deinit");
    auto cw = std::dynamic_pointer_cast<CollapsedWindow>(this->window());
    if (!cw || cw.get() != &window) {
        TKLOG(LogCategory::application, LogType::error, "window is nil");
        return;
    }
    // Frees the thumbnail's grid cell for later thumbnails.
    ScreenGridController::shared().clearIsOccupied(*cw);
    // The hover label goes with its thumbnail (also a fade-in still pending).
    if (auto picture = std::dynamic_pointer_cast<ImageView>(cw->contentView())) picture->closeHoverWindow();

    auto& record = *cw->axData();
    const platform::UIElement element = record.uiWindowElement().value_or(platform::UIElement{});
    // The record is looked up by its real window element. The application's observer then stops
    // watching that element.
    AxWindowDataController::shared().removeAXWindowDataArrayItem(element);
    if (auto app = AppInfoArrayController::shared().appInfo(record.axPID()))
        app->removeWindowNotifications(element);
    // Drops the window's strong reference to this controller, breaking the mutual hold.
    cw->setCwc(nullptr);
}

std::optional<bool> CollapsedWindowController::windowShouldZoom(kit::Window& window, const kit::Rect&) {
    // The zoom goes to the real window's zoom control. The answer false keeps the collapsed window
    // from zooming itself.
    if (auto* cw = dynamic_cast<CollapsedWindow*>(&window)) cw->forwardButtonClick(cw->axData()->axZoomElement());
    return false;
}

std::optional<bool> CollapsedWindowController::windowShouldPopUpDocumentPathMenu(kit::Window& window, kit::Menu&) {
    auto* cw = dynamic_cast<CollapsedWindow*>(&window);
    // nullopt leaves the decision to the default behaviour.
    if (!cw) return std::nullopt;
    auto app = runningApplication(cw->axData()->axPID());
    if (!app) return false;
    auto bundlePath = app->bundlePath();
    if (!bundlePath) return true;
    // The path menu shows unless the title bar represents the owning application's bundle itself.
    // With no bundle path it always shows; with no running application it never does.
    return cw->representedFilename() != *bundlePath;
}

}  // namespace tuckaway
