/*
 * Draws a titled group box: a faintly filled, outlined rounded panel, with the title on one line
 * in the strip just past the panel's maxY edge.
 */
#include "ui/Box.h"

namespace kit {

namespace {
constexpr double kTitleHeight = 18;
}

Box::Box(Rect frame, std::string title) : Control(frame), title_(std::move(title)) {
    setFont(Font::systemFont(11));
}

void Box::setTitle(std::string t) {
    title_ = std::move(t);
    setNeedsDisplay(true);
}

Rect Box::panelRect() const {
    Rect b = bounds();
    // An empty title takes no strip. With height 100 and a title, the panel is 82 high; without a
    // title it is 100. The max keeps the height at 0 when the box is shorter than 18.
    double top = title_.empty() ? 0 : kTitleHeight;
    return {b.minX(), b.minY(), b.width(), std::max(0.0, b.height() - top)};
}

void Box::configure(const Dictionary& p) {
    Control::configure(p);
    if (auto t = stringIn(p, "title")) setTitle(*t);
}

void Box::draw(GraphicsContext& g, const Rect&) {
    Rect panel = panelRect();
    g.saveGraphicsState();
    g.setFillColor(Color(0, 0, 0, 0.04));
    g.fillRoundedRect(panel.insetBy(0.5, 0.5), 6, 6);
    g.setStrokeColor(Color(0, 0, 0, 0.1));
    g.setLineWidth(1);
    g.strokeRoundedRect(panel.insetBy(0.5, 0.5), 6, 6);
    g.restoreGraphicsState();
    if (!title_.empty())
        ControlStyle::drawLine(g, title_, {bounds().minX() + 4, panel.maxY(), bounds().width() - 8, kTitleHeight},
                               font(), Color::secondaryLabel());
}

}  // namespace kit
