#pragma once
// The vertical scroller that the toolkit's scrolling views (ScrollView's
// legacy scroller, an editable multi-line TextField, TableView) draw at the
// right edge of what they show: a track with a knob whose height is the part
// on view (at least 20 points) and whose place is the scroll position. A drag
// of the knob scrolls, a click in the track outside it pages towards the
// click. The view keeps its own scroll position and asks the scroller, with
// the geometry of the moment, what the position becomes.
//
// Offsets are points scrolled down from the top of the content: 0 shows the
// top, range() the bottom.
//
// Main thread only.

#include <optional>

#include "kit/Geometry.h"
#include "kit/GraphicsContext.h"

namespace kit {

class VerticalScroller {
public:
    struct Geometry {
        Rect track;          // in the view's coordinates
        double total = 0;    // the content's height
        double visible = 0;  // the height on view
        double offset = 0;   // points scrolled down from the top
        double range() const;
        // The knob, 8 points wide in the middle of the track; empty while
        // the whole content shows.
        Rect knobRect() const;
    };

    // A press at `p` in the track. On the knob a drag begins (and the offset
    // stays: nullopt); elsewhere the answer is the offset one page (the
    // visible height) towards the press. Nullopt as well when there is no knob.
    std::optional<double> mouseDown(Point p, const Geometry& geometry);
    // The offset that keeps the knob where the pointer holds it; nullopt
    // when no drag is going on.
    std::optional<double> mouseDragged(Point p, const Geometry& geometry) const;
    // Ends a drag; answers whether one was going on.
    bool mouseUp();
    bool isDragging() const { return dragging_; }

    // The track with its knob (a knob drawn darker while it is dragged).
    void draw(GraphicsContext& g, const Geometry& geometry) const;

private:
    bool dragging_ = false;
    double grab_ = 0;  // from the pointer up to the knob's top
};

}  // namespace kit
