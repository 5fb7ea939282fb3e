// The collapsed window's controller: the real window follows moves and
// resizes of its collapsed window; closing undoes what tucking set up.

#include "collapsed/CollapsedFixture.h"
#include "collapsed/CollapsedWindowController.h"
#include "collapsed/ScreenGrid.h"
#include "collapsed/ScreenSpace.h"
#include "platform/AXNames.h"

namespace collapsedtest {
namespace {

using tuckaway::BaseWindowController;
using tuckaway::CollapsedWindow;

// Adds one helper to the shared fixture: `simWindow(n).frame` is kept in top-left coordinates, so
// its origin is the corner that follows a strip's top-left corner, and the tests compare it
// without converting.
class CollapsedWindowControllerTest : public CollapsedFixture {
protected:
    // The real window's top-left corner in top-left coordinates.
    kit::Point realTopLeft(platform::WindowNumber n) { return simWindow(n).frame.origin; }
};

TEST_F(CollapsedWindowControllerTest, DraggingATitleBarStripTakesTheRealWindowAlong) {
    auto n = addTextWindow("Notes", {100, 50, 600, 400});
    start();
    auto cw = tuck(n, 0);
    ASSERT_TRUE(cw);
    const kit::Rect f = cw->frame();
    // Traced: the real window's top edge at y 50 from the top is 900 − 50 = 850 in bottom-left
    // coordinates, so the 27.01-point strip starts at 850 − 27.01, 600 wide at x 100.
    ASSERT_EQ(f, kit::Rect(100, 850 - 27.01, 600, 27.01));

    // The press lands 11 points under the strip's top, in its title bar. The move is (+100, −50)
    // in bottom-left coordinates, which is (+100, +50) from the top, so the real corner goes from
    // (100, 50) to (200, 100).
    drag({f.minX() + 300, f.maxY() - 11}, {f.minX() + 400, f.maxY() - 61});
    const kit::Rect moved = cw->frame();
    EXPECT_EQ(moved.origin, (kit::Point{f.minX() + 100, f.minY() - 50}));
    // The real window's top-left corner sits at the strip's top-left corner.
    EXPECT_NEAR(realTopLeft(n).x, 200, 1e-6);
    EXPECT_NEAR(realTopLeft(n).y, 100, 1e-6);
    // The record's frame is in bottom-left coordinates: 900 − 100 (top) − 400 (height) = 400.
    const kit::Rect recorded = cw->axData()->axFrameRect();
    EXPECT_NEAR(recorded.minX(), 200, 1e-6);
    EXPECT_NEAR(recorded.minY(), 400, 1e-6);
    EXPECT_EQ(recorded.size, (kit::Size{600, 400}));
    EXPECT_EQ(cw->cwc()->lastOrigin(), moved.origin);
    // Moving the real window along does not deminiaturise it.
    EXPECT_TRUE(simWindow(n).minimized);
}

TEST_F(CollapsedWindowControllerTest, AThumbnailTakesTheRealWindowAlongOnlyWithRestorePosition) {
    auto a = addTextWindow("A", {100, 50, 1200, 800});
    auto b = addTextWindow("B", {120, 60, 1200, 800});
    start();
    auto plain = tuck(a, 1);
    ASSERT_TRUE(plain);
    // Taken before the drag so the test can show that a plain thumbnail's move leaves the
    // remembered origin untouched.
    const auto lastOrigin = plain->cwc()->lastOrigin();
    kit::Rect f = plain->frame();
    drag({f.midX(), f.midY()}, {f.midX() + 100, f.midY() + 100});
    EXPECT_EQ(plain->frame().origin, (kit::Point{f.minX() + 100, f.minY() + 100}));
    EXPECT_EQ(realTopLeft(a), (kit::Point{100, 50}));
    EXPECT_EQ(plain->cwc()->lastOrigin(), lastOrigin);

    // Set only before the second tuck, so `plain` keeps the old behaviour and `following` is
    // tucked with restore position on.
    defaults().set("thumbnailRestorePosition", true);
    auto following = tuck(b, 1);
    ASSERT_TRUE(following);
    f = following->frame();
    // The thumbnail's top edge, converted to top-left coordinates (900 − maxY), is where the real
    // window's corner sits.
    EXPECT_EQ(realTopLeft(b), (kit::Point{f.minX(), 900 - f.maxY()}));
    drag({f.midX(), f.midY()}, {f.midX() - 40, f.midY() + 200});
    f = following->frame();
    EXPECT_EQ(realTopLeft(b), (kit::Point{f.minX(), 900 - f.maxY()}));
    EXPECT_EQ(following->cwc()->lastOrigin(), f.origin);
}

TEST_F(CollapsedWindowControllerTest, ALiveResizeOfAStripChangesOnlyTheRealWindowsWidth) {
    auto n = addTextWindow("Notes", {100, 50, 600, 400});
    start();
    auto cw = tuck(n, 0);
    ASSERT_TRUE(cw);
    ASSERT_TRUE(cw->styleMask() & kit::windowStyleResizable);
    const kit::Rect f = cw->frame();
    // The press is 2 points inside the right edge and 3 above the bottom, on the resize corner. It
    // pulls 200 left and 40 down, so the width goes from 600 to 400 while the height change is
    // refused.
    drag({f.maxX() - 2, f.minY() + 3}, {f.maxX() - 202, f.minY() - 40});
    // The strip keeps the height of the record's minimum (+1 with the extra height).
    EXPECT_EQ(cw->frame().size, (kit::Size{400, cw->axData()->axMinSize().height + 1}));
    // The top edge stays put, so the strip still lines up with the real window's title bar.
    EXPECT_EQ(cw->frame().maxY(), f.maxY());
    const auto real = simWindow(n).frame;
    EXPECT_EQ(real.size, (kit::Size{400, 400}));
    EXPECT_NEAR(real.origin.x, 100, 1e-6);
    EXPECT_NEAR(real.origin.y, 50, 1e-6);
    EXPECT_EQ(cw->cwc()->originalSize().width, 400);
}

TEST_F(CollapsedWindowControllerTest, ARealWindowWhoseSizeCannotBeReadStillGetsThePositionAfterAResize) {
    auto n = addTextWindow("Notes", {100, 50, 600, 400});
    start();
    auto cw = tuck(n, 0);
    ASSERT_TRUE(cw);
    // The real window is moved away first so that the resize visibly puts it back at its recorded
    // place, (100, 50).
    desktop->moveWindow(n, {500, 300});
    desktop->injectAXError(windowElement(kTextEdit, n).ref().id, platform::kAXSizeAttribute,
                           platform::AXError::cannotComplete);
    const kit::Rect f = cw->frame();
    // A 100-point narrowing, which would give 500 wide if the size could be read and written.
    drag({f.maxX() - 2, f.minY() + 3}, {f.maxX() - 102, f.minY() + 3});
    EXPECT_TRUE(logged("Could not get size attribute kAXErrorCannotComplete"));
    EXPECT_NEAR(realTopLeft(n).x, 100, 1e-6);
    EXPECT_NEAR(realTopLeft(n).y, 50, 1e-6);
    // The failed size read leaves the real window's size as it was.
    EXPECT_EQ(simWindow(n).frame.size, (kit::Size{600, 400}));
}

TEST_F(CollapsedWindowControllerTest, OnlyATitleBarStripHasItsHeightFixedDuringAResize) {
    auto a = addTextWindow("A", {100, 50, 600, 400});
    auto b = addTextWindow("B", {120, 60, 600, 400});
    start();
    auto strip = establish(a, 0);
    auto copy = establish(b, 2);
    const kit::Size proposed{320, 333};
    // The delegate is called directly. The strip's height becomes 28 here and 27 once resizing is
    // disabled, whatever height is proposed. The copy window (action 2) gets the proposed size
    // unchanged.
    EXPECT_EQ(strip->cwc()->windowWillResize(*strip, proposed), (kit::Size{320, 28}));
    defaults().set("disableWindowResizing", true);
    EXPECT_EQ(strip->cwc()->windowWillResize(*strip, proposed), (kit::Size{320, 27}));
    EXPECT_EQ(copy->cwc()->windowWillResize(*copy, proposed), proposed);
}

TEST_F(CollapsedWindowControllerTest, ClosingFreesTheCellAndRecordAndNotificationsAndClearsOnlyItsOwnActiveState) {
    auto a = addTextWindow("A", {100, 50, 1200, 800});
    auto b = addTextWindow("B", {120, 60, 1200, 800});
    start();
    auto first = tuck(a, 1);
    auto second = tuck(b, 1);
    ASSERT_TRUE(first && second);
    auto& last = BaseWindowController::shared();
    // The second tuck was made active last. Closing the first must not clear that.
    ASSERT_EQ(last.lastActiveWindow(), second);
    // Fetched before the close so its cells can still be inspected after the collapsed window lets
    // them go.
    auto space = tuckaway::ScreenGridController::shared().space(first->axData()->spaceIdentifier());
    ASSERT_TRUE(space);
    auto observer = record(kTextEdit)->observer();
    auto elementA = windowElement(kTextEdit, a);
    // Precondition: tucking registered this notification for the real window, so its absence after
    // closing shows that the close removed it.
    ASSERT_TRUE(registered(observer, elementA, "AXWindowDeminiaturized"));

    first->closeWindow();
    EXPECT_EQ(last.lastActiveWindow(), second);
    EXPECT_FALSE(first->cwc());
    EXPECT_FALSE(space->cells()[0].isOccupied());
    EXPECT_FALSE(registered(observer, elementA, "AXWindowDeminiaturized"));
    EXPECT_FALSE(registered(observer, elementA, "AXTitleChanged"));
    ASSERT_EQ(tuckaway::AxWindowDataController::shared().windowDataArray().size(), 1u);
    EXPECT_EQ(tuckaway::AxWindowDataController::shared().windowDataArray()[0], second->axData());

    second->closeWindow();
    // Closing the window that was last active does clear it.
    EXPECT_FALSE(last.lastActiveWindow());
}

TEST_F(CollapsedWindowControllerTest, ClosingAfterTheApplicationQuitStillFreesTheCellAndRecord) {
    auto n = addTextWindow("A", {100, 50, 1200, 800});
    start();
    auto cw = tuck(n, 1);
    ASSERT_TRUE(cw);
    const auto id = cw->axData()->spaceIdentifier();
    // With no application records left, closing cannot reach the process record, yet it must still
    // release the window record and the screen space.
    tuckaway::AppInfoArrayController::shared().setAppInfoArray({});
    cw->closeWindow();
    EXPECT_TRUE(tuckaway::AxWindowDataController::shared().windowDataArray().empty());
    EXPECT_FALSE(tuckaway::ScreenGridController::shared().space(id));
}

TEST_F(CollapsedWindowControllerTest, TheZoomButtonZoomsTheRealWindowNeverTheCollapsedOne) {
    auto n = addTextWindow("Notes", {100, 50, 600, 400});
    start();
    auto cw = tuck(n, 0);
    ASSERT_TRUE(cw);
    // A minimised real window is first brought back from the Dock so that a zoom shows up as a
    // frame change.
    desktop->deminiaturizeWindow(n);  // a window in the Dock does not zoom
    time.settle();
    const kit::Rect f = cw->frame();
    const auto realBefore = simWindow(n).frame;
    // The collapsed window's own frame does not change; only the real window's frame does.
    click({f.minX() + 7 + 40 + 6, f.maxY() - 11});  // the title bar's zoom button
    EXPECT_EQ(cw->frame(), f);
    EXPECT_NE(simWindow(n).frame, realBefore);

    desktop->zoomWindow(n);  // back
    // The delegate answers false, so the collapsed window is never zoomed by the kit itself, even
    // after the real window has been zoomed back.
    EXPECT_EQ(cw->cwc()->windowShouldZoom(*cw, {0, 0, 10, 10}), std::optional<bool>(false));
    EXPECT_NE(simWindow(n).frame, realBefore);
    EXPECT_EQ(cw->frame(), f);
}

TEST_F(CollapsedWindowControllerTest, OnlyAWindowRepresentingADocumentOffersThePathMenu) {
    auto& doc = addWindow(kTextEdit, "a.txt", {100, 50, 600, 400});
    // Giving the simulated window a document URL is what makes it represent a document.
    doc.document = "file:///tmp/a.txt";
    auto withDocument = doc.number;
    auto plain = addTextWindow("Untitled", {120, 60, 600, 400});
    addApp(201, "NoBundle", "", false);
    auto orphan = addTextWindow("Orphan", {130, 70, 600, 400}, 201);
    start({kTextEdit, 201});
    auto a = establish(withDocument, 0);
    auto b = establish(plain, 0);
    auto c = establish(orphan, 0, 201);
    ASSERT_TRUE(a && b && c);
    kit::Menu menu;
    EXPECT_EQ(a->cwc()->windowShouldPopUpDocumentPathMenu(*a, menu), std::optional<bool>(true));
    EXPECT_EQ(b->cwc()->windowShouldPopUpDocumentPathMenu(*b, menu), std::optional<bool>(false));
    // A process without a bundle location offers the menu; one that is gone offers none.
    EXPECT_EQ(c->cwc()->windowShouldPopUpDocumentPathMenu(*c, menu), std::optional<bool>(true));
    // Once the process is gone, the same window stops offering the menu.
    desktop->forceTerminate(201);
    time.settle();
    EXPECT_EQ(c->cwc()->windowShouldPopUpDocumentPathMenu(*c, menu), std::optional<bool>(false));
}

}  // namespace
}  // namespace collapsedtest
