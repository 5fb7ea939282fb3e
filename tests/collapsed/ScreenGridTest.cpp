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

// 3 columns and 2 rows: a 1000-point-wide screen, with "thumbnailRows" -1
// making each cell about half the layout height.
TEST_P(FillOrderTest, HandsOutTheCellsOfThreeColumnsAndTwoRowsInTheConfiguredOrder) {
    const auto& c = GetParam();
    defaults().set("thumbnailRows", -1);
    defaults().set("thumbnailArrangeAlong", c.along);
    defaults().set("thumbnailStartingAt", c.start);
    auto grid = ScreenGrid::create(screenValue(7, {0, 0, 1000, 900}));
    auto space = ScreenSpace::create(grid);
    ASSERT_EQ(space->columns(), 3);
    ASSERT_EQ(space->rows(), 2);
    EXPECT_EQ(space->cellIndices(), c.order);
}

INSTANTIATE_TEST_SUITE_P(AlongAndStart, FillOrderTest,
                         ::testing::Values(FillOrderCase{0, 3, {0, 3, 1, 4, 2, 5}},
                                           FillOrderCase{0, 2, {3, 0, 4, 1, 5, 2}},
                                           FillOrderCase{1, 3, {2, 5, 1, 4, 0, 3}},
                                           FillOrderCase{1, 2, {5, 2, 4, 1, 3, 0}},
                                           FillOrderCase{2, 1, {5, 4, 3, 2, 1, 0}},
                                           FillOrderCase{2, 0, {3, 4, 5, 0, 1, 2}},
                                           FillOrderCase{3, 1, {2, 1, 0, 5, 4, 3}},
                                           FillOrderCase{3, 0, {0, 1, 2, 3, 4, 5}},
                                           // A start that does not fit the direction keeps storage order.
                                           FillOrderCase{0, 0, {0, 1, 2, 3, 4, 5}},
                                           FillOrderCase{2, 3, {0, 1, 2, 3, 4, 5}},
                                           FillOrderCase{9, 1, {0, 1, 2, 3, 4, 5}}));

// Settings whose arithmetic fails leave a space without cells, which hands
// out the zero rectangle and records nothing.
struct BadSettingsCase {
    std::vector<std::pair<const char*, kit::Value>> settings;
};

class BadSettingsTest : public CollapsedFixture, public ::testing::WithParamInterface<BadSettingsCase> {};

