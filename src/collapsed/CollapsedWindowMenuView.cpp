/*
 * Turns right clicks on a title-bar strip into the collapsed window's contextual menu. hitTest
 * claims a point only while the current event is a right mouse press or release, so every other
 * click falls through to the title bar. rightMouseDown hands the event to menuForEvent, which
 * fills the Windows menu's controller for the clicked window and pops the shared contextual menu
 * up directly.
 */
#include "collapsed/CollapsedWindowMenuView.h"

#include "collapsed/CollapsedWindow.h"
#include "collapsed/ShellMenus.h"
#include "collapsed/WindowMenuController.h"
#include "kit/UserDefaults.h"
#include "ui/Application.h"
#include "model/Logger.h"

namespace tuckaway {

std::shared_ptr<CollapsedWindowMenuView> CollapsedWindowMenuView::create(
    kit::Rect frameRect, const std::shared_ptr<CollapsedWindow>& forWindow) {
    return std::make_shared<CollapsedWindowMenuView>(Passkey{}, frameRect, forWindow);
}

CollapsedWindowMenuView::CollapsedWindowMenuView(Passkey, kit::Rect frameRect,
                                                 const std::shared_ptr<CollapsedWindow>& forWindow)
    : kit::View(frameRect), win_(forWindow) {
    TKLOG_AT(LogCategory::memory, LogType::info, "init(frameRect:forWindow:)", "\u2713");
}

CollapsedWindowMenuView::~CollapsedWindowMenuView() { TKLOG_DEINIT(); }

std::shared_ptr<kit::View> CollapsedWindowMenuView::hitTest(kit::Point pointInSuperview) {
    auto event = kit::Application::shared().currentEvent();
    // With no current event the view takes no hits.
    if (!event) return nullptr;
    const auto type = event->type();
    if (type != platform::EventType::rightMouseDown && type != platform::EventType::rightMouseUp) return nullptr;
    return kit::View::hitTest(pointInSuperview);
}

void CollapsedWindowMenuView::rightMouseDown(const kit::Event& event) { menuForEvent(event); }

std::shared_ptr<kit::Menu> CollapsedWindowMenuView::menuForEvent(const kit::Event& event) {
    // Nothing is shown when the "enableContextualMenus" setting is off or no window menu
    // controller is found.
    if (!kit::UserDefaults::standard().boolForKey("enableContextualMenus")) return nullptr;
    auto windowsMenu = kit::Application::shared().windowsMenu();
    if (!windowsMenu) return nullptr;
    auto controller = std::dynamic_pointer_cast<WindowMenuController>(windowsMenu->delegate());
    if (!controller) return nullptr;
    controller->populateWindowMenu(event.window());
    if (auto& menu = shellMenus().contextualMenu) kit::Menu::popUpContextMenu(menu, event, this);
    // The menu was already shown above; answering none keeps a second menu from appearing.
    return nullptr;
}

}  // namespace tuckaway
