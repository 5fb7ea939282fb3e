#pragma once
// A vector path (the window system's Bézier path): lines, curves, rectangles,
// rounded rectangles and ovals in the coordinates of whatever context fills or
// strokes it, with a line width of its own.

#include <vector>

#include "kit/Geometry.h"

namespace kit {

class Path {
public:
    enum class ElementType { moveTo, lineTo, curveTo, closePath };
    struct Element {
        ElementType type;
        Point points[3];  // moveTo/lineTo: [0]; curveTo: control 1, control 2, end
    };

    Path() = default;

    static Path rect(const Rect& r);
    static Path oval(const Rect& r);
    static Path roundedRect(const Rect& r, double xRadius, double yRadius);
    static Path line(Point from, Point to);

    void moveTo(Point p);
    void lineTo(Point p);
    void curveTo(Point end, Point control1, Point control2);
    void closePath();
    void appendRect(const Rect& r);
    void appendOval(const Rect& r);
    void appendRoundedRect(const Rect& r, double xRadius, double yRadius);
    void append(const Path& other);

    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double w) { lineWidth_ = w; }

    const std::vector<Element>& elements() const { return elements_; }
    bool isEmpty() const { return elements_.empty(); }
    // The smallest rectangle holding every point (control points included).
    Rect bounds() const;

private:
    std::vector<Element> elements_;
    double lineWidth_ = 1;
};

}  // namespace kit
