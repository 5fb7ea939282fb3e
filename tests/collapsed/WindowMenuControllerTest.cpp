// The Window menu: the list of the active collapsed window's application's
// windows (sorted, marked current, tucked or minimised elsewhere), the same
// items in the contextual menu, validation of the fixed items and their
// actions.

#include "collapsed/CollapsedFixture.h"
#include "collapsed/PrefsWindow.h"
#include "kit/RunLoop.h"
#include "ui/Sheet.h"

#include <functional>

namespace collapsedtest {
namespace {

using tuckaway::BaseWindowController;
using tuckaway::CollapsedWindow;
using tuckaway::WindowMenuController;

// What a window-list item is compared on: its title, state and tag, and whether its mixed-state
// image is the diamond icon; the defaulted == compares all four fields.
struct ItemView {
    std::string title;
    kit::ControlState state;
    int tag;
    bool diamond;
    friend bool operator==(const ItemView&, const ItemView&) = default;
};

// Lets GoogleTest print an ItemView readably in failure messages; the state is shown as its
// integer value.
void PrintTo(const ItemView& v, std::ostream* os) {
    *os << "{" << v.title << ", state " << int(v.state) << ", tag " << v.tag << (v.diamond ? ", diamond}" : "}");
}

// Each test starts with three text windows whose titles are added out of order (beta, Alpha,
// alpha2), so any sorted order the menus show comes from the menu code and not from the order they
// were added.
class WindowMenuTest : public CollapsedFixture {
protected:
    void SetUp() override {
        CollapsedFixture::SetUp();
        // The windows go in after the base fixture's SetUp and before each test's start(), so they
        // already exist when the fixture starts.
        beta = addTextWindow("beta", {100, 50, 600, 400});
        alpha = addTextWindow("Alpha", {150, 60, 600, 400});
        alpha2 = addTextWindow("alpha2", {200, 70, 600, 400});
    }
    // Opens the Window menu as the platform does; answers its titles.
    std::vector<std::string> open() {
        std::vector<std::string> out;
        // willOpen answers the rebuilt items; separators become "-" so the result compares
        // directly with fixedTitles().
        for (auto& item : windowMenu->willOpen()) out.push_back(item->isSeparatorItem() ? "-" : item->title());
        return out;
    }
    // Reads items from index from to the end: the Window menu passes 6 to skip its five fixed
    // items and the separator after them, while the contextual menu holds only window items and
    // passes 0.
    static std::vector<ItemView> windowItems(const kit::Menu& menu, int from) {
        std::vector<ItemView> out;
        for (int i = from; i < menu.numberOfItems(); ++i) {
            auto item = menu.itemAtIndex(i);
            out.push_back({item->title(), item->state(), item->tag(),
                           item->hasCustomMixedStateImage() && item->mixedStateImage().name() == "diamond_menu_icon"});
        }
        return out;
    }
    // A missing item is reported here as a non-fatal failure naming the title, before a caller
    // goes on to use the empty result.
    std::shared_ptr<kit::MenuItem> itemTitled(const kit::Menu& menu, const std::string& title) {
        auto item = menu.itemWithTitle(title);
        EXPECT_TRUE(item) << title;
        return item;
    }
    // Built once and shared by all tests: the Window menu's five leading items, with "-" standing
    // for the separator between the close and cycle items and the restore items.
    static const std::vector<std::string>& fixedTitles() {
        static const std::vector<std::string> titles = {"Close Window", "Cycle Through Windows", "-",
                                                        "Restore Window", "Restore Application"};
        return titles;
    }

