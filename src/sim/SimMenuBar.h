#pragma once
// The simulated menu bar along the top of screen 0: the system menu's mark,
// the active application's menus (ours while we are active and regular:
// the titles our application gave, the first in bold), the status items at
// the right (left of the clock), and the one open menu below its title.
//
// Menu tracking is the system's: a press on one of our titles or status
// items opens its menu (our application answers the items through the
// provider, validating them); while a menu is open every press and release
// goes to the tracking: a release on an enabled item chooses it (the menu
// closes, then our chooser runs), a press outside the menu closes it (and a
// press on another of our titles opens that one instead). No other process
// sees these presses (event taps do). The Dock's menu of an application's
// icon is tracked the same way, and so is a contextual menu our application
// pops up at the pointer; for these a press of the right button outside the
// menu closes it too, and a release of the right button on an item chooses
// it. While a menu is open the keyboard and the pointer's moves go to the
// tracking: the item under the pointer is highlighted, Escape closes the
// menu, Up and Down move the highlight over the enabled items (bringing it
// into sight), Return chooses the highlighted one.
//
// A menu stays inside the visible frame of its screen (kit::MenuScroller):
// one taller than that frame scrolls, a step every
// kit::MenuScroller::kScrollInterval seconds of the desktop's clock while the
// pointer rests on the arrow at its edge. An application's changes to the
// items of its open menu show at once (SimSystemUI::updateMenu). The Dock's
// menu of an application goes when the application ends or hides, and ours
// when our icon leaves the Dock (SimSystemUI::setActivationPolicy). Every open menu
// closes when the application switcher shows and when another application
// comes forward (the Dock's menu whichever comes forward, ours unless it is
// us): menus take no keys typed for another application
// (Desktop::endMenuTrackingLocked).
//
// SimSystemUI is the platform::SystemUI of the simulated desktop.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kit/Color.h"
#include "kit/GraphicsContext.h"
#include "platform/Event.h"
#include "platform/SystemUI.h"
#include "sim/Desktop.h"

namespace sim {

// Where everything of the menu bar lies (global top-left coordinates).
struct MenuBarLayout {
    kit::Rect bar;
    struct Title {
        std::string title;
        kit::Rect frame;
        bool bold = false;
        std::optional<platform::MenuRef> ours;  // set for our menus
    };
    std::vector<Title> titles;
    struct Status {
        int id = 0;
        kit::Rect frame;
    };
    std::vector<Status> statusItems;
    kit::Rect clock;
};

// Lock held.
MenuBarLayout menuBarLayout(const Desktop& desktop);
// The name of an open menu: its title in the menu bar, "status" for the
// status menu, "Dock/<application>" for a Dock menu (lock held).
std::string menuTitleOf(const Desktop& desktop, const MenuBarState::OpenMenu& open);
// The key equivalent as the menu shows it at the right of the item: the
// modifier keys' symbols, then the key ("⌥⌘M", "F5", "⌃F6"); empty without one.
std::string menuKeyText(const platform::MenuItemInfo& item);
// Whether the open menu or one of our titles or status items takes a mouse
// event at this point now (lock held).
bool menuBarTakesMouse(const Desktop& desktop, kit::Point topLeft);
// Handles a press or release taken by the menu bar (main thread, lock NOT held).
void menuBarHandleMouse(Desktop& desktop, platform::EventType type, kit::Point topLeft);
// Handles a key taken by the tracking of the open menu (main thread, lock NOT held).
void menuBarHandleKey(Desktop& desktop, platform::EventType type, std::uint16_t keyCode);
// The screens changed: an open menu that lies on no screen any more (its
// screen was detached, or moved away from under it) closes, as the system
// ends the tracking of a menu whose display goes; when it is ours, our
// application hears that it closed on the main run loop (lock held).
void closeMenuOffTheScreensLocked(Desktop& desktop);
// The click on our Dock icon: the reopen handler with whether we have
// visible windows (main thread, lock NOT held).
void menuBarReopen(Desktop& desktop);
// A right-click on an application's icon in the Dock opens the Dock's menu
// of it above the icon: "Hide" (or "Show" while hidden) and "Quit". It is
// tracked like our menus; its items act through the desktop (Quit asks the
// application to quit: Desktop::terminate). Main thread, lock NOT held.
void openDockMenu(Desktop& desktop, pid_t pid, kit::Rect iconFrame);

// What the renderer draws, copied under the lock.
struct MenuBarPicture {
    MenuBarLayout layout;
    std::vector<platform::StatusItemInfo> statusItems;  // in layout order
    std::optional<MenuBarState::OpenMenu> open;
};
MenuBarPicture menuBarPicture(const Desktop& desktop);  // lock held
void drawMenuBar(kit::GraphicsContext& g, const MenuBarPicture& picture, kit::Appearance look,
                 const std::string& clock);

class SimSystemUI : public platform::SystemUI {
public:
    explicit SimSystemUI(std::shared_ptr<Desktop> desktop) : desktop_(std::move(desktop)) {}

    void setMainMenuTitles(std::vector<std::string> titles) override;
    std::vector<std::string> mainMenuTitles() const override;
    int addStatusItem(const platform::StatusItemInfo& info) override;
    void updateStatusItem(int id, const platform::StatusItemInfo& info) override;
    void removeStatusItem(int id) override;
    void setMenuHandlers(MenuProvider provider, MenuChooser chooser, MenuClosed closed) override;
    void popUpMenu(const platform::MenuRef& ref, std::vector<platform::MenuItemInfo> items, kit::Point location) override;
    void cancelMenu(const platform::MenuRef& ref) override;
    void updateMenu(const platform::MenuRef& ref, std::vector<platform::MenuItemInfo> items) override;
    platform::ActivationPolicy activationPolicy() const override;
    bool setActivationPolicy(platform::ActivationPolicy policy) override;
    void setReopenHandler(std::function<void(bool hasVisibleWindows)> handler) override;
    void setTerminateHandler(std::function<void()> handler) override;
    void setMenuTrackingEndedHandler(std::function<void()> handler) override;

private:
    std::shared_ptr<Desktop> desktop_;
};

}  // namespace sim
