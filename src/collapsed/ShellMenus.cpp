/*
 * Keeps the shell's menus in one process-wide slot, made on first use and never destroyed;
 * setShellMenus replaces it and the other functions read it.
 */
#include "collapsed/ShellMenus.h"

#include "kit/Bundle.h"

namespace tuckaway {

namespace {
ShellMenus& menusSlot() {
    static auto* s = new ShellMenus;
    return *s;
}
}  // namespace

void setShellMenus(ShellMenus menus) { menusSlot() = std::move(menus); }

const ShellMenus& shellMenus() { return menusSlot(); }

void titleApplicationMenuPlainly() {
    if (auto& menu = menusSlot().applicationMenu)
        menu->setTitle(kit::localized("Application", "'Application' MainMenu title."));
}

}  // namespace tuckaway
