// Views without a desktop: geometry, hit-testing, coordinates, autoresizing,
// drawing of the tree, and the image, scroll and text views.

#include <gtest/gtest.h>

#include "kit/GraphicsContext.h"
#include "ui/ImageView.h"
#include "ui/ProgressIndicator.h"
#include "ui/ScrollView.h"
#include "ui/TextField.h"
#include "ui/TextView.h"
#include "ui/View.h"

namespace {

using kit::Point;
using kit::Rect;
using kit::View;

// View whose y axis runs down from its top edge. The hit-testing, conversion and drawing tests
// below put children at its origin to land them at its top-left.
class Flipped : public View {
public:
    using View::View;
    bool isFlipped() const override { return true; }
};

// Paints all of its bounds in one colour and ignores the dirty rect, so a bitmap pixel shows which
// view drew there last.
class Fill : public View {
public:
    Fill(Rect f, kit::Color c) : View(f), color(c) {}
    void draw(kit::GraphicsContext& g, const Rect&) override {
        g.setFillColor(color);
        g.fillRect(bounds());
    }
    kit::Color color;
};

// The value Bitmap::pixel is compared against: the colour in premultiplied form.
std::uint32_t px(kit::Color c) { return c.premultipliedPixel(); }

// Tree in root coordinates: a covers 10..110 on both axes, b covers 50..150 and was added later,
// inner covers 10..50, and child covers x 10..20, y 40..50 because inner is flipped.
TEST(ViewTest, HitTestingFindsTheDeepestVisibleViewOnTop) {
    auto root = std::make_shared<View>(Rect{0, 0, 200, 200});
    auto a = std::make_shared<View>(Rect{10, 10, 100, 100});
    auto b = std::make_shared<View>(Rect{50, 50, 100, 100});  // over a
    auto inner = std::make_shared<Flipped>(Rect{0, 0, 40, 40});
    auto child = std::make_shared<View>(Rect{0, 0, 10, 10});  // top-left of the flipped view
    root->addSubview(a);
    root->addSubview(b);
    a->addSubview(inner);
    inner->addSubview(child);

    // (20, 20) is inside inner but outside child, so inner is the deepest hit.
    EXPECT_EQ(root->hitTest({20, 20}), inner);
    // (60, 60) lies in both a and b; b was added last, so it is on top and wins.
    EXPECT_EQ(root->hitTest({60, 60}), b);
    EXPECT_EQ(root->hitTest({15, 45}), child);  // y 45 is near the top of `inner` (10..50)
    EXPECT_EQ(root->hitTest({15, 15}), inner);
    EXPECT_EQ(root->hitTest({300, 20}), nullptr);
    // The bottom edge of an unflipped view is outside, the top edge inside.
    EXPECT_EQ(root->hitTest({5, 0}), nullptr);
    EXPECT_EQ(root->hitTest({5, 200}), root);

    b->setHidden(true);
    EXPECT_EQ(root->hitTest({60, 60}), a);
    // Reordering: a below b's place, then above.
    b->setHidden(false);
    // Reinserting a above b makes a the top view at the overlap, even though b is visible again.
    root->addSubview(a, kit::WindowOrdering::above, b);
    EXPECT_EQ(root->hitTest({60, 60}), a);
}

// The flipped view covers window x 20..120 and y 30..80, so its top edge is at window y 80.
TEST(ViewTest, PointsConvertThroughFlippedAndScrolledViews) {
    auto root = std::make_shared<View>(Rect{0, 0, 200, 200});
    auto flipped = std::make_shared<Flipped>(Rect{20, 30, 100, 50});
    auto leaf = std::make_shared<View>(Rect{10, 5, 20, 20});
    root->addSubview(flipped);
    flipped->addSubview(leaf);
    // Window point (30, 70): 40 up from the flipped view's bottom, 10 from its top.
    EXPECT_EQ(flipped->convertPointFromView({30, 70}, nullptr), (Point{10, 10}));
    EXPECT_EQ(flipped->convertPointToView({10, 10}, nullptr), (Point{30, 70}));
    // The leaf is unflipped inside the flipped view: its top edge at y 5.
    EXPECT_EQ(leaf->convertPointFromView({30, 70}, nullptr), (Point{0, 15}));
    EXPECT_EQ(leaf->convertPointToView({0, 15}, flipped.get()), (Point{10, 10}));
    // Leaf's flipped y 5..25 maps to window 80 - 25 = 55 up to 75, and x to 20 + 10 = 30.
    EXPECT_EQ(leaf->convertRectToView({0, 0, 20, 20}, nullptr), Rect(30, 55, 20, 20));

    // Shifting the bounds origin by 10 adds 10 to every point the flipped view reports.
    flipped->setBoundsOrigin({0, 10});
    EXPECT_EQ(flipped->convertPointFromView({30, 70}, nullptr), (Point{10, 20}));
}

TEST(ViewTest, AutoresizingFollowsTheMasks) {
    auto root = std::make_shared<View>(Rect{0, 0, 100, 100});
    auto stretch = std::make_shared<View>(Rect{10, 10, 80, 80});
    stretch->setAutoresizingMask(kit::viewWidthSizable | kit::viewHeightSizable);
    auto top = std::make_shared<View>(Rect{0, 90, 100, 10});
    top->setAutoresizingMask(kit::viewWidthSizable | kit::viewMinYMargin);
    auto fixed = std::make_shared<View>(Rect{5, 5, 10, 10});
    auto centred = std::make_shared<View>(Rect{40, 40, 20, 20});
    centred->setAutoresizingMask(kit::viewMinXMargin | kit::viewMaxXMargin);
    for (auto& v : {stretch, top, fixed, centred}) root->addSubview(v);

    // The root grows by 100 wide and 50 high. Sizable axes take all of the growth, so stretch
    // becomes 180 x 130. A flexible bottom margin moves top up to y 140. The two flexible x
    // margins split 100 evenly, moving centred to x 90. With no mask, fixed stays put.
    root->setFrameSize({200, 150});
    EXPECT_EQ(stretch->frame(), Rect(10, 10, 180, 130));
    EXPECT_EQ(top->frame(), Rect(0, 140, 200, 10));
    EXPECT_EQ(fixed->frame(), Rect(5, 5, 10, 10));
    EXPECT_EQ(centred->frame(), Rect(90, 40, 20, 20));

    // With autoresizing off, shrinking the root back leaves the subviews at their grown frames.
    root->setAutoresizesSubviews(false);
    root->setFrameSize({100, 100});
    EXPECT_EQ(stretch->frame(), Rect(10, 10, 180, 130));
}

TEST(ViewTest, TreeDrawsSubviewsOverTheirSuperviewClippedToThem) {
    // Bitmap rows count from the top. The flipped half covers rows 0..9, red covers rows and
    // columns 0..4, and overflow covers columns 15..19 of rows 15..19.
    auto root = std::make_shared<Fill>(Rect{0, 0, 20, 20}, kit::Color(0, 0, 1));
    auto flipped = std::make_shared<Flipped>(Rect{0, 10, 20, 10});  // the top half
    auto red = std::make_shared<Fill>(Rect{0, 0, 5, 5}, kit::Color(1, 0, 0));  // top-left of the flipped view
    // Draws far beyond its bounds; only its frame (15, 0, 5, 5) shows.
    struct Spill : View {
        using View::View;
        void draw(kit::GraphicsContext& g, const Rect&) override {
            g.setFillColor(kit::Color(0, 1, 0));
            g.fillRect({-100, -100, 300, 300});
        }
    };
    auto overflow = std::make_shared<Spill>(Rect{15, 0, 5, 5});
    root->addSubview(flipped);
    flipped->addSubview(red);
    root->addSubview(overflow);
    kit::Bitmap b(20, 20);
    {
        kit::GraphicsContext g(b);
        root->drawHierarchy(g);
    }
    EXPECT_EQ(b.pixel(0, 0), px(kit::Color(1, 0, 0)));   // top-left corner
    EXPECT_EQ(b.pixel(4, 4), px(kit::Color(1, 0, 0)));
    EXPECT_EQ(b.pixel(6, 6), px(kit::Color(0, 0, 1)));
    EXPECT_EQ(b.pixel(16, 16), px(kit::Color(0, 1, 0)));  // inside its frame
    EXPECT_EQ(b.pixel(16, 14), px(kit::Color(0, 0, 1)));  // just above it
    EXPECT_EQ(b.pixel(14, 19), px(kit::Color(0, 0, 1)));  // just left of it
    // Drawing the hierarchy leaves the drawn views no longer needing display.
    EXPECT_FALSE(red->needsDisplay());
}

TEST(ViewTest, ImageViewPlacesItsImageByScalingAndAlignment) {
    auto image = kit::Image::drawn({40, 20}, [](kit::GraphicsContext& g) {
        g.setFillColor(kit::Color(1, 0, 0));
        g.fillRect({0, 0, 40, 20});
    });
    auto v = std::make_shared<kit::ImageView>(Rect{0, 0, 100, 50});
    v->setImage(image);
    // The default scaling only shrinks, so the 40 x 20 image keeps its size and centres: (100 -
    // 40) / 2 = 30 and (50 - 20) / 2 = 15.
    EXPECT_EQ(v->imageRect(), Rect(30, 15, 40, 20));  // centred, not scaled up
    v->setImageScaling(kit::ImageScaling::none);
    v->setImageAlignment(kit::ImageAlignment::bottom);
    EXPECT_EQ(v->imageRect(), Rect(30, 0, 40, 20));
    v->setImageAlignment(kit::ImageAlignment::topLeft);
    // Top alignment puts the image at y 50 - 20 = 30 in bottom-left coordinates.
    EXPECT_EQ(v->imageRect(), Rect(0, 30, 40, 20));
    v->setImageScaling(kit::ImageScaling::proportionallyUpOrDown);
    v->setImageAlignment(kit::ImageAlignment::center);
    // Scaling by 2.5 keeps the 2:1 aspect ratio and exactly fills 100 x 50.
    EXPECT_EQ(v->imageRect(), Rect(0, 0, 100, 50));
    v->setImageScaling(kit::ImageScaling::axesIndependently);
    v->setImageSize({10, 10});
    EXPECT_EQ(v->imageRect(), Rect(0, 0, 100, 50));
    v->setImageScaling(kit::ImageScaling::none);
    v->setImageAlignment(kit::ImageAlignment::bottomRight);
    // Unscaled at 10 x 10 in the bottom-right corner: x 100 - 10 = 90.
    EXPECT_EQ(v->imageRect(), Rect(90, 0, 10, 10));

    kit::Bitmap b(100, 50);
    {
        kit::GraphicsContext g(b);
        v->drawHierarchy(g);
    }
    EXPECT_EQ(b.pixel(95, 45), px(kit::Color(1, 0, 0)));
    // Pixels outside the image rect stay transparent (zero) because nothing else draws there.
    EXPECT_EQ(b.pixel(85, 45), 0u);
}

TEST(ViewTest, ScrollViewShowsPartOfItsDocument) {
    auto scroll = kit::ScrollView::make({0, 0, 50, 50});
    scroll->setHasVerticalScroller(true);
    scroll->setAutohidesScrollers(true);
    auto doc = std::make_shared<Fill>(Rect{0, 0, 100, 100}, kit::Color(1, 0, 0));
    auto marker = std::make_shared<Fill>(Rect{60, 60, 10, 10}, kit::Color(0, 1, 0));
    doc->addSubview(marker);
    scroll->setDocumentView(doc);
    EXPECT_EQ(scroll->documentView(), doc);
    EXPECT_EQ(scroll->documentVisibleRect(), Rect(0, 0, 50, 50));
    // The largest origin that keeps a 50-point view inside the 100-point document is 50, so 55 is
    // clamped to 50.
    scroll->scrollToPoint({55, 55});
    EXPECT_EQ(scroll->documentVisibleRect(), Rect(50, 50, 50, 50));
    scroll->scrollToPoint({500, 500});  // kept within the document
    EXPECT_EQ(scroll->documentVisibleRect(), Rect(50, 50, 50, 50));

    kit::Bitmap b(50, 50);
    {
        kit::GraphicsContext g(b);
        scroll->drawHierarchy(g);
    }
    // The marker at document (60..70) shows at (10..20) from the bottom-left.
    EXPECT_EQ(b.pixel(15, 50 - 15), px(kit::Color(0, 1, 0)));
    EXPECT_EQ(b.pixel(5, 50 - 5), px(kit::Color(1, 0, 0)));

    // The clip view follows the scroll view's size.
    scroll->setFrameSize({80, 60});
    EXPECT_EQ(scroll->contentView()->frame(), Rect(0, 0, 80, 60));
}

// The columns that hold ink in a bitmap.
std::pair<int, int> ink(const kit::Bitmap& b) {
    // With no inked pixel the result is (width, -1), and the comparisons below then fail.
    int first = b.width(), last = -1;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (kit::Bitmap::alphaOf(b.pixel(x, y)) > 0) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

TEST(ViewTest, TextFieldAndTextViewDrawTheirText) {
    auto label = kit::TextField::labelWithString("Label");
    // The label's frame is its text width plus 4 points of padding.
    EXPECT_NEAR(label->frame().width(), kit::Font::systemFont(13).widthOfText("Label") + 4, 1e-9);
    label->setFrame({0, 0, 100, 20});
    label->setAlignment(kit::TextAlignment::right);
    kit::Bitmap b(100, 20);
    {
        kit::GraphicsContext g(b);
        label->drawHierarchy(g);
    }
    auto [first, last] = ink(b);
    // Right alignment in a 100-point field pushes the ink past the middle and close to the right
    // edge.
    EXPECT_GT(first, 50);
    EXPECT_GT(last, 90);

    auto text = std::make_shared<kit::TextView>(Rect{0, 0, 60, 60}, "one two three four five six");
    text->setDrawsBackground(false);
    text->setTextContainerInset({2, 2});
    // The 2-point inset on each side leaves 60 - 4 = 56 for the text container.
    EXPECT_EQ(text->containerSize().width, 56);
    EXPECT_LE(text->usedTextSize().width, 56);
    // A height over one and a half lines means the words wrapped onto at least two lines.
    EXPECT_GT(text->usedTextSize().height, text->attributes().font.lineHeight() * 1.5);  // wrapped
    kit::Bitmap t(60, 60);
    {
        kit::GraphicsContext g(t);
        text->drawHierarchy(g);
    }
    // Drawn from the top, within the insets.
    auto [tf, tl] = ink(t);
    EXPECT_GE(tf, 2);
    EXPECT_LE(tl, 58);
    bool topRowInk = false;
    // Row 6 from the top is just under the 2-point inset, so ink there shows the text starts at
    // the top.
    for (int x = 0; x < 60; ++x) topRowInk |= kit::Bitmap::alphaOf(t.pixel(x, 6)) > 0;
    EXPECT_TRUE(topRowInk);
}

TEST(ViewTest, DeterminateSpinnerFillsClockwiseFromTheTop) {
    auto spinner = std::make_shared<kit::ProgressIndicator>(Rect{0, 0, 40, 40});
    spinner->setStyle(kit::ProgressIndicatorStyle::spinning);
    spinner->setIndeterminate(false);
    spinner->setMaxValue(99);
    spinner->incrementBy(33);
    spinner->incrementBy(33);
    // Two steps of 33 against a maximum of 99 give 66 / 99, which is two thirds.
    EXPECT_NEAR(spinner->fraction(), 66.0 / 99, 1e-12);
    kit::Bitmap b(40, 40);
    {
        kit::GraphicsContext g(b);
        spinner->drawHierarchy(g);
    }
    const auto ink = px(kit::Color::selectedContentBackground());
    // Going clockwise from twelve o'clock, two thirds stops at eight o'clock. The right half is
    // filled and the top-left quadrant is not.
    EXPECT_EQ(b.pixel(30, 10), ink);  // top right
    EXPECT_EQ(b.pixel(30, 30), ink);  // bottom right
    EXPECT_NE(b.pixel(10, 10), ink);  // top left: not yet
    // A zero maximum gives a fraction of 0 rather than a division by zero.
    spinner->setMaxValue(0);          // an empty range shows nothing done
    EXPECT_EQ(spinner->fraction(), 0);
}

}  // namespace
