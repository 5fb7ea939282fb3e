/*
 * Keeps a slider's value inside its range (and on a tick when required), maps between values and
 * knob positions across the bounds inset by half a knob, and draws the track, ticks and knob from
 * those positions. Every value change, whether from a setter, a binding, configure or the mouse,
 * goes through clampAndSnap. A press sets tracking_ and records the value at the press. Drags and
 * the release then move the value through track, which reports at once for a continuous slider, or
 * otherwise only at the release and only when the value differs from the one at the press.
 */
#include "ui/Slider.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {
constexpr double kKnob = 18;     // the knob's diameter
// The knob's centre stops half a knob from each end, so the knob never overhangs the bounds.
constexpr double kInset = kKnob / 2;
constexpr double kTickSpace = 8;  // under the track when ticks show
}  // namespace

Slider::Slider(Rect frame) : Control(frame) {}

void Slider::setMinValue(double v) {
    min_ = v;
    value_ = clampAndSnap(value_);
    setNeedsDisplay(true);
}
void Slider::setMaxValue(double v) {
    max_ = v;
    value_ = clampAndSnap(value_);
    setNeedsDisplay(true);
}
void Slider::setDoubleValue(double v) {
    value_ = clampAndSnap(v);
    setNeedsDisplay(true);
}
void Slider::setNumberOfTickMarks(int n) {
    ticks_ = std::max(0, n);
    setNeedsDisplay(true);
}

double Slider::clampAndSnap(double v) const {
    // A NaN would come back unchanged from std::clamp, so it becomes the minimum first.
    if (std::isnan(v)) v = min_;
    // Taking the smaller and larger ends lets a minimum above the maximum still clamp.
    double lo = std::min(min_, max_), hi = std::max(min_, max_);
    v = std::clamp(v, lo, hi);
    if (tickValuesOnly_ && ticks_ >= 2 && max_ != min_) {
        // For example, 0 to 10 with 5 ticks gives a step of 2.5, so 3.4 becomes 2.5.
        double step = (max_ - min_) / (ticks_ - 1);
        v = min_ + std::round((v - min_) / step) * step;
        // Keeps a snapped value inside the range when rounding puts it just past an end.
        v = std::clamp(v, lo, hi);
    }
    return v;
}

double Slider::trackY() const {
    Rect b = bounds();
    // With ticks, the track is centred in the space above the tick strip; a height of 30 puts it
    // at 19 instead of 15.
    return ticks_ > 0 ? b.minY() + kTickSpace + (b.height() - kTickSpace) / 2 : b.midY();
}

Point Slider::knobCentreForValue(double value) const {
    Rect b = bounds();
    // The span is at least 1, so a slider narrower than a knob still divides by a positive span.
    // For example, a width of 118 gives a span of 100, and 0.25 of a 0 to 1 range lands 34 from
    // the left edge.
    double span = std::max(1.0, b.width() - 2 * kInset);
    // An empty range puts the knob at the left end.
    double f = max_ == min_ ? 0 : (std::clamp(value, std::min(min_, max_), std::max(min_, max_)) - min_) / (max_ - min_);
    return {b.minX() + kInset + f * span, trackY()};
}

double Slider::valueForPoint(Point p) const {
    Rect b = bounds();
    double span = std::max(1.0, b.width() - 2 * kInset);
    // Points beyond either end give the minimum or the maximum; snapping happens later, in
    // setDoubleValue.
    double f = std::clamp((p.x - b.minX() - kInset) / span, 0.0, 1.0);
    return min_ + f * (max_ - min_);
}

Dictionary Slider::describe() const {
    Dictionary d = Control::describe();
    d["value"] = value_;
    d["min"] = min_;
    d["max"] = max_;
    return d;
}

Value Slider::bindingValue(std::string_view binding) const {
    if (binding == "value") return Value(value_);
    return Control::bindingValue(binding);
}

