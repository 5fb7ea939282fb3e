/*
 * Places a menu's frame on its screen and answers which items show as its content scrolls. The
 * constructor fixes each item's top in content coordinates once. Every later question maps a
 * content position to the screen as frame top plus content position minus offset_. The place
 * methods set frame_ and put offset_ back to 0, while scrolling changes only offset_, clamped to 0
 * ... maxOffset(). That bound depends on the frame's height, so a menu is placed before it is
 * scrolled. The arrow strips follow from offset_ alone and narrow itemsRect(), which decides what
 * shows and what can be hit.
 */
#include "kit/MenuScroller.h"

#include <algorithm>
#include <cmath>

namespace kit {

namespace {
// Positions are sums of item heights: compare them with a little room.
constexpr double kSlack = 1e-6;
}  // namespace

MenuScroller::MenuScroller(const std::vector<double>& itemHeights, double padding, double width)
    : heights_(itemHeights), padding_(padding) {
    tops_.reserve(heights_.size());
    double y = padding_;
    // Negative heights become 0 so that tops_ never decreases, as the binary searches in
    // itemsInSight and itemAt need; heights {20, -5, 30} with padding 4 give tops {4, 24, 24} and
    // a content height of 58.
    for (double& h : heights_) {
        h = std::max(0.0, h);
        tops_.push_back(y);
        y += h;
    }
    contentHeight_ = y + padding_;
    frame_ = Rect(0, 0, width, contentHeight_);
}

namespace {
// The height a menu takes in `room` points: all of it when it fits (or when
// there is no room to speak of, as with no screen), else the room.
double fittedHeight(double content, double room) { return room > 0 ? std::min(content, room) : content; }

// Moved left (then right) to stay within the visible frame's width.
double fittedX(double x, double width, const Rect& visible) {
    if (visible.isEmpty()) return x;
    if (x + width > visible.maxX()) x = visible.maxX() - width;
    // Applied after the move left, so a menu wider than the visible frame keeps its left edge in
    // view: visible x 0 ... 100, width 120, x 50 gives -20, then 0.
    return std::max(x, visible.minX());
}
}  // namespace

void MenuScroller::placeAtPoint(Point p, const Rect& visible) {
    offset_ = 0;
    const double width = frame_.width();
    if (visible.isEmpty()) {
        frame_ = Rect(p.x, p.y, width, contentHeight_);
        return;
    }
    const double height = fittedHeight(contentHeight_, visible.height());
    const double y = std::clamp(p.y, visible.minY(), visible.maxY());
    double top;
    // With visible y 0 ... 800, height 300 and the point at y 700, the room below (100) is too
    // small but the room above (700) fits, so the top is 400.
    if (height <= visible.maxY() - y + kSlack) top = y;               // below the point
    else if (height <= y - visible.minY() + kSlack) top = y - height;  // above it
    else top = visible.minY();                                       // as high as it goes
    frame_ = Rect(fittedX(p.x, width, visible), top, width, height);
}

void MenuScroller::placeBelow(const Rect& from, double gap, const Rect& visible) {
    offset_ = 0;
    const double width = frame_.width();
    const double top = from.maxY() + gap;
    // A room of zero or less keeps the whole content height in fittedHeight, as it does when there
    // is no visible frame.
    const double room = visible.isEmpty() ? 0 : visible.maxY() - top;
    frame_ = Rect(fittedX(from.minX(), width, visible), top, width, fittedHeight(contentHeight_, room));
}

void MenuScroller::placeAbove(const Rect& from, double gap, const Rect& visible) {
    offset_ = 0;
    const double width = frame_.width();
    const double bottom = from.minY() - gap;
    const double room = visible.isEmpty() ? 0 : bottom - visible.minY();
    const double height = fittedHeight(contentHeight_, room);
    // The bottom stays `gap` over the rectangle whatever height the room allows; only the top
    // moves.
    frame_ = Rect(fittedX(from.minX(), width, visible), bottom - height, width, height);
}

void MenuScroller::placeItemAt(std::size_t index, Point p, const Rect& visible) {
    offset_ = 0;
    const double width = frame_.width();
    // An index out of range counts as a top of 0, putting the frame's own top at the point.
    const double itemTop = index < tops_.size() ? tops_[index] : 0;
    if (visible.isEmpty()) {
        frame_ = Rect(p.x, p.y - itemTop, width, contentHeight_);
        return;
    }
    const double x = fittedX(p.x, width, visible);
    if (contentHeight_ <= visible.height()) {
        // With visible y 0 ... 800, content 300, item top 100 and the point at 700, the wanted top
        // 600 is clamped to 500 so the whole menu shows.
        const double top = std::clamp(p.y - itemTop, visible.minY(), visible.maxY() - contentHeight_);
        frame_ = Rect(x, top, width, contentHeight_);
        return;
    }
    frame_ = Rect(x, visible.minY(), width, visible.height());
    // Puts the item's top at the point; with visible top 25, item top 1000 and the point at 300
    // the offset is 725. scrollToShow then moves it out from under an arrow if needed.
    setOffset(itemTop - (p.y - visible.minY()));
    scrollToShow(index);
}

double MenuScroller::maxOffset() const { return std::max(0.0, contentHeight_ - frame_.height()); }

Rect MenuScroller::upArrowRect() const {
    if (!showsUpArrow()) return {};
    return Rect(frame_.minX(), frame_.minY(), frame_.width(), kArrowHeight);
}

Rect MenuScroller::downArrowRect() const {
    if (!showsDownArrow()) return {};
    return Rect(frame_.minX(), frame_.maxY() - kArrowHeight, frame_.width(), kArrowHeight);
}

Rect MenuScroller::itemsRect() const {
    double top = frame_.minY(), bottom = frame_.maxY();
    if (showsUpArrow()) top += kArrowHeight;
    if (showsDownArrow()) bottom -= kArrowHeight;
    // The floor at 0 keeps the height valid when the frame is shorter than both strips together.
    return Rect(frame_.minX(), top, frame_.width(), std::max(0.0, bottom - top));
}

MenuScroller::Arrow MenuScroller::arrowAt(Point p) const {
    if (upArrowRect().contains(p)) return Arrow::up;
    if (downArrowRect().contains(p)) return Arrow::down;
    return Arrow::none;
}

Rect MenuScroller::itemRect(std::size_t index) const {
    if (index >= tops_.size()) return {};
    return Rect(frame_.minX(), frame_.minY() + tops_[index] - offset_, frame_.width(), heights_[index]);
}

std::vector<Rect> MenuScroller::itemRects() const {
    std::vector<Rect> rects;
    rects.reserve(tops_.size());
    for (std::size_t i = 0; i < tops_.size(); ++i) rects.push_back(itemRect(i));
    return rects;
}

bool MenuScroller::isItemInSight(std::size_t index) const {
    if (index >= tops_.size()) return false;
    const Rect r = itemRect(index), in = itemsRect();
    return r.minY() >= in.minY() - kSlack && r.maxY() <= in.maxY() + kSlack;
}

std::optional<std::pair<std::size_t, std::size_t>> MenuScroller::itemsInSight() const {
    const Rect in = itemsRect();
    // Content coordinates of the items' part of the frame.
    const double from = in.minY() - frame_.minY() + offset_ - kSlack;
    const double to = in.maxY() - frame_.minY() + offset_ + kSlack;
    // The first item starting at or below the items' top; the loop extends the range while each
    // whole item still ends above the bottom, and gives none when even the first does not.
    const auto first = std::size_t(std::lower_bound(tops_.begin(), tops_.end(), from) - tops_.begin());
    std::optional<std::pair<std::size_t, std::size_t>> range;
    for (std::size_t i = first; i < tops_.size() && tops_[i] + heights_[i] <= to; ++i)
        range = std::pair{first, i};
    return range;
}

std::optional<std::size_t> MenuScroller::itemAt(Point p) const {
    if (!itemsRect().contains(p) || tops_.empty()) return std::nullopt;
    const double y = p.y - frame_.minY() + offset_;
    auto it = std::upper_bound(tops_.begin(), tops_.end(), y);
    // upper_bound returns the first top above y, so the item before it is the one starting at or
    // above y.
    if (it == tops_.begin()) return std::nullopt;  // in the padding above the first
    const auto index = std::size_t(it - tops_.begin()) - 1;
    if (y >= tops_[index] + heights_[index]) return std::nullopt;  // in the padding below the last
    return index;
}

void MenuScroller::setOffset(double offset) { offset_ = std::clamp(offset, 0.0, maxOffset()); }

bool MenuScroller::scrollBy(double points) {
    const double before = offset_;
    setOffset(offset_ + points);
    // False when the offset was already at the end it was pushed towards, so an arrow's timer can
    // stop.
    return offset_ != before;
}

void MenuScroller::scrollToShow(std::size_t index) {
    if (index >= tops_.size() || isItemInSight(index)) return;
    const Rect r = itemRect(index), in = itemsRect();
    if (r.minY() < in.minY()) {
        // Up into sight: its top just under the top arrow, or no arrow at all.
        const double target = tops_[index] - kArrowHeight;
        setOffset(target > 0 ? target : 0);
    } else {
        // Down into sight: its bottom just over the bottom arrow, or no
        // arrow at all when that is the end.
        setOffset(tops_[index] + heights_[index] - (frame_.height() - kArrowHeight));
    }
}

bool MenuScroller::scrollStep(Arrow arrow) {
    if (arrow == Arrow::up) return scrollBy(-kScrollStep);
    if (arrow == Arrow::down) return scrollBy(kScrollStep);
    return false;
}

Path MenuScroller::arrowShape(const Rect& strip, bool towardsMinY) {
    // The triangle is 10 wide and 6 tall, centred in the strip.
    const double tip = towardsMinY ? strip.midY() - 3 : strip.midY() + 3;
    const double base = towardsMinY ? strip.midY() + 3 : strip.midY() - 3;
    Path arrow;
    arrow.moveTo({strip.midX() - 5, base});
    arrow.lineTo({strip.midX() + 5, base});
    arrow.lineTo({strip.midX(), tip});
    arrow.closePath();
    return arrow;
}

}  // namespace kit
