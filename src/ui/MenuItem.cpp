/*
 * Each setter returns early when the value is unchanged and otherwise tells the holding menu
 * through changed(). A change of title or hiding on an item that carries a submenu also
 * republishes the main menu. The file also builds separators, runs actions, resolves state images,
 * links a submenu to the holding menu and makes deep copies.
 */
#include "ui/MenuItem.h"

#include "ui/Menu.h"
#include "ui/SystemMenus.h"

namespace kit {

MenuItem::MenuItem(std::string title, std::string actionName, ActionFunction action, std::string keyEquivalent)
    : title_(std::move(title)),
      actionName_(std::move(actionName)),
      action_(std::move(action)),
      keyEquivalent_(std::move(keyEquivalent)) {}

void MenuItem::setTitle(std::string t) {
    if (t == title_) return;
    title_ = std::move(t);
    // Only an item with a submenu republishes the whole main menu; every change still reaches the
    // holding menu.
    if (submenu_) SystemMenus::shared().publishMainMenu();
    changed();
}

void MenuItem::setHidden(bool h) {
    if (h == hidden_) return;
    hidden_ = h;
    if (submenu_) SystemMenus::shared().publishMainMenu();
    changed();
}

void MenuItem::setState(ControlState s) {
    if (s == state_) return;
    state_ = s;
    changed();
}

void MenuItem::setEnabled(bool e) {
    if (e == enabled_) return;
    enabled_ = e;
    changed();
}

void MenuItem::changed() const {
    if (auto menu = menu_.lock()) menu->itemsDidChange();
}

std::shared_ptr<MenuItem> MenuItem::separatorItem() {
    auto item = std::make_shared<MenuItem>();
    item->separator_ = true;
    item->enabled_ = false;
    return item;
}

void MenuItem::performAction() {
    if (!action_) return;
    auto keep = weak_from_this().lock();  // the action may remove the item from its menu
    // The callable is copied before the call, so an action that replaces or clears this item's
    // action does not destroy the function while it runs; keep holds the item alive in the same
    // way.
    auto action = action_;
    action(*this);
}

Image MenuItem::onStateImage() const {
    if (onStateImage_) return *onStateImage_;
    return Image::named(kImageNameMenuOnState).value_or(Image());
}

Image MenuItem::mixedStateImage() const {
    if (mixedStateImage_) return *mixedStateImage_;
    return Image::named(kImageNameMenuMixedState).value_or(Image());
}

std::optional<Image> MenuItem::ownStateImage() const {
    switch (state_) {
        case ControlState::on: return onStateImage_;
        case ControlState::off: return offStateImage_;
        case ControlState::mixed: return mixedStateImage_;
    }
    return std::nullopt;
}

void MenuItem::setSubmenu(std::shared_ptr<Menu> m) {
    // The old submenu forgets its supermenu. The new one takes this item's menu_, which is empty
    // while the item is in no menu.
    if (submenu_) submenu_->supermenu_.reset();
    submenu_ = std::move(m);
    if (submenu_) submenu_->supermenu_ = menu_;
}

std::shared_ptr<MenuItem> MenuItem::copy() const {
    auto c = std::make_shared<MenuItem>();
    c->title_ = title_;
    c->separator_ = separator_;
    c->actionName_ = actionName_;
    c->action_ = action_;
    c->target_ = target_;
    c->validator_ = validator_;
    c->keyEquivalent_ = keyEquivalent_;
    c->keyEquivalentModifierMask_ = keyEquivalentModifierMask_;
    c->tag_ = tag_;
    c->state_ = state_;
    c->enabled_ = enabled_;
    c->hidden_ = hidden_;
    c->representedObject_ = representedObject_;
    c->toolTip_ = toolTip_;
    c->indentationLevel_ = indentationLevel_;
    c->image_ = image_;
    c->onStateImage_ = onStateImage_;
    c->offStateImage_ = offStateImage_;
    c->mixedStateImage_ = mixedStateImage_;
    // The submenu is copied deeply and menu_ is left empty, so the copy belongs to no menu.
    if (submenu_) c->submenu_ = submenu_->copy();
    return c;
}

}  // namespace kit