    // Window numbers assigned in SetUp; they stay 0 until then.
    platform::WindowNumber beta = 0, alpha = 0, alpha2 = 0;
};

// beta is minimised into the Dock by the desktop before Alpha is tucked, so the list shows all
// three kinds: the current tucked window, a plain window, and one minimised elsewhere.
TEST_F(WindowMenuTest, ListsTheApplicationsWindowsSortedAndMarkedAfterTheFixedItems) {
    start();
    desktop->minimizeWindow(beta);  // into the Dock without us
    // settle lets the minimise reach the running state before the tuck.
    time.settle();
    auto cw = tuck(alpha, 0);
    ASSERT_TRUE(cw);

    auto titles = open();
    auto expected = fixedTitles();
    // Expected Window menu: the fixed items, a separator, then the application's windows in sorted
    // order.
    for (auto t : {"-", "Alpha", "alpha2", "beta"}) expected.push_back(t);
    EXPECT_EQ(titles, expected);
    // Alpha is tucked and current, so it is on with tag 1; alpha2 is off with tag 0; beta,
    // minimised elsewhere, is mixed with the diamond image.
    const std::vector<ItemView> items = {{"Alpha", kit::ControlState::on, 1, false},
                                         {"alpha2", kit::ControlState::off, 0, false},
                                         {"beta", kit::ControlState::mixed, 0, true}};
    EXPECT_EQ(windowItems(*windowMenu, 6), items);
    EXPECT_EQ(windowItems(*contextualMenu, 0), items);
    // The contextual menu holds its own item objects, not the Window menu's.
    EXPECT_NE(contextualMenu->itemAtIndex(0), windowMenu->itemAtIndex(6));
    // Only the five fixed positions are checked; the separator's enabled state is not asserted.
    for (int i = 0; i < 5; ++i) {
        if (!windowMenu->itemAtIndex(i)->isSeparatorItem()) {
            EXPECT_TRUE(windowMenu->itemAtIndex(i)->isEnabled()) << windowMenu->itemAtIndex(i)->title();
        }
    }

    // Opening again rebuilds rather than adds.
    EXPECT_EQ(open(), expected);
    // Still three contextual items after a second open shows the list was replaced, not appended
    // to.
    EXPECT_EQ(contextualMenu->numberOfItems(), 3);
}

// With beta tucked first and Alpha tucked after it, Alpha is current, so beta is a tucked window
// that is not current.
TEST_F(WindowMenuTest, ATuckedWindowThatIsNotCurrentIsMixedWithTag1) {
    start();
    auto first = tuck(beta, 0);
    auto second = tuck(alpha, 0);
    ASSERT_TRUE(first && second);
    open();
    auto item = itemTitled(*windowMenu, "beta");
    EXPECT_EQ(item->state(), kit::ControlState::mixed);
    EXPECT_EQ(item->tag(), 1);
    // Unlike a window minimised elsewhere, a tucked one gets no diamond image.
    EXPECT_FALSE(item->hasCustomMixedStateImage());
}

TEST_F(WindowMenuTest, WithNoActiveWindowOnlyTheFixedItemsRemainAndAllAreDisabled) {
    start();
    // A leftover contextual item proves that, with no active window, the contextual menu is
    // emptied rather than left as it was.
    contextualMenu->addItem(std::make_shared<kit::MenuItem>("Left over", "restoreWindow:", nullptr));
    EXPECT_EQ(open(), fixedTitles());
    EXPECT_EQ(contextualMenu->numberOfItems(), 0);
    for (auto& item : windowMenu->items()) EXPECT_FALSE(item->isEnabled()) << item->title();
    // Both diagnostic lines must have been recorded when the menu opened without an active
    // collapsed window.
    EXPECT_TRUE(logged("No window or Not Main, clearing Window menu"));
    EXPECT_TRUE(logged("Invalid window"));
}

TEST_F(WindowMenuTest, WithThePreferenceWindowActiveOnlyCloseIsEnabledAndItActivatesACollapsedWindow) {
    start();
    auto cw = tuck(alpha, 0);
    ASSERT_TRUE(cw);
    // Deactivating the collapsed window lets the preference window become the active one.
    cw->deactivate();
    auto prefs = std::make_shared<tuckaway::PrefsWindow>(kit::Rect{300, 200, 500, 400},
                                                         kit::windowStyleTitled | kit::windowStyleClosable);
    prefs->makeActiveAndOrderFront();
    EXPECT_EQ(open(), fixedTitles());
    for (auto& item : windowMenu->items()) {
        if (!item->isSeparatorItem()) {
            // Exactly the item tagged kCloseWindowTag is enabled; every other non-separator item
            // is disabled.
            EXPECT_EQ(item->isEnabled(), item->tag() == WindowMenuController::kCloseWindowTag) << item->title();
        }
    }

    EXPECT_TRUE(windowMenu->performActionForItem(*itemTitled(*windowMenu, "Close Window")));
    // The preference window lives as long as the process: closing orders it out.
    EXPECT_FALSE(prefs->isVisible());
    EXPECT_FALSE(prefs->isClosed());
    // With no other window of ours, the collapsed window becomes the last active one and key
    // again.
    EXPECT_EQ(BaseWindowController::shared().lastActiveWindow(), cw);
    EXPECT_TRUE(cw->isKeyWindow());

    // With another window of ours behind the preference window, that window
    // takes the keys as the preference window closes and stays the active
    // one: no collapsed window is made active over it.
    auto about = std::make_shared<kit::Window>(kit::Rect{100, 100, 300, 200}, kit::windowStyleTitled);
    about->makeKeyAndOrderFront();
    prefs->makeActiveAndOrderFront();
    // The preference window now sits over both the about window and the collapsed window.
    EXPECT_FALSE(cw->isKeyWindow());
    open();
    EXPECT_TRUE(windowMenu->performActionForItem(*itemTitled(*windowMenu, "Close Window")));
    EXPECT_FALSE(prefs->isVisible());
    EXPECT_TRUE(about->isKeyWindow());
    EXPECT_EQ(app().activeWindow(), about);
    EXPECT_FALSE(cw->isKeyWindow());
}

TEST_F(WindowMenuTest, CloseWindowFallsBackToTheCollapsedWindowOnlyWhenNoWindowOfOursIsKey) {
    start();
    auto cw = tuck(alpha, 0);
    ASSERT_TRUE(cw);
    const unsigned closable = kit::windowStyleTitled | kit::windowStyleClosable;
    // Looked up afresh each time, after open() has rebuilt the menu.
    auto closeItem = [&] { return itemTitled(*windowMenu, "Close Window"); };
    // Chooses Close Window as its key does: a disabled item does nothing.
    auto closeWindow = [&] {
        open();
        const bool enabled = closeItem()->isEnabled();
        windowMenu->performActionForItem(*closeItem());
        time.settle();
        return enabled;
    };

    // Key windows of ours that cannot close: nothing closes, the collapsed
    // window and its real window stay.
    auto form = std::make_shared<kit::Window>(kit::Rect{300, 200, 400, 300}, closable);
    auto sheet = std::make_shared<kit::SheetWindow>(kit::Rect{0, 0, 200, 100});
    auto progress = std::make_shared<kit::Window>(kit::Rect{300, 200, 300, 100}, unsigned(kit::windowStyleTitled));
    auto prefs = std::make_shared<tuckaway::PrefsWindow>(kit::Rect{300, 200, 500, 400}, closable);
    auto prefsSheet = std::make_shared<kit::SheetWindow>(kit::Rect{0, 0, 200, 100});
    struct Case {
        const char* what;
        std::function<std::shared_ptr<kit::Window>()> show;  // answers the window that must stay
    };
    // The three cases run in order and none undoes its window, so each later case stacks over the
    // earlier ones; the sheets and windows are cleared only after the loop.
    const std::vector<Case> cases = {
        {"a sheet on a form",
         [&] {
             form->makeKeyAndOrderFront();
             kit::beginSheet(form, sheet);
             return form;
         }},
        {"a window without a close button", [&] {
             progress->makeKeyAndOrderFront();
             return progress;
         }},
        {"a sheet on the preference window", [&] {
             prefs->makeActiveAndOrderFront();
             kit::beginSheet(prefs, prefsSheet);
             // The lambda must answer a shared_ptr to kit::Window, so the preference window's
             // pointer is cast to its base.
             return std::static_pointer_cast<kit::Window>(prefs);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // show makes its window key and answers the one that must still be visible after Close
        // Window is tried.
        auto stays = c.show();
        time.settle();
        EXPECT_FALSE(closeWindow());
        EXPECT_TRUE(stays->isVisible());
        EXPECT_FALSE(cw->isClosing());
        EXPECT_FALSE(realWindowClosed(alpha));
    }
    // The sheet on the preference window is still up after all three cases.
    EXPECT_TRUE(prefsSheet->isVisible());

    // The preference window's sheet ends: Close Window closes the
    // preference window, which is key.
    kit::endSheet(prefsSheet, 0);
    time.settle();
    EXPECT_TRUE(closeWindow());
    EXPECT_FALSE(prefs->isVisible());
    EXPECT_FALSE(cw->isClosing());

    // No window of ours key: the active collapsed window closes, and with
    // it its real window.
    kit::endSheet(sheet, 0);
    // Ending the remaining sheet and closing both plain windows leaves no window of ours key,
    // which the next assertion checks before the collapsed window is activated.
    form->close();
    progress->close();
    time.settle();
    ASSERT_EQ(app().keyWindow(), nullptr);
    // Making the collapsed window active gives Close Window its target.
    cw->makeActiveAndOrderFront();
    EXPECT_TRUE(closeWindow());
    EXPECT_TRUE(cw->isClosing());
    EXPECT_TRUE(realWindowClosed(alpha));
}

TEST_F(WindowMenuTest, CloseWindowLeavesACollapsedWindowNoOneCanSeeAndItsKeyBeeps) {
    // Two spaces so one case can move the person to the second one.
    description.spaces = {platform::Space{1, "Desktop 1"}, platform::Space{2, "Desktop 2"}};
    start();
    auto cw = tuck(alpha, 0);
    ASSERT_TRUE(cw);
    auto closeItem = itemTitled(*windowMenu, "Close Window");
    // Command-W is given to the item so performKeyEquivalent can match the key event against it.
    closeItem->setKeyEquivalent("w");
    closeItem->setKeyEquivalentModifierMask(kit::KeyModifier::command);
    // The recorded beep count is read under the desktop's lock.
    auto beeps = [&] {
        auto l = desktop->lock();
        return desktop->recorded().beeps;
    };
    // Command-W as the key reaches the menu; answers whether the item was enabled.
    auto pressCommandW = [&] {
        open();
        const bool enabled = closeItem->isEnabled();
        platform::AppEvent e;
        e.type = platform::EventType::keyDown;
        e.characters = e.charactersIgnoringModifiers = "w";
        e.modifierFlags = kit::KeyModifier::command;
        EXPECT_TRUE(windowMenu->performKeyEquivalent(kit::Event(e)));
        time.settle();
        return enabled;
    };

    struct Case {
        const char* what;
        std::function<void()> hideIt, showIt;
        // Whether it went from the screen for the window server (a hidden
        // application's collapsed windows go only once the shell hears of it).
        bool leaves;
    };
    // The application hidden before its collapsed windows are ordered out
    // with it; the collapsed window ordered out; the person on another space.
    const std::vector<Case> cases = {
        {"its application hidden", [&] { desktop->hide(kTextEdit); }, [&] { desktop->unhide(kTextEdit); }, false},
        {"ordered out", [&] { cw->orderOut(); }, [&] { cw->makeActiveAndOrderFront(); }, true},
        {"on another space", [&] { desktop->switchSpace(2); }, [&] { desktop->switchSpace(1); }, true},
    };
    // Each case begins with the collapsed window last active; the end of the previous case
    // restores this.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(BaseWindowController::shared().lastActiveWindow(), cw);
        c.hideIt();
        // The half-second wait lets the hide reach the window server and the shell before the key
        // is pressed.
        time.wait(0.5);
        // Gone from sight, it is active no more, and no other window of
        // ours is there to take over.
        if (c.leaves) {
            EXPECT_EQ(app().activeWindow(), nullptr);
        }
        const int before = beeps();
        EXPECT_FALSE(pressCommandW());
        // A disabled Close Window beeps exactly once per press.
        EXPECT_EQ(beeps(), before + 1);
        EXPECT_FALSE(cw->isClosing());
        EXPECT_FALSE(realWindowClosed(alpha));
        c.showIt();
        time.wait(0.5);
        // In sight again, and active, before the next case hides it its own way.
        ASSERT_TRUE(cw->isVisible() && cw->isOnActiveSpace());
        cw->makeActiveAndOrderFront();
        auto l = desktop->lock();
        ASSERT_FALSE(desktop->app(kTextEdit)->hidden);
    }

    // In sight again: Command-W closes it and its real window, without a beep.
    const int before = beeps();
    // In sight again, Close Window is enabled and the key closes it without adding a beep.
    EXPECT_TRUE(pressCommandW());
    EXPECT_EQ(beeps(), before);
    EXPECT_TRUE(cw->isClosing());
    EXPECT_TRUE(realWindowClosed(alpha));
}

TEST_F(WindowMenuTest, ChoosingATuckedWindowRestoresItThroughItsRule) {
    start();
    auto cw = tuck(alpha, 0);
    ASSERT_TRUE(cw);
    open();
    auto item = itemTitled(*windowMenu, "Alpha");
    EXPECT_TRUE(windowMenu->performActionForItem(*item));
    // The matching rule is handed to the engine as a doRestore call for Alpha; the collapsed
    // window closes and the real window leaves the Dock.
    EXPECT_EQ(engine->calls.back(), "doRestore Alpha 0");
    EXPECT_TRUE(cw->isClosed());
    EXPECT_FALSE(simWindow(alpha).minimized);
}

TEST_F(WindowMenuTest, ChoosingATuckedWindowWithoutARuleRaisesTheRealWindowAndClosesTheCollapsedOne) {
    // An empty rule list leaves the chosen window without a rule.
    defaults().set("actionRules", kit::Array{});
    start();
    auto cw = tuck(alpha, 0);
    ASSERT_TRUE(cw);
    open();
    EXPECT_TRUE(windowMenu->performActionForItem(*itemTitled(*windowMenu, "Alpha")));
    EXPECT_EQ(engine->count("doRestore"), 0);
    // Without a rule the engine gets no doRestore; the collapsed window is closing and the real
    // window is raised out of the Dock.
    EXPECT_TRUE(cw->isClosing());
    EXPECT_FALSE(simWindow(alpha).minimized);
}

TEST_F(WindowMenuTest, ChoosingATuckedWindowThatGoesDuringTheActivationsPassRestoresNothing) {
    // The pass of the run loop in makeActiveAndOrderFront runs what is due:
    // here the collapsed window closes, or its record leaves the registry.
    struct Case {
        const char* what;
        bool withRule;
        std::function<void(CollapsedWindow&)> during;
    };
    // The first two cases close the collapsed window, with and without a rule; the third leaves it
    // open but drops its record from the shared window-data controller.
    const Case cases[] = {
        {"closed, with a rule", true, [](CollapsedWindow& cw) { cw.closeWindow(); }},
        {"closed, without a rule", false, [](CollapsedWindow& cw) { cw.closeWindow(); }},
        {"record dropped", true,
         [](CollapsedWindow& cw) {
             tuckaway::AxWindowDataController::shared().removeAXWindowDataArrayItem(*cw.axData()->uiWindowElement());
         }},
    };
    start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the case without a rule empties the rules; they are removed again at the end of
        // each pass.
        if (!c.withRule) defaults().set("actionRules", kit::Array{});
        auto cw = tuck(alpha, 0);
        ASSERT_TRUE(cw);
        ASSERT_TRUE(simWindow(alpha).minimized);
        open();
        auto item = itemTitled(*windowMenu, "Alpha");
        ASSERT_TRUE(item);
        // Clearing the calls makes the doRestore count see only this choice.
        engine->calls.clear();
        // A zero-delay timer runs on the next run-loop pass; it holds cw by value so the window
        // outlives the loop body, and c by reference, which stays valid because cases outlives the
        // loop.
        kit::RunLoop::main().scheduleTimer(0, [cw, &c] { c.during(*cw); });
        EXPECT_TRUE(windowMenu->performActionForItem(*item));
        time.settle();
        EXPECT_EQ(engine->count("doRestore"), 0);
        // Nothing raised the real window: it is still in the Dock.
        EXPECT_TRUE(simWindow(alpha).minimized);
        // Ready for the next case.
        if (!cw->isClosed()) cw->close();
        desktop->deminiaturizeWindow(alpha);
        time.settle();
        defaults().removeObject("actionRules");
    }
}

TEST_F(WindowMenuTest, ChoosingAWindowMinimisedElsewhereRaisesItAndActivatesItsApplication) {
    start();
    desktop->minimizeWindow(beta);
    time.settle();
    auto cw = tuck(alpha, 0);
    open();
    // Chosen from the contextual menu; the item must raise beta out of the Dock and make TextEdit
    // the active application.
    auto item = itemTitled(*contextualMenu, "beta");
    EXPECT_TRUE(contextualMenu->performActionForItem(*item));
    time.settle();
    EXPECT_FALSE(simWindow(beta).minimized);
    auto l = desktop->lock();
    EXPECT_EQ(desktop->activePid(), kTextEdit);
}

TEST_F(WindowMenuTest, WithoutCloningTheWindowMenuKeepsOnlyItsFixedItems) {
    // With cloning off, the Window menu keeps only its fixed items while the contextual menu still
    // lists the three windows.
    defaults().set("cloneWindowMenu", false);
    start();
    auto cw = tuck(alpha, 0);
    EXPECT_EQ(open(), fixedTitles());
    EXPECT_EQ(contextualMenu->numberOfItems(), 3);
}

TEST_F(WindowMenuTest, WindowsWithoutTitleMinimiseButtonOrStandardSubroleGetNoItem) {
    // An untitled window, a floating-subrole window and one without a minimise button must all be
    // left out of the list, leaving only the three fixture windows.
    addTextWindow("", {300, 100, 600, 400});
    addWindow(kTextEdit, "Panel", {310, 110, 300, 200}, "AXFloatingWindow");
    // addWindow answers a reference into the description, so turning off the minimise button here
    // changes the window that start() will create.
    addWindow(kTextEdit, "Fixed", {320, 120, 300, 200}).minimizeButton.present = false;
    start();
    auto cw = tuck(alpha, 0);
    open();
    EXPECT_EQ(windowItems(*contextualMenu, 0).size(), 3u);
    EXPECT_FALSE(contextualMenu->itemWithTitle("Panel"));
    EXPECT_FALSE(contextualMenu->itemWithTitle("Fixed"));
    EXPECT_TRUE(logged("Invalid attributes from element"));
}

TEST_F(WindowMenuTest, OnlyTheFixedActionsAndSeparatorsSurviveTheCleaning) {
    start();
    auto cw = tuck(alpha, 0);
    // Three extra items: one with a different action, one with no action, and a zoom item; the
    // clean-up drops them all and keeps the fixed items and separator.
    windowMenu->insertItem(std::make_shared<kit::MenuItem>("Stray", "makeKeyAndOrderFront:", nullptr), 1);
    windowMenu->insertItem(std::make_shared<kit::MenuItem>("No action", "", nullptr), 2);
    windowMenu->insertItem(windowMenu->makeZoomItem(), 3);
    windowMenu->removeUnusedWindowMenuItems();
    std::vector<std::string> titles;
    for (auto& item : windowMenu->items()) titles.push_back(item->isSeparatorItem() ? "-" : item->title());
    EXPECT_EQ(titles, fixedTitles());
}

TEST_F(WindowMenuTest, RestoreUsesTheRuleOfTheWindowsActionAndAnyActionFallsBackToTargetedAction0) {
    start();
    // Tucked with a second argument of 1 and then given action 4, yet Restore Window still hands
    // the engine doRestore with 0.
    auto cw = tuck(alpha, 1);
    ASSERT_TRUE(cw);
    cw->axData()->setTkAction(4);
    open();
    EXPECT_TRUE(windowMenu->performActionForItem(*itemTitled(*windowMenu, "Restore Window")));
    EXPECT_EQ(engine->calls.back(), "doRestore Alpha 0");
    time.settle();
    auto l = desktop->lock();
    EXPECT_EQ(desktop->activePid(), kTextEdit);
}

TEST_F(WindowMenuTest, RestoreApplicationShowsTheApplicationsWindowsAndHandsThemToTheEngine) {
    start();
    auto cw = tuck(alpha, 0);
    ASSERT_TRUE(cw);
    // Ordering the first collapsed window out and tucking beta makes beta's collapsed window the
    // active one.
    cw->orderOut();
    auto active = tuck(beta, 0);
    ASSERT_TRUE(active);
    ASSERT_EQ(BaseWindowController::shared().lastActiveWindow(), active);
    engine->calls.clear();
    // Calls the action directly with the item found by its tag; afterwards the hidden collapsed
    // window is visible again and the engine calls come in the order listed.
    windowMenu->actionDoRestoreApp(*windowMenu->itemWithTag(WindowMenuController::kRestoreAppTag));
    EXPECT_TRUE(cw->isVisible());
    EXPECT_EQ(engine->calls, (std::vector<std::string>{"sound restore", "showOverlay 0 1",
                                                       fmt::format("restoreApp {} 4 16", kTextEdit),
                                                       "hideAllOverlays true"}));
}

TEST_F(WindowMenuTest, CyclingMakesTheNextCollapsedWindowActiveAndSendsTheActiveOneBack) {
    start();
    auto first = tuck(alpha, 0);
    ASSERT_TRUE(first);
    auto cycle = windowMenu->itemWithTag(WindowMenuController::kCycleThroughWindowsTag);
    // With a single collapsed window, cycling keeps that window active.
    windowMenu->actionDoCycleThroughWindows(*cycle);
    EXPECT_EQ(BaseWindowController::shared().lastActiveWindow(), first);

    auto second = tuck(beta, 0);
    ASSERT_TRUE(second);
    ASSERT_EQ(BaseWindowController::shared().lastActiveWindow(), second);
    // With two, cycling makes the first active and puts it in front, with the previously active
    // one directly behind it.
    windowMenu->actionDoCycleThroughWindows(*cycle);
    EXPECT_EQ(BaseWindowController::shared().lastActiveWindow(), first);
    auto ordered = app().orderedWindows();
    ASSERT_GE(ordered.size(), 2u);
    EXPECT_EQ(ordered[0], first);
    EXPECT_EQ(ordered[1], second);
}

TEST_F(WindowMenuTest, ZoomIsEnabledByTheRealWindowsZoomButtonAndActsOnTheActiveWindow) {
    // The window is copied, edited without a zoom button and written back over the last
    // description entry before start().
    auto noZoom = addWindow(kTextEdit, "NoZoom", {320, 120, 600, 400});
    noZoom.zoomButton.present = false;
    description.windows.back() = noZoom;
    start();
    auto zoom = windowMenu->makeZoomItem();
    auto plain = tuck(noZoom.number, 0);
    ASSERT_TRUE(plain);
    // Zoom is disabled while the active collapsed window's real window has no zoom button, and
    // enabled once a window that has one is tucked.
    EXPECT_FALSE(windowMenu->validateMenuItem(*zoom));
    auto zoomable = tuck(alpha, 0);
    ASSERT_TRUE(zoomable);
    EXPECT_TRUE(windowMenu->validateMenuItem(*zoom));
    // Clearing the sink makes logged see only what the zoom action records.
    sink->clear();
    zoom->performAction();
    EXPECT_TRUE(logged("forwardButtonClick"));
}

TEST_F(WindowMenuTest, ARightClickOnAStripsTitleBarShowsTheContextualMenu) {
    start();
    auto cw = tuck(alpha, 0);
    ASSERT_TRUE(cw);
    const kit::Rect f = cw->frame();
    // The click lands 11 points below the frame's top edge, inside the strip's title bar.
    rightClick({f.midX(), f.maxY() - 11});
    EXPECT_EQ(app().lastPoppedUpMenu(), contextualMenu);
    EXPECT_EQ(app().lastPoppedUpItemTitles(), (std::vector<std::string>{"Alpha", "alpha2", "beta"}));
    app().dismissPoppedUpMenu();

    // With contextual menus turned off, the same click pops up no menu.
    defaults().set("enableContextualMenus", false);
    rightClick({f.midX(), f.maxY() - 11});
    EXPECT_FALSE(app().lastPoppedUpMenu());
}

}  // namespace
}  // namespace collapsedtest
