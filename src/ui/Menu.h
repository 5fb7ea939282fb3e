#pragma once
// A menu: a titled list of items, a delegate told before the menu opens,
// validation of the items before the menu is shown and before a key
// equivalent fires, and pop-up contextual menus.
//
// Menus are tracked on screen by the system (ui/SystemMenus.h): "opening" a
// menu runs the delegate's menuNeedsUpdate and menuWillOpen and validates
// every item; the system then shows what that answered. A pop-up menu is
// recorded by the Application (lastPoppedUpMenu) and shown at the pointer.
//
// A menu that the system shows follows its items: an item added, removed,
// retitled, enabled or disabled, hidden or given another state shows so at
// once (SystemMenus::menuDidChange).
//
// Validation (with autoenablesItems on, the default): an item without an
// action is disabled; an item whose target validates (MenuItemValidation)
// is enabled by its answer; any
// other item with an action is enabled. With autoenablesItems off, items
// keep the enabled flag set on them.
//
// Main thread only.

#include <memory>
#include <string>
#include <vector>

#include "ui/Event.h"
#include "ui/MenuItem.h"

namespace kit {

class Menu;
class View;

class MenuDelegate {
public:
    virtual ~MenuDelegate() = default;
    virtual void menuNeedsUpdate(Menu&) {}
    virtual void menuWillOpen(Menu&) {}
    virtual void menuDidClose(Menu&) {}
    // Our active window changed while the menu shows: a menu whose items
    // follow the window commands act on builds them again here (validation
    // follows). Nothing by default.
    virtual void menuActiveWindowDidChange(Menu&) {}
};

class Menu : public std::enable_shared_from_this<Menu> {
public:
    explicit Menu(std::string title = "");
    virtual ~Menu();
    Menu(const Menu&) = delete;
    Menu& operator=(const Menu&) = delete;

    const std::string& title() const { return title_; }
    // A menu of the main menu shows its new title in the menu bar at once.
    void setTitle(std::string t);

    // Items.
    const std::vector<std::shared_ptr<MenuItem>>& items() const { return items_; }
    int numberOfItems() const { return int(items_.size()); }
    std::shared_ptr<MenuItem> itemAtIndex(int index) const;
    void addItem(const std::shared_ptr<MenuItem>& item);
    std::shared_ptr<MenuItem> addItem(std::string title, std::string actionName, MenuItem::ActionFunction action,
                                      std::string keyEquivalent = "");
    void insertItem(const std::shared_ptr<MenuItem>& item, int index);
    void removeItem(const std::shared_ptr<MenuItem>& item);
    void removeItemAtIndex(int index);
    void removeAllItems();
    int indexOfItem(const MenuItem& item) const;  // -1 when not here
    int indexOfItemWithTag(int tag) const;
    std::shared_ptr<MenuItem> itemWithTitle(const std::string& title) const;
    std::shared_ptr<MenuItem> itemWithTag(int tag) const;
    // The item whose submenu this menu is, if any.
    std::shared_ptr<Menu> supermenu() const { return supermenu_.lock(); }

    // The delegate, kept weakly; a menu may be its own delegate.
    void setDelegate(const std::shared_ptr<MenuDelegate>& d) { delegate_ = d; }
    std::shared_ptr<MenuDelegate> delegate() const { return delegate_.lock(); }

    bool autoenablesItems() const { return autoenablesItems_; }
    void setAutoenablesItems(bool on) { autoenablesItems_ = on; }

    // Validates every item (and those of submenus) now.
    void update();
    // Whether the item would be enabled now (validation as above).
    bool validate(MenuItem& item);

    // What happens before the menu is shown: the delegate's menuNeedsUpdate
    // and menuWillOpen, then update(). Answers the visible items in order.
    std::vector<std::shared_ptr<MenuItem>> willOpen();
    // The items that are not hidden, in order.
    std::vector<std::shared_ptr<MenuItem>> visibleItems() const;
    // The delegate's menuDidClose.
    void didClose();

    // Finds an item (also in submenus) whose key equivalent matches the key
    // event; validates it and, when enabled, performs its action. Answers
    // true when an item matched and was performed. A key equivalent names
    // its key by the character it types or by its key text: "f5" matches the
    // F5 key, "↩" or "\r" Return, "space" the space bar.
    bool performKeyEquivalent(const Event& event);
    // Whether the event is a press of a function key (F1 ...), which reaches
    // the menus' key equivalents without Command or Control.
    static bool isFunctionKeyEvent(const Event& event);
    // Validates the item and performs its action when enabled; answers
    // whether it ran.
    bool performActionForItem(MenuItem& item);

    // Shows the menu as a contextual menu for the event over the view: it is
    // opened (willOpen), recorded by the Application as the last pop-up and
    // drawn by the system at the event's location.
    static void popUpContextMenu(const std::shared_ptr<Menu>& menu, const Event& event, View* view);

    // A deep copy (items copied, delegate shared).
    std::shared_ptr<Menu> copy() const;

private:
    friend class MenuItem;
    // The items changed: a menu the system shows shows them (SystemMenus).
    void itemsDidChange() const;
    std::string title_;
    std::vector<std::shared_ptr<MenuItem>> items_;
    std::weak_ptr<MenuDelegate> delegate_;
    std::weak_ptr<Menu> supermenu_;
    bool autoenablesItems_ = true;
};

}  // namespace kit
