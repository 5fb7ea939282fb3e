/*
 * Draws a progress bar or wheel from stored state. Each setter stores its value and marks the view
 * for redraw; draw reads that state and draws a still picture. fraction maps the value into 0..1
 * and drives both the bar's fill and the pie.
 */
#include "ui/ProgressIndicator.h"

#include <algorithm>
#include <cmath>

namespace kit {

void ProgressIndicator::setStyle(ProgressIndicatorStyle s) {
    style_ = s;
    setNeedsDisplay(true);
}
void ProgressIndicator::setIndeterminate(bool on) {
    indeterminate_ = on;
    setNeedsDisplay(true);
}
void ProgressIndicator::setMinValue(double v) {
    min_ = v;
    setNeedsDisplay(true);
}
void ProgressIndicator::setMaxValue(double v) {
    max_ = v;
    setNeedsDisplay(true);
}
void ProgressIndicator::setDoubleValue(double v) {
    value_ = v;
    setNeedsDisplay(true);
}
void ProgressIndicator::setDisplayedWhenStopped(bool on) {
    displayedWhenStopped_ = on;
    setNeedsDisplay(true);
}
void ProgressIndicator::startAnimation() {
    animating_ = true;
    setNeedsDisplay(true);
}
void ProgressIndicator::stopAnimation() {
    animating_ = false;
    setNeedsDisplay(true);
}

double ProgressIndicator::fraction() const {
    // The negated test also catches NaN bounds. Example: min 0, max 100, value 150 gives 1.
    if (!(max_ > min_)) return 0;
    return std::clamp((value_ - min_) / (max_ - min_), 0.0, 1.0);
}

void ProgressIndicator::draw(GraphicsContext& g, const Rect&) {
    // A stopped indicator that is not displayed when stopped draws nothing.
    if (!animating_ && !displayedWhenStopped_) return;
    Rect b = bounds();
    const Color track = Color(0, 0, 0, 0.15), ink = Color::selectedContentBackground();
    if (style_ == ProgressIndicatorStyle::bar) {
        Rect bar{b.minX(), b.midY() - 3, b.width(), 6};
        g.setFillColor(track);
        g.fillRoundedRect(bar, 3, 3);
        if (!indeterminate_) {
            g.setFillColor(ink);
            // With a 200-wide bar at fraction 0.25, the fill is 50 wide.
            g.fillRoundedRect({bar.minX(), bar.minY(), bar.width() * fraction(), bar.height()}, 3, 3);
        }
        return;
    }
    double r = std::min(b.width(), b.height()) / 2 - 1;
    Point c{b.midX(), b.midY()};
    if (indeterminate_) {
        g.setLineWidth(std::max(1.0, r / 5));
        for (int i = 0; i < 12; ++i) {
            // Twelve spokes, 30 degrees apart clockwise from the top; alpha falls from 0.92 at i =
            // 0 to 0.26 at i = 11.
            double a = M_PI / 2 - i * M_PI / 6;
            g.setStrokeColor(Color(0, 0, 0, 0.2 + 0.06 * (12 - i)));
            g.strokeLine({c.x + std::cos(a) * r * 0.5, c.y + std::sin(a) * r * 0.5},
                         {c.x + std::cos(a) * r, c.y + std::sin(a) * r});
        }
        return;
    }
    g.setFillColor(track);
    g.fillOval({c.x - r, c.y - r, 2 * r, 2 * r});
    double f = fraction();
    if (f <= 0) return;
    // A pie from twelve o'clock, clockwise (y up: decreasing angles).
    Path pie;
    pie.moveTo(c);
    // More fill gets more segments, never fewer than 2: f = 0.5 gives 32.
    const int steps = std::max(2, int(std::ceil(f * 64)));
    for (int i = 0; i <= steps; ++i) {
        double a = M_PI / 2 - 2 * M_PI * f * i / steps;
        pie.lineTo({c.x + std::cos(a) * r, c.y + std::sin(a) * r});
    }
    pie.closePath();
    g.setFillColor(ink);
    g.fill(pie);
}

}  // namespace kit
