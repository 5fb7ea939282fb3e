/*
 * Holds a value within its range and moves it by one increment per click, jumping from one end to
 * the other when wraps_ is set. The two arrow rectangles split a centred area of at most 15 by 22
 * at its vertical middle. A press records which half it hit in pressed_, and the release steps in
 * that direction only when it lands inside the bounds, reporting any change through userChanged.
 * Every value change ends in setDoubleValue, which clamps.
 */
#include "ui/Stepper.h"

#include <algorithm>
#include <cmath>

#include "kit/Path.h"

namespace kit {

namespace {
constexpr double kStepperWidth = 15;
constexpr double kHeight = 22;
}  // namespace

Stepper::Stepper(Rect frame) : Control(frame) {}

void Stepper::setDoubleValue(double v) {
    // A NaN becomes the minimum, since std::clamp would return it unchanged.
    if (std::isnan(v)) v = min_;
    // Taking the smaller and larger ends lets a minimum above the maximum still clamp.
    value_ = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
    setNeedsDisplay(true);
}

void Stepper::step(bool up) {
    double next = value_ + (up ? increment_ : -increment_);
    // Steps land on whole multiples of the increment (no drift of sums).
    if (increment_ > 0) next = std::round(next / increment_ * 1e9) / 1e9 * increment_;
    if (wraps_) {
        // Wrapping jumps to the opposite end rather than carrying the remainder: with 0 to 59,
        // pressing up at 59 gives 0, while without wrapping the clamp keeps 59.
        if (next > max_) next = min_;
        else if (next < min_) next = max_;
    }
    setDoubleValue(next);
}

Rect Stepper::upRect() const {
    Rect b = bounds();
    double w = std::min(kStepperWidth, b.width()), h = std::min(kHeight, b.height());
    // For bounds of 19 by 27 at the origin, the up rectangle is {2, 13.5, 15, 11} and the down
    // rectangle is {2, 2.5, 15, 11}.
    return {b.midX() - w / 2, b.midY(), w, h / 2};
}

Rect Stepper::downRect() const {
    Rect b = bounds();
    double w = std::min(kStepperWidth, b.width()), h = std::min(kHeight, b.height());
    return {b.midX() - w / 2, b.midY() - h / 2, w, h / 2};
}

Dictionary Stepper::describe() const {
    Dictionary d = Control::describe();
    d["value"] = value_;
    d["min"] = min_;
    d["max"] = max_;
    d["increment"] = increment_;
    return d;
}

Value Stepper::bindingValue(std::string_view binding) const {
    if (binding == "value") return Value(value_);
    return Control::bindingValue(binding);
}

void Stepper::setBindingValue(std::string_view binding, const Value& value) {
    if (binding == "value") {
        // A value that is not a number sets the minimum.
        setDoubleValue(value.toDouble().value_or(min_));
        return;
    }
    Control::setBindingValue(binding, value);
}

void Stepper::configure(const Dictionary& p) {
    Control::configure(p);
    if (auto v = doubleIn(p, "minValue")) min_ = *v;
    if (auto v = doubleIn(p, "maxValue")) max_ = *v;
    if (auto v = doubleIn(p, "increment")) increment_ = *v;
    if (auto v = boolIn(p, "valueWraps")) wraps_ = *v;
    // This runs after the range and increment are read, so the value is clamped against the final
    // range.
    setDoubleValue(doubleIn(p, "value").value_or(value_));
}

void Stepper::draw(GraphicsContext& g, const Rect&) {
    const bool enabled = isEnabled();
    Rect whole{upRect().minX(), downRect().minY(), upRect().width(), upRect().maxY() - downRect().minY()};
    ControlStyle::drawBezel(g, whole, false, enabled, 4);
    g.saveGraphicsState();
    if (pressed_ != 0) {
        g.setFillColor(Color(0, 0, 0, 0.12));
        // The pressed half stays darkened until the release clears pressed_.
        g.fillRect((pressed_ > 0 ? upRect() : downRect()).insetBy(1.5, 1.5));
    }
    g.setFillColor(Color(0, 0, 0, 0.12));
    g.fillRect({whole.minX() + 2, whole.midY() - 0.5, whole.width() - 4, 1});
    Color c = enabled ? Color(0, 0, 0, 0.7) : Color(0, 0, 0, 0.25);
    g.setStrokeColor(c);
    auto chevron = [&](Rect r, bool up) {
        double cx = r.midX(), cy = r.midY(), w = 3, h = 2;
        Path p;
        p.moveTo({cx - w, cy + (up ? -h / 2 : h / 2)});
        // The middle point sits above the ends for the up arrow and below them for the down arrow,
        // since y grows upward here.
        p.lineTo({cx, cy + (up ? h / 2 : -h / 2)});
        p.lineTo({cx + w, cy + (up ? -h / 2 : h / 2)});
        p.setLineWidth(1.5);
        g.stroke(p);
    };
    chevron(upRect(), true);
    chevron(downRect(), false);
    g.restoreGraphicsState();
}

void Stepper::mouseDown(const Event& event) {
    if (!isEnabled()) return;
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    // The direction is fixed at the press; moving the pointer before the release does not change
    // it.
    pressed_ = p.y >= bounds().midY() ? 1 : -1;
    setNeedsDisplay(true);
}

void Stepper::mouseUp(const Event& event) {
    if (pressed_ == 0) return;
    bool up = pressed_ > 0;
    pressed_ = 0;
    setNeedsDisplay(true);
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    // Releasing outside the bounds cancels the step.
    if (!bounds().contains(p)) return;
    double before = value_;
    step(up);
    if (value_ != before) userChanged({"value"});
}

}  // namespace kit
