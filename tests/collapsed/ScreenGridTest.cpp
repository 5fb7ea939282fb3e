// The thumbnail grid: layout and cells from the settings, the fill orders,
// handing out cells (centred, cascaded once all are taken), freeing them,
// screens with another origin, and rebuilding after a screen change.

#include "collapsed/CollapsedFixture.h"
#include "collapsed/ImageView.h"
#include "collapsed/ScreenGrid.h"
#include "collapsed/ScreenSpace.h"
#include "collapsed/TuckBatch.h"

#include <set>

namespace collapsedtest {
namespace {

using tuckaway::ScreenGrid;
using tuckaway::ScreenGridController;
using tuckaway::ScreenSpace;

platform::Screen screenValue(std::int64_t number, kit::Rect frame) {
    platform::Screen s;
    s.number = number;
    s.frame = frame;
    s.visibleFrame = frame;
    return s;
}

std::shared_ptr<ScreenSpace> spaceOf(const tuckaway::CollapsedWindow& cw) {
    return ScreenGridController::shared().space(cw.axData()->spaceIdentifier());
}

class ScreenGridTest : public CollapsedFixture {};

TEST_F(ScreenGridTest, DefaultsOnA1440By900ScreenGiveFiveByFourCellsAndTheFirstThumbnailTheBottomLeftCell) {
    auto n = addTextWindow("Report", {100, 50, 1200, 800});
    start();
    auto grid = ScreenGridController::shared().grid(1);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->layoutRect(), kit::Rect(80, 80, 1280, 718));

