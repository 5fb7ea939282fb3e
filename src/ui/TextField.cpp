#include "ui/TextField.h"

namespace kit {

namespace {
constexpr double kPadding = 2;
}

TextField::TextField(Rect frame, std::string text) : View(frame), text_(std::move(text)) {
    attributes_.lineBreakMode = LineBreakMode::truncatingTail;
}

std::shared_ptr<TextField> TextField::labelWithString(std::string text) {
    auto label = std::make_shared<TextField>(Rect{}, std::move(text));
    label->sizeToFit();
    return label;
}

void TextField::setStringValue(std::string text) {
    text_ = std::move(text);
    setNeedsDisplay(true);
}
void TextField::setFont(const Font& f) {
    attributes_.font = f;
    setNeedsDisplay(true);
}
void TextField::setTextColor(const Color& c) {
    attributes_.color = c;
    setNeedsDisplay(true);
}
void TextField::setAlignment(TextAlignment a) {
    attributes_.alignment = a;
    setNeedsDisplay(true);
}
void TextField::setLineBreakMode(LineBreakMode m) {
    attributes_.lineBreakMode = m;
    setNeedsDisplay(true);
}
void TextField::setDrawsBackground(bool on) {
    drawsBackground_ = on;
    setNeedsDisplay(true);
}
void TextField::setBackgroundColor(const Color& c) {
    backgroundColor_ = c;
    setNeedsDisplay(true);
}
void TextField::setBordered(bool on) {
    bordered_ = on;
    setNeedsDisplay(true);
}

Size TextField::intrinsicContentSize() const {
    Size s = attributes_.font.sizeOfText(text_);
    return {s.width + 2 * kPadding, s.height};
}

void TextField::draw(GraphicsContext& g, const Rect&) {
    Rect b = bounds();
    if (drawsBackground_) {
        g.setFillColor(backgroundColor_);
        g.fillRect(b);
    }
    if (bordered_) {
        g.setStrokeColor(Color::lightGray());
        g.setLineWidth(1);
        g.strokeRect(b.insetBy(0.5, 0.5));
    }
    TextLayout(text_, attributes_).draw(g, b.insetBy(kPadding, 0));
}

}  // namespace kit
