/*
 * Builds and lays out a window's title bar. setUp makes three circular standard buttons at fixed
 * horizontal steps, plus a document-icon button that starts hidden. layoutButtons re-centres them
 * in the bar's height whenever the frame size changes. titleLayout works out where the icon and
 * the title sit, so layoutDocumentIcon, titleGroupRect and draw all place them the same way. The
 * title is measured and drawn with the same system font at the system size.
 */
#include "ui/TitleBarView.h"

#include <algorithm>

#include "kit/TextLayout.h"
#include "ui/Sheet.h"
#include "ui/Window.h"

namespace kit {

namespace {

// With these values the buttons sit at x = 7, 27 and 47, each 12 points square.
constexpr double kButtonSize = 12;
constexpr double kFirstButtonX = 7;
constexpr double kButtonSpacing = 20;
constexpr double kTitleIconSize = 16;

// A coloured circle; grey while its window is inactive or it is disabled,
// and the close button too while a sheet hangs from its window.
class StandardButton : public Button {
public:
    StandardButton(Rect frame, Color active, bool closes) : Button(frame), active_(active), closes_(closes) {
        setBordered(false);
    }

    void draw(GraphicsContext& g, const Rect&) override {
        auto w = window();
        bool windowActive = w && w->drawsActive();
        // The close button draws grey while a sheet is attached to its window, even when the
        // button itself is enabled.
        bool enabled = isEnabled() && !(closes_ && w && attachedSheet(*w));
        Rect r = bounds().insetBy(0.5, 0.5);
        Color fill = enabled && windowActive ? active_ : Color::rgb255(205, 205, 205);
        // A pressed button shows its fill with each colour component cut to 80%.
        if (isHighlighted()) fill = Color(fill.red * 0.8, fill.green * 0.8, fill.blue * 0.8);
        g.setFillColor(fill);
        g.fillOval(r);
        g.setStrokeColor(Color(0, 0, 0, 0.2));
        g.setLineWidth(0.5);
        g.strokeOval(r);
    }

private:
    Color active_;
    bool closes_;
};

}  // namespace

TitleBarView::TitleBarView(Rect frame) : View(frame) {
    setAutoresizingMask(viewWidthSizable | viewMinYMargin);
}

void TitleBarView::setUp(unsigned styleMask) {
    // This centres the buttons in the bar's height; a 22-point bar gives (22 − 12) / 2 = 5.
    double y = (frame().height() - kButtonSize) / 2;
    auto make = [&](int i, Color c, bool enabled) {
        auto b = std::make_shared<StandardButton>(
            Rect{kFirstButtonX + i * kButtonSpacing, y, kButtonSize, kButtonSize}, c, i == 0);
        b->setEnabled(enabled);
        b->setAutoresizingMask(viewMinYMargin);
        addSubview(b);
        return b;
    };
    close_ = make(0, Color::systemRed(), styleMask & windowStyleClosable);
    miniaturize_ = make(1, Color::systemYellow(), styleMask & windowStyleMiniaturizable);
    zoom_ = make(2, Color::systemGreen(), styleMask & windowStyleResizable);
    // The icon's x of 0 is temporary until layoutDocumentIcon moves it before the title.
    documentIcon_ = std::make_shared<Button>(Rect{0, (frame().height() - kTitleIconSize) / 2, kTitleIconSize, kTitleIconSize});
    documentIcon_->setBordered(false);
    documentIcon_->setHidden(true);
    addSubview(documentIcon_);
}

// The document icon and the title are centred together in the space beside
// the buttons; a title too long for it is cut at the tail.
TitleBarView::TitleLayout TitleBarView::titleLayout() const {
    auto w = window();
    bool icon = documentIcon_ && documentIcon_->image() && !documentIcon_->image()->isEmpty();
    // The space for the buttons, 7 + 3 × 20 = 67, is kept free on both sides, so the title stays
    // centred on the whole bar. For example, a 400-wide bar with an icon and a 100-wide title
    // gives available 266, iconSpace 20 and groupLeft max(67, 200 − 60) = 140, so iconX is 140 and
    // titleX is 160.
    double left = kFirstButtonX + 3 * kButtonSpacing;
    double available = std::max(0.0, bounds().width() - 2 * left);
    double iconSpace = icon ? kTitleIconSize + 4 : 0;
    double titleWidth = w ? Font::systemFont(Font::systemFontSize()).widthOfText(w->title()) : 0;
    // The title is cut down to whatever room the icon leaves, and never to less than zero.
    double shown = std::min(titleWidth, std::max(0.0, available - iconSpace));
    // The group is clamped so that it never starts over the buttons, even when it cannot be
    // centred.
    double groupLeft = std::max(left, bounds().midX() - (shown + iconSpace) / 2);
    return {groupLeft, groupLeft + iconSpace, shown};
}

void TitleBarView::layoutDocumentIcon() {
    if (!documentIcon_) return;
    bool shown = documentIcon_->image() && !documentIcon_->image()->isEmpty();
    documentIcon_->setHidden(!shown);
    documentIcon_->setFrameOrigin({titleLayout().iconX, (frame().height() - kTitleIconSize) / 2});
}

Rect TitleBarView::titleGroupRect() const {
    const TitleLayout l = titleLayout();
    const double right = l.titleX + l.titleWidth;
    // This is only reached with no icon and a zero title width (no window or an empty title),
    // which gives an empty rect.
    if (right <= l.iconX) return {};
    return {l.iconX, 0, right - l.iconX, bounds().height()};
}

void TitleBarView::layoutButtons() {
    const double y = (frame().height() - kButtonSize) / 2;
    // Each button keeps its x; only its vertical position is recomputed.
    for (auto* b : {&close_, &miniaturize_, &zoom_})
        if (*b) (*b)->setFrameOrigin({(*b)->frame().minX(), y});
    layoutDocumentIcon();
}

// A width change moves the centred title group, so the icon is placed again along with the
// buttons.
void TitleBarView::frameSizeChanged(Size) { layoutButtons(); }

void TitleBarView::draw(GraphicsContext& g, const Rect&) {
    auto w = window();
    bool active = w && w->drawsActive();
    Rect b = bounds();
    g.setFillColor(Color::titleBar(active));
    g.fillRect(b);
    g.setStrokeColor(Color::rgb255(200, 200, 200));
    g.setLineWidth(1);
    g.strokeLine({b.minX(), b.minY() + 0.5}, {b.maxX(), b.minY() + 0.5});
    // The background and the separator line are always drawn; the text is drawn only when there is
    // a title.
    if (!w || w->title().empty()) return;
    TextAttributes a;
    a.font = Font::systemFont(Font::systemFontSize());
    a.color = active ? Color::label() : Color::secondaryLabel();
    a.alignment = TextAlignment::left;
    a.lineBreakMode = LineBreakMode::truncatingTail;
    // The text rect is one line tall and centred vertically on the bar's middle.
    double h = a.font.lineHeight();
    TitleLayout l = titleLayout();
    // A pixel of slack so that a title that fits is not cut.
    drawText(g, w->title(), {l.titleX, b.midY() - h / 2, l.titleWidth + 1, h}, a);
}

}  // namespace kit
