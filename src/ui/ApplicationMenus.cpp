// The Windows menu and the contextual menus our views pop up.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "ui/Application.h"
#include "ui/PopUpList.h"
#include "ui/SystemMenus.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace kit {

namespace {
constexpr const char* kWindowsItemAction = "makeKeyAndOrderFront:";
}  // namespace

// Each window that is visible now gets an item, in the order orderedWindows gives; addWindowsItem
// skips windows that are untitled, closed, excluded, or already listed, so calling this again with
// the same menu adds no duplicates.
void Application::setWindowsMenu(std::shared_ptr<Menu> menu) {
    windowsMenu_ = std::move(menu);
    if (!windowsMenu_) return;
    for (auto& w : orderedWindows())
        if (w->isVisible()) addWindowsItem(*w);
}

namespace {
// An item belongs to a window when it carries the Windows action and its target is that very
// window object, compared by address; items with other actions that target the window are passed
// over, and null comes back when none matches.
std::shared_ptr<MenuItem> windowsItemOf(const Menu& menu, const Window& window) {
    for (auto& item : menu.items()) {
        if (item->actionName() != kWindowsItemAction) continue;
        auto target = item->target();
        if (target.get() == static_cast<const void*>(&window)) return item;
    }
    return nullptr;
}
}  // namespace

void Application::addWindowsItem(Window& window) {
    if (!windowsMenu_ || window.isExcludedFromWindowsMenu() || window.isClosed() || window.title().empty()) return;
    if (windowsItemOf(*windowsMenu_, window)) return;
    auto self = window.weak_from_this().lock();
    if (!self) return;
    // The action holds the window weakly, so the menu never keeps a window alive; once the window
    // is gone, choosing its item does nothing.
    std::weak_ptr<Window> weak = self;
    auto item = std::make_shared<MenuItem>(window.title(), kWindowsItemAction, [weak](MenuItem&) {
        if (auto w = weak.lock()) w->makeKeyAndOrderFront();
    });
    // The target is what windowsItemOf compares later, so without it the item could never be
    // found, renamed or removed.
    item->setTarget(self);
    windowsMenu_->addItem(item);
}

void Application::removeWindowsItem(Window& window) {
    if (!windowsMenu_) return;
    if (auto item = windowsItemOf(*windowsMenu_, window)) windowsMenu_->removeItem(item);
}

void Application::changeWindowsItem(Window& window) {
    if (!windowsMenu_) return;
    if (auto item = windowsItemOf(*windowsMenu_, window)) {
        // An emptied title removes the item; a window that gains a title while visible gets its
        // item here.
        if (window.title().empty()) windowsMenu_->removeItem(item);
        else item->setTitle(window.title());
    } else if (window.isVisible()) {
        addWindowsItem(window);
    }
}

void Application::recordPopUpMenu(const std::shared_ptr<Menu>& menu, const Event& event, View* view) {
    if (!menu) return;
    // A pop-up already open is cancelled and told it closed, and any closed one is forgotten, so a
    // late choice carrying an older number finds nothing to act on.
    dismissPoppedUpMenu();
    closedPopUp_ = {};
    auto items = menu->willOpen();
    if (items.empty()) {
        // Nothing to show: no menu appears, and it has closed at once.
        menu->didClose();
        return;
    }
    // Each pop-up gets a fresh number; replies from the system menus carry it, and those for any
    // other number are ignored.
    popUp_.number = nextPopUpNumber_++;
    popUp_.menu = menu;
    popUp_.items = std::move(items);
    popUp_.anchor = MenuAnchor(view, view ? view->window() : event.window(), event.location());
    SystemMenus::shared().popUpMenu(popUp_.number, popUp_.items, event.location());
}

std::vector<std::string> Application::lastPoppedUpItemTitles() const {
    std::vector<std::string> titles;
    for (auto& item : popUp_.items) titles.push_back(item->isSeparatorItem() ? "-" : item->title());
    return titles;
}

bool Application::chooseItemInPoppedUpMenu(const std::string& title) {
    if (!popUp_.menu) return false;
    std::shared_ptr<MenuItem> chosen;
    // The first item that is not a separator and has the given title is chosen; an unknown title
    // leaves the pop-up open.
    for (auto& item : popUp_.items)
        if (!item->isSeparatorItem() && item->title() == title) {
            chosen = item;
            break;
        }
    if (!chosen) return false;
    auto menu = popUp_.menu;
    // The pop-up is cancelled, forgotten and told it closed before the action runs, so the action
    // sees no pop-up recorded.
    SystemMenus::shared().cancelPopUpMenu(popUp_.number);
    popUp_ = {};
    menu->didClose();
    return menu->performActionForItem(*chosen);
}

void Application::dismissPoppedUpMenu() {
    if (!popUp_.menu) return;
    auto menu = popUp_.menu;
    SystemMenus::shared().cancelPopUpMenu(popUp_.number);
    popUp_ = {};
    menu->didClose();
}

void Application::closeOpenMenus() {
    dismissPoppedUpMenu();
    SystemMenus::shared().cancelOpenMenus();
    PopUpList::closeOpenLists();
}

void Application::refreshPopUpMenu() {
    if (!popUp_.menu) return;
    auto menu = popUp_.menu;
    menu->update();
    popUp_.items = menu->visibleItems();
    SystemMenus::shared().updatePopUpMenu(popUp_.number, popUp_.items);
}

void Application::popUpMenuDidClose(int number) {
    if (!popUp_.menu || popUp_.number != number) return;
    auto menu = popUp_.menu;
    // The closed pop-up is kept because the choice can arrive after the close notice;
    // choosePopUpItem looks here first.
    closedPopUp_ = std::exchange(popUp_, {});
    menu->didClose();
}

void Application::choosePopUpItem(int number, int index) {
    PopUp from;
    if (closedPopUp_.menu && closedPopUp_.number == number) {
        from = std::exchange(closedPopUp_, {});
    } else if (popUp_.menu && popUp_.number == number) {
        from = std::exchange(popUp_, {});
        from.menu->didClose();
    }
    // The index counts the items as they were shown, separators included; one out of range does
    // nothing.
    if (!from.menu || index < 0 || std::size_t(index) >= from.items.size()) return;
    auto item = from.items[std::size_t(index)];
    // The item acts through the menu that holds it now (validated again).
    if (auto holder = item->menu()) holder->performActionForItem(*item);
}

}  // namespace kit
