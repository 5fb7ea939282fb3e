#pragma once
// Points, sizes and rectangles in points (double precision), as the window
// system and the accessibility interface use them.
//
// Two global coordinate systems are in use, both with x growing to the right:
// - bottom-left: origin at the bottom-left corner of screen 0 (the screen that
//   holds the menu bar), y growing upwards. Screen frames, window frames of our
//   own windows, event locations of application events and the pointer
//   location are in these coordinates.
// - top-left: origin at the top-left corner of screen 0, y growing downwards.
//   Accessibility positions and frames, window-list bounds, window-image
//   rectangles and posted (synthetic) events are in these coordinates.
// flipY() and flipRect() turn one into the other against the frame of screen 0
// (any screen frame can be passed; the callers say which one they use).

#include <algorithm>
#include <charconv>
#include <string>

namespace kit {

struct Point {
    double x = 0;
    double y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

struct Rect {
    Point origin;
    Size size;

    Rect() = default;
    Rect(Point o, Size s) : origin(o), size(s) {}
    Rect(double x, double y, double width, double height) : origin{x, y}, size{width, height} {}

    double minX() const { return origin.x; }
    double minY() const { return origin.y; }
    double maxX() const { return origin.x + size.width; }
    double maxY() const { return origin.y + size.height; }
    double midX() const { return origin.x + size.width / 2; }
    double midY() const { return origin.y + size.height / 2; }
    double width() const { return size.width; }
    double height() const { return size.height; }

    // No area: a width or height of zero or less.
    bool isEmpty() const { return !(size.width > 0) || !(size.height > 0); }

    // The minimum edges belong to the rectangle, the maximum edges do not:
    // minX <= x < maxX and minY <= y < maxY. An empty rectangle contains nothing.
    bool contains(Point p) const {
        return !isEmpty() && p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }

    // True when the two rectangles share some area (touching edges do not count).
    bool intersects(const Rect& r) const {
        return !isEmpty() && !r.isEmpty() && minX() < r.maxX() && r.minX() < maxX() && minY() < r.maxY() &&
               r.minY() < maxY();
    }

    // The common area, or the zero rectangle when there is none.
    Rect intersection(const Rect& r) const {
        if (!intersects(r)) return {};
        double x0 = std::max(minX(), r.minX()), y0 = std::max(minY(), r.minY());
        double x1 = std::min(maxX(), r.maxX()), y1 = std::min(maxY(), r.maxY());
        return {x0, y0, x1 - x0, y1 - y0};
    }

    // The smallest rectangle holding both; an empty rectangle adds nothing.
    Rect unionWith(const Rect& r) const {
        if (isEmpty()) return r;
        if (r.isEmpty()) return *this;
        double x0 = std::min(minX(), r.minX()), y0 = std::min(minY(), r.minY());
        double x1 = std::max(maxX(), r.maxX()), y1 = std::max(maxY(), r.maxY());
        return {x0, y0, x1 - x0, y1 - y0};
    }

    // Moved in by dx on the left and right and dy at the bottom and top
    // (negative values grow it).
    Rect insetBy(double dx, double dy) const {
        return {origin.x + dx, origin.y + dy, size.width - 2 * dx, size.height - 2 * dy};
    }

    Rect offsetBy(double dx, double dy) const { return {origin.x + dx, origin.y + dy, size.width, size.height}; }

    friend bool operator==(const Rect&, const Rect&) = default;
};

// A y value turned between bottom-left and top-left coordinates against the
// frame F of a screen: y' = F.origin.y + F.height - y. Its own inverse.
inline double flipY(double y, const Rect& frameOfScreen0) {
    return frameOfScreen0.origin.y + frameOfScreen0.size.height - y;
}

inline Point flipPoint(Point p, const Rect& frameOfScreen0) { return {p.x, flipY(p.y, frameOfScreen0)}; }

// A rectangle turned between the two systems: the edge that was at the bottom
// is at the top afterwards, y' = F.origin.y + F.height - (y + height).
inline Rect flipRect(const Rect& r, const Rect& frameOfScreen0) {
    return {r.origin.x, flipY(r.maxY(), frameOfScreen0), r.size.width, r.size.height};
}

// The window system's mouse-in-rectangle test. In an unflipped rectangle
// (y upwards) the bottom edge is outside and the top edge inside:
// minX <= x < maxX and minY < y <= maxY. In a flipped one (y downwards):
// minX <= x < maxX and minY <= y < maxY.
inline bool mouseInRect(Point p, const Rect& r, bool flipped) {
    if (p.x < r.minX() || !(p.x < r.maxX())) return false;
    return flipped ? (p.y >= r.minY() && p.y < r.maxY()) : (p.y > r.minY() && p.y <= r.maxY());
}

namespace detail {
inline std::string shortNumber(double v) {
    char buf[32];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    return std::string(buf, res.ptr);
}
}  // namespace detail

// Text forms for log lines: "{10, 20}", "{300, 22.01}", "{{10, 20}, {300, 22.01}}".
inline std::string toString(Point p) {
    return "{" + detail::shortNumber(p.x) + ", " + detail::shortNumber(p.y) + "}";
}
inline std::string toString(Size s) {
    return "{" + detail::shortNumber(s.width) + ", " + detail::shortNumber(s.height) + "}";
}
inline std::string toString(const Rect& r) { return "{" + toString(r.origin) + ", " + toString(r.size) + "}"; }

}  // namespace kit
