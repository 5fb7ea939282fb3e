/*
 * Implements push buttons, toggles, check boxes and radio buttons on top of Control. mouseDown
 * highlights the button, mouseDragged keeps the highlight in step with the pointer being inside,
 * and mouseUp inside calls performClick. performClick first changes the state through
 * clickChangesState, then runs the action alone or reports the "value" binding before it. Radio
 * exclusivity comes from radioGroupMembers, which searches either the superview's ungrouped radios
 * or the window's whole view tree. configure, describe and the binding methods read and write the
 * same type and state fields that draw renders.
 */
#include "ui/Button.h"

#include <functional>

#include "ui/Window.h"

namespace kit {

namespace {
constexpr double kMarkSize = 14;  // check box square and radio circle
constexpr double kMarkGap = 6;    // between the mark and the title
}  // namespace

Button::Button(Rect frame, std::string title) : Control(frame), title_(std::move(title)) {}

std::shared_ptr<Button> Button::checkBox(Rect frame, std::string title) {
    auto b = std::make_shared<Button>(frame, std::move(title));
    b->setButtonType(ButtonType::switchButton);
    return b;
}

std::shared_ptr<Button> Button::radioButton(Rect frame, std::string title, std::string group) {
    auto b = std::make_shared<Button>(frame, std::move(title));
    b->setButtonType(ButtonType::radio);
    b->setRadioGroup(std::move(group));
    return b;
}

void Button::setTitle(std::string t) {
    title_ = std::move(t);
    setNeedsDisplay(true);
}

void Button::setImage(std::optional<Image> image) {
    image_ = std::move(image);
    setNeedsDisplay(true);
}

void Button::setButtonType(ButtonType type) {
    type_ = type;
    // Check boxes and radios are drawn without a bezel. Switching back to a push type does not
    // restore bordered_.
    if (type == ButtonType::switchButton || type == ButtonType::radio) bordered_ = false;
    setNeedsDisplay(true);
}

void Button::setState(ControlState s) {
    state_ = s;
    setNeedsDisplay(true);
}

void Button::setKeyEquivalent(std::string key) {
    keyEquivalent_ = std::move(key);
    setNeedsDisplay(true);
}

void Button::setDefaultButton(bool on) {
    // Turning the default off clears the key only when it is Return, so an Escape key equivalent
    // is left alone.
    if (on) setKeyEquivalent(kReturnKeyEquivalent);
    else if (isDefaultButton()) setKeyEquivalent("");
}

std::vector<std::shared_ptr<Button>> Button::radioGroupMembers() const {
    std::vector<std::shared_ptr<Button>> members;
    if (!isRadio()) return members;
    if (radioGroup_.empty()) {
        auto parent = superview();
        if (!parent) {
            // With no superview, the button is its group's only member. shared_from_this needs the
            // button to be owned by a shared_ptr.
            members.push_back(std::static_pointer_cast<Button>(std::const_pointer_cast<View>(shared_from_this())));
            return members;
        }
        // Ungrouped radios group only with direct siblings that are also ungrouped; this button is
        // among the subviews, so it is included.
        for (const auto& v : parent->subviews())
            if (auto b = std::dynamic_pointer_cast<Button>(v); b && b->isRadio() && b->radioGroup().empty())
                members.push_back(b);
        return members;
    }
    // A named group spans the window's whole view tree at any depth; outside a window, only the
    // button itself counts.
    auto w = window();
    if (!w) {
        members.push_back(std::static_pointer_cast<Button>(std::const_pointer_cast<View>(shared_from_this())));
        return members;
    }
    // A std::function is needed so that the lambda can call itself through the reference capture.
    std::function<void(const std::shared_ptr<View>&)> walk = [&](const std::shared_ptr<View>& v) {
        if (auto b = std::dynamic_pointer_cast<Button>(v); b && b->isRadio() && b->radioGroup() == radioGroup_)
            members.push_back(b);
        for (const auto& c : v->subviews()) walk(c);
    };
    walk(w->frameView());
    return members;
}

void Button::clickChangesState() {
    switch (type_) {
        case ButtonType::switchButton:
        case ButtonType::pushOnPushOff:
        case ButtonType::toggle:
            // Any state other than on becomes on, so a mixed check box turns on.
            setState(state_ == ControlState::on ? ControlState::off : ControlState::on);
            break;
        case ButtonType::radio:
            for (const auto& b : radioGroupMembers())
                if (b.get() != this && b->state() != ControlState::off) b->setState(ControlState::off);
            setState(ControlState::on);
            break;
        default:
            break;
    }
}

void Button::performClick() {
    if (!isEnabled()) return;
    // Holds the button alive in case its action or binding update removes it from the view tree.
    auto keep = shared_from_this();
    clickChangesState();
    // Momentary push buttons only run the action. Other types report "value" first, so bound
    // models change before the action sees them.
    if (type_ == ButtonType::momentaryPushIn) sendAction();
    else userChanged({"value"});
}

std::string Button::kind() const {
    switch (type_) {
        case ButtonType::switchButton: return "checkBox";
        case ButtonType::radio: return "radio";
        default: return "button";
    }
}

Dictionary Button::describe() const {
    Dictionary d = Control::describe();
    // Only types that keep a state report it.
    if (type_ != ButtonType::momentaryPushIn) d["state"] = static_cast<int>(state_);
    if (radioGroup_.size()) d["group"] = radioGroup_;
    return d;
}

Value Button::bindingValue(std::string_view binding) const {
    if (binding == "value") return Value(static_cast<int>(state_));
    return Control::bindingValue(binding);
}

void Button::setBindingValue(std::string_view binding, const Value& value) {
    if (binding == "value") {
        // A value that is not an integer counts as 0. For example, -1 gives mixed, 0 gives off and
        // 5 gives on.
        auto n = value.toInteger().value_or(0);
        setState(n < 0 ? ControlState::mixed : n == 0 ? ControlState::off : ControlState::on);
        return;
    }
    Control::setBindingValue(binding, value);
}

void Button::configure(const Dictionary& p) {
    Control::configure(p);
    if (auto t = stringIn(p, "title")) setTitle(*t);
    // Unknown names leave the type unchanged, and "bordered" is read after the type so an explicit
    // setting overrides the reset in setButtonType.
    if (auto t = stringIn(p, "buttonType")) {
        if (*t == "checkBox" || *t == "switch") setButtonType(ButtonType::switchButton);
        else if (*t == "radio") setButtonType(ButtonType::radio);
        else if (*t == "toggle") setButtonType(ButtonType::toggle);
    }
    if (auto g = stringIn(p, "radioGroup")) setRadioGroup(*g);
    if (auto s = integerIn(p, "state")) setState(*s < 0 ? ControlState::mixed : *s == 0 ? ControlState::off : ControlState::on);
    if (auto b = boolIn(p, "bordered")) setBordered(*b);
    // Read before "keyEquivalent", so an explicit key wins over this flag.
    if (auto b = boolIn(p, "defaultButton")) setDefaultButton(*b);
    if (auto k = stringIn(p, "keyEquivalent")) {
        // Unrecognised non-empty key names are ignored.
        if (*k == "return" || *k == kReturnKeyEquivalent) setKeyEquivalent(kReturnKeyEquivalent);
        else if (*k == "escape" || *k == kEscapeKeyEquivalent) setKeyEquivalent(kEscapeKeyEquivalent);
        else if (k->empty()) setKeyEquivalent("");
    }
}

void Button::draw(GraphicsContext& g, const Rect&) {
    Rect b = bounds();
    const bool enabled = isEnabled();
    if (type_ == ButtonType::switchButton || type_ == ButtonType::radio) {
        // The mark is 14 square, vertically centred and 1 in from the left edge. With bounds x 0
        // and width 120, the mark spans 1 to 15 and the title starts at 21 with width 99.
        Rect mark{b.minX() + 1, b.midY() - kMarkSize / 2, kMarkSize, kMarkSize};
        if (type_ == ButtonType::radio) ControlStyle::drawRadio(g, mark, state_ == ControlState::on, enabled, highlighted_);
        else
            ControlStyle::drawCheckBox(g, mark, state_ == ControlState::on, state_ == ControlState::mixed, enabled,
                                       highlighted_);
        double x = mark.maxX() + kMarkGap;
        ControlStyle::drawLine(g, title_, {x, b.minY(), std::max(0.0, b.maxX() - x), b.height()}, font(), textColor());
        return;
    }
    // A disabled default button falls back to the ordinary bezel and title colours.
    const bool accent = isDefaultButton() && enabled;
    if (bordered_) {
        if (accent) {
            g.saveGraphicsState();
            g.setFillColor(highlighted_ ? Color::rgb255(0, 80, 190) : ControlStyle::accent());
            g.fillRoundedRect(b.insetBy(0.5, 0.5), ControlStyle::kCornerRadius, ControlStyle::kCornerRadius);
            g.restoreGraphicsState();
        } else {
            ControlStyle::drawBezel(g, b, highlighted_, enabled);
        }
    }
    // An image takes precedence over the title, and an empty image falls back to it. The image is
    // centred at its natural size, at half opacity when disabled.
    if (image_ && !image_->isEmpty()) {
        Size s = image_->size();
        Rect r{b.midX() - s.width / 2, b.midY() - s.height / 2, s.width, s.height};
        image_->draw(g, r, std::nullopt, CompositingOperation::sourceOver, enabled ? 1.0 : 0.5);
    } else if (!title_.empty()) {
        Color c = accent ? Color::white() : (enabled ? Color::label() : Color::secondaryLabel());
        ControlStyle::drawLine(g, title_, b.insetBy(4, 0), font(), c, TextAlignment::center);
    }
}

void Button::mouseDown(const Event&) {
    if (!isEnabled()) return;
    highlighted_ = true;
    setNeedsDisplay(true);
}

void Button::mouseDragged(const Event& event) {
    if (!isEnabled()) return;
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    // Redraws only when the pointer crosses the edge, not on every drag.
    bool inside = mouseInRect(p, bounds(), isFlipped());
    if (inside != highlighted_) {
        highlighted_ = inside;
        setNeedsDisplay(true);
    }
}

void Button::mouseUp(const Event& event) {
    if (!isEnabled()) return;
    highlighted_ = false;
    setNeedsDisplay(true);
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    // A release outside the button only ends the highlight, without clicking.
    if (mouseInRect(p, bounds(), isFlipped())) performClick();
}

}  // namespace kit
