// The thumbnail view, drawn with Cairo and probed pixel by pixel: the title
// strip in each appearance and state, the buttons and their glyphs, the
// title's alignment, the icon positions; the hover label on the virtual
// clock; single-click restore, the strip buttons and the contextual menu.

#include "collapsed/CollapsedFixture.h"
#include "collapsed/HoverWindow.h"
#include "collapsed/ImageView.h"
#include "collapsed/ThumbnailLayout.h"
#include "kit/Font.h"

namespace collapsedtest {
namespace {

using tuckaway::CollapsedWindow;
using tuckaway::ImageView;

// A 1200 x 800 window gives the thumbnail (72, 75, 208, 144); its view sits
// one point up in the window (the extra title-bar height of the system), so
// a point (x, y) of the view is (x, y + 1) of the window.
class ImageViewTest : public CollapsedFixture {
protected:
    void SetUp() override {
        CollapsedFixture::SetUp();
        for (auto& b : description.bundles)
            if (b.path == "/Applications/TextEdit.app") b.iconColor = 0xFFCC2299;
    }
    std::shared_ptr<CollapsedWindow> thumbnail(const std::string& title = "Report") {
        auto n = addTextWindow(title, {100, 50, 1200, 800});
        start();
        return tuck(n, 1);
    }
    // Another application comes forward: the collapsed window, still the
    // active window of ours, draws inactive.
    void deactivated(CollapsedWindow& cw) {
        ASSERT_TRUE(desktop->activate(kTextEdit, 0));
        time.settle();
        cw.deactivate();
    }
    static std::shared_ptr<ImageView> viewOf(const CollapsedWindow& cw) {
        return std::dynamic_pointer_cast<ImageView>(cw.contentView());
    }
    // A point of the view in global coordinates.
    static kit::Point global(const CollapsedWindow& cw, kit::Point view) {
        return {cw.frame().minX() + view.x, cw.frame().minY() + view.y + 1};
    }
    static kit::Color viewPixel(CollapsedWindow& cw, kit::Point view) {
        return pixelAt(cw, {view.x, view.y + 1});
    }
    // The left-most column of the strip (right of the buttons) that holds title text.
    static int firstTextColumn(CollapsedWindow& cw) {
        auto bitmap = cw.renderedBitmap(1);
        for (int x = 44; x < 192; ++x)
            for (int y = 131; y < 144; ++y) {
                auto c = kit::Color::fromPixel(bitmap->pixel(x, bitmap->height() - 1 - y));
                if (c.red < 0.55) return x;
            }
        return -1;
    }
};

struct StripCase {
    bool dark;
    bool active;
    kit::Color strip;
};

class StripColourTest : public ImageViewTest, public ::testing::WithParamInterface<StripCase> {};

TEST_P(StripColourTest, TheStripShowsTheColourOfItsAppearanceAndState) {
    const auto& c = GetParam();
    auto cw = thumbnail();
    ASSERT_EQ(cw->frame(), kit::Rect(72, 75, 208, 144));
    if (c.dark) desktop->setGlobalDefault("AppleInterfaceStyle", "Dark");
    if (!c.active) deactivated(*cw);
    ASSERT_EQ(cw->isMainWindow(), c.active);
    EXPECT_TRUE(near(viewPixel(*cw, {150, 136}), c.strip)) << viewPixel(*cw, {150, 136}).description();
    // The close button: the system red when active; else the strip (light) or dark grey (dark).
    const kit::Color inside = viewPixel(*cw, {10, 137});
    const kit::Color expected = c.active ? kit::Color::systemRed() : c.dark ? kit::Color::darkGray() : c.strip;
    EXPECT_TRUE(near(inside, expected)) << inside.description();
}

INSTANTIATE_TEST_SUITE_P(Appearances, StripColourTest,
                         ::testing::Values(StripCase{false, true, kit::Color::rgb255(222, 222, 222)},
                                           StripCase{false, false, kit::Color::rgb255(242, 242, 242)},
                                           StripCase{true, true, kit::Color::rgb255(56, 57, 60)},
                                           StripCase{true, false, kit::Color::rgb255(43, 45, 48)}));

TEST_F(ImageViewTest, TheButtonsShowTheirGlyphsOnlyWhileThePointerIsOverThem) {
    auto cw = thumbnail();
    deactivated(*cw);
    auto view = viewOf(*cw);
    // A pixel on the close button's cross, and the middle of the zoom button's plus.
    const kit::Point onCross{6 + 3.5, 133 + 4.5};
    const kit::Point onPlus{34 + 4.5, 133 + 4.5};
    EXPECT_TRUE(near(viewPixel(*cw, onCross), kit::Color::rgb255(242, 242, 242)));

    moveTo(global(*cw, {20, 134}));
    ASSERT_TRUE(view->inControlRect());
    // Highlighted although the window is inactive, with the glyphs drawn.
    EXPECT_TRUE(near(viewPixel(*cw, onCross), kit::Color::rgb255(156, 26, 43), 60))
        << viewPixel(*cw, onCross).description();
    EXPECT_TRUE(near(viewPixel(*cw, onPlus), kit::Color::rgb255(45, 142, 5), 60))
        << viewPixel(*cw, onPlus).description();
    EXPECT_TRUE(near(viewPixel(*cw, {24, 135}), kit::Color::systemYellow(), 20));

    moveTo(global(*cw, {100, 60}));
    EXPECT_FALSE(view->inControlRect());
    EXPECT_TRUE(near(viewPixel(*cw, onCross), kit::Color::rgb255(242, 242, 242)));
}

TEST_F(ImageViewTest, AShortTitleIsCentredOverTheStrip) {
    auto cw = thumbnail("Hi");
    const double width = kit::Font::systemFont(9).widthOfText("Hi");
    const int expected = int((192.5 - width) / 2);
    EXPECT_NEAR(firstTextColumn(*cw), expected, 2);
}

TEST_F(ImageViewTest, ALongTitleStartsRightOfTheButtons) {
    const std::string title = "A rather long title for such a small thumbnail";
    ASSERT_GT(kit::Font::systemFont(9).widthOfText(title), 192.5 - 96);
    auto cw = thumbnail(title);
    EXPECT_NEAR(firstTextColumn(*cw), 48, 2);
}

struct IconCase {
    int position;
    kit::Point centre;  // view coordinates
};

// The icon carries the application's initial in its middle: its colour is
// probed a quarter of the icon left of the centre.
constexpr double kIconProbeOffset = 8;

class IconPositionTest : public ImageViewTest, public ::testing::WithParamInterface<IconCase> {};

TEST_P(IconPositionTest, TheApplicationIconIsDrawnAtItsPosition) {
    defaults().set("thumbnailIconPosition", GetParam().position);
    auto cw = thumbnail();
    const auto c = viewPixel(*cw, {GetParam().centre.x - kIconProbeOffset, GetParam().centre.y});
    EXPECT_TRUE(near(c, kit::Color::rgb255(0xCC, 0x22, 0x99))) << c.description();
}

INSTANTIATE_TEST_SUITE_P(Positions, IconPositionTest,
                         ::testing::Values(IconCase{0, {16, 16}}, IconCase{1, {96, 16}}, IconCase{2, {192, 16}},
                                           IconCase{3, {96, 80}}));

TEST_F(ImageViewTest, WithoutTheIconThePictureFillsTheViewAndTheStripSpansItsWidth) {
    defaults().set("thumbnailShowIcon", false);
    defaults().set("thumbnailIconSize", 1);
    EXPECT_EQ(ImageView::thumbnailIconDimension(), 0);
    EXPECT_EQ(ImageView::thumbnailIconInset(), 0);
    auto cw = thumbnail();
    ASSERT_TRUE(cw);
    auto view = viewOf(*cw);
    EXPECT_EQ(view->titleStripRect(), kit::Rect(0, cw->frame().height() - 14, cw->frame().width() + 0.5, 14));
    EXPECT_EQ(view->image()->size(), cw->frame().size);
}

TEST_F(ImageViewTest, ALargerIconAtTheLeftMovesThePictureAndTheButtons) {
    defaults().set("thumbnailIconSize", 1);
    defaults().set("thumbnailIconPosition", 0);
    EXPECT_EQ(ImageView::thumbnailIconDimension(), 64);
    EXPECT_EQ(ImageView::thumbnailIconInset(), 32);
    auto cw = thumbnail();
    auto view = viewOf(*cw);
    EXPECT_EQ(view->thumbnailIconOrigin(), (kit::Point{0, 0}));
    EXPECT_EQ(view->closeButtonRect().minX(), 38);
    EXPECT_EQ(view->minimizeButtonRect().minX(), 52);
    EXPECT_EQ(view->zoomButtonRect().minX(), 66);
}


// A thumbnail laid out again smaller by a settings change keeps a view that
// fills its window, with the strip and its buttons along the top edge, as a
// thumbnail made fresh does.
TEST_F(ImageViewTest, AThumbnailMadeSmallerKeepsItsStripAndButtonsAtItsTop) {
    struct Case {
        const char* what;
        const char* key;
        kit::Value value;
    };
    const Case cases[] = {
        {"size 4", "thumbnailSize", 4.0},
        {"three rows", "thumbnailRows", 3},
        {"icon off", "thumbnailShowIcon", false},
        {"arrangement off", "thumbnailArrange", false},
    };
    auto n = addTextWindow("Report", {100, 50, 1200, 800});
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto cw = tuck(n, 1);
        ASSERT_TRUE(cw);
        ASSERT_EQ(cw->frame(), kit::Rect(72, 75, 208, 144));
        defaults().set(c.key, c.value);
        tuckaway::updateThumbnailWindows();
        const kit::Rect f = cw->frame();
        EXPECT_LT(f.height(), 144);
        // The view fills the window, one point up (the system's extra title-bar height).
        EXPECT_EQ(viewOf(*cw)->frame(), kit::Rect(0, 1, f.width(), f.height()));
        // The strip's grey (right of the title) and the close button's red,
        // just below the top edge.
        const double top = f.height() - 6;
        const double stripEnd = f.width() - ImageView::thumbnailIconDimension() / 2 - 4;
        EXPECT_TRUE(near(pixelAt(*cw, {stripEnd, top}), kit::Color::rgb255(222, 222, 222)))
            << pixelAt(*cw, {stripEnd, top}).description();
        const double closeX = ImageView::thumbnailIconInset() + 10;
        EXPECT_TRUE(near(pixelAt(*cw, {closeX, top}), kit::Color::systemRed(), 20))
            << pixelAt(*cw, {closeX, top}).description();
        cw->closeWindow();
        time.settle();
        defaults().removeObject(c.key);
        // The real window comes back for the next case.
        desktop->deminiaturizeWindow(n);
        time.settle();
    }
}

// Size 4 on the 1440 x 900 screen: cells of 128 x 139 from (80, 80); the
// 1200 x 800 window scales by 128 / 1200 to 128 x 85.33, plus half the
// 32-point icon: 144 x 101.33, centred in the cell with its top on the
// cell's top: (72, 117.67), made integral (72, 117, 144, 102). The strip
// lost at that height, 14 - 14 * 102 / 800 = 12.215, is added below.
TEST_F(ImageViewTest, AThumbnailMadeSmallerTakesItsCellAndGrowsByTheLostStrip) {
    auto cw = thumbnail();
    ASSERT_EQ(cw->frame(), kit::Rect(72, 75, 208, 144));
    defaults().set("thumbnailSize", 4.0);
    tuckaway::updateThumbnailWindows();
    const double lost = 14 - 14 * 102.0 / 800;
    const kit::Rect f = cw->frame();
    EXPECT_DOUBLE_EQ(f.minX(), 72);
    EXPECT_DOUBLE_EQ(f.width(), 144);
    EXPECT_NEAR(f.minY(), 117 - lost, 1e-9);
    EXPECT_NEAR(f.height(), 102 + lost, 1e-9);
    auto view = viewOf(*cw);
    EXPECT_NEAR(view->sludge(), lost, 1e-9);
    EXPECT_EQ(view->image()->size(), (kit::Size{128, 86}));
}

class HoverTest : public ImageViewTest {
protected:
    void SetUp() override {
        ImageViewTest::SetUp();
        defaults().set("thumbnailHoverShowsName", true);
    }
};

TEST_F(HoverTest, TheLabelFadesInAfterTheDelayAndOutThreeSecondsLater) {
    auto cw = thumbnail();
    auto view = viewOf(*cw);
    moveTo(global(*cw, {100, 60}));
    auto label = view->hoverWindow();
    ASSERT_TRUE(label);
    // As wide as the title plus 20, its top 24 points below the thumbnail's
    // top, centred a quarter icon to the left.
    const kit::Size text = kit::Font::systemFont(12).sizeOfText("Report");
    const kit::Rect f = label->frame();
    EXPECT_DOUBLE_EQ(f.width(), text.width + 20);
    EXPECT_DOUBLE_EQ(f.height(), text.height + 4);
    EXPECT_DOUBLE_EQ(f.minX(), 72 + (208 - f.width()) / 2 - 8);
    EXPECT_DOUBLE_EQ(f.maxY(), 75 + 144 - 24);
    EXPECT_EQ(label->level(), tuckaway::HoverWindow::kLevel);
    EXPECT_TRUE(label->ignoresMouseEvents());

    time.wait(1.4);
    EXPECT_FALSE(label->isVisible());
    time.wait(0.2);
    EXPECT_TRUE(label->isVisible());
    EXPECT_EQ(label->alphaValue(), 1);
    time.wait(2.8);  // 4.4 s
    EXPECT_TRUE(label->isVisible());
    time.wait(0.2);  // 4.6 s: faded out and ordered out
    EXPECT_FALSE(label->isVisible());
    EXPECT_EQ(label->alphaValue(), 0);
}

TEST_F(HoverTest, TheLabelStaysHiddenWhileCommandIsHeldWhenItIsDue) {
    auto cw = thumbnail();
    moveTo(global(*cw, {100, 60}));
    auto label = viewOf(*cw)->hoverWindow();
    ASSERT_TRUE(label);
    {
        auto l = desktop->lock();
        desktop->setModifierFlags(platform::EventFlags::command);
    }
    time.wait(2);
    EXPECT_FALSE(label->isVisible());
}

TEST_F(HoverTest, MovingOntoAnotherThumbnailHidesTheFirstLabelAtOnce) {
    auto a = addTextWindow("First", {100, 50, 1200, 800});
    auto b = addTextWindow("Second", {120, 60, 1200, 800});
    start();
    auto first = tuck(a, 1);
    auto second = tuck(b, 1);
    ASSERT_TRUE(first && second);
    moveTo(global(*first, {100, 60}));
    time.wait(2);
    auto firstLabel = viewOf(*first)->hoverWindow();
    ASSERT_TRUE(firstLabel && firstLabel->isVisible());
    moveTo(global(*second, {100, 60}));
    EXPECT_FALSE(firstLabel->isVisible());
    time.wait(2);
    EXPECT_FALSE(firstLabel->isVisible());
    ASSERT_TRUE(viewOf(*second)->hoverWindow());
    EXPECT_TRUE(viewOf(*second)->hoverWindow()->isVisible());
}

TEST_F(HoverTest, LayingTheThumbnailsOutAgainClosesTheirLabels) {
    // Shown, or with its fade-in still pending: either way the label is
    // closed with the old layout, and the next hover makes a new one.
    auto n = addTextWindow("Report", {100, 50, 1200, 800});
    start();
    auto hoverWindows = [] {
        const auto windows = app().windows();
        return std::count_if(windows.begin(), windows.end(), [](const auto& w) {
            return std::dynamic_pointer_cast<tuckaway::HoverWindow>(w) != nullptr;
        });
    };
    for (double rest : {2.0, 0.5}) {
        SCOPED_TRACE(rest);
        auto cw = tuck(n, 1);
        ASSERT_TRUE(cw);
        auto view = viewOf(*cw);
        moveTo(global(*cw, {100, 60}));
        time.wait(rest);
        auto label = view->hoverWindow();
        ASSERT_TRUE(label);
        defaults().set("thumbnailSize", 4.0);
        tuckaway::updateThumbnailWindows();
        EXPECT_TRUE(label->isClosed());
        EXPECT_FALSE(view->hoverWindow());
        time.wait(5);
        EXPECT_FALSE(label->isVisible());
        EXPECT_EQ(hoverWindows(), 0);
        // The new label stands over the new frame.
        moveTo({0, 0});
        moveTo(global(*cw, {60, 40}));
        time.wait(2);
        ASSERT_TRUE(view->hoverWindow());
        EXPECT_NEAR(view->hoverWindow()->frame().maxY(), cw->frame().maxY() - 24, 1e-9);
        cw->closeWindow();
        time.settle();
        EXPECT_EQ(hoverWindows(), 0);
        defaults().removeObject("thumbnailSize");
        desktop->deminiaturizeWindow(n);
        time.settle();
    }
}

TEST_F(HoverTest, WithoutTheSettingNoLabelIsMade) {
    defaults().set("thumbnailHoverShowsName", false);
    auto cw = thumbnail();
    moveTo(global(*cw, {100, 60}));
    time.wait(2);
    EXPECT_FALSE(viewOf(*cw)->hoverWindow());
}

TEST_F(ImageViewTest, ASingleClickRestoresThroughTheEngineWhenAsked) {
    defaults().set("thumbnailSingleClickRestore", true);
    auto cw = thumbnail();
    ASSERT_TRUE(cw);
    const auto real = cw->axData()->uiWindowElement();
    click(global(*cw, {100, 60}));
    EXPECT_EQ(engine->calls.back(), "doRestore Report 256");
    EXPECT_TRUE(cw->isClosed());
    EXPECT_FALSE(tuckaway::CollapsedWindow::isMinimized(*real));
}

TEST_F(ImageViewTest, ASingleClickWithoutAStoredRuleRestoresNothingButTheCloseButtonStillCloses) {
    defaults().set("thumbnailSingleClickRestore", true);
    defaults().set("actionRules", kit::Array{tuckaway::ActionRuleItem::defaultActionRule(
                                      tuckaway::ActionRuleItem::TargetedAction::reduceToTitlebarOne)});
    auto cw = thumbnail();
    ASSERT_TRUE(cw);
    click(global(*cw, {100, 60}));
    EXPECT_EQ(engine->count("doRestore"), 0);
    EXPECT_FALSE(cw->isClosed());
    click(global(*cw, {10, 137}));
    EXPECT_TRUE(cw->isClosed());
}

TEST_F(ImageViewTest, AClickWithoutSingleClickRestoreOnlyActsOnTheStripButtons) {
    auto n = addTextWindow("Report", {100, 50, 1200, 800});
    auto m = addTextWindow("Other", {120, 60, 1200, 800});
    auto z = addTextWindow("Third", {140, 70, 1200, 800});
    start();
    auto report = tuck(n, 1);
    auto other = tuck(m, 1);
    auto third = tuck(z, 1);
    ASSERT_TRUE(report && other && third);

    click(global(*report, {100, 60}));
    EXPECT_FALSE(report->isClosed());
    EXPECT_EQ(engine->count("doRestore"), 0);

    click(global(*report, {10, 137}));  // close: the real window closes too
    EXPECT_TRUE(report->isClosed());
    EXPECT_TRUE(realWindowClosed(n));

    click(global(*other, {24, 137}));  // minimise: the real window stays in the Dock
    EXPECT_TRUE(other->isClosed());
    EXPECT_TRUE(simWindow(m).minimized);

    sink->clear();
    click(global(*third, {38, 137}));  // zoom: passed to the real window
    EXPECT_FALSE(third->isClosed());
    EXPECT_TRUE(logged("forwardButtonClick"));
}

TEST_F(ImageViewTest, ARightClickShowsTheWindowListAsTheContextualMenu) {
    auto cw = thumbnail();
    rightClick(global(*cw, {100, 60}));
    EXPECT_EQ(app().lastPoppedUpMenu(), contextualMenu);
    EXPECT_EQ(app().lastPoppedUpItemTitles(), (std::vector<std::string>{"Report"}));
    app().dismissPoppedUpMenu();

    defaults().set("enableContextualMenus", false);
    rightClick(global(*cw, {100, 60}));
    EXPECT_FALSE(app().lastPoppedUpMenu());
}

}  // namespace
}  // namespace collapsedtest
