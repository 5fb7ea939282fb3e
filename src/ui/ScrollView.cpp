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
    if (clip_) clip_->setFrame(bounds());
}

}  // namespace kit
