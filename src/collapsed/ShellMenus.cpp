#include "collapsed/ShellMenus.h"

namespace tuckaway {

namespace {
ShellMenus& menusSlot() {
    static auto* s = new ShellMenus;
    return *s;
}
}  // namespace

void setShellMenus(ShellMenus menus) { menusSlot() = std::move(menus); }

const ShellMenus& shellMenus() { return menusSlot(); }

}  // namespace tuckaway
