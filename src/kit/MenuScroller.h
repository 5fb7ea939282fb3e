#pragma once
// Where a menu lies on its screen and which of its items show.
//
// A menu stays inside the visible frame of its screen (below the menu bar,
// clear of the Dock). A menu taller than that frame is as tall as the frame
// and scrolls: while items are hidden above, an arrow strip stands at its top
// edge; while items are hidden below, one stands at its bottom edge. The
// arrows cover the items under them; an item shows (can be highlighted and
// clicked) only where it lies between them.
//
// Coordinates are top-left (y grows downwards), as the window system's menu
// tracking uses them. Content coordinates count from the top of the menu's
// content (its first padding) when it is not scrolled.
//
// The cost of every question is at most linear in the items; finding the item
// at a point is logarithmic.

#include <cstddef>
#include <optional>
#include <vector>

#include "kit/Geometry.h"
#include "kit/Path.h"

namespace kit {

class MenuScroller {
public:
    // The height of an arrow strip.
    static constexpr double kArrowHeight = 20;
    // While the pointer rests on an arrow the menu scrolls by kScrollStep
    // points every kScrollInterval seconds.
    static constexpr double kScrollStep = 22;
    static constexpr double kScrollInterval = 0.1;

    enum class Arrow { none, up, down };

    MenuScroller() = default;
    // The items' heights top to bottom, the padding above the first item and
    // below the last, and the menu's width. The menu lies at the origin until
    // placed.
    MenuScroller(const std::vector<double>& itemHeights, double padding, double width);

    // The height of everything: both paddings and every item.
    double contentHeight() const { return contentHeight_; }
    std::size_t numberOfItems() const { return tops_.size(); }

    // Placing the menu (the offset goes back to 0). `visible` is the visible
    // frame of the screen the menu opens on.
    // With its top-left corner at the point (a contextual menu): moved left
    // when it would pass the right edge; opening upwards (its bottom at the
    // point) when there is no room below but room above; with room for it on
    // neither side, at the top of the visible frame (then it may lie under
    // the point).
    void placeAtPoint(Point p, const Rect& visible);
    // Below a rectangle (a title of the menu bar), its top `gap` points
    // under it, as tall as the room down to the bottom of the visible frame
    // at most.
    void placeBelow(const Rect& from, double gap, const Rect& visible);
    // Above a rectangle (an icon of the Dock), its bottom `gap` points over
    // it, as tall as the room up to the top of the visible frame at most.
    void placeAbove(const Rect& from, double gap, const Rect& visible);
    // With item `index`'s top-left corner at the point (the list of a pop-up
    // button, its selected item over the button): moved left when it would
    // pass the right edge, and up or down to stay inside the visible frame.
    // A menu taller than the frame is as tall as the frame and scrolled to
    // keep the item at the point, as far as it scrolls, and in sight.
    void placeItemAt(std::size_t index, Point p, const Rect& visible);

    const Rect& frame() const { return frame_; }

    // Scrolling: how far the content is scrolled up, 0 ... maxOffset().
    double offset() const { return offset_; }
    double maxOffset() const;
    bool scrolls() const { return maxOffset() > 0; }
    bool showsUpArrow() const { return offset_ > 0; }
    bool showsDownArrow() const { return offset_ < maxOffset(); }
    // The arrow strips (empty when not shown).
    Rect upArrowRect() const;
    Rect downArrowRect() const;
    // The part of the frame between the arrows shown: where items show.
    Rect itemsRect() const;
    Arrow arrowAt(Point p) const;

    // Where item `index` lies now (it may lie outside the frame when scrolled
    // out of sight). An empty rectangle for an index out of range.
    Rect itemRect(std::size_t index) const;
    // Where every item lies now, top to bottom.
    std::vector<Rect> itemRects() const;
    // Whether the whole item shows between the arrows.
    bool isItemInSight(std::size_t index) const;
    // The first and the last item that show wholly (none when none does).
    std::optional<std::pair<std::size_t, std::size_t>> itemsInSight() const;
    // The item that shows at the point (never one under an arrow).
    std::optional<std::size_t> itemAt(Point p) const;

    // Scrolls by `points` (positive: the content moves up, showing what lies
    // below), within 0 ... maxOffset(). Answers whether the offset changed.
    bool scrollBy(double points);
    // Sets the offset (clamped).
    void setOffset(double offset);
    // Scrolls the least that brings the whole item between the arrows.
    void scrollToShow(std::size_t index);
    // One step of the arrow under the pointer: up or down by kScrollStep.
    bool scrollStep(Arrow arrow);

    // The triangle drawn in an arrow strip, in the drawing's own coordinates:
    // its tip towards the strip's minY edge when `towardsMinY`, else towards
    // its maxY edge (the way the hidden items lie).
    static Path arrowShape(const Rect& strip, bool towardsMinY);

private:
    std::vector<double> tops_;     // content coordinates of each item's top
    std::vector<double> heights_;
    double padding_ = 0;
    double contentHeight_ = 0;
    Rect frame_;
    double offset_ = 0;
};

}  // namespace kit