TEST_P(BadSettingsTest, LeaveTheSpaceWithoutCells) {
    for (auto& [key, value] : GetParam().settings) defaults().set(key, value);
    auto grid = ScreenGrid::create(screenValue(7, {0, 0, 1440, 900}));
    auto space = ScreenSpace::create(grid);
    EXPECT_TRUE(space->cells().empty());
    EXPECT_EQ(space->columns(), 0);
    EXPECT_EQ(space->rows(), 0);
    EXPECT_EQ(space->firstFreeCell(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, BadSettingsTest,
    ::testing::Values(BadSettingsCase{{{"thumbnailRows", -3}}},                       // divides by zero
                      BadSettingsCase{{{"thumbnailSize", 1e30}}},                     // no integer width
                      BadSettingsCase{{{"thumbnailWindowSpacingHoriz", -192}}},       // zero pitch
                      BadSettingsCase{{{"thumbnailWindowSpacingHoriz", 100000}}},     // no column fits
                      BadSettingsCase{{{"thumbnailWindowSpacingHoriz", -193}}},       // negative columns
                      BadSettingsCase{{{"thumbnailScreenMarginLeft", std::int64_t(9223372036854775000LL)}}},
                      // 1280 columns of 119 rows: more cells than a space may have.
                      BadSettingsCase{{{"thumbnailWindowSpacingHoriz", -191}, {"thumbnailRows", 100}}}));

class TwoCellFixture : public CollapsedFixture {
protected:
    // A 700-point-wide screen with "thumbnailRows" -2: 2 columns of one row.
    void SetUp() override {
        CollapsedFixture::SetUp();
        description.screens[0].frame = description.screens[0].visibleFrame = {0, 0, 700, 900};
        defaults().set("thumbnailRows", -2);
        for (int i = 0; i < 4; ++i) windows.push_back(addTextWindow("W" + std::to_string(i), {10.0 + i, 50, 1200, 800}));
    }
    std::vector<platform::WindowNumber> windows;
};

TEST_F(TwoCellFixture, TheThirdThumbnailSharesTheLastCellAndCascadesFromItsHolder) {
    start();
    auto t1 = tuck(windows[0], 1);
    auto t2 = tuck(windows[1], 1);
    auto t3 = tuck(windows[2], 1);
    ASSERT_TRUE(t1 && t2 && t3);
    auto space = spaceOf(*t1);
    ASSERT_TRUE(space);
    ASSERT_EQ(space->cells().size(), 2u);
    EXPECT_EQ(t1->frame(), kit::Rect(72, 614, 208, 144));
    EXPECT_EQ(t2->frame(), kit::Rect(304, 614, 208, 144));
    EXPECT_EQ(t3->frame(), kit::Rect(304 + 16, 614 + 144 - (144 + 16), 208, 144));
    EXPECT_EQ(t3->axData()->cellIndex(), 1);
    EXPECT_EQ(space->occupancyCount(), 3);
    EXPECT_EQ(space->cells()[1].holders(), 2);
}

TEST_F(TwoCellFixture, TheSharedLastCellStaysTakenWhileAnyThumbnailHoldsIt) {
    start();
    auto t1 = tuck(windows[0], 1);
    auto t2 = tuck(windows[1], 1);
    auto t3 = tuck(windows[2], 1);
    auto space = spaceOf(*t1);
    ASSERT_TRUE(space);

    // Freeing the first cell and then one holder of the shared cell: the
    // cell stays taken for the other (counting thumbnails per space alone
    // would free it while t3 still sits there).
    t1->closeWindow();
    t2->closeWindow();
    EXPECT_FALSE(space->cells()[0].isOccupied());
    EXPECT_TRUE(space->cells()[1].isOccupied());
    EXPECT_EQ(space->occupancyCount(), 1);

    // A new thumbnail takes the free first cell, not the held one.
    auto t4 = tuck(windows[3], 1);
    ASSERT_TRUE(t4);
    EXPECT_EQ(t4->axData()->cellIndex(), 0);
    EXPECT_EQ(t4->frame(), kit::Rect(72, 614, 208, 144));

    t3->closeWindow();
    EXPECT_FALSE(space->cells()[1].isOccupied());
    EXPECT_EQ(space->occupancyCount(), 1);
}

TEST_F(TwoCellFixture, WithNoVisibleHolderOfTheLastCellTheCascadeStartsFromTheZeroRectangleOnTheScreen) {
    start();
    auto t1 = tuck(windows[0], 1);
    auto t2 = tuck(windows[1], 1);
    ASSERT_TRUE(t1 && t2);
    t2->orderOut();
    auto t3 = tuck(windows[2], 1);
    ASSERT_TRUE(t3);
    // (16, -160) from the zero rectangle lies below the screen: it wraps
    // round to the top of the visible frame.
    EXPECT_EQ(t3->frame(), kit::Rect(16, 900 - 144, 208, 144));
}

// The cascade wraps round inside the visible frame of the grid's screen.
// A 700 x 500 screen whose visible frame is (0, 20, 700, 458): two cells,
// the second thumbnail at (304, 214, 208, 144), its top at 358. Thumbnail k
// cascades to x = 304 + 16 (k - 2), top 358 - 16 (k - 2): the 14th would
// end at x 704, past 700, and starts at the left edge instead; the 15th
// would begin at y 6, below 20, and takes its top at 478 instead.
TEST_F(ScreenGridTest, TheCascadeWrapsRoundInsideTheScreensVisibleFrame) {
    description.screens[0].frame = {0, 0, 700, 500};
    description.screens[0].visibleFrame = {0, 20, 700, 458};
    defaults().set("thumbnailRows", -2);
    std::vector<platform::WindowNumber> windows;
    for (int i = 0; i < 17; ++i) windows.push_back(addTextWindow("W" + std::to_string(i), {10.0 + i, 30, 1200, 800}));
    start();
    std::vector<std::shared_ptr<tuckaway::CollapsedWindow>> thumbnails;
    for (auto n : windows) {
        thumbnails.push_back(tuck(n, 1));
        ASSERT_TRUE(thumbnails.back());
    }
    auto frameOf = [&](int k) { return thumbnails[std::size_t(k - 1)]->frame(); };
    EXPECT_EQ(frameOf(2), kit::Rect(304, 214, 208, 144));
    EXPECT_EQ(frameOf(3), kit::Rect(320, 198, 208, 144));
    EXPECT_EQ(frameOf(13), kit::Rect(480, 38, 208, 144));
    EXPECT_EQ(frameOf(14), kit::Rect(0, 22, 208, 144));
    EXPECT_EQ(frameOf(15), kit::Rect(16, 334, 208, 144));
    EXPECT_EQ(frameOf(16), kit::Rect(32, 318, 208, 144));
    const kit::Rect visible{0, 20, 700, 458};
    for (auto& t : thumbnails) {
        const kit::Rect f = t->frame();
        EXPECT_TRUE(f.minX() >= visible.minX() && f.maxX() <= visible.maxX() && f.minY() >= visible.minY() &&
                    f.maxY() <= visible.maxY())
            << t->title();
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
    EXPECT_EQ(cw->thumbnailFrame(false), kit::Rect(100, 50, 0, 800));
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