    auto cw = tuck(n, 1);
    ASSERT_TRUE(cw);
    EXPECT_EQ(cw->frame(), kit::Rect(72, 75, 208, 144));
    auto space = spaceOf(*cw);
    ASSERT_TRUE(space);
    EXPECT_EQ(space->columns(), 5);
    EXPECT_EQ(space->rows(), 4);
    EXPECT_EQ(space->cells().front().cellRect(), kit::Rect(80, 80, 192, 139));
    EXPECT_EQ(cw->axData()->cellIndex(), 0);
    EXPECT_EQ(space->occupancyCount(), 1);
    EXPECT_TRUE(space->cells().front().isOccupied());
}

TEST_F(ScreenGridTest, ASecondThumbnailSharesTheSpaceAndTakesTheNextCell) {
    auto a = addTextWindow("A", {100, 50, 1200, 800});
    auto b = addTextWindow("B", {150, 60, 1200, 800});
    start();
    auto first = tuck(a, 1);
    auto second = tuck(b, 1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(second->axData()->spaceIdentifier(), first->axData()->spaceIdentifier());
    EXPECT_EQ(second->axData()->cellIndex(), 1);
    EXPECT_EQ(second->frame(), kit::Rect(72 + 232, 75, 208, 144));
}

struct FillOrderCase {
    int along;
    int start;
    std::vector<std::int64_t> order;
};

class FillOrderTest : public CollapsedFixture, public ::testing::WithParamInterface<FillOrderCase> {};

// 3 columns and 4 rows: a 1000 x 900 screen with the registered settings
// (layout 840 x 718; cells 192 wide at a pitch of 232, 139 high at 179).
TEST_P(FillOrderTest, HandsOutTheCellsOfThreeColumnsAndFourRowsInTheConfiguredOrder) {
    const auto& c = GetParam();
    defaults().set("thumbnailArrangeAlong", c.along);
    defaults().set("thumbnailStartingAt", c.start);
    auto grid = ScreenGrid::create(screenValue(7, {0, 0, 1000, 900}));
    auto space = ScreenSpace::create(grid);
    ASSERT_EQ(space->columns(), 3);
    ASSERT_EQ(space->rows(), 4);
    EXPECT_EQ(space->cellIndices(), c.order);
}

// Cells are numbered row by row from the bottom left: row 0 holds 0, 1, 2.
INSTANTIATE_TEST_SUITE_P(AlongAndStart, FillOrderTest,
                         ::testing::Values(FillOrderCase{0, 3, {0, 3, 6, 9, 1, 4, 7, 10, 2, 5, 8, 11}},
                                           FillOrderCase{0, 2, {9, 6, 3, 0, 10, 7, 4, 1, 11, 8, 5, 2}},
                                           FillOrderCase{1, 3, {2, 5, 8, 11, 1, 4, 7, 10, 0, 3, 6, 9}},
                                           FillOrderCase{1, 2, {11, 8, 5, 2, 10, 7, 4, 1, 9, 6, 3, 0}},
                                           FillOrderCase{2, 1, {11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0}},
                                           FillOrderCase{2, 0, {9, 10, 11, 6, 7, 8, 3, 4, 5, 0, 1, 2}},
                                           FillOrderCase{3, 1, {2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9}},
                                           FillOrderCase{3, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
                                           // A start that does not fit the direction keeps storage order.
                                           FillOrderCase{0, 0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
                                           FillOrderCase{2, 3, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
                                           // An edge beyond the pop-up's items reads as its last, the
                                           // bottom edge; a start below them as the first, the left.
                                           FillOrderCase{9, 1, {2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9}},
                                           FillOrderCase{3, -4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}}));

// Settings no pane could store are read within the panes' ranges, so the
// grid's arithmetic always has a whole grid to give (1440 x 900 screen:
// layout 1280 x 718).
struct OutOfRangeCase {
    std::vector<std::pair<const char*, kit::Value>> settings;
    std::int64_t columns, rows;
};

class OutOfRangeSettingsTest : public CollapsedFixture, public ::testing::WithParamInterface<OutOfRangeCase> {};

TEST_P(OutOfRangeSettingsTest, GiveTheGridOfTheNearestSettingsInRange) {
    for (auto& [key, value] : GetParam().settings) defaults().set(key, value);
    auto grid = ScreenGrid::create(screenValue(7, {0, 0, 1440, 900}));
    auto space = ScreenSpace::create(grid);
    EXPECT_EQ(space->columns(), GetParam().columns);
    EXPECT_EQ(space->rows(), GetParam().rows);
    EXPECT_EQ(space->cells().size(), std::size_t(GetParam().columns * GetParam().rows));
}

INSTANTIATE_TEST_SUITE_P(
    Settings, OutOfRangeSettingsTest,
    ::testing::Values(OutOfRangeCase{{{"thumbnailRows", -3}}, 5, 4},                    // rows 1: 1280 / 232, 718 / 179
                      OutOfRangeCase{{{"thumbnailSize", 1e30}}, 3, 4},                  // size 10: pitch 360
                      OutOfRangeCase{{{"thumbnailWindowSpacingHoriz", -192}}, 6, 4},    // spacing 10: pitch 202
                      OutOfRangeCase{{{"thumbnailWindowSpacingHoriz", 100000}}, 4, 4},  // spacing 100: pitch 292
                      OutOfRangeCase{{{"thumbnailScreenMarginLeft", std::int64_t(9223372036854775000LL)}}, 4, 4},  // 1060 wide
                      // Rows 5, vertical spacing 40: cells 49 high at a pitch of 89.
                      OutOfRangeCase{{{"thumbnailWindowSpacingHoriz", -191}, {"thumbnailRows", 100}}, 6, 8},
                      OutOfRangeCase{{{"thumbnailSize", ""}, {"thumbnailRows", kit::Dictionary{}}}, 5, 4}));

TEST_F(ScreenGridTest, AScreenTooNarrowForACellLeavesTheSpaceWithoutCells) {
    // Layout 40 points wide: no column of 192 + 40 fits.
    auto grid = ScreenGrid::create(screenValue(7, {0, 0, 200, 900}));
    auto space = ScreenSpace::create(grid);
    EXPECT_TRUE(space->cells().empty());
    EXPECT_EQ(space->columns(), 0);
    EXPECT_EQ(space->firstFreeCell(), nullptr);
}

class FourCellFixture : public CollapsedFixture {
protected:
    // A 460 x 900 screen: one column (layout 300 wide) of four rows; the
    // cells, bottom to top, at y = 80, 259, 438, 617, each 192 x 139. A
    // 1200 x 800 window gives a 208 x 144 thumbnail at x = 72, 5 below the
    // top of its cell.
    void SetUp() override {
        CollapsedFixture::SetUp();
        description.screens[0].frame = description.screens[0].visibleFrame = {0, 0, 460, 900};
        for (int i = 0; i < 6; ++i) windows.push_back(addTextWindow("W" + std::to_string(i), {10.0 + i, 50, 1200, 800}));
    }
    std::vector<std::shared_ptr<tuckaway::CollapsedWindow>> tuckFirst(int n) {
        std::vector<std::shared_ptr<tuckaway::CollapsedWindow>> out;
        for (int i = 0; i < n; ++i) out.push_back(tuck(windows[std::size_t(i)], 1));
        return out;
    }
    std::vector<platform::WindowNumber> windows;
};

TEST_F(FourCellFixture, TheFifthThumbnailSharesTheLastCellAndCascadesFromItsHolder) {
    start();
    auto t = tuckFirst(5);
    for (const auto& cw : t) ASSERT_TRUE(cw);
    auto space = spaceOf(*t[0]);
    ASSERT_TRUE(space);
    ASSERT_EQ(space->cells().size(), 4u);
    EXPECT_EQ(t[0]->frame(), kit::Rect(72, 75, 208, 144));
    EXPECT_EQ(t[1]->frame(), kit::Rect(72, 254, 208, 144));
    EXPECT_EQ(t[3]->frame(), kit::Rect(72, 612, 208, 144));
    EXPECT_EQ(t[4]->frame(), kit::Rect(72 + 16, 612 + 144 - (144 + 16), 208, 144));
    EXPECT_EQ(t[4]->axData()->cellIndex(), 3);
    EXPECT_EQ(space->occupancyCount(), 5);
    EXPECT_EQ(space->cells()[3].holders(), 2);
}

TEST_F(FourCellFixture, TheSharedLastCellStaysTakenWhileAnyThumbnailHoldsIt) {
    start();
    auto t = tuckFirst(5);
    auto space = spaceOf(*t[0]);
    ASSERT_TRUE(space);

    // Freeing the first cell and then one holder of the shared cell: the
    // cell stays taken for the other (counting thumbnails per space alone
    // would free it while t[4] still sits there).
    t[0]->closeWindow();
    t[3]->closeWindow();
    EXPECT_FALSE(space->cells()[0].isOccupied());
    EXPECT_TRUE(space->cells()[3].isOccupied());
    EXPECT_EQ(space->occupancyCount(), 3);

    // A new thumbnail takes the free first cell, not the held one.
    auto t5 = tuck(windows[5], 1);
    ASSERT_TRUE(t5);
    EXPECT_EQ(t5->axData()->cellIndex(), 0);
    EXPECT_EQ(t5->frame(), kit::Rect(72, 75, 208, 144));

    t[4]->closeWindow();
    EXPECT_FALSE(space->cells()[3].isOccupied());
    EXPECT_EQ(space->occupancyCount(), 3);
}

TEST_F(FourCellFixture, WithNoVisibleHolderOfTheLastCellTheCascadeStartsFromTheZeroRectangleOnTheScreen) {
    start();
    auto t = tuckFirst(4);
    for (const auto& cw : t) ASSERT_TRUE(cw);
    t[3]->orderOut();
    auto fifth = tuck(windows[4], 1);
    ASSERT_TRUE(fifth);
    // (16, -160) from the zero rectangle lies below the screen: it wraps
    // round to the top of the visible frame.
    EXPECT_EQ(fifth->frame(), kit::Rect(16, 900 - 144, 208, 144));
}

// The cascade wraps round inside the visible frame of the grid's screen.
// A 700 x 900 screen whose visible frame is (0, 400, 700, 500) (the cells
// follow the whole frame): two columns of four rows, filled row by row from
// the bottom left, the eighth thumbnail in the top-right cell at
// (304, 612, 208, 144). Thumbnail 8 + j cascades to x = 304 + 16 j,
// y = 612 - 16 j: the 20th would end at x 704, past 700, and starts at the
// left edge instead (0, 420); the 22nd would begin at y 388, below 400, and
// takes its top at 900 instead.
TEST_F(ScreenGridTest, TheCascadeWrapsRoundInsideTheScreensVisibleFrame) {
    description.screens[0].frame = {0, 0, 700, 900};
    description.screens[0].visibleFrame = {0, 400, 700, 500};
    defaults().set("thumbnailArrangeAlong", 3);
    defaults().set("thumbnailStartingAt", 0);
    std::vector<platform::WindowNumber> windows;
    for (int i = 0; i < 23; ++i) windows.push_back(addTextWindow("W" + std::to_string(i), {10.0 + i, 430, 1200, 800}));
    start();
    std::vector<std::shared_ptr<tuckaway::CollapsedWindow>> thumbnails;
    for (auto n : windows) {
        thumbnails.push_back(tuck(n, 1));
        ASSERT_TRUE(thumbnails.back());
    }
    auto frameOf = [&](int k) { return thumbnails[std::size_t(k - 1)]->frame(); };
    EXPECT_EQ(frameOf(8), kit::Rect(304, 612, 208, 144));
    EXPECT_EQ(frameOf(9), kit::Rect(320, 596, 208, 144));
    EXPECT_EQ(frameOf(19), kit::Rect(480, 436, 208, 144));
    EXPECT_EQ(frameOf(20), kit::Rect(0, 420, 208, 144));
    EXPECT_EQ(frameOf(21), kit::Rect(16, 404, 208, 144));
    EXPECT_EQ(frameOf(22), kit::Rect(32, 756, 208, 144));
    EXPECT_EQ(frameOf(23), kit::Rect(48, 740, 208, 144));
    const kit::Rect visible{0, 400, 700, 500};
    for (int k = 9; k <= 23; ++k) {
        const kit::Rect f = frameOf(k);
        EXPECT_TRUE(f.minX() >= visible.minX() && f.maxX() <= visible.maxX() && f.minY() >= visible.minY() &&
                    f.maxY() <= visible.maxY())
            << k;
    }
}

// A tuck of many windows answers from the thumbnails it placed itself, and
// reads the window lists again once those are gone.
TEST_F(ScreenGridTest, ABatchSharesItsLastThumbnailsSpaceAndFallsBackWhenItIsGone) {
    auto a = addTextWindow("A", {100, 50, 1200, 800});
    auto b = addTextWindow("B", {150, 60, 1200, 800});
    auto c = addTextWindow("C", {200, 70, 1200, 800});
    start();
    tuckaway::TuckBatch batch(kTextEdit);
    auto first = tuck(a, 1);
    ASSERT_TRUE(first);
    auto second = tuck(b, 1);
    ASSERT_TRUE(second);
    EXPECT_EQ(batch.lastOnScreenOf(*first), second);
    EXPECT_EQ(batch.lastHolderOf(1), second);
    EXPECT_EQ(second->axData()->spaceIdentifier(), first->axData()->spaceIdentifier());
    EXPECT_EQ(second->frame(), kit::Rect(72 + 232, 75, 208, 144));

    const auto oldSpace = first->axData()->spaceIdentifier();
    first->closeWindow();
    second->closeWindow();
    EXPECT_FALSE(batch.lastHolderOf(1));
    // No thumbnail is shown: a new space, its first cell.
    auto third = tuck(c, 1);
    ASSERT_TRUE(third);
    EXPECT_NE(third->axData()->spaceIdentifier(), oldSpace);
    EXPECT_EQ(third->axData()->cellIndex(), 0);
    EXPECT_EQ(third->frame(), kit::Rect(72, 75, 208, 144));
}

// However small the size and however flat the window, a thumbnail leaves its
// strip's buttons room beside a picture: with the large icon (96, half of it
// 48 each way) at least 48 + 48 wide and 48 + 28 high.
TEST_F(ScreenGridTest, AThumbnailIsNeverSmallerThanItsStripWithItsButtons) {
    defaults().set("thumbnailSize", 0);  // read as 2: cells 64 wide
    defaults().set("thumbnailIconSize", 2);
    auto flat = addTextWindow("Flat", {100, 50, 2000, 50});
    start();
    auto cw = tuck(flat, 1);
    ASSERT_TRUE(cw);
    // 2000 x 50 at 64 / 2000 is 64 x 1.6, plus 48 each way: 112 x 49.6,
    // centred in the first cell (80, 80, 64, 139) and standing on its top:
    // x 56, top 219. Grown to 76 high, keeping its top-left corner.
    EXPECT_EQ(cw->frame(), kit::Rect(56, 143, 112, 76));
    EXPECT_EQ(tuckaway::ImageView::minimumThumbnailSize(), kit::Size(96, 76));
}

TEST_F(ScreenGridTest, AWindowTwiceAsTallAsWideIsScaledByTheCellHeight) {
    auto n = addTextWindow("Tall", {100, 50, 400, 800});
    start();
    auto cw = tuck(n, 1);
    ASSERT_TRUE(cw);
    // scale = 139 / 800: 69.5 + 16 wide, 139 + 16 high, centred in the first cell.
    EXPECT_EQ(cw->frame(), kit::Rect(133, 64, 86, 155));
}

TEST_F(ScreenGridTest, OnAScreenWhoseOriginIsNotZeroTheFrameIsOffsetByTheOrigin) {
    description.screens.push_back(screenValue(2, {1440, 200, 1280, 800}));
    // Top-left (1500, 0): the window's top-left corner is (1500, 900), on screen 2.
    auto n = addTextWindow("Far", {1500, 0, 1200, 800});
    start();
    auto grid = ScreenGridController::shared().grid(2);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->layoutRect(), kit::Rect(1520, 280, 1120, 618));
    auto cw = tuck(n, 1);
    ASSERT_TRUE(cw);
    // Cells of 192 x 114; scale 114 / 800; the cell (80, 80) lies at the screen's origin plus that.
    EXPECT_EQ(cw->frame(), kit::Rect(1522, 264, 188, 130));
}

TEST_F(ScreenGridTest, RebuildingKeepsTheSpaceIdentifiersOfKnownScreensButNotTheirOccupancy) {
    auto n = addTextWindow("Report", {100, 50, 1200, 800});
    start();
    auto cw = tuck(n, 1);
    ASSERT_TRUE(cw);
    const std::string id = cw->axData()->spaceIdentifier();
    auto& controller = ScreenGridController::shared();

    const std::size_t added = desktop->addScreen({1440, 0, 1000, 700});
    time.settle();
    controller.rebuildScreenGrids();
    ASSERT_EQ(controller.screenGridArray().size(), 2u);
    auto grid1 = controller.grid(1);
    ASSERT_TRUE(grid1);
    auto space = grid1->space(id);
    ASSERT_TRUE(space);
    EXPECT_EQ(space->occupancyCount(), 0);
    for (auto& cell : space->cells()) EXPECT_FALSE(cell.isOccupied());
    auto newGrid = controller.screenGridArray()[1];
    EXPECT_TRUE(newGrid->spacesDict().empty());

    // Laid out again in its own space, the thumbnail takes its cell anew.
    EXPECT_EQ(cw->thumbnailFrame(true), kit::Rect(72, 75, 208, 144));
    EXPECT_EQ(space->occupancyCount(), 1);

    const auto removedNumber = newGrid->screenNo();
    ASSERT_TRUE(desktop->removeScreen(added));
    time.settle();
    controller.rebuildScreenGrids();
    EXPECT_EQ(controller.screenGridArray().size(), 1u);
    EXPECT_FALSE(controller.grid(removedNumber));
}

TEST_F(ScreenGridTest, AHiddenThumbnailNotLaidOutAfterARebuildFreesNoOtherThumbnailsCell) {
    auto a = addTextWindow("A", {100, 50, 1200, 800});
    auto b = addTextWindow("B", {150, 60, 1200, 800});
    auto c = addTextWindow("C", {200, 70, 1200, 800});
    start();
    auto hidden = tuck(a, 1);
    auto shown = tuck(b, 1);
    ASSERT_TRUE(hidden && shown);
    ASSERT_EQ(hidden->axData()->cellIndex(), 0);
    ASSERT_EQ(shown->axData()->cellIndex(), 1);
    const std::string id = shown->axData()->spaceIdentifier();

    // Only the visible thumbnail is laid out again: it takes the first cell,
    // the one the hidden thumbnail's record still names.
    hidden->orderOut();
    ScreenGridController::shared().rebuildScreenGrids();
    shown->thumbnailFrame(true);
    ASSERT_EQ(shown->axData()->cellIndex(), 0);
    auto space = ScreenGridController::shared().grid(1)->space(id);
    ASSERT_TRUE(space);
    ASSERT_EQ(space->occupancyCount(), 1);

    // The hidden one closes: the shown thumbnail keeps its cell and its space.
    EXPECT_TRUE(hidden->closeWindow());
    EXPECT_EQ(space->occupancyCount(), 1);
    EXPECT_TRUE(space->cells()[0].isOccupied());
    EXPECT_EQ(ScreenGridController::shared().grid(1)->space(id), space);
    // The next thumbnail takes the next cell, not the shown one's.
    auto next = tuck(c, 1);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->axData()->cellIndex(), 1);

    // Its own cell is given back when the shown thumbnail closes.
    EXPECT_TRUE(shown->closeWindow());
    EXPECT_FALSE(space->cells()[0].isOccupied());
    EXPECT_EQ(space->occupancyCount(), 1);
}

TEST_F(ScreenGridTest, ClosingTheLastThumbnailOfASpaceRemovesTheSpace) {
    auto n = addTextWindow("Report", {100, 50, 1200, 800});
    start();
    auto cw = tuck(n, 1);
    ASSERT_TRUE(cw);
    const std::string id = cw->axData()->spaceIdentifier();
    auto grid = ScreenGridController::shared().grid(1);
    ASSERT_TRUE(grid->space(id));
    EXPECT_TRUE(cw->closeWindow());
    EXPECT_FALSE(grid->space(id));
}

TEST_F(ScreenGridTest, ReleasingACellLogsOnlyForAThumbnailWhoseSpaceIsUnknown) {
    auto a = addTextWindow("Strip", {100, 50, 600, 400});
    auto b = addTextWindow("Thumb", {200, 60, 600, 400});
    start();
    auto strip = tuck(a, 0);
    auto thumb = tuck(b, 1);
    ASSERT_TRUE(strip && thumb);

    strip->closeWindow();
    EXPECT_FALSE(logged("No space for identifier"));
    EXPECT_FALSE(logged("screen, grid or dict is nil"));

    thumb->axData()->setSpaceIdentifier("4242");
    thumb->closeWindow();
    EXPECT_TRUE(logged("No space for identifier 4242"));
}

TEST_F(ScreenGridTest, AThumbnailWhoseRealWindowMovedToAnotherScreenStillGivesBackItsCell) {
    description.screens.push_back(screenValue(2, {1440, 0, 1280, 900}));
    auto n = addTextWindow("Report", {100, 50, 1200, 800});
    start();
    auto cw = tuck(n, 1);
    ASSERT_TRUE(cw);
    const std::string id = cw->axData()->spaceIdentifier();
    auto grid1 = ScreenGridController::shared().grid(1);
    ASSERT_TRUE(grid1->space(id));
    // The real window's recorded frame now has its top-left corner on screen 2.
    cw->axData()->setAxFrameRect({1600, 50, 1200, 800});
    cw->closeWindow();
    EXPECT_FALSE(grid1->space(id));
    EXPECT_FALSE(logged("No space for identifier"));
}

TEST_F(ScreenGridTest, ARealWindowWithoutAreaTakesNoCell) {
    auto n = addTextWindow("Empty", {100, 50, 1200, 800});
    start();
    auto cw = establish(n, 1);
    ASSERT_TRUE(cw);
    auto& record = *cw->axData();
    const auto identifier = record.spaceIdentifier();
    record.setAxFrameRect({100, 50, 0, 800});
    // Its thumbnail keeps the frame, as wide as the strip's buttons need
    // (half the small icon, 16, and 48).
    EXPECT_EQ(cw->thumbnailFrame(false), kit::Rect(100, 50, 64, 800));
    auto grid = ScreenGridController::shared().grid(1);
    auto space = ScreenSpace::create(grid);
    EXPECT_EQ(space->assignCell(record), kit::Rect(100, 50, 0, 800));
    EXPECT_EQ(space->occupancyCount(), 0);
    EXPECT_EQ(record.spaceIdentifier(), identifier);

    record.setAxFrameRect({100, 50, 600, 0});
    auto view = std::dynamic_pointer_cast<tuckaway::ImageView>(cw->contentView());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->updateSludge().first, 0);
    EXPECT_EQ(view->sludge(), 0);
}

TEST_F(ScreenGridTest, LiveSpacesNeverShareAnIdentifier) {
    // Drawn from fewer than ten million values, 5,000 identifiers would
    // collide more often than not unless a colliding draw is made again.
    auto grid = ScreenGrid::create(screenValue(7, {0, 0, 1440, 900}));
    std::vector<std::shared_ptr<ScreenSpace>> spaces;
    std::set<std::string> identifiers;
    for (int i = 0; i < 5000; ++i) {
        spaces.push_back(ScreenSpace::create(grid));
        identifiers.insert(spaces.back()->identifier());
    }
    EXPECT_EQ(identifiers.size(), spaces.size());
}

}  // namespace
}  // namespace collapsedtest
