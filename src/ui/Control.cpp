/*
 * Provides the behaviour shared by all controls and their shared drawing. The enabled state
 * combines the direct flag with the flags set through the "enabled" bindings. sendAction runs the
 * stored callable, and userChanged reports bindings before it. Tab keys move the focus, and
 * configure applies the common resource keys. The ControlStyle functions paint bezels, focus
 * rings, check boxes, radios, pop-up chevrons and single text lines. Each wraps its drawing in a
 * save and restore of the graphics state, so the caller's colours and line width are left
 * unchanged.
 */
#include "ui/Control.h"

#include <algorithm>

#include "kit/Path.h"
#include "kit/TextLayout.h"
#include "platform/Shortcut.h"
#include "ui/Application.h"
#include "ui/Window.h"

namespace kit {

Control::Control(Rect frame) : View(frame) {}

bool Control::isEnabled() const {
    if (!enabled_) return false;
    // Bindings that were never set do not count. Setting "enabled2" to false disables the control
    // even while enabled_ is true.
    for (const auto& [name, on] : enabledBindings_)
        if (!on) return false;
    return true;
}

void Control::setEnabled(bool enabled) {
    enabled_ = enabled;
    setNeedsDisplay(true);
}

void Control::sendAction() {
    if (!isEnabled() || !action_) return;
    // The strong reference and the local copy keep the control and the running callable alive,
    // even if the action calls setAction or removes the control. The application is told the
    // sender before the call.
    auto keep = shared_from_this();
    Application::shared().noteActionSender(*this);
    auto action = action_;
    action(*this);
}

void Control::userChanged(std::initializer_list<std::string_view> bindings) {
    auto keep = shared_from_this();
    // Bindings are reported before the action, so the action reads the updated values.
    for (auto b : bindings) userChangedBinding(b);
    sendAction();
}

void Control::setFont(const Font& font) {
    font_ = font;
    setNeedsDisplay(true);
}

// Disabled text is black at 25% opacity.
Color Control::textColor() const { return isEnabled() ? Color::label() : Color(0, 0, 0, 0.25); }

Dictionary Control::describe() const {
    Dictionary d;
    d["kind"] = kind();
    d["identifier"] = identifier();
    d["title"] = title();
    d["enabled"] = isEnabled();
    d["firstResponder"] = isFirstResponder();
    // A tag of 0 is left out of the dictionary.
    if (tag() != 0) d["tag"] = tag();
    return d;
}

namespace {
bool isEnabledBinding(std::string_view b) { return b == "enabled" || b == "enabled2" || b == "enabled3"; }
}  // namespace

Value Control::bindingValue(std::string_view binding) const {
    if (isEnabledBinding(binding)) {
        auto it = enabledBindings_.find(binding);
        // An enabled binding that was never set reports the direct flag rather than false.
        return it == enabledBindings_.end() ? Value(enabled_) : Value(it->second);
    }
    return Value();
}

void Control::setBindingValue(std::string_view binding, const Value& value) {
    if (isEnabledBinding(binding)) {
        // A missing value (no selection, no key) counts as false.
        enabledBindings_[std::string(binding)] = value.toBool().value_or(false);
        setNeedsDisplay(true);
    }
}

void Control::keyDown(const Event& event) {
    if (event.keyCode() == platform::KeyCode::tab) {
        if (auto w = window()) {
            // Tab is consumed even without a window. All other keys go on to View.
            if (event.modifierFlags() & platform::EventFlags::shift) w->selectPreviousKeyView();
            else w->selectNextKeyView();
        }
        return;
    }
    View::keyDown(event);
}

void Control::configure(const Dictionary& p) {
    if (auto s = stringIn(p, "identifier")) setIdentifier(*s);
    if (auto s = stringIn(p, "toolTip")) setToolTip(*s);
    if (auto t = integerIn(p, "tag")) setTag(static_cast<int>(*t));
    if (auto e = boolIn(p, "enabled")) setEnabled(*e);
    if (auto h = boolIn(p, "hidden")) setHidden(*h);
    // Sizes outside the open range from 0 to 200 are ignored. Only the system font can be chosen
    // this way.
    if (auto f = doubleIn(p, "fontSize"); f && *f > 0 && *f < 200) setFont(Font::systemFont(*f));
}

// --- Drawing -----------------------------------------------------------------

namespace ControlStyle {

Color accent() { return Color::selectedContentBackground(); }
Color bezelBorder() { return Color(0, 0, 0, 0.22); }
Color focusRing() { return Color(0.0, 0.39, 0.88, 0.5); }

void drawBezel(GraphicsContext& g, const Rect& r, bool pressed, bool enabled, double radius) {
    g.saveGraphicsState();
    Rect body = r.insetBy(0.5, 0.5);
    // A faint shadow under the bezel.
    g.setFillColor(Color(0, 0, 0, enabled ? 0.08 : 0.04));
    // The shadow is the body shape shifted half a point toward minY and drawn first, so only that
    // edge shows past the body.
    g.fillRoundedRect({body.minX(), body.minY() - 0.5, body.width(), body.height()}, radius, radius);
    Color fill = pressed ? Color::rgb255(218, 218, 218) : Color::white();
    // Disabled overrides the pressed fill.
    if (!enabled) fill = Color::rgb255(246, 246, 246);
    g.setFillColor(fill);
    g.fillRoundedRect(body, radius, radius);
    g.setStrokeColor(enabled ? bezelBorder() : Color(0, 0, 0, 0.12));
    g.setLineWidth(1);
    g.strokeRoundedRect(body, radius, radius);
    g.restoreGraphicsState();
}

void drawFocusRing(GraphicsContext& g, const Rect& r, double radius) {
    g.saveGraphicsState();
    // Inside the rectangle: a view draws within its own bounds.
    g.setStrokeColor(focusRing());
    g.setLineWidth(3);
    // Insetting by half the 3-wide stroke keeps the ring inside r. The radius shrinks by the same
    // amount, so 5 becomes 3.5, and it stops at 0.
    double inner = std::max(0.0, radius - 1.5);
    g.strokeRoundedRect(r.insetBy(1.5, 1.5), inner, inner);
    g.restoreGraphicsState();
}

void drawCheckBox(GraphicsContext& g, const Rect& box, bool on, bool mixed, bool enabled, bool pressed) {
    g.saveGraphicsState();
    Rect b = box.insetBy(0.5, 0.5);
    if (on || mixed) {
        Color fill = accent();
        // The fill priority runs disabled, then pressed, then accent.
        if (pressed) fill = Color::rgb255(0, 80, 190);
        if (!enabled) fill = Color::rgb255(160, 190, 235);
        g.setFillColor(fill);
        g.fillRoundedRect(b, 3, 3);
        g.setStrokeColor(Color::white());
        g.setLineWidth(2);
        Path p;
        // Mixed takes precedence over on and draws a horizontal dash 3.5 in from each side.
        if (mixed) {
            p.moveTo({b.minX() + 3.5, b.midY()});
            p.lineTo({b.maxX() - 3.5, b.midY()});
        } else {
            // The tick: down to the lower third, then up to the right corner.
            p.moveTo({b.minX() + b.width() * 0.22, b.minY() + b.height() * 0.52});
            p.lineTo({b.minX() + b.width() * 0.42, b.minY() + b.height() * 0.27});
            p.lineTo({b.minX() + b.width() * 0.78, b.minY() + b.height() * 0.76});
        }
        p.setLineWidth(2);
        g.stroke(p);
    } else {
        g.setFillColor(pressed ? Color::rgb255(220, 220, 220) : (enabled ? Color::white() : Color::rgb255(246, 246, 246)));
        g.fillRoundedRect(b, 3, 3);
        g.setStrokeColor(enabled ? Color(0, 0, 0, 0.35) : Color(0, 0, 0, 0.15));
        g.setLineWidth(1);
        g.strokeRoundedRect(b, 3, 3);
    }
    g.restoreGraphicsState();
}

void drawRadio(GraphicsContext& g, const Rect& box, bool on, bool enabled, bool pressed) {
    g.saveGraphicsState();
    Rect b = box.insetBy(0.5, 0.5);
    if (on) {
        Color fill = pressed ? Color::rgb255(0, 80, 190) : accent();
        if (!enabled) fill = Color::rgb255(160, 190, 235);
        g.setFillColor(fill);
        g.fillOval(b);
        // The dot is 38% of the circle's width: a 14 mark is inset to 13, giving a dot about 4.94
        // across.
        double d = b.width() * 0.38;
        g.setFillColor(Color::white());
        g.fillOval({b.midX() - d / 2, b.midY() - d / 2, d, d});
    } else {
        g.setFillColor(pressed ? Color::rgb255(220, 220, 220) : (enabled ? Color::white() : Color::rgb255(246, 246, 246)));
        g.fillOval(b);
        g.setStrokeColor(enabled ? Color(0, 0, 0, 0.35) : Color(0, 0, 0, 0.15));
        g.setLineWidth(1);
        g.strokeOval(b);
    }
    g.restoreGraphicsState();
}

void drawPopUpArrows(GraphicsContext& g, const Rect& r, const Color& color) {
    g.saveGraphicsState();
    g.setStrokeColor(color);
    // Each chevron is 7 wide and 2.5 tall. The two are set 1.5 above and 1.5 below the centre,
    // with their points facing away from each other.
    double w = 3.5, h = 2.5, cx = r.midX(), cy = r.midY();
    Path up;
    up.moveTo({cx - w, cy + 1.5});
    up.lineTo({cx, cy + 1.5 + h});
    up.lineTo({cx + w, cy + 1.5});
    up.setLineWidth(1.5);
    g.stroke(up);
    Path down;
    down.moveTo({cx - w, cy - 1.5});
    down.lineTo({cx, cy - 1.5 - h});
    down.lineTo({cx + w, cy - 1.5});
    down.setLineWidth(1.5);
    g.stroke(down);
    g.restoreGraphicsState();
}

void drawLine(GraphicsContext& g, const std::string& text, const Rect& r, const Font& font, const Color& color,
              TextAlignment alignment) {
    TextAttributes a;
    a.font = font;
    a.color = color;
    a.alignment = alignment;
    a.lineBreakMode = LineBreakMode::truncatingTail;
    double h = font.lineHeight();
    // The text box is one line height tall, centred on r's middle. With midY 11 and line height
    // 14, it spans y 4 to 18, and text too long for it is cut at the tail.
    drawText(g, text, {r.minX(), r.midY() - h / 2, r.width(), h}, a);
}

}  // namespace ControlStyle

}  // namespace kit
