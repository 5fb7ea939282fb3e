#pragma once
// A stepper: two small arrow buttons, one above the other, that raise or
// lower a value by an increment between a minimum and a maximum (wrapping
// around when valueWraps). A click on the upper half adds the increment, on
// the lower half takes it away; a change calls userChangedBinding("value")
// and then the action. There is no autorepeat.
//
// Bindings: "value" (a number), and Control's enabled bindings.
//
// Main thread only.

#include "ui/Control.h"

namespace kit {

class Stepper : public Control {
public:
    explicit Stepper(Rect frame = {});

    double minValue() const { return min_; }
    double maxValue() const { return max_; }
    void setMinValue(double v) { min_ = v; setDoubleValue(value_); }
    void setMaxValue(double v) { max_ = v; setDoubleValue(value_); }
    double increment() const { return increment_; }
    void setIncrement(double v) { increment_ = v; }
    bool valueWraps() const { return wraps_; }
    void setValueWraps(bool on) { wraps_ = on; }
    double doubleValue() const { return value_; }
    void setDoubleValue(double v);

    // Adds (up) or takes away (down) one increment, as a click does, without
    // the action.
    void step(bool up);
    // The upper and lower arrow's rectangles.
    Rect upRect() const;
    Rect downRect() const;

    std::string kind() const override { return "stepper"; }
    Dictionary describe() const override;
    Value bindingValue(std::string_view binding) const override;
    void setBindingValue(std::string_view binding, const Value& value) override;
    void configure(const Dictionary& properties) override;

    void draw(GraphicsContext& context, const Rect& dirtyRect) override;
    void mouseDown(const Event& event) override;
    void mouseUp(const Event& event) override;

private:
    double min_ = 0, max_ = 59, increment_ = 1, value_ = 0;
    bool wraps_ = false;
    int pressed_ = 0;  // 1 up, -1 down
};

}  // namespace kit
