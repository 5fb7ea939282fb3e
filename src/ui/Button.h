#pragma once
// A button: a push button (a title or an image in a bezel), a check box or a
// radio button. A click inside it (press and release inside) performs it:
// a check box flips its state, a radio button turns on and turns off the other
// radio buttons of its group, then the button calls userChangedBinding("value")
// (check boxes and radio buttons) and runs its action with itself as sender.
//
// Radio groups: buttons with the same non-empty radioGroup() in one window
// form a group; radio buttons without a group name form one with the other
// ungrouped radio buttons of the same superview.
//
// Bindings: "value" (check box and radio: the state as an integer 0/1, -1 for
// mixed), and Control's "enabled"/"enabled2"/"enabled3".
//
// Key equivalents: a window performs the enabled, visible button whose key
// equivalent is Return (the default button, drawn in the accent colour) when
// Return or Enter is pressed, and the one whose key equivalent is Escape (the
// cancel button) when Escape is pressed (Window.h).
//
// The window's title-bar buttons are buttons too; their actions can be
// replaced.
//
// Main thread only.

#include <functional>
#include <optional>
#include <string>

#include "kit/Image.h"
#include "kit/TextLayout.h"
#include "ui/Control.h"
#include "ui/MenuItem.h"

namespace kit {

enum class ButtonType { momentaryPushIn = 7, pushOnPushOff = 1, toggle = 2, switchButton = 3, radio = 4 };

class Button : public Control {
public:
    using ActionFunction = std::function<void(Button& sender)>;

    explicit Button(Rect frame = {}, std::string title = "");
    // A check box with a title (a switch button, not bordered).
    static std::shared_ptr<Button> checkBox(Rect frame, std::string title);
    static std::shared_ptr<Button> radioButton(Rect frame, std::string title, std::string group = "");

    std::string title() const override { return title_; }
    void setTitle(std::string t);
    const std::optional<Image>& image() const { return image_; }
    void setImage(std::optional<Image> image);

    void setAction(std::string name, ActionFunction action) {
        Control::setAction(std::move(name), [action = std::move(action)](Control& c) {
            action(static_cast<Button&>(c));
        });
    }
    // Runs the action as if clicked (nothing when disabled or without one).
    void performClick();

    ButtonType buttonType() const { return type_; }
    void setButtonType(ButtonType type);
    bool isCheckBox() const { return type_ == ButtonType::switchButton; }
    bool isRadio() const { return type_ == ButtonType::radio; }
    const std::string& radioGroup() const { return radioGroup_; }
    void setRadioGroup(std::string group) { radioGroup_ = std::move(group); }
    // The radio buttons of this button's group in its window (itself too).
    std::vector<std::shared_ptr<Button>> radioGroupMembers() const;

    bool isHighlighted() const { return highlighted_; }
    ControlState state() const { return state_; }
    void setState(ControlState s);
    bool isBordered() const { return bordered_; }
    void setBordered(bool b) { bordered_ = b; }
    // The key that performs the button in its window: kReturnKeyEquivalent
    // (the default button, drawn in the accent colour), kEscapeKeyEquivalent
    // (the cancel button), or none (empty). Resources set it with
    // "keyEquivalent": "return" or "escape" ("defaultButton": true is Return).
    static constexpr const char* kReturnKeyEquivalent = "\r";
    static constexpr const char* kEscapeKeyEquivalent = "\x1b";
    const std::string& keyEquivalent() const { return keyEquivalent_; }
    void setKeyEquivalent(std::string key);
    bool isDefaultButton() const { return keyEquivalent_ == kReturnKeyEquivalent; }
    void setDefaultButton(bool on);

    std::string kind() const override;
    Dictionary describe() const override;
    Value bindingValue(std::string_view binding) const override;
    void setBindingValue(std::string_view binding, const Value& value) override;
    void configure(const Dictionary& properties) override;

    void draw(GraphicsContext& context, const Rect& dirtyRect) override;
    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;

private:
    // What a click does before the action: flips a check box, turns a radio
    // button on and its group's others off.
    void clickChangesState();

    std::string title_;
    std::optional<Image> image_;
    ButtonType type_ = ButtonType::momentaryPushIn;
    std::string radioGroup_;
    bool highlighted_ = false;
    bool bordered_ = true;
    std::string keyEquivalent_;
    ControlState state_ = ControlState::off;
};

}  // namespace kit
