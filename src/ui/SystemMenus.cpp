/*
 * Bridges the kit's menus and status items to the platform's system UI through the single
 * SystemMenus object. connect keeps the platform's system UI, screens and workspace, installs the
 * handlers through which the system opens, chooses from and closes our menus, shows the status
 * items made so far and publishes the main menu's titles; disconnect undoes all of that and drops
 * what was tracked. A menu the system opens is found by its MenuRef (a bar menu by position, a
 * status item by id), and its visible items are kept in open_ with their MenuItemInfo so that
 * refreshes send only what changed and a choice maps back to an item. Contextual pop-ups pass
 * through to Application by their number. Changes to shown menus are gathered into one refresh on
 * the main run loop.
 */
#include "ui/SystemMenus.h"

#include <algorithm>
#include <utility>

#include "kit/RunLoop.h"
#include "ui/Application.h"
#include "ui/PopUpList.h"
#include "ui/Window.h"

namespace kit {

namespace {

// The menus of the main menu that the menu bar shows, left to right.
std::vector<std::shared_ptr<Menu>> barMenus() {
    // Hidden items and items without a submenu are skipped, so a position here is a position among
    // the visible bar menus only; with no main menu the list is empty.
    std::vector<std::shared_ptr<Menu>> out;
    auto main = Application::shared().mainMenu();
    if (!main) return out;
    for (auto& item : main->items())
        if (!item->isHidden() && item->submenu()) out.push_back(item->submenu());
    return out;
}

// A menu without its own title takes the title of the item that holds it in its supermenu; with
// neither, the title is empty.
std::string barTitle(const Menu& menu) {
    if (!menu.title().empty()) return menu.title();
    if (auto super = menu.supermenu())
        for (auto& item : super->items())
            if (item->submenu().get() == &menu) return item->title();
    return {};
}

platform::MenuItemInfo infoOf(const MenuItem& item) {
    platform::MenuItemInfo info;
    info.title = item.title();
    info.separator = item.isSeparatorItem();
    // A separator is never reported as enabled, whatever its own flag says.
    info.enabled = item.isEnabled() && !info.separator;
    info.state = int(item.state());
    info.tag = item.tag();
    info.keyEquivalent = item.keyEquivalent();
    info.keyEquivalentModifierMask = item.keyEquivalentModifierMask();
    info.hasSubmenu = item.hasSubmenu();
    // Images are passed only when present and non-empty, so an empty image and no image look the
    // same to the system.
    if (const auto& image = item.image(); image && !image->isEmpty()) info.image = image;
    if (auto mark = item.ownStateImage(); mark && !mark->isEmpty()) info.stateImage = std::move(mark);
    return info;
}

std::vector<platform::MenuItemInfo> infosOf(const std::vector<std::shared_ptr<MenuItem>>& items) {
    std::vector<platform::MenuItemInfo> infos;
    infos.reserve(items.size());
    for (auto& item : items) infos.push_back(infoOf(*item));
    return infos;
}

}  // namespace

// ---------------------------------------------------------------- StatusItem

std::shared_ptr<StatusItem> StatusItem::make(double length) {
    // Registration happens at once: without a system UI the item gets id 0 and is shown later by
    // connect.
    std::shared_ptr<StatusItem> item(new StatusItem(length));
    SystemMenus::shared().addStatusItem(*item);
    return item;
}

// Going through remove() means an item already removed is not removed twice.
StatusItem::~StatusItem() { remove(); }

void StatusItem::remove() {
    if (!registered_) return;
    SystemMenus::shared().removeStatusItem(*this);
}

platform::StatusItemInfo StatusItem::info() const {
    platform::StatusItemInfo info;
    info.length = length_;
    info.toolTip = toolTip_;
    if (image_) {
        info.image = image_->bitmap();
        info.isTemplate = image_->isTemplate();
    }
    return info;
}

void StatusItem::setImage(std::optional<Image> image) {
    image_ = std::move(image);
    if (registered_) SystemMenus::shared().updateStatusItem(*this);
}

void StatusItem::setToolTip(std::string tip) {
    toolTip_ = std::move(tip);
    if (registered_) SystemMenus::shared().updateStatusItem(*this);
}

// ---------------------------------------------------------------- SystemMenus

SystemMenus& SystemMenus::shared() {
    // Heap-allocated once and never deleted, so it is not destroyed at exit and the handlers that
    // capture this stay valid for the program's life.
    static auto* s = new SystemMenus;
    return *s;
}

void SystemMenus::connect(const std::shared_ptr<platform::Platform>& platform) {
    // Reconnecting first drops the observers, handlers and status items given to any earlier
    // platform.
    disconnect();
    if (!platform) return;
    // A screen that goes takes the menus shown on it along; a space switch
    // may take the windows they popped up over off the screen. What the
    // others offer may have changed with either.
    auto placesChanged = [] {
        auto& menus = SystemMenus::shared();
        menus.closeMenusOverWhatWent();
        menus.setNeedsRefresh();
    };
    // The observer ids are kept so disconnect can remove exactly these observers.
    if ((screens_ = platform->screens)) screensObserver_ = screens_->addScreenParametersObserver(placesChanged);
    if ((workspace_ = platform->workspace))
        spaceObserver_ = workspace_->addObserver(platform::kActiveSpaceDidChangeNotification,
                                                 [placesChanged](const platform::WorkspaceNotification&) { placesChanged(); });
    systemUI_ = platform->systemUI;
    if (!systemUI_) return;
    // The handlers capture this, which the never-deleted singleton keeps valid; disconnect clears
    // them.
    systemUI_->setMenuHandlers([this](const platform::MenuRef& ref) { return open(ref); },
                               [this](const platform::MenuRef& ref, int index) { choose(ref, index); },
                               [this](const platform::MenuRef& ref) { closed(ref); });
    systemUI_->setReopenHandler([this](bool visible) { reopen(visible); });
    systemUI_->setTerminateHandler([] { Application::shared().terminate(); });
    // The system ended its menus' tracking (the switcher shows, another
    // application came forward): ours that it does not track close too.
    systemUI_->setMenuTrackingEndedHandler([] { Application::shared().closeOpenMenus(); });
    // Status items made before: shown now.
    for (auto it = statusItems_.rbegin(); it != statusItems_.rend(); ++it) (*it)->id_ = systemUI_->addStatusItem((*it)->info());
    // published_ was reset by disconnect, so the titles are always sent to a new system UI.
    publishMainMenu();
}

void SystemMenus::disconnect() {
    // std::exchange zeroes each stored id as it is handed back, so a later call sees 0 and does
    // nothing.
    if (screens_) screens_->removeScreenParametersObserver(std::exchange(screensObserver_, 0));
    screens_.reset();
    if (workspace_) workspace_->removeObserver(std::exchange(spaceObserver_, 0));
    workspace_.reset();
    if (systemUI_) {
        systemUI_->setMenuHandlers({}, {}, {});
        systemUI_->setReopenHandler({});
        systemUI_->setTerminateHandler({});
        systemUI_->setMenuTrackingEndedHandler({});
        // Zeroing id_ makes updateStatusItem and removeStatusItem skip the platform while
        // registered_ stays true for a later connect.
        for (auto* item : statusItems_) systemUI_->removeStatusItem(std::exchange(item->id_, 0));
        systemUI_->setMainMenuTitles({});
    }
    systemUI_.reset();
    // Forgetting the published titles forces the next publishMainMenu to send them.
    published_.reset();
    open_.clear();
    popUpNumber_ = 0;
    popUpInfos_.clear();
    refreshDue_ = false;
}

void SystemMenus::publishMainMenu() {
    if (!systemUI_) return;
    std::vector<std::string> titles;
    for (auto& menu : barMenus()) titles.push_back(barTitle(*menu));
    // Nothing is sent when the titles equal the last ones sent; the optional tells "never sent"
    // apart from an empty list.
    if (published_ && *published_ == titles) return;
    published_ = titles;
    systemUI_->setMainMenuTitles(std::move(titles));
}

void SystemMenus::popUpMenu(int number, const std::vector<std::shared_ptr<MenuItem>>& items, Point location) {
    if (!systemUI_) return;
    // The number and infos are kept so updatePopUpMenu can compare against what the system shows.
    popUpNumber_ = number;
    popUpInfos_ = infosOf(items);
    systemUI_->popUpMenu(platform::MenuRef{platform::MenuRef::Kind::contextual, number}, popUpInfos_, location);
}

void SystemMenus::updatePopUpMenu(int number, const std::vector<std::shared_ptr<MenuItem>>& items) {
    // An update for a pop-up other than the latest one shown is ignored.
    if (!systemUI_ || number != popUpNumber_) return;
    auto infos = infosOf(items);
    if (infos == popUpInfos_) return;
    popUpInfos_ = infos;
    systemUI_->updateMenu(platform::MenuRef{platform::MenuRef::Kind::contextual, number}, std::move(infos));
}

bool SystemMenus::isShown(const Menu& menu) const {
    for (auto& [ref, o] : open_)
        if (o.shown && o.menu.get() == &menu) return true;
    // The contextual menu Application popped up counts as shown too, though it is not in open_.
    return Application::shared().lastPoppedUpMenu().get() == &menu;
}

void SystemMenus::menuDidChange(const Menu& menu) {
    // refreshing_ stops the validation inside a refresh from asking for another refresh.
    if (!refreshing_ && isShown(menu)) setNeedsRefresh();
}

void SystemMenus::setNeedsRefresh() {
    // At most one refresh is queued at a time; later calls before it runs only ride along.
    if (refreshDue_ || !systemUI_) return;
    const bool anyOpen = Application::shared().lastPoppedUpMenu() ||
                         std::any_of(open_.begin(), open_.end(), [](auto& o) { return o.second.shown; });
    if (!anyOpen) {
        // With nothing open the pending delegate notice is dropped.
        rebuildDue_ = false;  // a menu opening builds its items anyway
        return;
    }
    refreshDue_ = true;
    RunLoop::main().perform([] {
        auto& menus = SystemMenus::shared();
        // The flag is checked again because refreshOpenMenus may have run directly in the meantime
        // and cleared it.
        if (menus.refreshDue_) menus.refreshOpenMenus();
    });
}

void SystemMenus::activeWindowDidChange() {
    rebuildDue_ = true;
    setNeedsRefresh();
}

void SystemMenus::refreshOpenMenus() {
    refreshDue_ = false;
    if (!systemUI_) return;
    if (std::exchange(rebuildDue_, false))
        for (auto& [ref, o] : std::vector(open_))
            if (o.shown && o.menu)
                if (auto d = o.menu->delegate()) d->menuActiveWindowDidChange(*o.menu);
    // Validation sets the items' enabled flags: those changes are this refresh.
    refreshing_ = true;
    // Changes are gathered first and sent after validation of every open menu ends and refreshing_
    // is cleared.
    std::vector<std::pair<platform::MenuRef, std::vector<platform::MenuItemInfo>>> changed;
    for (auto& [ref, o] : open_) {
        if (!o.shown || !o.menu) continue;
        o.menu->update();
        o.items = o.menu->visibleItems();
        auto infos = infosOf(o.items);
        // Only menus whose infos differ are sent; for example one item validated from enabled to
        // disabled produces one updateMenu for that menu.
        if (infos == o.infos) continue;
        o.infos = infos;
        changed.emplace_back(ref, std::move(infos));
    }
    // The contextual pop-up is refreshed here as well, still inside refreshing_.
    Application::shared().refreshPopUpMenu();
    refreshing_ = false;
    for (auto& [ref, infos] : changed) systemUI_->updateMenu(ref, std::move(infos));
}

void SystemMenus::closeMenusOverWhatWent() {
    auto& app = Application::shared();
    // The popped-up menu is dismissed only when its anchor has gone; otherwise it stays.
    if (app.lastPoppedUpMenu() && app.lastPopUpAnchor().hasGone()) app.dismissPoppedUpMenu();
    PopUpList::closeListsOverWhatWent();
}

void SystemMenus::cancelPopUpMenu(int number) {
    if (systemUI_) systemUI_->cancelMenu(platform::MenuRef{platform::MenuRef::Kind::contextual, number});
}

void SystemMenus::cancelOpenMenus() {
    // open_ is emptied before the system is told, so a closed() call that cancelMenu may trigger
    // finds nothing and didClose runs once per menu.
    auto open = std::exchange(open_, {});
    for (auto& [ref, o] : open) {
        // Entries the system already closed were told didClose by closed().
        if (!o.shown) continue;
        if (systemUI_) systemUI_->cancelMenu(ref);
        if (o.menu) o.menu->didClose();
    }
}

std::shared_ptr<Menu> SystemMenus::menuFor(const platform::MenuRef& ref) const {
    if (ref.kind == platform::MenuRef::Kind::status) {
        for (auto* item : statusItems_)
            if (item->id_ != 0 && item->id_ == ref.index) return item->menu();
        return nullptr;
    }
    // Contextual menus have no Menu here; Application owns them by number.
    if (ref.kind == platform::MenuRef::Kind::contextual) return nullptr;
    auto menus = barMenus();
    // The index counts visible bar menus only: with items App, a hidden Debug and File, index 1 is
    // File.
    if (ref.index < 0 || std::size_t(ref.index) >= menus.size()) return nullptr;
    return menus[std::size_t(ref.index)];
}

std::vector<platform::MenuItemInfo> SystemMenus::open(const platform::MenuRef& ref) {
    // One menu is open at a time: what an earlier opening kept goes.
    open_.clear();
    auto menu = menuFor(ref);
    if (!menu) return {};
    // willOpen yields the items the system will show; those items are kept so a later index maps
    // to the same item.
    Open o{menu, menu->willOpen()};
    o.infos = infosOf(o.items);
    // One copy stays in open_ for later comparison, the other goes to the system.
    auto infos = o.infos;
    open_.emplace_back(ref, std::move(o));
    return infos;
}

void SystemMenus::closed(const platform::MenuRef& ref) {
    if (ref.kind == platform::MenuRef::Kind::contextual) {
        Application::shared().popUpMenuDidClose(ref.index);
        return;
    }
    for (auto& [r, o] : open_)
        if (r == ref && o.menu && std::exchange(o.shown, false)) o.menu->didClose();
}

void SystemMenus::choose(const platform::MenuRef& ref, int index) {
    if (ref.kind == platform::MenuRef::Kind::contextual) {
        Application::shared().choosePopUpItem(ref.index, index);
        // The action may have changed the main menu, so its titles are published again when they
        // differ.
        publishMainMenu();
        return;
    }
    Open o;
    // The entry is taken out of open_, so one opening yields at most one action.
    for (auto it = open_.begin(); it != open_.end(); ++it)
        if (it->first == ref) {
            o = std::move(it->second);
            open_.erase(it);
            break;
        }
    // The index is checked against the items kept when the menu was opened or last refreshed.
    if (!o.menu || index < 0 || std::size_t(index) >= o.items.size()) return;
    auto item = o.items[std::size_t(index)];
    // The item acts through the menu that holds it now.
    if (auto holder = item->menu()) holder->performActionForItem(*item);
    publishMainMenu();
}

void SystemMenus::reopen(bool hasVisibleWindows) {
    if (auto d = delegate()) d->applicationShouldHandleReopen(hasVisibleWindows);
}

platform::ActivationPolicy SystemMenus::activationPolicy() const {
    // Without a system UI the answer is regular.
    return systemUI_ ? systemUI_->activationPolicy() : platform::ActivationPolicy::regular;
}

bool SystemMenus::setActivationPolicy(platform::ActivationPolicy policy) {
    // Without a system UI the request fails and false is returned.
    return systemUI_ && systemUI_->setActivationPolicy(policy);
}

void SystemMenus::addStatusItem(StatusItem& item) {
    item.registered_ = true;
    // Id 0 while disconnected; connect assigns one later.
    item.id_ = systemUI_ ? systemUI_->addStatusItem(item.info()) : 0;
    // Inserted at the front to keep the newest-first order.
    statusItems_.insert(statusItems_.begin(), &item);
}

void SystemMenus::updateStatusItem(StatusItem& item) {
    if (systemUI_ && item.id_) systemUI_->updateStatusItem(item.id_, item.info());
}

void SystemMenus::removeStatusItem(StatusItem& item) {
    std::erase(statusItems_, &item);
    item.registered_ = false;
    // The id is zeroed before anything else, so a second removal stops here.
    const int id = std::exchange(item.id_, 0);
    if (id == 0) return;
    if (systemUI_) systemUI_->removeStatusItem(id);
    // Drops any open entry of this item's menu, so a later choose or closed for that id finds
    // nothing.
    std::erase_if(open_, [id](auto& o) { return o.first.kind == platform::MenuRef::Kind::status && o.first.index == id; });
}

}  // namespace kit
