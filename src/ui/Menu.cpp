/*
 * Keeps a menu's items in order and routes key presses and item actions through them. Each item
 * holds a weak back-reference to its one menu, and a submenu holds one to its supermenu; every
 * change to the item list is reported to SystemMenus. willOpen, update and performKeyEquivalent
 * all run items through validate to decide whether they are enabled. Key equivalents are matched
 * by passing both the item's key and the event's key through keyName, and by comparing modifier
 * flags exactly.
 */
#include "ui/Menu.h"

#include <algorithm>
#include <cctype>

#include "kit/Utf8Text.h"
#include "ui/Application.h"
#include "ui/SystemMenus.h"

namespace kit {

namespace {
// Lower-cases byte by byte; the unsigned char cast keeps high bytes from reaching tolower as
// negative values.
std::string lower(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}
// True only for a one-byte upper-case letter such as "N", which then also requires Shift.
bool isUpperLetter(const std::string& s) {
    return s.size() == 1 && std::isupper(static_cast<unsigned char>(s[0]));
}

// One name for a key however it is written: a key equivalent holds a key's
// character or its key text ("f5", "↩", "space"), an event the character
// the key types (the platform's private-use characters for function and
// arrow keys). Letters and other keys that type a character stay as they
// are, in lower case.
std::string keyName(const std::string& key) {
    // Both spellings of a key give one name, so an item's "↩" matches an event typing '\r'; for
    // example 0xF708 gives "f" + (4 + 1) = "f5".
    const long c = kit::singleCodePoint(key);
    if (c >= 0xF704 && c <= 0xF726) return "f" + std::to_string(c - 0xF704 + 1);  // F1 ... F35
    switch (c) {
        case '\r': case 0x21A9: return "return";
        case 0x03: case 0x2324: return "enter";
        case '\t': case 0x21E5: return "tab";
        case ' ': return "space";
        case 0x7F: case 0x08: case 0x232B: return "delete";
        case 0x1B: case 0x238B: return "escape";
        case 0xF728: case 0x2326: return "forwarddelete";
        case 0xF700: case 0x2191: return "up";
        case 0xF701: case 0x2193: return "down";
        case 0xF702: case 0x2190: return "left";
        case 0xF703: case 0x2192: return "right";
        case 0xF729: case 0x2196: return "home";
        case 0xF72B: case 0x2198: return "end";
        case 0xF72C: case 0x21DE: return "pageup";
        case 0xF72D: case 0x21DF: return "pagedown";
        default: break;
    }
    return lower(key);
}
}  // namespace

// Uses the same range that keyName maps to "f1" through "f35".
bool Menu::isFunctionKeyEvent(const Event& event) {
    const long c = kit::singleCodePoint(event.charactersIgnoringModifiers());
    return c >= 0xF704 && c <= 0xF726;
}

Menu::Menu(std::string title) : title_(std::move(title)) {}

// An unchanged title returns early and does not republish the main menu.
void Menu::setTitle(std::string t) {
    if (t == title_) return;
    title_ = std::move(t);
    SystemMenus::shared().publishMainMenu();
}

// Items can outlive the menu, so their back-reference is cleared and they no longer name it.
Menu::~Menu() {
    for (auto& item : items_) item->menu_.reset();
}

std::shared_ptr<MenuItem> Menu::itemAtIndex(int index) const {
    if (index < 0 || index >= int(items_.size())) return nullptr;
    return items_[std::size_t(index)];
}

void Menu::addItem(const std::shared_ptr<MenuItem>& item) { insertItem(item, int(items_.size())); }

std::shared_ptr<MenuItem> Menu::addItem(std::string title, std::string actionName, MenuItem::ActionFunction action,
                                        std::string keyEquivalent) {
    auto item = std::make_shared<MenuItem>(std::move(title), std::move(actionName), std::move(action),
                                           std::move(keyEquivalent));
    addItem(item);
    return item;
}

// A null item is ignored. The item is removed first, even from this menu, and the index is clamped
// to the shrunk list: in a menu of 3, moving an item to index 5 removes it (leaving 2) and appends
// it at 2.
void Menu::insertItem(const std::shared_ptr<MenuItem>& item, int index) {
    if (!item) return;
    // An item belongs to one menu at a time.
    if (auto other = item->menu_.lock()) other->removeItem(item);
    index = std::clamp(index, 0, int(items_.size()));
    items_.insert(items_.begin() + index, item);
    item->menu_ = weak_from_this();
    if (item->submenu_) item->submenu_->supermenu_ = weak_from_this();
    itemsDidChange();
}

// An item that is not in this menu is left alone, and no change is reported.
void Menu::removeItem(const std::shared_ptr<MenuItem>& item) {
    auto it = std::find(items_.begin(), items_.end(), item);
    if (it == items_.end()) return;
    (*it)->menu_.reset();
    items_.erase(it);
    itemsDidChange();
}

void Menu::itemsDidChange() const { SystemMenus::shared().menuDidChange(*this); }

void Menu::removeItemAtIndex(int index) {
    if (auto item = itemAtIndex(index)) removeItem(item);
}

// All back-references are cleared, then one change is reported for the whole list.
void Menu::removeAllItems() {
    if (items_.empty()) return;
    for (auto& item : items_) item->menu_.reset();
    items_.clear();
    itemsDidChange();
}

// Matches by address rather than by title or tag.
int Menu::indexOfItem(const MenuItem& item) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].get() == &item) return int(i);
    return -1;
}

