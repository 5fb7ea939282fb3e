#pragma once
// The application delegate's menus that the collapsed windows use: the
// contextual menu of collapsed windows (made empty by the delegate and
// refilled by the Window menu before each use) and the application menu
// that is titled after the active collapsed window's application (may be
// absent). The application shell fills the slot at start-up; the Window
// menu itself is the application's windows menu (kit::Application).
//
// Main thread only.

#include <memory>

#include "ui/Menu.h"

namespace tuckaway {

struct ShellMenus {
    std::shared_ptr<kit::Menu> contextualMenu;
    std::shared_ptr<kit::Menu> applicationMenu;
};

void setShellMenus(ShellMenus menus);
// The menus as set (both null until the shell sets them).
const ShellMenus& shellMenus();
// Titles the application menu "Application" (localised): it speaks for no
// other application while no collapsed window is the active window.
void titleApplicationMenuPlainly();

}  // namespace tuckaway
