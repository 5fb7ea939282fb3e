#pragma once
// A menu item: title, action (a named callable), target, key equivalent with
// its modifier mask, tag, state (on, off, mixed) with state images,
// represented object, submenu, separators.
//
// The action has a name (the selector's name, such as "restoreWindow:") so
// that code can tell items apart by their action, and a callable that gets
// the item as the sender. The target is whoever the action acts on; when the
// target validates menu items (MenuItemValidation), it decides whether the
// item is enabled each time its menu is about to be shown and before its key
// equivalent fires.
//
// Main thread only.

#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "kit/Image.h"

namespace kit {

class Menu;
class MenuItem;

// Implemented by targets that enable or disable the items aimed at them.
class MenuItemValidation {
public:
    virtual ~MenuItemValidation() = default;
    virtual bool validateMenuItem(MenuItem& item) = 0;
};

// Item states, with the window system's values.
enum class ControlState : int { mixed = -1, off = 0, on = 1 };

// The modifier keys of key equivalents (the platform's flag bits).
namespace KeyModifier {
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;
inline constexpr std::uint64_t command = 0x100000;
inline constexpr std::uint64_t all = shift | control | option | command;
}  // namespace KeyModifier

class MenuItem : public std::enable_shared_from_this<MenuItem> {
public:
    using ActionFunction = std::function<void(MenuItem& sender)>;

    MenuItem() = default;
    MenuItem(std::string title, std::string actionName, ActionFunction action, std::string keyEquivalent = "");
    static std::shared_ptr<MenuItem> separatorItem();

    const std::string& title() const { return title_; }
    // An item of the main menu shows its new title (or hiding) in the menu
    // bar at once.
    void setTitle(std::string t);
    bool isSeparatorItem() const { return separator_; }

    // The action: its name (empty for none) and what it does.
    const std::string& actionName() const { return actionName_; }
    bool hasAction() const { return !actionName_.empty() || bool(action_); }
    void setAction(std::string name, ActionFunction action) {
        actionName_ = std::move(name);
        action_ = std::move(action);
    }
    void clearAction() { setAction("", nullptr); }
    // Runs the action with this item as sender (nothing without one).
    void performAction();

    // The target: kept weakly. A target that implements MenuItemValidation
    // validates the item.
    template <class T>
    void setTarget(const std::shared_ptr<T>& target) {
        target_ = target;
        if constexpr (std::is_base_of_v<MenuItemValidation, T>) validator_ = std::weak_ptr<MenuItemValidation>(target);
        else validator_.reset();
    }
    // A target known only at run time (interface resources): any object,
    // with its validator when it validates.
    void setTargetObject(std::shared_ptr<void> target, const std::shared_ptr<MenuItemValidation>& validator) {
        target_ = target;
        validator_ = validator;
    }
    void clearTarget() {
        target_.reset();
        validator_.reset();
    }
    std::shared_ptr<void> target() const { return target_.lock(); }
    std::shared_ptr<MenuItemValidation> validator() const { return validator_.lock(); }

    // Key equivalent: a lower-case character for the plain key, upper case
    // for the key with Shift; the modifier mask (Command by default).
    const std::string& keyEquivalent() const { return keyEquivalent_; }
    void setKeyEquivalent(std::string k) { keyEquivalent_ = std::move(k); }
    std::uint64_t keyEquivalentModifierMask() const { return keyEquivalentModifierMask_; }
    void setKeyEquivalentModifierMask(std::uint64_t mask) { keyEquivalentModifierMask_ = mask & KeyModifier::all; }

    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }
    ControlState state() const { return state_; }
    void setState(ControlState s);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool e);
    bool isHidden() const { return hidden_; }
    void setHidden(bool h);
    const std::any& representedObject() const { return representedObject_; }
    void setRepresentedObject(std::any o) { representedObject_ = std::move(o); }
    const std::string& toolTip() const { return toolTip_; }
    void setToolTip(std::string t) { toolTip_ = std::move(t); }
    int indentationLevel() const { return indentationLevel_; }
    void setIndentationLevel(int level) { indentationLevel_ = level; }

    // Images: the item's own, and the marks of the on, off and mixed states
    // (the menu's default marks when not set).
    const std::optional<Image>& image() const { return image_; }
    void setImage(std::optional<Image> i) { image_ = std::move(i); }
    Image onStateImage() const;
    void setOnStateImage(std::optional<Image> i) { onStateImage_ = std::move(i); }
    std::optional<Image> offStateImage() const { return offStateImage_; }
    void setOffStateImage(std::optional<Image> i) { offStateImage_ = std::move(i); }
    Image mixedStateImage() const;
    void setMixedStateImage(std::optional<Image> i) { mixedStateImage_ = std::move(i); }
    bool hasCustomMixedStateImage() const { return mixedStateImage_.has_value(); }
    // The item's own mark for its current state: absent when the menu's
    // default mark applies (and for off without an off-state image).
    std::optional<Image> ownStateImage() const;

    std::shared_ptr<Menu> submenu() const { return submenu_; }
    void setSubmenu(std::shared_ptr<Menu> m);
    bool hasSubmenu() const { return bool(submenu_); }
    // The menu that holds the item.
    std::shared_ptr<Menu> menu() const { return menu_.lock(); }

    // A distinct item with the same properties, in no menu; a submenu is
    // copied too.
    std::shared_ptr<MenuItem> copy() const;

private:
    friend class Menu;
    // Tells the menu that holds the item that it changed.
    void changed() const;
    std::string title_;
    bool separator_ = false;
    std::string actionName_;
    ActionFunction action_;
    std::weak_ptr<void> target_;
    std::weak_ptr<MenuItemValidation> validator_;
    std::string keyEquivalent_;
    std::uint64_t keyEquivalentModifierMask_ = KeyModifier::command;
    int tag_ = 0;
    ControlState state_ = ControlState::off;
    bool enabled_ = true;
    bool hidden_ = false;
    std::any representedObject_;
    std::string toolTip_;
    int indentationLevel_ = 0;
    std::optional<Image> image_;
    std::optional<Image> onStateImage_;
    std::optional<Image> offStateImage_;
    std::optional<Image> mixedStateImage_;
    std::shared_ptr<Menu> submenu_;
    std::weak_ptr<Menu> menu_;
};

}  // namespace kit
