#pragma once
// The application's Window menu: its own delegate and the target of its
// items. Each time it opens, and each time a collapsed window's contextual
// menu is about to be shown, it lists the real windows of the application
// that the collapsed window stands for (standard windows and dialogs with a
// title, marked current, minimised, or tucked by this program); choosing
// one restores or raises that window. The same items, as copies, make the
// contextual menu; with "cloneWindowMenu" they also follow the Window menu's
// fixed items. While it lists them it watches them: when one of the listed
// windows closes, the open menus are validated again (its item shows
// disabled at once). The fixed items act on the command window: the
// Application's active window (BaseWindowController::commandWindow,
// kit::Application::activeWindow), the one window that draws active and
// that every command of ours acts on; none is kept beside it. They close it
// (Close Window: any window of ours that can close, a collapsed window with
// its real window), and cycle through, restore and zoom it when it is a
// collapsed window, or restore all collapsed windows of its application.
// With no active window every fixed item is disabled.
//
// Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/InterfaceResource.h"
#include "ui/Menu.h"
#include "ui/MenuItem.h"
#include "ui/Window.h"
#include "platform/UIElement.h"

namespace tuckaway {

class CollapsedWindow;

class WindowMenuController : public kit::Menu,
                             public kit::MenuDelegate,
                             public kit::MenuItemValidation,
                             public kit::ActionTarget {
    struct Passkey {};

public:
    // Tags of the fixed items.
    static constexpr int kCloseWindowTag = 1401;
    static constexpr int kCycleThroughWindowsTag = 1402;
    static constexpr int kRestoreTag = 1404;
    static constexpr int kRestoreAppTag = 1405;
    static constexpr int kZoomWindowTag = 1406;

    // An empty Window menu.
    static std::shared_ptr<WindowMenuController> create(std::string title);
    // The Window menu with its fixed items (the part the main menu would
    // otherwise describe): Close Window, Cycle Through Windows, a separator,
    // Restore Window and Restore Application, each aimed at the menu.
    static std::shared_ptr<WindowMenuController> createWithStandardItems();
    // The Zoom item (tag 1406), aimed at the menu, for whichever menu holds it.
    std::shared_ptr<kit::MenuItem> makeZoomItem();

    WindowMenuController(Passkey, std::string title);

    // The number of fixed items at the top; everything after them is rebuilt.
    int permanentWindowMenuItems() const { return permanentWindowMenuItems_; }

    void menuWillOpen(kit::Menu& menu) override;
    // Open while the active window changes: the list is built again for the
    // window commands act on now (none: no list).
    void menuActiveWindowDidChange(kit::Menu& menu) override;
    // Rebuilds the Window menu's list and the contextual menu for a window
    // (only a collapsed window gives items).
    void populateWindowMenu(const std::shared_ptr<kit::Window>& window);
    // Removes from the Window menu every item but the four fixed actions and separators.
    void removeUnusedWindowMenuItems();
    bool validateMenuItem(kit::MenuItem& item) override;
    // The item actions by name, for the main menu's resource (target "menu").
    kit::ActionFunction actionNamed(std::string_view action) override;

    // The item of one real window (see the table in the implementation).
    std::shared_ptr<kit::MenuItem> makeWindowMenuItem(const platform::UIElement& element, const std::string& title,
                                                      bool minimized, bool current, bool ourAppIsFrontmost,
                                                      bool frontmostKnown);

    // Item actions.
    void restoreWindow(kit::MenuItem& sender);
    void actionDoCloseWindow(kit::MenuItem& sender);
    void actionDoCycleThroughWindows(kit::MenuItem& sender);
    void actionDoRestore(kit::MenuItem& sender);
    void actionDoRestoreApp(kit::MenuItem& sender);
    void actionDoZoomWindow(kit::MenuItem& sender);

    // What Close Window would close now (null: nothing), read without
    // validating or changing anything.
    static std::shared_ptr<kit::Window> windowToClose();

    // The collapsed window that Cycle Through Windows makes active next: of
    // the collapsed windows that show on the current space, the one made
    // before the active one (the one tucked before it), else the newest, so
    // that every one takes its turn wherever it stands (the floating layer
    // changes only what stands in front); null with fewer than two, or
    // without an active collapsed window among them.
    std::shared_ptr<CollapsedWindow> nextCollapsedWindow() const;
    // The back-most collapsed window that shows on the current space; null
    // without one.
    std::shared_ptr<CollapsedWindow> lastCollapsedWindow() const;

private:
    // An item aimed at this menu with one of its actions.
    std::shared_ptr<kit::MenuItem> makeItem(std::string title, std::string actionName,
                                            void (WindowMenuController::*action)(kit::MenuItem&), int tag);

    // Watches the listed windows from one listing to the next.
    void watchListedWindows(const platform::UIElement& application, const std::vector<platform::UIElement>& listed);

    int permanentWindowMenuItems_ = 5;
    std::shared_ptr<platform::AXObserver> listedWindowsWatcher_;
};

}  // namespace tuckaway
