#pragma once
// A scroll view: a clip view that shows part of a document view, with the
// scroller settings of the window system. Overlay scrollers (the default) are
// not drawn and take no room. With the legacy style and a vertical scroller,
// a scroller is drawn at the right edge (its track takes scrollerWidth points
// from the clip view) while the document is taller than the clip view: a drag
// of its knob or a click in its track scrolls, and so does the wheel.
//
// Main thread only.

#include <memory>

#include "kit/Color.h"
#include "ui/Scroller.h"
#include "ui/View.h"

namespace kit {

// The clip view of a scroll view: its bounds origin is the scroll position.
class ClipView : public View {
public:
    explicit ClipView(Rect frame = {}) : View(frame) {}
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool on) { drawsBackground_ = on; }
    Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const Color& c) { backgroundColor_ = c; }
    std::shared_ptr<View> documentView() const { return subviews().empty() ? nullptr : subviews().front(); }
    void draw(GraphicsContext& context, const Rect& dirtyRect) override;
    bool isOpaque() const override { return drawsBackground_ && backgroundColor_.alpha >= 1; }

private:
    bool drawsBackground_ = true;
    Color backgroundColor_ = Color::controlBackground();
};

enum class BorderType { noBorder = 0, lineBorder = 1, bezelBorder = 2, grooveBorder = 3 };
enum class ScrollerStyle { legacy = 0, overlay = 1 };

class ScrollView : public View {
public:
    explicit ScrollView(Rect frame = {});
    // Made with its clip view (made_shared views get theirs with the first
    // document view).
    static std::shared_ptr<ScrollView> make(Rect frame);

    std::shared_ptr<ClipView> contentView() const { return clip_; }
    std::shared_ptr<View> documentView() const { return clip_ ? clip_->documentView() : nullptr; }
    void setDocumentView(const std::shared_ptr<View>& view);

    bool hasVerticalScroller() const { return vertical_; }
    void setHasVerticalScroller(bool on) {
        vertical_ = on;
        tile();
    }
    ScrollerStyle scrollerStyle() const { return scrollerStyle_; }
    void setScrollerStyle(ScrollerStyle s) {
        scrollerStyle_ = s;
        tile();
    }
    static constexpr double scrollerWidth = 14;
    // Whether the vertical scroller shows now, and its knob (in the scroll
    // view's coordinates; empty when it does not show).
    bool showsVerticalScroller() const;
    Rect verticalKnobRect() const;
    // Scrolls so that the top of the document shows.
    void scrollToTop();
    bool hasHorizontalScroller() const { return horizontal_; }
    void setHasHorizontalScroller(bool on) { horizontal_ = on; }
    bool autohidesScrollers() const { return autohides_; }
    void setAutohidesScrollers(bool on) { autohides_ = on; }
    BorderType borderType() const { return border_; }
    void setBorderType(BorderType b) {
        border_ = b;
        setNeedsDisplay(true);
    }
    bool drawsBackground() const { return clip_ && clip_->drawsBackground(); }
    void setDrawsBackground(bool on);
    Color backgroundColor() const { return clip_ ? clip_->backgroundColor() : Color::clear(); }
    void setBackgroundColor(const Color& c);

    // Scrolls so that the point of the document is at the clip view's origin
    // (kept within the document).
    void scrollToPoint(Point p);
    // The part of the document that shows, in its coordinates.
    Rect documentVisibleRect() const;

    void draw(GraphicsContext& context, const Rect& dirtyRect) override;
    void mouseDown(const Event& event) override;
    void mouseDragged(const Event& event) override;
    void mouseUp(const Event& event) override;
    void scrollWheel(const Event& event) override;

protected:
    void frameSizeChanged(Size oldSize) override;

private:
    void tile();
    std::shared_ptr<ClipView> clip_;
    bool vertical_ = false;
    bool horizontal_ = false;
    bool autohides_ = false;
    BorderType border_ = BorderType::noBorder;
    ScrollerStyle scrollerStyle_ = ScrollerStyle::overlay;
    VerticalScroller scroller_;
    // The vertical scroller's geometry; its offset counts points down from
    // the top of the document.
    VerticalScroller::Geometry verticalGeometry() const;
    void setVerticalOffset(double offset);
    Rect trackRect() const;
};

}  // namespace kit
