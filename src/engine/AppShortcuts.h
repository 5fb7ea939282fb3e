#pragma once
// The keyboard shortcuts of our own menus, stored in the user defaults as
// shortcut dictionaries ({"keyCode", "modifierFlags"}; an empty dictionary
// means none), and the universal Quit: the shortcut of the Application
// menu's Quit item (tag 1303), also registered system-wide with the hot-key
// monitor, quits the frontmost application after restoring its collapsed
// windows. The same shortcut is watched inside the Dock's application
// switcher by the Dock's key tap.
//
// Main thread only (the Dock's key tap reads the universal Quit shortcut
// from the application delegate, where it is swapped as a whole).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <memory>
#include <utility>

#include "ui/Menu.h"
#include "ui/MenuItem.h"
#include "platform/Shortcut.h"

namespace tuckaway {

class AppShortcuts {
public:
    // The menus whose items the shortcuts drive.
    enum class MenuKind { mainApplicationMenu, applicationMenu, windowMenu };
    struct DefaultShortcut {
        std::uint16_t keyCode;
        std::uint64_t modifierFlags;
        MenuKind menu;
        int tag;
    };
    static constexpr int kUniversalQuitTag = 1303;

    // The single instance, made on first use.
    static AppShortcuts& shared();

    // The eleven shortcut keys with their default shortcuts and menu items.
    // A map: nothing may rely on its order.
    static const std::map<std::string, DefaultShortcut, std::less<>>& defaultShortcuts();

    // The three menus whose items carry the shortcuts, set by the
    // application shell once its menus exist (kept weakly; cleared with
    // empty pointers).
    struct Menus {
        std::weak_ptr<kit::Menu> mainApplicationMenu;
        std::weak_ptr<kit::Menu> applicationMenu;
        std::weak_ptr<kit::Menu> windowMenu;
    };
    void setMenus(Menus menus) { menus_ = std::move(menus); }

    // The menu and item tag a shortcut key drives; (null, -1) for a key not
    // in the table, and while any one of the three menus is missing.
    std::pair<std::shared_ptr<kit::Menu>, int> menuAndTag(std::string_view forUserDefaultsKey) const;
    // The item a shortcut key drives (null as menuAndTag, or when the menu
    // has no item with the tag).
    std::shared_ptr<kit::MenuItem> menuItem(std::string_view forUserDefaultsKey) const;
    // Takes a key's item out of its shortcut: an empty key equivalent and
    // modifier mask; for the item tagged 1303 the universal Quit is
    // unregistered and forgotten.
    void clearShortcut(kit::MenuItem& ofMenuItem);

    // The stored (or registered) shortcut of a key; absent, with a log
    // line, when there is no dictionary or it lacks a non-negative "keyCode"
    // or "modifierFlags".
    std::optional<platform::Shortcut> shortcut(std::string_view forUserDefaultsKey) const;

    // The item's key equivalent (the key text in lower case) and modifier
    // mask; for the item tagged 1303 the shortcut also becomes the universal
    // Quit, replacing the earlier one.
    void applyShortcut(const platform::Shortcut& shortcut, kit::MenuItem& toMenuItem);
    // The universal Quit part of applyShortcut: the previous one is switched
    // off, the new one stored in the application delegate and registered.
    void makeUniversalQuitShortcut(const platform::Shortcut& shortcut);
    // Unregisters the universal Quit shortcut when it is registered and, with
    // true, registers it again with shortcutCallback() as its action.
    void enableUniversalQuitShortcut(bool enable);
    // The universal Quit: restores the frontmost application's collapsed
    // windows and asks it to quit (not Finder, not an application whose rule
    // disables global shortcuts). When we are frontmost the key goes on to
    // our menus' key equivalents instead (the Application menu shows it as
    // its Quit item): `pressed` is the shortcut that was pressed, the current
    // universal Quit shortcut when absent.
    void shortcutCallback(std::optional<platform::Shortcut> pressed = std::nullopt);

private:
    AppShortcuts();
    Menus menus_;
};

}  // namespace tuckaway