void Slider::setBindingValue(std::string_view binding, const Value& value) {
    if (binding == "value") {
        setDoubleValue(value.toDouble().value_or(min_));
        return;
    }
    Control::setBindingValue(binding, value);
}

void Slider::configure(const Dictionary& p) {
    Control::configure(p);
    if (auto v = doubleIn(p, "minValue")) min_ = *v;
    if (auto v = doubleIn(p, "maxValue")) max_ = *v;
    // Tick counts are held between 0 and 1000.
    if (auto v = integerIn(p, "numberOfTickMarks")) setNumberOfTickMarks(static_cast<int>(std::clamp<std::int64_t>(*v, 0, 1000)));
    if (auto v = boolIn(p, "allowsTickMarkValuesOnly")) tickValuesOnly_ = *v;
    if (auto v = boolIn(p, "continuous")) continuous_ = *v;
    // This runs last, after the range, ticks and snapping are set, so the value (new or kept) is
    // clamped and snapped against the final settings.
    setDoubleValue(doubleIn(p, "value").value_or(value_));
}

void Slider::draw(GraphicsContext& g, const Rect&) {
    Rect b = bounds();
    const bool enabled = isEnabled();
    double y = trackY();
    Point knob = knobCentreForValue(value_);
    g.saveGraphicsState();
    Rect trackRect{b.minX() + kInset - 2, y - 2, b.width() - 2 * kInset + 4, 4};
    g.setFillColor(Color(0, 0, 0, 0.12));
    g.fillRoundedRect(trackRect, 2, 2);
    g.setFillColor(enabled ? ControlStyle::accent() : Color::rgb255(180, 200, 230));
    g.fillRoundedRect({trackRect.minX(), trackRect.minY(), knob.x - trackRect.minX(), 4}, 2, 2);
    if (ticks_ > 0) {
        g.setFillColor(Color(0, 0, 0, enabled ? 0.35 : 0.15));
        for (int i = 0; i < ticks_; ++i) {
            double f = ticks_ == 1 ? 0.5 : double(i) / (ticks_ - 1);
            double x = b.minX() + kInset + f * (b.width() - 2 * kInset);
            g.fillRect({x - 0.5, b.minY() + 1, 1, 5});
        }
    }
    Rect k{knob.x - kKnob / 2, y - kKnob / 2, kKnob, kKnob};
    g.setFillColor(Color(0, 0, 0, 0.12));
    g.fillOval({k.minX(), k.minY() - 1, k.width(), k.height()});
    g.setFillColor(tracking_ ? Color::rgb255(240, 240, 240) : Color::white());
    g.fillOval(k.insetBy(0.5, 0.5));
    g.setStrokeColor(Color(0, 0, 0, enabled ? 0.25 : 0.12));
    g.setLineWidth(1);
    g.strokeOval(k.insetBy(0.5, 0.5));
    g.restoreGraphicsState();
}

void Slider::track(const Event& event, bool last) {
    // The window location is converted to the slider's coordinates.
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    double before = value_;
    setDoubleValue(valueForPoint(p));
    // A continuous slider compares with the value before this event, so a move that changes
    // nothing reports nothing.
    if (continuous_ && value_ != before) userChanged({"value"});
    // Any other slider compares the release value with the value at the press.
    if (!continuous_ && last && value_ != valueAtPress_) userChanged({"value"});
}

void Slider::mouseDown(const Event& event) {
    if (!isEnabled()) return;
    tracking_ = true;
    valueAtPress_ = value_;
    track(event, false);
}

void Slider::mouseDragged(const Event& event) {
    // Only a press taken by mouseDown, while enabled, lets drags move the value.
    if (!tracking_) return;
    track(event, false);
}

void Slider::mouseUp(const Event& event) {
    if (!tracking_) return;
    tracking_ = false;
    track(event, true);
    setNeedsDisplay(true);
}

}  // namespace kit
