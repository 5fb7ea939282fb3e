/*
 * Computes a scroller's knob from the geometry a view passes in, and turns presses and drags into
 * new offsets. Only the drag state lives here, so the view stays the owner of the scroll position.
 */
#include "ui/Scroller.h"

#include <algorithm>
#include <utility>

namespace kit {

namespace {
constexpr double kKnobWidth = 8;
constexpr double kKnobMinimumHeight = 20;
}  // namespace

double VerticalScroller::Geometry::range() const { return std::max(0.0, total - visible); }

Rect VerticalScroller::Geometry::knobRect() const {
    if (track.isEmpty() || total <= visible || total <= 0) return {};
    // The knob height is the visible share of the track, at least 20: track 200, visible 200 and
    // total 1000 give 40, leaving 160 of travel; offset 400 of range 800 puts the knob halfway
    // down.
    const double h = std::max(kKnobMinimumHeight, track.height() * visible / total);
    const double travel = track.height() - h;
    const double f = std::clamp(offset / range(), 0.0, 1.0);
    return {track.minX() + (track.width() - kKnobWidth) / 2, track.maxY() - h - f * travel, kKnobWidth, h};
}

std::optional<double> VerticalScroller::mouseDown(Point p, const Geometry& geometry) {
    const Rect knob = geometry.knobRect();
    if (knob.isEmpty()) return std::nullopt;
    if (knob.contains(p)) {
        dragging_ = true;
        // grab_ keeps the distance from the pointer up to the knob's top, so a drag moves the knob
        // without a jump.
        grab_ = knob.maxY() - p.y;
        return std::nullopt;
    }
    const double page = geometry.visible;
    // A press above the knob (higher y) pages toward the top, a press below it toward the bottom,
    // clamped to 0..range.
    return std::clamp(geometry.offset + (p.y > knob.maxY() ? -page : page), 0.0, geometry.range());
}

std::optional<double> VerticalScroller::mouseDragged(Point p, const Geometry& geometry) const {
    if (!dragging_) return std::nullopt;
    const Rect knob = geometry.knobRect();
    const double travel = geometry.track.height() - knob.height();
    if (knob.isEmpty() || travel <= 0) return std::nullopt;
    const double knobTop = p.y + grab_;
    return std::clamp((geometry.track.maxY() - knobTop) / travel, 0.0, 1.0) * geometry.range();
}

bool VerticalScroller::mouseUp() { return std::exchange(dragging_, false); }

void VerticalScroller::draw(GraphicsContext& g, const Geometry& geometry) const {
    const Rect track = geometry.track;
    g.saveGraphicsState();
    g.setFillColor(Color::rgb255(250, 250, 250));
    g.fillRect(track);
    g.setFillColor(Color(0, 0, 0, 0.08));
    g.fillRect({track.minX(), track.minY(), 1, track.height()});
    if (const Rect knob = geometry.knobRect(); !knob.isEmpty()) {
        g.setFillColor(Color(0, 0, 0, dragging_ ? 0.5 : 0.35));
        g.fillRoundedRect(knob, knob.width() / 2, knob.width() / 2);
    }
    g.restoreGraphicsState();
}

}  // namespace kit
