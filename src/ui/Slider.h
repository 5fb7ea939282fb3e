#pragma once
// A horizontal slider: a value between a minimum and a maximum shown as a
// knob on a track (the part left of the knob in the accent colour), with
// optional tick marks under the track. A press on the track moves the knob
// there and a drag follows the pointer; a continuous slider reports every
// change (userChangedBinding("value"), then its action), another only on
// release. With allowsTickMarkValuesOnly the value snaps to the nearest tick.
//
// Bindings: "value" (a number), and Control's enabled bindings.
//
// Main thread only.

#include "ui/Control.h"

namespace kit {

class Slider : public Control {
public:
    explicit Slider(Rect frame = {});

    double minValue() const { return min_; }
    double maxValue() const { return max_; }
    void setMinValue(double v);
    void setMaxValue(double v);
    double doubleValue() const { return value_; }
    // Kept between the minimum and the maximum (and on a tick when only tick
    // values are allowed).
    void setDoubleValue(double v);
    bool isContinuous() const { return continuous_; }
    void setContinuous(bool on) { continuous_ = on; }
    int numberOfTickMarks() const { return ticks_; }
    void setNumberOfTickMarks(int n);
    bool allowsTickMarkValuesOnly() const { return tickValuesOnly_; }
    void setAllowsTickMarkValuesOnly(bool on) { tickValuesOnly_ = on; }

    // Where the knob's centre is for a value, in the slider's coordinates,
    // and the value for a point (before snapping).
    Point knobCentreForValue(double value) const;
    double valueForPoint(Point p) const;

    std::string kind() const override { return "slider"; }
    Dictionary describe() const override;
    Value bindingValue(std::string_view binding) const override;
    void setBindingValue(std::string_view binding, const Value& value) override;
    void configure(const Dictionary& properties) override;

    void draw(GraphicsContext& context, const Rect& dirtyRect) override;
    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;

private:
    double clampAndSnap(double v) const;
    double trackY() const;
    void track(const Event& event, bool last);

    double min_ = 0, max_ = 1, value_ = 0;
    bool continuous_ = true;
    int ticks_ = 0;
    bool tickValuesOnly_ = false;
    bool tracking_ = false;
    double valueAtPress_ = 0;
};

}  // namespace kit
