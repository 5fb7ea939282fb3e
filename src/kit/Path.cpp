/*
 * Records a path as a flat list of elements. Each static maker starts an empty Path and calls the
 * matching append method, and each append method adds one closed subpath of moveTo, lineTo,
 * curveTo and closePath elements. Nothing is drawn here; bounds() reads the stored points back.
 */
#include "kit/Path.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {
// Control-point distance of a quarter circle drawn with one cubic curve.
constexpr double kKappa = 0.5522847498307936;
}  // namespace

Path Path::rect(const Rect& r) {
    Path p;
    p.appendRect(r);
    return p;
}

Path Path::oval(const Rect& r) {
    Path p;
    p.appendOval(r);
    return p;
}

Path Path::roundedRect(const Rect& r, double xRadius, double yRadius) {
    Path p;
    p.appendRoundedRect(r, xRadius, yRadius);
    return p;
}

Path Path::line(Point from, Point to) {
    Path p;
    p.moveTo(from);
    p.lineTo(to);
    return p;
}

void Path::moveTo(Point p) { elements_.push_back({ElementType::moveTo, {p, {}, {}}}); }
void Path::lineTo(Point p) { elements_.push_back({ElementType::lineTo, {p, {}, {}}}); }
// The end comes first among the arguments but last among the stored points, matching Element's
// order of control 1, control 2, end.
void Path::curveTo(Point end, Point control1, Point control2) {
    elements_.push_back({ElementType::curveTo, {control1, control2, end}});
}
void Path::closePath() { elements_.push_back({ElementType::closePath, {}}); }

void Path::appendRect(const Rect& r) {
    moveTo(r.origin);
    lineTo({r.maxX(), r.minY()});
    lineTo({r.maxX(), r.maxY()});
    lineTo({r.minX(), r.maxY()});
    closePath();
}

void Path::appendOval(const Rect& r) {
    // For a 100 by 50 rectangle at the origin, the centre is (50, 25) and the radii are 50 and 25.
    // The four curves run from the right middle through the other three side middles and back.
    double cx = r.midX(), cy = r.midY(), rx = r.width() / 2, ry = r.height() / 2;
    double kx = rx * kKappa, ky = ry * kKappa;
    moveTo({cx + rx, cy});
    curveTo({cx, cy + ry}, {cx + rx, cy + ky}, {cx + kx, cy + ry});
    curveTo({cx - rx, cy}, {cx - kx, cy + ry}, {cx - rx, cy + ky});
    curveTo({cx, cy - ry}, {cx - rx, cy - ky}, {cx - kx, cy - ry});
    curveTo({cx + rx, cy}, {cx + kx, cy - ry}, {cx + rx, cy - ky});
    closePath();
}

void Path::appendRoundedRect(const Rect& r, double xRadius, double yRadius) {
    // Each radius is held to half its side, so the corners cannot overlap: a 20 by 10 rectangle
    // asked for radius 8 gets 8 and 5. A zero or negative radius gives the plain rectangle.
    double rx = std::clamp(xRadius, 0.0, r.width() / 2), ry = std::clamp(yRadius, 0.0, r.height() / 2);
    if (rx <= 0 || ry <= 0) {
        appendRect(r);
        return;
    }
    // kx and ky are how far each corner curve's control points sit from the corner along its two
    // edges.
    double kx = rx * (1 - kKappa), ky = ry * (1 - kKappa);
    double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
    moveTo({x0 + rx, y0});
    lineTo({x1 - rx, y0});
    curveTo({x1, y0 + ry}, {x1 - kx, y0}, {x1, y0 + ky});
    lineTo({x1, y1 - ry});
    curveTo({x1 - rx, y1}, {x1, y1 - ky}, {x1 - kx, y1});
    lineTo({x0 + rx, y1});
    curveTo({x0, y1 - ry}, {x0 + kx, y1}, {x0, y1 - ky});
    lineTo({x0, y0 + ry});
    curveTo({x0 + rx, y0}, {x0, y0 + ky}, {x0 + kx, y0});
    closePath();
}

void Path::append(const Path& other) {
    elements_.insert(elements_.end(), other.elements_.begin(), other.elements_.end());
}

Rect Path::bounds() const {
    bool any = false;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    auto add = [&](Point p) {
        // The first point seeds all four bounds, so a path lying wholly at negative coordinates is
        // not stretched out to 0.
        if (!any) {
            x0 = x1 = p.x;
            y0 = y1 = p.y;
            any = true;
        }
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    };
    for (auto& e : elements_) {
        if (e.type == ElementType::closePath) continue;
        int n = e.type == ElementType::curveTo ? 3 : 1;
        for (int i = 0; i < n; ++i) add(e.points[i]);
    }
    // A path with no points, whether empty or holding only closePath elements, gives the zero
    // Rect.
    return any ? Rect{x0, y0, x1 - x0, y1 - y0} : Rect{};
}

}  // namespace kit
