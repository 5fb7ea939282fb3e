// The second half of a tuck (minimising the real window behind the shown
// collapsed window, Books included), closing once, and the collapsed
// window's own close, minimise and zoom commands.

#include "collapsed/CollapsedFixture.h"
#include "collapsed/ScreenGrid.h"
#include "kit/NotificationCenter.h"

namespace collapsedtest {
namespace {

using tuckaway::CollapsedWindow;

// Fixture for the tuck's minimise attempts, plus a helper that turns a simulated menu item into an
// accessibility element.
class CollapsingTest : public CollapsedFixture {
protected:
    // Index of the first captured line containing `text`, or -1.
    platform::UIElement menuItemElement(pid_t pid, int menu, int item) {
        std::uint64_t id;
        {
            // The desktop lock is held only while the element id is read, and is released before
            // the UIElement is built.
            auto l = desktop->lock();
            id = desktop->elementId(sim::ElementKey{sim::ElementKind::menuItem, pid, 0, menu, item});
        }
        return platform::UIElement(platformObject->accessibility, platform::AXElement{id});
    }
};

// The simulated window accepts the minimised attribute, so the button press (attempt 2) and the
// menu item (attempt 3) must never be logged.
TEST_F(CollapsingTest, AWindowThatTakesTheMinimisedAttributeIsMinimisedByTheFirstAttempt) {
    auto n = addTextWindow("Notes", {100, 50, 600, 400});
    start();
    auto cw = tuck(n, 0);
    ASSERT_TRUE(cw);
    EXPECT_TRUE(simWindow(n).minimized);
    EXPECT_TRUE(logged("1: Attempting to set minimized attribute directly"));
    EXPECT_FALSE(logged("2: Sending AXPress"));
    EXPECT_FALSE(logged("3: Press the 'Minimize' menu item."));
    EXPECT_TRUE(cw->isVisible());
    EXPECT_EQ(cw->level(), 0);
    EXPECT_EQ(app().orderedWindows().front(), cw);
    EXPECT_EQ(tuckaway::BaseWindowController::shared().lastActiveWindow(), cw);
    // The exact engine sequence for a successful tuck: the overlay is shown for this window with
    // 1, the minimise sound plays, then all overlays are hidden with false.
    EXPECT_EQ(engine->calls, (std::vector<std::string>{fmt::format("showOverlay {} 1", cw->windowNumber()),
                                                       "sound minimize", "hideAllOverlays false"}));
}

// Layering default 1 combined with a thumbnail tuck raises the window to kLayeringLevel instead of
// the level 0 seen elsewhere.
TEST_F(CollapsingTest, WithWindowLayering2TheCollapsedWindowEndsAtLevel16) {
    auto n = addTextWindow("Notes", {100, 50, 600, 400});
    defaults().set("windowLayeringDefault", 1);
    start();
    auto cw = tuck(n, 1);
    ASSERT_TRUE(cw);
    EXPECT_EQ(cw->level(), CollapsedWindow::kLayeringLevel);
}

TEST_F(CollapsingTest, AWindowThatRefusesTheAttributeIsMinimisedThroughItsButton) {
    auto& w = addWindow(kTextEdit, "Notes", {100, 50, 600, 400});
    w.faults.refusesMinimizedAttribute = true;
    auto n = w.number;
    start();
    auto cw = tuck(n, 0);
    ASSERT_TRUE(cw);
    EXPECT_TRUE(simWindow(n).minimized);
    // The log indices prove the order: attempt 1, then the refusal, then attempt 2 by the button.
    const int first = lineIndex("1: Attempting to set minimized attribute directly");
    const int refused = lineIndex("Failed to SET .minimized attribute");
    const int second = lineIndex("2: Sending AXPress to minimize button");
    EXPECT_GE(first, 0);
    EXPECT_GT(refused, first);
    EXPECT_GT(second, refused);
    EXPECT_FALSE(logged("3: Press the 'Minimize' menu item."));
    EXPECT_TRUE(cw->isVisible());
    EXPECT_EQ(cw->level(), 0);
}

// Both the attribute and the button fail, leaving the application's Minimize menu item as the
// third attempt.
TEST_F(CollapsingTest, TheApplicationsMinimizeMenuItemIsTheLastWay) {
    auto& w = addWindow(kTextEdit, "Notes", {100, 50, 600, 400});
    w.faults.refusesMinimizedAttribute = true;
    w.faults.minimizeButtonDoesNothing = true;
    auto n = w.number;
    appDescription(kTextEdit).menuBar = {sim::Menu{"Window", {sim::MenuItem{"Minimize", false, true, "minimize"}}}};
    start();
    // The menu element is registered after start(), because the simulated menu only gets element
    // ids once the desktop runs. Menu 0, item 0 is "Window > Minimize".
    record(kTextEdit)->setAxMinimizeMenuElement(menuItemElement(kTextEdit, 0, 0));
    auto cw = tuck(n, 0);
    ASSERT_TRUE(cw);
    EXPECT_TRUE(logged("3: Press the 'Minimize' menu item."));
    EXPECT_TRUE(simWindow(n).minimized);
    EXPECT_TRUE(cw->isVisible());
}

// No minimise method is left, so the tuck must undo everything it set up.
TEST_F(CollapsingTest, WhenEveryAttemptFailsTheCollapsedWindowIsGoneWithItsRecordAndCell) {
    auto& w = addWindow(kTextEdit, "Notes", {100, 50, 1200, 800});
    w.faults.refusesMinimizedAttribute = true;
    w.faults.minimizeButtonDoesNothing = true;
    auto n = w.number;
    start();
    int changes = 0;
    auto observer = kit::NotificationCenter::defaultCenter().addObserver(
        tuckaway::AxWindowDataController::didChangeNotification, nullptr, [&](const kit::Notification&) { ++changes; });
    auto cw = tuck(n, 1);
    kit::NotificationCenter::defaultCenter().removeObserver(observer);
    ASSERT_TRUE(cw);
    const std::string space = cw->axData()->spaceIdentifier();

    EXPECT_TRUE(logged("ALL attempts to minimize the window have FAILED"));
    EXPECT_TRUE(cw->isClosed());
    EXPECT_FALSE(cw->isClosing());
    EXPECT_TRUE(tuckaway::AxWindowDataController::shared().windowDataArray().empty());
    // Exactly two notifications: one when the window data is registered, one when it is removed
    // after the failure.
    EXPECT_EQ(changes, 2);  // registered, then removed
    EXPECT_FALSE(tuckaway::ScreenGridController::shared().space(space));
    // The sound and the overlay hiding still happen once, even though the minimise failed.
    EXPECT_EQ(engine->count("sound minimize"), 1);
    EXPECT_EQ(engine->count("hideAllOverlays"), 1);
    EXPECT_FALSE(simWindow(n).minimized);
    EXPECT_FALSE(tuckaway::BaseWindowController::shared().lastActiveWindow());
}

TEST_F(CollapsingTest, ClosingTwiceClosesOnce) {
    auto n = addTextWindow("Notes", {100, 50, 600, 400});
    start();
    auto cw = tuck(n, 0);
    ASSERT_TRUE(cw);
    // The first close returns true and logs nothing. The second returns false and logs "Already
    // closing".
    EXPECT_TRUE(cw->closeWindow());
    EXPECT_TRUE(cw->isClosing());
    EXPECT_TRUE(cw->isClosed());
    EXPECT_FALSE(logged("Already closing"));
    EXPECT_FALSE(cw->closeWindow());
    EXPECT_TRUE(logged("Already closing"));
    // The real window stays in the Dock: closing is not restoring.
    EXPECT_TRUE(simWindow(n).minimized);
}

TEST_F(CollapsingTest, TheCloseButtonClosesTheRealWindowAndActivatesTheNextCollapsedWindowOfTheApplication) {
    auto a = addTextWindow("A", {100, 50, 600, 400});
    auto b = addTextWindow("B", {300, 300, 600, 400});
    start();
    auto first = tuck(a, 0);
    auto second = tuck(b, 0);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(tuckaway::BaseWindowController::shared().lastActiveWindow(), second);

    // The close button of the strip's title bar.
    const kit::Rect f = second->frame();
    // A point 13 in from the strip's left edge and 11 below its top lands on the strip's close
    // button.
    click({f.minX() + 13, f.maxY() - 11});
    EXPECT_TRUE(second->isClosed());
    EXPECT_TRUE(realWindowClosed(b));
    EXPECT_EQ(tuckaway::BaseWindowController::shared().lastActiveWindow(), first);
    EXPECT_TRUE(first->isKeyWindow() && first->isMainWindow());
    {
        auto l = desktop->lock();
        // While another collapsed window of the same application remains, that window takes over
        // and TextEdit is not activated.
        EXPECT_NE(desktop->activePid(), kTextEdit);
    }

    // The last one activates the application itself.
    first->axCloseWindow();
    EXPECT_TRUE(first->isClosed());
    EXPECT_TRUE(realWindowClosed(a));
    // The application is activated only once time settles after the last strip closes.
    time.settle();
    auto l = desktop->lock();
    EXPECT_EQ(desktop->activePid(), kTextEdit);
}

// The strip that comes next is the owner's one successor: a window of ours
// standing between the two strips is never made active on the way.
TEST_F(CollapsingTest, TheNextCollapsedWindowTakesOverWithoutAnotherWindowBeingActiveOnTheWay) {
    // A window that counts every time it is made the active window. A count of 0 proves the
    // palette was skipped over.
    struct Counting : kit::Window {
        using kit::Window::Window;
        int became = 0;
        void becomeActiveWindow() override { ++became; }
    };
    auto a = addTextWindow("A", {100, 50, 600, 400});
    auto b = addTextWindow("B", {300, 300, 600, 400});
    auto c = addTextWindow("C", {500, 200, 600, 400});
    start();
    auto first = tuck(a, 0);
    auto second = tuck(b, 0);
    auto third = tuck(c, 0);
    ASSERT_TRUE(first && second && third);
    auto palette = std::make_shared<Counting>(kit::Rect{700, 100, 300, 200}, kit::windowStyleTitled);
    palette->setTitle("Palette");
    struct Case {
        const char* way;
        std::shared_ptr<CollapsedWindow> going, next;
    };
    // Each case removes the strip in front and expects the one tucked just before it to become
    // active. One case uses the minimise command, the other the close button's action.
    for (const Case& k : {Case{"the minimise command", third, second}, Case{"the close button's action", second, first}}) {
        SCOPED_TRACE(k.way);
        // The palette stands between the strip that goes and the next one.
        palette->orderWindow(kit::WindowOrdering::below, k.going->windowNumber());
        time.settle();
        ASSERT_EQ(app().activeWindow(), k.going);
        if (k.going == third) k.going->performMiniaturize();
        else k.going->axCloseWindow();
        time.settle();
        EXPECT_TRUE(k.going->isClosed());
        EXPECT_EQ(app().activeWindow(), k.next);
        EXPECT_EQ(palette->became, 0);
    }
    palette->close();
}

TEST_F(CollapsingTest, TheCloseButtonOfAWindowWithoutApplicationRecordDoesNothing) {
    auto n = addTextWindow("Notes", {100, 50, 600, 400});
    start();
    auto cw = tuck(n, 0);
    ASSERT_TRUE(cw);
    // Emptying the application records leaves the close action nothing to act on: the strip stays
    // shown and the real window stays minimised.
    tuckaway::AppInfoArrayController::shared().setAppInfoArray({});
    cw->axCloseWindow();
    EXPECT_TRUE(cw->isVisible());
    EXPECT_FALSE(cw->isClosing());
    EXPECT_TRUE(simWindow(n).minimized);
    EXPECT_FALSE(realWindowClosed(n));
}

TEST_F(CollapsingTest, TheMinimiseCommandLeavesTheRealWindowInTheDock) {
    auto n = addTextWindow("Notes", {100, 50, 600, 400});
    start();
    auto cw = tuck(n, 0);
    ASSERT_TRUE(cw);
    cw->performMiniaturize();
    EXPECT_TRUE(cw->isClosed());
    EXPECT_TRUE(cw->isClosing());
    EXPECT_TRUE(simWindow(n).minimized);
    // Minimise closes the strip and removes its window data, yet the real window is left
    // minimised.
    EXPECT_TRUE(tuckaway::AxWindowDataController::shared().windowDataArray().empty());
}

TEST_F(CollapsingTest, ZoomPressesTheRealWindowsZoomButtonAndNeverZoomsTheCollapsedWindow) {
    auto withZoom = addTextWindow("Zoomable", {100, 50, 600, 400});
    auto& w = addWindow(kTextEdit, "Fixed", {300, 300, 600, 400});
    // The second window has no zoom button, so zooming it has nothing to forward.
    w.zoomButton.present = false;
    auto withoutZoom = w.number;
    start();
    auto a = establish(withZoom, 2);
    auto b = establish(withoutZoom, 2);
    ASSERT_TRUE(a && b);

    const auto before = realFrame(withZoom);
    const auto frame = a->frame();
    a->performZoom();
    time.settle();
    EXPECT_NE(realFrame(withZoom), before);
    // The real window's frame changes, while the collapsed copy's frame stays as it was.
    EXPECT_EQ(a->frame(), frame);
    EXPECT_TRUE(logged("forwardButtonClick"));

    sink->clear();
    b->performZoom();
    // Without a zoom button, only the logged mark appears and no click is forwarded.
    EXPECT_TRUE(logged("\u2713"));
    EXPECT_FALSE(logged("forwardButtonClick"));
}

class BooksTest : public CollapsingTest {
protected:
    static constexpr pid_t kBooks = 400;
    // Every Books test starts from a Books application that owns one window.
    void SetUp() override {
        CollapsingTest::SetUp();
        addApp(kBooks, "Books", "com.apple.iBooksX");
        window = addTextWindow("A Novel", {100, 50, 600, 400}, kBooks);
    }
    // Establishes the strip and runs the Books minimise with the chosen animation setting. It
    // records, from inside the minimise, whether the strip was visible during the wait.
    std::shared_ptr<CollapsedWindow> tuckBook(bool hideAnimations) {
        auto cw = establish(window, 0, kBooks);
        auto r = rule(tuckaway::ActionRuleItem::TargetedAction::reduceToTitlebarOne);
        r->setHideAnimations(hideAnimations);
        // This hook runs while the Books minimise is in progress, so it captures the strip's
        // visibility at that moment.
        engine->duringBooksMinimize = [this, cw] { visibleWhileMinimising = cw->isVisible(); };
        cw->minimizeRealWindow(record(kBooks), r);
        time.settle();
        return cw;
    }
    platform::WindowNumber window = 0;
    bool visibleWhileMinimising = false;
};

TEST_F(BooksTest, WithoutHideAnimationsNoOverlayShowsAndTheCollapsedWindowStaysDuringTheWait) {
    start({kBooks});
    auto cw = tuckBook(false);
    ASSERT_TRUE(cw);
    EXPECT_EQ(engine->count("showOverlay"), 0);
    // Exactly one half-second wait is made for Books to finish minimising.
    EXPECT_EQ(engine->count("delayEventLoop 0.5"), 1);
    EXPECT_TRUE(visibleWhileMinimising);
    EXPECT_TRUE(simWindow(window).minimized);
    EXPECT_TRUE(cw->isVisible());
    EXPECT_EQ(cw->level(), 0);
}

TEST_F(BooksTest, WithHideAnimationsTheOverlayShowsAndTheCollapsedWindowIsOutWhileTheButtonIsPressed) {
    start({kBooks});
    auto cw = tuckBook(true);
    ASSERT_TRUE(cw);
    EXPECT_EQ(engine->count("showOverlay"), 1);
    // With hide animations on, the strip is ordered out during the press and shown again
    // afterwards.
    EXPECT_FALSE(visibleWhileMinimising);
    EXPECT_TRUE(cw->isVisible());
    EXPECT_EQ(cw->level(), 0);
}

// The collapsed window closes during the tuck's waits (its real window came
// back from the Dock, say): before the button press or with the book already
// minimised. Either way the book ends on screen, no tuck sound plays and the
// closed window is not made active again.
TEST_F(BooksTest, ACollapsedWindowClosedBeforeThePressLeavesTheButtonAlone) {
    start({kBooks});
    auto cw = establish(window, 0, kBooks);
    auto r = rule(tuckaway::ActionRuleItem::TargetedAction::reduceToTitlebarOne);
    r->setHideAnimations(false);
    // The strip closes during the minimise, before the button is pressed.
    engine->duringBooksMinimize = [cw] { cw->closeWindow(); };
    cw->minimizeRealWindow(record(kBooks), r);
    time.settle();
    EXPECT_TRUE(cw->isClosed());
    EXPECT_FALSE(cw->isVisible());
    EXPECT_FALSE(simWindow(window).minimized);
    EXPECT_EQ(engine->count("sound minimize"), 0);
    EXPECT_FALSE(tuckaway::BaseWindowController::shared().lastActiveWindow());
}

TEST_F(BooksTest, ACollapsedWindowClosedAfterThePressBringsTheBookBack) {
    start({kBooks});
    auto cw = establish(window, 0, kBooks);
    auto r = rule(tuckaway::ActionRuleItem::TargetedAction::reduceToTitlebarOne);
    r->setHideAnimations(true);
    // The strip closes after the minimise, so the book has to be brought back out of the Dock.
    engine->afterBooksMinimize = [cw] { cw->closeWindow(); };
    cw->minimizeRealWindow(record(kBooks), r);
    time.settle();
    EXPECT_TRUE(cw->isClosed());
    EXPECT_FALSE(cw->isVisible());
    EXPECT_FALSE(simWindow(window).minimized);
    EXPECT_EQ(engine->count("sound minimize"), 0);
    // The overlays are still hidden once, even though no tuck sound played.
    EXPECT_EQ(engine->count("hideAllOverlays"), 1);
    EXPECT_FALSE(tuckaway::BaseWindowController::shared().lastActiveWindow());
}

// When the Books minimise fails, the strip is closed outright, not left mid-closing. The tuck
// sound has already played once.
TEST_F(BooksTest, AFailedBooksMinimiseClosesTheCollapsedWindow) {
    start({kBooks});
    engine->booksMinimizeSucceeds = false;
    auto cw = tuckBook(false);
    ASSERT_TRUE(cw);
    EXPECT_TRUE(cw->isClosed());
    EXPECT_FALSE(cw->isClosing());
    EXPECT_EQ(engine->count("sound minimize"), 1);
}

}  // namespace
}  // namespace collapsedtest
