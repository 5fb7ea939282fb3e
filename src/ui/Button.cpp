#include "ui/Button.h"

namespace kit {

Button::Button(Rect frame, std::string title) : View(frame), title_(std::move(title)) {}

void Button::setTitle(std::string t) {
    title_ = std::move(t);
    setNeedsDisplay(true);
}

void Button::setImage(std::optional<Image> image) {
    image_ = std::move(image);
    setNeedsDisplay(true);
}

void Button::setEnabled(bool e) {
    enabled_ = e;
    setNeedsDisplay(true);
}

void Button::performClick() {
    if (!enabled_ || !action_) return;
    auto keep = shared_from_this();
    auto action = action_;
    action(*this);
}

void Button::draw(GraphicsContext& g, const Rect&) {
    Rect b = bounds();
    if (bordered_) {
        g.setFillColor(highlighted_ ? Color::lightGray() : Color::controlBackground());
        g.fillRoundedRect(b.insetBy(0.5, 0.5), 4, 4);
        g.setStrokeColor(Color::lightGray());
        g.setLineWidth(1);
        g.strokeRoundedRect(b.insetBy(0.5, 0.5), 4, 4);
    }
    if (image_ && !image_->isEmpty()) {
        Size s = image_->size();
        Rect r{b.midX() - s.width / 2, b.midY() - s.height / 2, s.width, s.height};
        image_->draw(g, r, std::nullopt, CompositingOperation::sourceOver, enabled_ ? 1.0 : 0.5);
    } else if (!title_.empty()) {
        TextAttributes a;
        a.font = Font::systemFont(Font::systemFontSize());
        a.color = enabled_ ? Color::label() : Color::secondaryLabel();
        a.alignment = TextAlignment::center;
        a.lineBreakMode = LineBreakMode::truncatingTail;
        double h = a.font.lineHeight();
        drawText(g, title_, {b.minX(), b.midY() - h / 2, b.width(), h}, a);
    }
}

void Button::mouseDown(const Event&) {
    if (!enabled_) return;
    highlighted_ = true;
    setNeedsDisplay(true);
}

void Button::mouseDragged(const Event& event) {
    if (!enabled_) return;
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    bool inside = mouseInRect(p, bounds(), isFlipped());
    if (inside != highlighted_) {
        highlighted_ = inside;
        setNeedsDisplay(true);
    }
}

void Button::mouseUp(const Event& event) {
    if (!enabled_) return;
    highlighted_ = false;
    setNeedsDisplay(true);
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    if (mouseInRect(p, bounds(), isFlipped())) performClick();
}

}  // namespace kit