int Menu::indexOfItemWithTag(int tag) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i]->tag() == tag) return int(i);
    return -1;
}

std::shared_ptr<MenuItem> Menu::itemWithTitle(const std::string& title) const {
    for (auto& item : items_)
        if (item->title() == title) return item;
    return nullptr;
}

std::shared_ptr<MenuItem> Menu::itemWithTag(int tag) const {
    for (auto& item : items_)
        if (item->tag() == tag) return item;
    return nullptr;
}

// The order decides: a separator is never enabled; without autoenabling the item's own flag holds;
// an item with a submenu is always enabled; an item with no action is disabled; otherwise its
// validator decides, and the default is enabled.
bool Menu::validate(MenuItem& item) {
    if (item.isSeparatorItem()) return false;
    if (!autoenablesItems_) return item.isEnabled();
    if (item.hasSubmenu()) return true;
    if (!item.hasAction()) return false;
    if (auto v = item.validator()) return v->validateMenuItem(item);
    return true;
}

void Menu::update() {
    // Loops over a copy, so a validator that changes the items cannot break the loop; submenus are
    // updated recursively.
    for (auto& item : std::vector<std::shared_ptr<MenuItem>>(items_)) {
        if (item->isSeparatorItem()) continue;
        if (autoenablesItems_) item->setEnabled(validate(*item));
        if (auto sub = item->submenu()) sub->update();
    }
}

std::vector<std::shared_ptr<MenuItem>> Menu::willOpen() {
    // Keeps the menu alive while delegate callbacks run. Those callbacks come before update, so
    // any items they add are validated too.
    auto self = shared_from_this();
    if (auto d = delegate()) {
        d->menuNeedsUpdate(*this);
        d->menuWillOpen(*this);
    }
    update();
    return visibleItems();
}

std::vector<std::shared_ptr<MenuItem>> Menu::visibleItems() const {
    std::vector<std::shared_ptr<MenuItem>> shown;
    for (auto& item : items_)
        if (!item->isHidden()) shown.push_back(item);
    return shown;
}

void Menu::didClose() {
    if (auto d = delegate()) d->menuDidClose(*this);
}

bool Menu::performActionForItem(MenuItem& item) {
    // Keeps the item alive if its action removes it from the menu.
    auto keep = item.weak_from_this().lock();
    if (!validate(item)) {
        item.setEnabled(false);
        return false;
    }
    item.performAction();
    return true;
}

bool Menu::performKeyEquivalent(const Event& event) {
    if (event.type() != platform::EventType::keyDown) return false;
    const std::string key = keyName(event.charactersIgnoringModifiers());
    // Bits outside KeyModifier::all are ignored. An item "N" with a Command mask wants
    // Command|Shift, and matches an event Command+Shift+n, whose key name is "n".
    std::uint64_t flags = event.modifierFlags() & KeyModifier::all;
    if (key.empty()) return false;
    auto self = shared_from_this();
    if (auto d = delegate()) d->menuNeedsUpdate(*this);
    for (auto& item : std::vector<std::shared_ptr<MenuItem>>(items_)) {
        // Submenus are searched depth-first in item order, and an item that holds a submenu never
        // matches by its own key.
        if (auto sub = item->submenu()) {
            if (sub->performKeyEquivalent(event)) return true;
            continue;
        }
        const std::string& k = item->keyEquivalent();
        if (k.empty() || item->isSeparatorItem() || item->isHidden()) continue;
        std::uint64_t wanted = item->keyEquivalentModifierMask() | (isUpperLetter(k) ? KeyModifier::shift : 0);
        if (keyName(k) != key || wanted != flags) continue;
        // The key equivalent of a disabled item is used up without acting,
        // and the system beep tells the person that nothing happened.
        if (!performActionForItem(*item)) Application::shared().beep();
        return true;
    }
    return false;
}

void Menu::popUpContextMenu(const std::shared_ptr<Menu>& menu, const Event& event, View* view) {
    if (!menu) return;
    Application::shared().recordPopUpMenu(menu, event, view);
}

std::shared_ptr<Menu> Menu::copy() const {
    // The delegate is shared with the copy, but each item is copied, so the two menus hold no item
    // in common.
    auto c = std::make_shared<Menu>(title_);
    c->delegate_ = delegate_;
    c->autoenablesItems_ = autoenablesItems_;
    for (auto& item : items_) c->addItem(item->copy());
    return c;
}

}  // namespace kit
