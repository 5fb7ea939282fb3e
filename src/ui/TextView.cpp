/*
 * Holds a text view's text, style runs and attributes, and lays them out only when asked. Each
 * setter that changes what the layout depends on (text, runs, font, alignment) drops the kept
 * LongTextLayout; colour, background and inset only ask for a redraw. layout() rebuilds it when it
 * is absent or the container width has changed, so draw and usedTextSize share one layout.
 */
#include "ui/TextView.h"

#include <algorithm>

namespace kit {

TextView::TextView(Rect frame, std::string text) : View(frame), text_(std::move(text)) {
    attributes_.font = Font::systemFont(12);
    attributes_.lineBreakMode = LineBreakMode::wordWrapping;
}

void TextView::setString(std::string text) {
    text_ = std::move(text);
    runs_.clear();
    layout_.reset();
    setNeedsDisplay(true);
}
void TextView::setAttributedString(std::string text, std::vector<TextRun> runs) {
    text_ = std::move(text);
    runs_ = std::move(runs);
    layout_.reset();
    setNeedsDisplay(true);
}
void TextView::setFont(const Font& f) {
    attributes_.font = f;
    layout_.reset();
    setNeedsDisplay(true);
}
void TextView::setTextColor(const Color& c) {
    attributes_.color = c;
    setNeedsDisplay(true);
}
void TextView::setAlignment(TextAlignment a) {
    attributes_.alignment = a;
    layout_.reset();
    setNeedsDisplay(true);
}
void TextView::setDrawsBackground(bool on) {
    drawsBackground_ = on;
    setNeedsDisplay(true);
}
void TextView::setBackgroundColor(const Color& c) {
    backgroundColor_ = c;
    setNeedsDisplay(true);
}
void TextView::setTextContainerInset(Size inset) {
    inset_ = inset;
    setNeedsDisplay(true);
}

Size TextView::containerSize() const {
    Size s = containerSize_;
    // Both insets come off the width and the result is clamped at 0. For example, a 100-point
    // frame with a 10-point inset gives an 80-point container.
    if (widthTracks_) s.width = std::max(0.0, frame().width() - 2 * inset_.width);
    if (heightTracks_) s.height = std::max(0.0, frame().height() - 2 * inset_.height);
    return s;
}

const LongTextLayout& TextView::layout() const {
    const double width = std::max(0.0, containerSize().width);
    // The width is the only thing checked, which is why the setters that change the text, runs,
    // font or alignment must reset layout_ themselves. An inset change needs no reset because it
    // shows up here as a new width.
    if (!layout_ || layout_->width() != width) layout_.emplace(text_, attributes_, width, runs_);
    return *layout_;
}

Size TextView::usedTextSize() const { return layout().size(); }

void TextView::draw(GraphicsContext& g, const Rect&) {
    Rect b = bounds();
    if (drawsBackground_) {
        g.setFillColor(backgroundColor_);
        g.fillRect(b);
    }
    Size c = containerSize();
    // A container height of 0 means unbounded, so the view's own height less both insets is used
    // instead.
    double height = c.height > 0 ? c.height : b.height() - 2 * inset_.height;
    // The colour is passed at draw time rather than built into the layout, which is why
    // setTextColor leaves layout_ alone.
    layout().draw(g, {inset_.width, inset_.height, c.width, std::max(0.0, height)}, attributes_.color);
}

}  // namespace kit
