#pragma once
// A progress indicator: a bar or a spinning wheel, determinate (a value
// between a minimum and a maximum) or indeterminate. Drawn still: a
// determinate wheel fills clockwise from the top as its value grows; an
// indeterminate one draws its spokes. There is no animation of its own.
//
// Main thread only.

#include "ui/View.h"

namespace kit {

enum class ProgressIndicatorStyle { bar = 0, spinning = 1 };

class ProgressIndicator : public View {
public:
    explicit ProgressIndicator(Rect frame = {}) : View(frame) {}

    ProgressIndicatorStyle style() const { return style_; }
    void setStyle(ProgressIndicatorStyle s);
    bool isIndeterminate() const { return indeterminate_; }
    void setIndeterminate(bool on);
    double minValue() const { return min_; }
    void setMinValue(double v);
    double maxValue() const { return max_; }
    void setMaxValue(double v);
    double doubleValue() const { return value_; }
    void setDoubleValue(double v);
    void incrementBy(double delta) { setDoubleValue(value_ + delta); }
    bool usesThreadedAnimation() const { return threaded_; }
    void setUsesThreadedAnimation(bool on) { threaded_ = on; }
    bool isDisplayedWhenStopped() const { return displayedWhenStopped_; }
    void setDisplayedWhenStopped(bool on);
    bool isAnimating() const { return animating_; }
    void startAnimation();
    void stopAnimation();

    // The part done, 0..1 (0 when the range is empty).
    double fraction() const;
    void draw(GraphicsContext& context, const Rect& dirtyRect) override;

private:
    ProgressIndicatorStyle style_ = ProgressIndicatorStyle::bar;
    bool indeterminate_ = true;
    double min_ = 0;
    double max_ = 100;
    double value_ = 0;
    bool threaded_ = true;
    bool displayedWhenStopped_ = true;
    bool animating_ = false;
};

}  // namespace kit
