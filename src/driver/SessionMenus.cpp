// The menus a person opens: the menu bar's (ours and the status item's), a
// contextual menu, and an application's menu in the Dock; and clicks on an
// icon in the Dock.

#include "driver/Session.h"

#include "driver/SessionShared.h"
#include "kit/Clock.h"
#include "kit/MenuScroller.h"
#include "kit/RunLoop.h"
#include "sim/Desktop.h"
#include "sim/Renderer.h"
#include "sim/SimMenuBar.h"
#include "sim/UserInput.h"
#include "ui/Application.h"
#include "ui/SystemMenus.h"

namespace driver {

// Finds the menu's title in the menu bar, or the status item, under the desktop lock, then clicks
// it outside the lock and settles so the menu can open. A named item is chosen through
// chooseInOpenMenu, which clicks the left end of the bar to close the menu if the item cannot be
// chosen.
platform::Result<bool> Session::runMenu(const MenuCommand& c) {
    const std::string what = "menu " + c.menu + (c.item.empty() ? "" : "/" + c.item) + ": ";
    if (kit::Application::shared().isStarted()) kit::SystemMenus::shared().publishMainMenu();
    // The title (or the status item) in the menu bar.
    std::optional<kit::Point> title;
    std::vector<std::string> shown;
    kit::Point outside;
    if (c.menu == "contextual") {
        // The contextual menu a right-click opened: only its item is clicked.
        kit::Point beside;
        {
            auto l = desktop_->lock();
            const auto& open = desktop_->menuBar.open;
            // A Dock icon's menu also opens as contextual but has a nonzero dockApp, so it does
            // not count here.
            if (!open || open->ref.kind != platform::MenuRef::Kind::contextual || open->dockApp != 0)
                return fail(what + "no contextual menu is open (a right-click opens one)");
            // With no item, the open menu is left as it is and the command succeeds.
            if (c.item.empty()) return true;
            auto layout = sim::menuBarLayout(*desktop_);
            // Twenty points in from the bar's left edge, at its vertical middle: the spot clicked
            // to close the menu when its item cannot be chosen.
            beside = {layout.bar.minX() + 20, layout.bar.midY()};
        }
        return chooseInOpenMenu(what, c.item, beside);
    }
    {
        auto l = desktop_->lock();
        // An open menu only blocks choosing an item; a bare title click still goes ahead.
        if (desktop_->menuBar.open && !c.item.empty()) return fail(what + "a menu is open already");
        auto layout = sim::menuBarLayout(*desktop_);
        outside = {layout.bar.minX() + 20, layout.bar.midY()};
        if (c.menu == "status") {
            // Only the first status item in the layout is ever clicked.
            if (!layout.statusItems.empty())
                title = kit::Point{layout.statusItems.front().frame.midX(), layout.statusItems.front().frame.midY()};
            else
                return fail(what + "Tuckaway has no status item in the menu bar");
        } else {
            // Only titles marked as ours are considered. Their names are gathered for the error
            // message, and the first title that matches is the one clicked.
            for (const auto& t : layout.titles) {
                if (!t.ours) continue;
                shown.push_back(t.title);
                if (!title && t.title == c.menu) title = kit::Point{t.frame.midX(), t.frame.midY()};
            }
            if (!title) {
                if (shown.empty()) return fail(what + "Tuckaway's menus are not in the menu bar (it is not the active regular application)");
                std::string list;
                for (const auto& s : shown) list += (list.empty() ? "" : ", ") + s;
                return fail(what + "no menu \"" + c.menu + "\" in the menu bar (" + list + ")");
            }
        }
    }
    input_->click(*title);
    settle();
    if (c.item.empty()) return true;  // the menu stays open
    return chooseInOpenMenu(what, c.item, outside);
}

// Scans the open menu under the lock, skipping separators and listing every other title for the
// error message. The first enabled item with the wanted title is chosen. If only disabled items
// match, the problem says the item is disabled. The click happens after the lock is released.
platform::Result<bool> Session::chooseInOpenMenu(const std::string& what, const std::string& title,
                                                 kit::Point outside) {
    // The item in the open menu.
    std::optional<std::size_t> index;
    std::string problem;
    {
        auto l = desktop_->lock();
        const auto& open = desktop_->menuBar.open;
        if (!open) {
            problem = "the menu did not open";
        } else {
            std::string list;
            for (std::size_t i = 0; i < open->items.size(); ++i) {
                const auto& info = open->items[i];
                if (info.separator) continue;
                list += (list.empty() ? "" : ", ") + info.title;
                if (index || info.title != title) continue;
                if (!info.enabled) problem = "the item is disabled";
                else index = i;
            }
            // Nothing matched at all, so the message lists the items the menu does offer.
            if (!index && problem.empty()) problem = "no item \"" + title + "\" (" + list + ")";
        }
    }
    std::optional<kit::Point> item;
    if (index) {
        // A failure to bring the item into sight replaces any earlier problem.
        if (auto shown = scrollMenuToItem(*index)) item = *shown;
        else problem = shown.error();
    }
    // The menu is clicked away only if it is still open, so a menu that closed by itself costs no
    // extra click.
    if (!item) {
        // Closing the menu as a person would: a click beside it.
        bool open;
        {
            auto l = desktop_->lock();
            open = desktop_->menuBar.open.has_value();
        }
        if (open) {
            input_->click(outside);
            settle();
        }
        return fail(what + problem);
    }
    input_->click(*item);
    settle();
    return true;
}

// A menu taller than its screen shows part of its items: as a person does,
// the pointer rests on the arrow at the edge where the item is hidden until
// the menu has scrolled it into sight.
platform::Result<kit::Point> Session::scrollMenuToItem(std::size_t index) {
    // Under the lock, an item out of sight picks the arrow on its side: up when its rect starts
    // above the visible items, else down. The lock is released before resting on the arrow,
    // because that runs the main loop and the check below takes the lock itself.
    std::optional<kit::Point> arrow;
    double maxOffset = 0;
    {
        auto l = desktop_->lock();
        const auto& open = desktop_->menuBar.open;
        if (!open) return platform::Result<kit::Point>::failure("the menu closed");
        const auto& scroller = open->scroller;
        if (!scroller.isItemInSight(index)) {
            const bool above = scroller.itemRect(index).minY() < scroller.itemsRect().minY();
            const kit::Rect strip = above ? scroller.upArrowRect() : scroller.downArrowRect();
            // An empty arrow strip means no arrow to rest on, so the check below reports that the
            // item does not come into sight.
            if (!strip.isEmpty()) arrow = kit::Point{strip.midX(), strip.midY()};
            maxOffset = scroller.maxOffset();
        }
    }
    if (arrow)
        restOnMenuArrow(*arrow, maxOffset, [&] {
            auto l = desktop_->lock();
            const auto& open = desktop_->menuBar.open;
            return !open || open->scroller.isItemInSight(index);
        });
    auto l = desktop_->lock();
    const auto& open = desktop_->menuBar.open;
    if (!open) return platform::Result<kit::Point>::failure("the menu closed");
    if (!open->scroller.isItemInSight(index))
        return platform::Result<kit::Point>::failure("the item does not come into sight");
    const kit::Rect r = open->scroller.itemRect(index);
    return kit::Point{r.midX(), r.midY()};
}

// Moves the pointer onto the arrow, then runs the main run loop one scroll interval at a time
// until done() holds or the steps run out.
void Session::restOnMenuArrow(kit::Point arrow, double maxOffset, const std::function<bool()>& done) {
    input_->moveTo(arrow);
    settle();
    // Enough steps to scroll the whole menu, and one more.
    const auto steps = std::size_t(maxOffset / kit::MenuScroller::kScrollStep) + 2;
    // done() is checked before each interval. For example, a maxOffset of 100 with a step of 20
    // gives 5 + 2 = 7 intervals at most.
    for (std::size_t i = 0; i < steps && !done(); ++i) {
        kit::RunLoop::main().runUntil(kit::now() + kit::MenuScroller::kScrollInterval);
        settle();
    }
}

// The caller holds the desktop lock. The loop does not stop at a match, so with several icons for
// one pid the last one wins; with none, nothing is returned.
std::optional<kit::Point> Session::dockIconCentre(pid_t pid) const {
    std::optional<kit::Point> icon;
    for (const auto& i : sim::Renderer::dockLayout(*desktop_).items)
        if (i.kind == sim::DockItem::Kind::application && i.pid == pid) icon = kit::Point{i.frame.midX(), i.frame.midY()};
    return icon;
}

// Right-clicks the application's Dock icon to open its menu. Unlike runMenu, any open menu refuses
// the command, even when no item is named.
platform::Result<bool> Session::runDockMenu(const DockMenuCommand& c) {
    const std::string what = "dock menu " + c.name + (c.item.empty() ? "" : "/" + c.item) + ": ";
    auto pid = runningApplication(c.name);
    if (!pid) return fail(what + pid.error());
    std::optional<kit::Point> icon;
    kit::Point outside;
    {
        auto l = desktop_->lock();
        if (desktop_->menuBar.open) return fail(what + "a menu is open already");
        auto layout = sim::menuBarLayout(*desktop_);
        outside = {layout.bar.minX() + 20, layout.bar.midY()};
        icon = dockIconCentre(*pid);
    }
    if (!icon) return fail(what + c.name + " has no icon in the Dock");
    input_->rightClick(*icon);
    settle();
    if (c.item.empty()) return true;  // the menu stays open
    return chooseInOpenMenu(what, c.item, outside);
}

// A plain click on the icon, made without checking whether a menu is open.
platform::Result<bool> Session::runDockClick(const DockClickCommand& c) {
    auto pid = runningApplication(c.name);
    if (!pid) return fail(pid.error());
    std::optional<kit::Point> icon;
    {
        auto l = desktop_->lock();
        icon = dockIconCentre(*pid);
    }
    if (!icon) return fail("dock click: " + c.name + " has no icon in the Dock");
    input_->click(*icon);
    settle();
    return true;
}

}  // namespace driver
