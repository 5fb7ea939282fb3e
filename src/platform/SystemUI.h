#pragma once
// The system's user interface around our application: the menu bar (our
// menus at the top of the main screen while we are active, our status items
// at its right), our activation policy (a regular application has a Dock
// icon and its menus in the menu bar; an accessory application has neither),
// the reopen that a click on our Dock icon sends, the system's request
// that we quit, and the end of every menu's tracking when the turn passes to
// another application or the application switcher shows.
//
// The system draws the menu bar and tracks menus itself: when the user
// clicks one of our menu titles (or a status item), it asks our menu
// provider for the items to show (the application validates them then); a
// click on a shown item hands its index to our chooser. The system keeps no
// copy of our menus beyond the titles and what the provider answered.
//
// Threads: setters from the main thread; the handlers are called on the main
// run loop.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/Bitmap.h"
#include "kit/Geometry.h"
#include "kit/Image.h"
#include "platform/Workspace.h"

namespace platform {

// One item of a menu as the menu bar shows it.
struct MenuItemInfo {
    std::string title;
    bool separator = false;
    bool enabled = true;
    int state = 0;  // -1 mixed, 0 off, 1 on
    int tag = 0;
    std::string keyEquivalent;
    std::uint64_t keyEquivalentModifierMask = 0;
    bool hasSubmenu = false;
    // The item's own image, drawn at its size before the title (a template
    // image in the text's colour).
    std::optional<kit::Image> image;
    // The mark of the item's state when the item has its own for it (such as
    // a diamond for a mixed state); absent: the system's mark for the state
    // (a check mark for on, a dash for mixed, none for off).
    std::optional<kit::Image> stateImage;

    friend bool operator==(const MenuItemInfo&, const MenuItemInfo&) = default;
};

// Which of our menus: a menu of the main menu (by index among the titles
// given), a status item's menu, or a contextual menu we popped up.
struct MenuRef {
    enum class Kind { main, status, contextual };
    Kind kind = Kind::main;
    int index = 0;  // main: index of the title; status: the status item's id; contextual: our number for it
    friend bool operator==(const MenuRef&, const MenuRef&) = default;
};

// A status item: its image (a template image is drawn in the menu bar's
// text colour, keeping only its alpha) and its length in points.
struct StatusItemInfo {
    std::shared_ptr<const kit::Bitmap> image;
    bool isTemplate = true;
    double length = 22;
    std::string toolTip;
};

// The platform's square status-item length.
inline constexpr double kSquareStatusItemLength = -2;

class SystemUI {
public:
    virtual ~SystemUI() = default;

    // The titles of our main menu's menus, left to right; the first is the
    // application menu (the menu bar shows our name in bold for it). Empty:
    // no main menu.
    virtual void setMainMenuTitles(std::vector<std::string> titles) = 0;
    virtual std::vector<std::string> mainMenuTitles() const = 0;

    // Status items: added at the left of the existing ones; answers its id.
    virtual int addStatusItem(const StatusItemInfo& info) = 0;
    virtual void updateStatusItem(int id, const StatusItemInfo& info) = 0;
    virtual void removeStatusItem(int id) = 0;

    // The menus: the provider answers the items to show for a menu that is
    // opening; the chooser gets the index of the item chosen; closed tells
    // that a menu closed (after a choice too).
    using MenuProvider = std::function<std::vector<MenuItemInfo>(const MenuRef&)>;
    using MenuChooser = std::function<void(const MenuRef&, int itemIndex)>;
    using MenuClosed = std::function<void(const MenuRef&)>;
    virtual void setMenuHandlers(MenuProvider provider, MenuChooser chooser, MenuClosed closed) = 0;

    // Pops up a contextual menu with these items, its top-left corner at the
    // point (global bottom-left coordinates: where the pointer is), moved so
    // that it stays inside the visible frame of the screen that holds the
    // point (scrolling when it is taller than that frame). A menu open before
    // closes first. The system tracks it as it tracks the others: a click (or
    // a right-button release) on an enabled item chooses it, Return chooses
    // the highlighted item, a click outside it or Escape closes it; the
    // chooser and closed handlers get `ref`. The release of the press that
    // opened a menu chooses nothing, wherever the menu lies (it stays open).
    // A menu without items is not shown: its closed handler runs at once.
    // Our menus close when our process ends.
    virtual void popUpMenu(const MenuRef& ref, std::vector<MenuItemInfo> items, kit::Point location) = 0;
    // Closes the menu `ref` names when it is the open one, without telling
    // the closed handler (the application closed it itself).
    virtual void cancelMenu(const MenuRef& ref) = 0;
    // Our items of the open menu `ref` as they are now (the application
    // changed them while the menu shows): the menu shows them at once where
    // it lies, the highlight staying on the item it was on while that item
    // is still there. Nothing when `ref` is not the open menu. Chooser
    // indexes count in these items from then on.
    virtual void updateMenu(const MenuRef& ref, std::vector<MenuItemInfo> items) = 0;

    // Our activation policy.
    virtual ActivationPolicy activationPolicy() const = 0;
    virtual bool setActivationPolicy(ActivationPolicy policy) = 0;

    // Called when the user clicks our Dock icon (a reopen); the argument says
    // whether we have visible windows.
    virtual void setReopenHandler(std::function<void(bool hasVisibleWindows)> handler) = 0;

    // Called when we are asked to quit from outside (the Quit of our Dock
    // icon's menu, another process's terminate request, a log-out). The
    // application decides: it quits (ending its process) or keeps running.
    // Without a handler a request ends our process as any other's.
    virtual void setTerminateHandler(std::function<void()> handler) = 0;

    // Called when the system ends the tracking of menus by itself: when the
    // application switcher shows, and when another application comes
    // forward. The menus the system shows for us have closed by then (each
    // told to the closed handler); the application closes those it shows
    // itself (the list of a pop-up button).
    virtual void setMenuTrackingEndedHandler(std::function<void()> handler) = 0;
};

}  // namespace platform
