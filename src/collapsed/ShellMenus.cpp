#include "collapsed/ShellMenus.h"

namespace tuckaway {

namespace {
ShellMenus& slot() {
    static auto* s = new ShellMenus;
    return *s;
}
}  // namespace

void setShellMenus(ShellMenus menus) { slot() = std::move(menus); }

const ShellMenus& shellMenus() { return slot(); }

}  // namespace tuckaway
