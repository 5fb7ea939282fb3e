#pragma once
// The Application menu: the second application menu of the main menu, which
// acts on the application that owns the active collapsed window. New (tag
// 1301) forwards the stored "shortcutApplicationNew" shortcut to that
// application so it opens a window by its own command; Hide (1302) hides it;
// Quit (1303) asks for confirmation (while "showQuitAppAlert" is on), brings
// the application's tucked windows back and then quits that process, and
// only that one. Finder is never offered for quitting.
//
// Validation retitles the three items after the owning application ("Hide
// Safari", "Quit Safari") while a collapsed window is the active window
// (kit::Application::activeWindow, the one window the commands act on), and
// resets them to their plain titles while another of our windows is, or none.
// The menu keeps no state besides its texts: every decision is taken afresh
// from the windows and records.
//
// Main thread only. The confirmation runs modally and the waits run the main
// run loop.

#include <memory>
#include <string>
#include <string_view>

#include "ui/InterfaceResource.h"
#include "ui/Menu.h"
#include "ui/MenuItem.h"

namespace tuckaway {

class CollapsedWindow;

class ApplicationMenuController final : public kit::Menu,
                                        public kit::MenuItemValidation,
                                        public kit::ActionTarget {
public:
    static constexpr int kNewTag = 1301;
    static constexpr int kHideTag = 1302;
    static constexpr int kQuitTag = 1303;

    explicit ApplicationMenuController(std::string title);

    // The five texts, localised when the menu is made.
    const std::string NEW_MENU_ITEM_TEXT;
    const std::string HIDE_MENU_ITEM_TEXT;
    const std::string QUIT_MENU_ITEM_TEXT;
    const std::string HIDE_APPLICATION_MENU_ITEM;
    const std::string QUIT_APPLICATION_MENU_ITEM;

    bool validateMenuItem(kit::MenuItem& item) override;
    // The item actions by name, for the main menu's resource (target "menu").
    kit::ActionFunction actionNamed(std::string_view action) override;

    void actionDoNewWindow();
    void actionDoHideApp();
    void actionDoQuitApp();

    // The active window when it is a collapsed window that shows and is key
    // (the active window while we are the active application); null
    // otherwise. The three commands act on it only.
    static std::shared_ptr<CollapsedWindow> keyCollapsedWindow();

private:
    void setItemTitle(int tag, const std::string& title);
};

}  // namespace tuckaway
