/*
 * Scrolls a document view inside a ClipView whose bounds origin is the scroll position, and with
 * the legacy style draws and drives a VerticalScroller at the right edge. verticalGeometry turns
 * the clip bounds into the scroller's top-down offset, and setVerticalOffset turns an offset back
 * into a bounds origin. Every scroll (scroller, wheel, scrollToTop) ends in scrollToPoint, which
 * clamps to the document. tile reshapes the clip view whenever the frame or the scroller settings
 * change.
 */
#include "ui/ScrollView.h"

#include <algorithm>

namespace kit {

void ClipView::draw(GraphicsContext& g, const Rect&) {
    if (!drawsBackground_) return;
    g.saveGraphicsState();
    g.setFillColor(backgroundColor_);
    g.fillRect(bounds());
    g.restoreGraphicsState();
}

ScrollView::ScrollView(Rect frame) : View(frame) {}

std::shared_ptr<ScrollView> ScrollView::make(Rect frame) {
    auto s = std::make_shared<ScrollView>(frame);
    // The clip view starts at the scroll view's size, and its mask makes it resize with it.
    s->clip_ = std::make_shared<ClipView>(Rect{0, 0, frame.width(), frame.height()});
    s->clip_->setAutoresizingMask(viewWidthSizable | viewHeightSizable);
    s->addSubview(s->clip_);
    return s;
}

void ScrollView::setDocumentView(const std::shared_ptr<View>& view) {
    if (!clip_) {
        clip_ = std::make_shared<ClipView>(bounds());
        clip_->setAutoresizingMask(viewWidthSizable | viewHeightSizable);
        addSubview(clip_);
    }
    // The document is the clip view's first subview, so the old one leaves before the new one is
    // added; the scroll origin then resets to (0, 0).
    if (auto old = clip_->documentView()) old->removeFromSuperview();
    if (view) clip_->addSubview(view);
    clip_->setBoundsOrigin({0, 0});
}

void ScrollView::setDrawsBackground(bool on) {
    if (clip_) clip_->setDrawsBackground(on);
    setNeedsDisplay(true);
}

void ScrollView::setBackgroundColor(const Color& c) {
    if (clip_) clip_->setBackgroundColor(c);
    setNeedsDisplay(true);
}

void ScrollView::scrollToPoint(Point p) {
    auto doc = documentView();
    if (!clip_ || !doc) return;
    Rect d = doc->frame();
    Size c = clip_->bounds().size;
    // The upper bound is raised to the lower one when the document is smaller than the clip view,
    // as std::clamp needs: a document 100 high in a clip 200 high pins y at minY.
    p.x = std::clamp(p.x, d.minX(), std::max(d.minX(), d.maxX() - c.width));
    p.y = std::clamp(p.y, d.minY(), std::max(d.minY(), d.maxY() - c.height));
    clip_->setBoundsOrigin(p);
}

Rect ScrollView::documentVisibleRect() const {
    auto doc = documentView();
    if (!clip_ || !doc) return {};
    return doc->convertRectFromView(clip_->bounds(), clip_.get()).intersection(doc->bounds());
}

void ScrollView::frameSizeChanged(Size) { tile(); }

void ScrollView::tile() {
    if (!clip_) return;
    Rect b = bounds();
    // A legacy vertical scroller keeps a 1-point border on each side and takes scrollerWidth from
    // the clip's width, never below 0; overlay scrollers leave the whole bounds to the clip view.
    if (scrollerStyle_ == ScrollerStyle::legacy && vertical_ && border_ != BorderType::noBorder) b = b.insetBy(1, 1);
    if (scrollerStyle_ == ScrollerStyle::legacy && vertical_) b.size.width = std::max(0.0, b.width() - scrollerWidth);
    clip_->setFrame(b);
    setNeedsDisplay(true);
}

bool ScrollView::showsVerticalScroller() const {
    if (scrollerStyle_ != ScrollerStyle::legacy || !vertical_ || !clip_) return false;
    auto doc = documentView();
    if (!doc) return !autohides_;
    return !autohides_ || doc->frame().height() > clip_->bounds().height();
}

Rect ScrollView::trackRect() const {
    Rect b = bounds();
    if (border_ != BorderType::noBorder) b = b.insetBy(1, 1);
    return {b.maxX() - scrollerWidth, b.minY(), scrollerWidth, b.height()};
}

VerticalScroller::Geometry ScrollView::verticalGeometry() const {
    auto doc = documentView();
    if (!doc || !clip_) return {trackRect(), 0, 0, 0};
    const Rect visible = clip_->bounds();
    // The offset counts down from the top: a document spanning y 0..1000, with the clip showing
    // 800..1000, gives offset 0.
    return {trackRect(), doc->frame().height(), visible.height(), doc->frame().maxY() - visible.maxY()};
}

void ScrollView::setVerticalOffset(double offset) {
    auto doc = documentView();
    if (!doc || !clip_) return;
    const double range = std::max(0.0, doc->frame().height() - clip_->bounds().height());
    // Y grows upward, so offset 0 maps to minY + range: a document 1000 high in a clip 200 high
    // has range 800, and offset 0 puts the origin at 800, the top.
    scrollToPoint({clip_->bounds().minX(), doc->frame().minY() + range - std::clamp(offset, 0.0, range)});
    setNeedsDisplay(true);
}

void ScrollView::scrollToTop() { setVerticalOffset(0); }

Rect ScrollView::verticalKnobRect() const {
    if (!showsVerticalScroller()) return {};
    return verticalGeometry().knobRect();
}

void ScrollView::draw(GraphicsContext& g, const Rect&) {
    if (border_ != BorderType::noBorder) {
        g.saveGraphicsState();
        g.setStrokeColor(Color(0, 0, 0, 0.2));
        g.setLineWidth(1);
        g.strokeRect(bounds().insetBy(0.5, 0.5));
        g.restoreGraphicsState();
    }
    if (showsVerticalScroller()) scroller_.draw(g, verticalGeometry());
}

void ScrollView::mouseDown(const Event& event) {
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    if (!showsVerticalScroller() || !trackRect().contains(p)) {
        View::mouseDown(event);
        return;
    }
    // A press on the knob starts a drag and yields no offset; a press elsewhere in the track
    // pages.
    if (auto offset = scroller_.mouseDown(p, verticalGeometry())) setVerticalOffset(*offset);
    setNeedsDisplay(true);
}

void ScrollView::mouseDragged(const Event& event) {
    if (!scroller_.isDragging()) {
        View::mouseDragged(event);
        return;
    }
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    if (auto offset = scroller_.mouseDragged(p, verticalGeometry())) setVerticalOffset(*offset);
}

void ScrollView::mouseUp(const Event& event) {
    if (!scroller_.mouseUp()) {
        View::mouseUp(event);
        return;
    }
    setNeedsDisplay(true);
}

void ScrollView::scrollWheel(const Event& event) {
    auto doc = documentView();
    if (!doc || !clip_ || !vertical_) {
        View::scrollWheel(event);
        return;
    }
    // A zero data1 counts as 3 lines, at 10 points a line, so 30 points; scrollToPoint keeps the
    // result within the document.
    double lines = event.data1() != 0 ? double(event.data1()) : 3;
    scrollToPoint({clip_->bounds().minX(), clip_->bounds().minY() + lines * 10});
    setNeedsDisplay(true);
}

}  // namespace kit
