// Where a menu lies on its screen and how it scrolls, from values worked by
// hand: items of 22 points (separators 11) with 5 points of padding at each
// end, a menu 160 points wide, and the visible frame of a 1024 x 480 screen
// under a 24-point menu bar and over a 64-point Dock: from 24 to 416 points
// down (top-left coordinates), 392 points high.

#include <gtest/gtest.h>

#include <optional>
#include <utility>
#include <vector>

#include "kit/MenuScroller.h"

namespace {

using kit::MenuScroller;
using kit::Point;
using kit::Rect;
using Arrow = MenuScroller::Arrow;

const Rect kVisible{0, 24, 1024, 392};

MenuScroller menuOf(std::size_t items) { return MenuScroller(std::vector<double>(items, 22), 5, 160); }

using InSight = std::optional<std::pair<std::size_t, std::size_t>>;

TEST(MenuScrollerTest, AMenuIsPlacedInsideTheVisibleFrame) {
    struct Case {
        const char* what;
        std::size_t items;
        enum { atPoint, below, above } how;
        Rect from;  // the point (its origin) or the rectangle it opens from
        Rect frame;
    };
    const Case cases[] = {
        // 3 items: 5 + 66 + 5 = 76 points.
        {"room below the point", 3, Case::atPoint, {100, 100, 0, 0}, {100, 100, 160, 76}},
        {"no room below (36), room above", 3, Case::atPoint, {100, 380, 0, 0}, {100, 304, 160, 76}},
        {"past the right edge: moved left", 3, Case::atPoint, {950, 100, 0, 0}, {864, 100, 160, 76}},
        // 12 items (274 points): 186 below and 206 above the point are too
        // little, so it lies at the top of the frame, under the point.
        {"room on neither side", 12, Case::atPoint, {100, 230, 0, 0}, {100, 24, 160, 274}},
        // 40 items (890 points): as tall as the frame.
        {"taller than the frame", 40, Case::atPoint, {260, 222, 0, 0}, {260, 24, 160, 392}},
        {"a point over the menu bar", 3, Case::atPoint, {100, 10, 0, 0}, {100, 24, 160, 76}},
        // Under a title of the menu bar (1 point below it): down to the Dock at most.
        {"under a title", 3, Case::below, {50, 0, 60, 24}, {50, 25, 160, 76}},
        {"under a title, taller than the room", 40, Case::below, {50, 0, 60, 24}, {50, 25, 160, 391}},
        // Over a Dock icon (6 points above it): up to the menu bar at most.
        {"over an icon", 3, Case::above, {500, 420, 48, 48}, {500, 338, 160, 76}},
        {"over an icon, taller than the room", 40, Case::above, {500, 420, 48, 48}, {500, 24, 160, 390}},
        {"over an icon at the right edge", 3, Case::above, {1000, 420, 48, 48}, {864, 338, 160, 76}},
    };
    for (const auto& c : cases) {
        auto menu = menuOf(c.items);
        switch (c.how) {
            case Case::atPoint: menu.placeAtPoint(c.from.origin, kVisible); break;
            case Case::below: menu.placeBelow(c.from, 1, kVisible); break;
            case Case::above: menu.placeAbove(c.from, 6, kVisible); break;
        }
        EXPECT_EQ(menu.frame(), c.frame) << c.what;
        EXPECT_EQ(menu.offset(), 0) << c.what;
        EXPECT_EQ(menu.scrolls(), c.frame.height() < menu.contentHeight()) << c.what;
    }
}

// The list of a pop-up button opens with its selected item over the
// button, wherever it fits; a list taller than the frame scrolls instead.
TEST(MenuScrollerTest, AListIsPlacedWithItsSelectedItemAtThePoint) {
    struct Case {
        const char* what;
        std::size_t items, selected;
        Point at;
        Rect frame;
        double offset;
    };
    const Case cases[] = {
        // The second item's top lies 5 + 22 = 27 points into the list.
        {"room for it", 3, 1, {100, 200}, {100, 173, 160, 76}, 0},
        {"moved down under the menu bar", 3, 0, {100, 20}, {100, 24, 160, 76}, 0},
        {"moved up over the Dock", 3, 2, {100, 400}, {100, 340, 160, 76}, 0},
        {"moved left", 3, 0, {1000, 200}, {864, 195, 160, 76}, 0},
        // 40 items: the item's top (5 + 30 x 22 = 665) at 200, 176 into the
        // frame: scrolled 489.
        {"scrolled to keep the item at the point", 40, 30, {100, 200}, {100, 24, 160, 392}, 489},
        // The last item (its top 863) cannot come up to 200: scrolled to the end.
        {"scrolled as far as it goes", 40, 39, {100, 200}, {100, 24, 160, 392}, 498},
        // The third item (its top 49) at 30 would lie under the top arrow
        // (24 to 44): scrolled 49 - 20 = 29 to bring it just under it.
        {"kept clear of the arrow", 40, 2, {100, 30}, {100, 24, 160, 392}, 29},
    };
    for (const auto& c : cases) {
        auto menu = menuOf(c.items);
        menu.placeItemAt(c.selected, c.at, kVisible);
        EXPECT_EQ(menu.frame(), c.frame) << c.what;
        EXPECT_EQ(menu.offset(), c.offset) << c.what;
        EXPECT_TRUE(menu.isItemInSight(c.selected)) << c.what;
    }
}

TEST(MenuScrollerTest, AMenuThatFitsHasNoArrowsAndDoesNotScroll) {
    auto menu = menuOf(3);
    menu.placeAtPoint({100, 100}, kVisible);
    EXPECT_EQ(menu.maxOffset(), 0);
    EXPECT_FALSE(menu.showsUpArrow());
    EXPECT_FALSE(menu.showsDownArrow());
    EXPECT_EQ(menu.itemsRect(), menu.frame());
    EXPECT_FALSE(menu.scrollStep(Arrow::down));
    EXPECT_EQ(menu.itemsInSight(), (InSight{{0, 2}}));
    // The item under a point: the second item lies 5 + 22 = 27 to 49 points down.
    EXPECT_EQ(menu.itemAt({150, 127}), 1u);
    EXPECT_EQ(menu.itemAt({150, 102}), std::nullopt) << "the padding above the first item";
    EXPECT_EQ(menu.itemAt({150, 173}), std::nullopt) << "the padding below the last item";
    EXPECT_EQ(menu.itemAt({90, 127}), std::nullopt) << "beside the menu";
}

TEST(MenuScrollerTest, ATallMenuShowsWhatFitsBetweenItsArrows) {
    // 40 items: 890 points, 392 shown, so it scrolls 890 - 392 = 498 at most.
    auto menu = menuOf(40);
    menu.placeAtPoint({260, 222}, kVisible);
    EXPECT_EQ(menu.maxOffset(), 498);
    EXPECT_FALSE(menu.showsUpArrow());
    EXPECT_TRUE(menu.showsDownArrow());
    EXPECT_EQ(menu.upArrowRect(), Rect());
    EXPECT_EQ(menu.downArrowRect(), (Rect{260, 396, 160, 20}));
    EXPECT_EQ(menu.itemsRect(), (Rect{260, 24, 160, 372}));
    // Item 15 ends 24 + 5 + 16 x 22 = 381 down, within 396; item 16 ends at 403.
    EXPECT_EQ(menu.itemsInSight(), (InSight{{0, 15}}));
    EXPECT_TRUE(menu.isItemInSight(15));
    EXPECT_FALSE(menu.isItemInSight(16));
    EXPECT_EQ(menu.itemRect(39), (Rect{260, 24 + 5 + 39 * 22, 160, 22}));
    // The arrow takes the points under it: no item there.
    EXPECT_EQ(menu.arrowAt({300, 400}), Arrow::down);
    EXPECT_EQ(menu.itemAt({300, 400}), std::nullopt);
    EXPECT_EQ(menu.arrowAt({300, 30}), Arrow::none);
    EXPECT_EQ(menu.itemAt({300, 30}), 0u);
}

TEST(MenuScrollerTest, RestingOnAnArrowScrollsByStepsUntilTheEnd) {
    auto menu = menuOf(40);
    menu.placeAtPoint({260, 222}, kVisible);
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(menu.scrollStep(Arrow::down));
    // 5 x 22 = 110: the top arrow shows; item 6 starts 24 + 5 + 132 - 110 = 51
    // down (below the arrow's 44), item 20 ends 24 + 5 + 462 - 110 = 381.
    EXPECT_EQ(menu.offset(), 110);
    EXPECT_TRUE(menu.showsUpArrow());
    EXPECT_EQ(menu.upArrowRect(), (Rect{260, 24, 160, 20}));
    EXPECT_EQ(menu.itemsInSight(), (InSight{{6, 20}}));
    // The point 30 down is on the top arrow now; 60 down is in item 6 (51 to 73).
    EXPECT_EQ(menu.arrowAt({300, 30}), Arrow::up);
    EXPECT_EQ(menu.itemAt({300, 30}), std::nullopt);
    EXPECT_EQ(menu.itemAt({300, 60}), 6u);
    // 22 more steps pass the end: it stops at 498 and the bottom arrow goes.
    for (int i = 0; i < 22; ++i) menu.scrollStep(Arrow::down);
    EXPECT_EQ(menu.offset(), 498);
    EXPECT_FALSE(menu.showsDownArrow());
    EXPECT_FALSE(menu.scrollStep(Arrow::down));
    EXPECT_EQ(menu.itemsInSight(), (InSight{{24, 39}}));
    // What lay under the bottom arrow is the last item now (24 + 863 - 498 = 389 to 411 down).
    EXPECT_EQ(menu.itemAt({300, 400}), 39u);
    // Back up, never past the top.
    EXPECT_TRUE(menu.scrollStep(Arrow::up));
    EXPECT_EQ(menu.offset(), 476);
    EXPECT_TRUE(menu.scrollBy(-1000));
    EXPECT_EQ(menu.offset(), 0);
    EXPECT_FALSE(menu.scrollBy(-22));
    EXPECT_FALSE(menu.scrollStep(Arrow::none));
}

TEST(MenuScrollerTest, ScrollingToAnItemBringsItJustIntoSight) {
    auto menu = menuOf(40);
    menu.placeAtPoint({260, 222}, kVisible);
    struct Step {
        std::size_t item;
        double offset;
    };
    // Down to item 16: its bottom (5 + 17 x 22 = 379) over the bottom arrow
    // (372): 7. Down to the last: 5 + 40 x 22 - 372 = 513, past the end: 498.
    // Up to item 10 (its top 5 + 220 = 225) under the top arrow: 225 - 20.
    // Up to item 0 (its top 5, less than the arrow): no arrow, 0.
    const Step steps[] = {{15, 0}, {16, 7}, {39, 498}, {30, 498}, {10, 205}, {11, 205}, {0, 0}};
    for (const auto& s : steps) {
        menu.scrollToShow(s.item);
        EXPECT_EQ(menu.offset(), s.offset) << "item " << s.item;
        EXPECT_TRUE(menu.isItemInSight(s.item)) << "item " << s.item;
    }
    menu.scrollToShow(40);  // no such item: nothing moves
    EXPECT_EQ(menu.offset(), 0);
}

TEST(MenuScrollerTest, SeparatorsAreShorterItems) {
    // Heights 22, 11, 22: tops at 5, 27 and 38 points into the menu.
    MenuScroller menu({22, 11, 22}, 5, 160);
    menu.placeAtPoint({0, 100}, kVisible);
    EXPECT_EQ(menu.contentHeight(), 65);
    EXPECT_EQ(menu.itemAt({10, 100 + 30}), 1u);
    EXPECT_EQ(menu.itemAt({10, 100 + 38}), 2u);
    EXPECT_EQ(menu.itemRect(2), (Rect{0, 138, 160, 22}));
}

}  // namespace
