#pragma once
// A control: a view that a person works (clicks, drags, types into) and that
// tells its owner through an action — a name and a callable, the target —
// run with the control as sender. A control has an enabled state (a disabled
// control draws greyed and takes no input), a font, a tag and an identifier
// (View's), and a title where it has one.
//
// Bindings meet a control through View's bindingValue/setBindingValue: every
// control answers "enabled", "enabled2" and "enabled3" (the control is
// enabled only while every enabled binding that was set is true, and while
// setEnabled left it enabled). When the person changes what the control shows,
// the control calls userChangedBinding(name) for each binding concerned and
// then runs its action (sendAction).
//
// For scripts and the dump, kind() names the kind of control and
// describe() answers its state as a dictionary (docs/ui.md lists the
// members).
//
// Main thread only.

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "kit/Font.h"
#include "kit/TextLayout.h"
#include "kit/Value.h"
#include "ui/View.h"

namespace kit {

class Control : public View {
public:
    using Action = std::function<void(Control& sender)>;

    explicit Control(Rect frame = {});

    // Enabled: set directly and through the enabled bindings (all must hold).
    bool isEnabled() const;
    virtual void setEnabled(bool enabled);

    const std::string& actionName() const { return actionName_; }
    void setAction(std::string name, Action action) {
        actionName_ = std::move(name);
        action_ = std::move(action);
    }
    bool hasAction() const { return static_cast<bool>(action_); }
    // Runs the action with this control as sender (nothing when disabled or
    // without an action).
    void sendAction();
    // userChangedBinding for each name, then the action: what a control does
    // after the person changed it.
    void userChanged(std::initializer_list<std::string_view> bindings);

    const Font& font() const { return font_; }
    virtual void setFont(const Font& font);

    // The text a person reads on the control ("" for none).
    virtual std::string title() const { return {}; }

    // "button", "checkBox", "radio", "popUp", "slider", "stepper", "textField",
    // "label", "box", "tabView", "tableView", "shortcutRecorder" ...
    virtual std::string kind() const { return "control"; }
    // The control's state for scripts: kind, identifier, title, enabled and
    // firstResponder, plus each kind's own members.
    virtual Dictionary describe() const;

    Value bindingValue(std::string_view binding) const override;
    void setBindingValue(std::string_view binding, const Value& value) override;

    // Tab and Shift-Tab move the focus along the window's key-view loop;
    // other keys go up the chain.
    void keyDown(const Event& event) override;
    bool mouseDownCanMoveWindow() const override { return false; }

    // A control from a resource's property dictionary: "identifier", "tag",
    // "enabled", "title", "toolTip", "fontSize", "hidden" and each kind's
    // own keys (docs/ui.md).
    virtual void configure(const Dictionary& properties);

protected:
    // The colour of text in this control's state.
    Color textColor() const;

private:
    std::string actionName_;
    Action action_;
    Font font_ = Font::systemFont(Font::systemFontSize());
    bool enabled_ = true;
    std::map<std::string, bool, std::less<>> enabledBindings_;
};

// Shared drawing of the controls (light appearance).
namespace ControlStyle {
inline constexpr double kCornerRadius = 5;
Color accent();
Color bezelBorder();
Color focusRing();
// A raised push-button bezel, pressed or not.
void drawBezel(GraphicsContext& g, const Rect& r, bool pressed, bool enabled, double radius = kCornerRadius);
// The focus ring along the inside of a rounded rectangle.
void drawFocusRing(GraphicsContext& g, const Rect& r, double radius = kCornerRadius);
// A check box square (ticked or not) or a radio circle (dot or not).
void drawCheckBox(GraphicsContext& g, const Rect& box, bool on, bool mixed, bool enabled, bool pressed);
void drawRadio(GraphicsContext& g, const Rect& box, bool on, bool enabled, bool pressed);
// The two small chevrons of a pop-up button, up and down, centred in r.
void drawPopUpArrows(GraphicsContext& g, const Rect& r, const Color& color);
// One line of text vertically centred in r.
void drawLine(GraphicsContext& g, const std::string& text, const Rect& r, const Font& font, const Color& color,
              TextAlignment alignment = TextAlignment::natural);
}  // namespace ControlStyle

}  // namespace kit
