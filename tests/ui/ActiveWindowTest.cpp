// The active window and who takes over: when the active window goes, the
// window of ours in front on the current space at the normal level that can
// be active takes over (with the keys when it can take them), a floating one
// only when none can; with none, nothing of ours is active or key. The keys stay on the current space; a window asked for on another
// space takes the person there. A sheet shows only with its window.

#include <functional>
#include <string>
#include <vector>

#include "kit/NotificationCenter.h"
#include "ui/Alert.h"
#include "ui/Sheet.h"
#include "ui/TextField.h"
#include "ui/UiFixture.h"

namespace uitest {
namespace activewindow {

using kit::Window;

constexpr unsigned kClosableTitled = kit::windowStyleTitled | kit::windowStyleClosable | kit::windowStyleMiniaturizable;

// A window that is made active without taking the keys (as a collapsed
// window of the application is).
class ActiveWithoutKeys : public Window {
public:
    explicit ActiveWithoutKeys(kit::Rect r) : Window(r, kit::windowStyleBorderless) {}
    bool canBecomeKeyWindow() const override { return false; }
    bool canBecomeActiveWindow() const override { return true; }
};

sim::DesktopDescription twoSpaces() {
    auto d = desktopDescription();
    d.spaces = {platform::Space{1, "Desktop 1"}, platform::Space{2, "Desktop 2"}};
    return d;
}

class ActiveWindowTest : public UiFixture {
public:
    void clickAt(kit::Point p) { click(p); }

protected:
    ActiveWindowTest() : UiFixture(twoSpaces()) {
        app().activate(true);
        time.wait(0.5);
    }
    std::shared_ptr<Window> titled(const std::string& title, kit::Rect r = {200, 200, 300, 200}) {
        auto w = makeWindow(r, kClosableTitled);
        w->setTitle(title);
        return w;
    }
    // The windows of ours drawn active.
    std::vector<std::string> drawnActive() {
        std::vector<std::string> out;
        for (auto& w : app().windows())
            if (w->drawsActive()) out.push_back(w->title());
        return out;
    }
    void switchSpace(platform::SpaceId id) {
        ASSERT_TRUE(desktop->switchSpace(id));
        time.wait(0.5);
    }
    platform::SpaceId spaceOf(const Window& w) {
        return platform->screens->spaceOfWindow(w.windowNumber()).value_or(99);
    }
    // What the owner answers: the active, key and main windows.
    void expectOwner(const std::shared_ptr<Window>& active, const std::shared_ptr<Window>& key,
                     const std::shared_ptr<Window>& main) {
        EXPECT_EQ(app().activeWindow(), active);
        EXPECT_EQ(app().keyWindow(), key);
        EXPECT_EQ(app().mainWindow(), main);
    }
    // The window is active with the keys, and the only one drawn active.
    void expectActiveWithKeys(const std::shared_ptr<Window>& w) {
        EXPECT_EQ(app().activeWindow(), w);
        EXPECT_EQ(app().keyWindow(), w);
        EXPECT_EQ(drawnActive(), std::vector<std::string>{w->title()});
    }
};

// Every way the active window goes hands over to the window in front.
TEST_F(ActiveWindowTest, TheWindowInFrontOnThisSpaceTakesOverWhicheverWayTheActiveWindowGoes) {
    struct Way {
        const char* name;
        std::function<void(ActiveWindowTest&, Window&)> go;
    };
    const std::vector<Way> ways = {
        {"closed by code", [](ActiveWindowTest&, Window& w) { w.close(); }},
        {"Close Window (performClose)", [](ActiveWindowTest&, Window& w) { w.performClose(); }},
        {"its close button",
         [](ActiveWindowTest& t, Window& w) {
             const kit::Rect f = w.frame();
             t.clickAt({f.minX() + 14, f.maxY() - Window::titleBarHeight() / 2});
         }},
        {"ordered out", [](ActiveWindowTest&, Window& w) { w.orderOut(); }},
        {"minimised", [](ActiveWindowTest&, Window& w) { w.miniaturize(); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        auto behind = titled("Behind", {100, 100, 300, 200});
        auto front = titled("Front", {600, 300, 300, 200});
        behind->makeKeyAndOrderFront();
        front->makeKeyAndOrderFront();
        ASSERT_EQ(app().activeWindow(), front);
        way.go(*this, *front);
        time.settle();
        expectActiveWithKeys(behind);
        EXPECT_EQ(app().mainWindow(), behind);
        behind->close();
        front->close();
        time.settle();
        EXPECT_EQ(app().activeWindow(), nullptr);
    }
}

// What may take over, and what not: a window that is active without the
// keys takes over without them; a sheet speaks for its window, which takes
// over with its sheet key; an alert's panel, a window on another space and a
// window that cannot be active are passed over; with none, nothing of ours
// is active, main or key.
TEST_F(ActiveWindowTest, WhatTakesOverAndWhatIsPassedOver) {
    auto back = titled("Back", {100, 100, 300, 200});
    back->makeKeyAndOrderFront();
    auto elsewhere = titled("Elsewhere", {150, 150, 300, 200});
    switchSpace(2);
    elsewhere->makeKeyAndOrderFront();
    ASSERT_EQ(spaceOf(*elsewhere), 2);
    switchSpace(1);
    auto strip = makeWindow<ActiveWithoutKeys>(kit::Rect{400, 600, 300, 30});
    strip->setTitle("Strip");
    strip->orderFront();
    auto overlay = makeWindow(kit::Rect{0, 0, 50, 50}, kit::windowStyleBorderless);
    overlay->setTitle("Overlay");
    overlay->orderFront();
    auto front = titled("Front", {600, 300, 300, 200});
    front->makeKeyAndOrderFront();
    app().activate(true);
    time.wait(0.5);

    // The collapsed-like strip stands in front of Back: it takes over, without the keys.
    front->close();
    time.settle();
    expectOwner(strip, nullptr, nullptr);

    // A sheet hangs from Back, the strip is made active again, then goes:
    // Back takes over, its sheet takes the keys.
    auto sheet = std::make_shared<kit::SheetWindow>(kit::Rect{0, 0, 200, 100});
    sheet->setTitle("Sheet");
    ASSERT_TRUE(kit::beginSheet(back, sheet));
    strip->orderFront();
    app().makeWindowActive(*strip);
    ASSERT_EQ(app().activeWindow(), strip);
    strip->close();
    time.settle();
    expectOwner(back, sheet, back);

    // An alert's panel in front is passed over, and so is the window on space 2.
    auto panel = makeWindow(kit::Rect{500, 500, 200, 100}, kClosableTitled);
    panel->setTitle("Panel");
    panel->setLevel(platform::kModalPanelWindowLevel);
    panel->orderFront();
    kit::endSheet(sheet, 0);
    back->close();
    time.settle();
    expectOwner(nullptr, nullptr, nullptr);
    EXPECT_TRUE(drawnActive().empty());
    panel->close();
    elsewhere->close();
    overlay->close();
}

// A window above the normal level (a floating strip) stands in front of
// every other, but nobody chose it: what takes over is the front-most window
// at the normal level that can be active, and the floating one only when
// none can. An activation that finds no active window chooses the same way.
TEST_F(ActiveWindowTest, AFloatingWindowTakesOverOnlyWhenNoneAtTheNormalLevelCan) {
    auto floating = makeWindow<ActiveWithoutKeys>(kit::Rect{400, 600, 300, 30});
    floating->setTitle("Floating");
    floating->setLevel(platform::kFloatingWindowLevel);
    auto back = titled("Back", {100, 100, 300, 200});
    auto middle = titled("Middle", {300, 150, 300, 200});
    auto front = titled("Front", {600, 300, 300, 200});
    back->makeKeyAndOrderFront();
    middle->makeKeyAndOrderFront();
    front->makeKeyAndOrderFront();
    floating->orderFront();
    time.settle();
    ASSERT_EQ(app().orderedWindows().front(), floating);
    ASSERT_EQ(app().activeWindow(), front);

    // Two candidates at the normal level: the one in front of the other.
    front->close();
    time.settle();
    expectActiveWithKeys(middle);

    // An activation that finds none of ours active: Back, not the strip.
    middle->orderOut();
    time.settle();
    ASSERT_EQ(app().activeWindow(), back);
    back->orderOut();
    time.settle();
    ASSERT_EQ(app().activeWindow(), floating) << "no window at the normal level shows";
    app().makeWindowActive(*floating);
    floating->orderOut();
    ASSERT_TRUE(desktop->activate(kEditor, 0));
    time.wait(0.5);
    floating->orderFront();
    back->orderFront();
    ASSERT_EQ(app().activeWindow(), nullptr);
    app().activate(true);
    time.wait(0.5);
    expectActiveWithKeys(back);

    // Made active (as a click on a strip makes it), then gone: Back again.
    app().makeWindowActive(*floating);
    ASSERT_EQ(app().activeWindow(), floating);
    floating->close();
    time.settle();
    expectActiveWithKeys(back);
    back->close();
    middle->close();
}

// A window shown while we are active and none of ours is takes over; shown
// while another application is active it waits, drawn inactive.
TEST_F(ActiveWindowTest, AWindowShownWhileNoneOfOursIsActiveTakesOver) {
    auto strip = makeWindow<ActiveWithoutKeys>(kit::Rect{400, 600, 300, 30});
    strip->setTitle("Strip");
    ASSERT_EQ(app().activeWindow(), nullptr);
    strip->orderFront();
    EXPECT_EQ(app().activeWindow(), strip);

    strip->orderOut();
    time.settle();
    ASSERT_EQ(app().activeWindow(), nullptr);
    ASSERT_TRUE(desktop->activate(kEditor, 0));
    time.wait(0.5);
    ASSERT_FALSE(app().isActive());
    strip->orderFront();
    EXPECT_EQ(app().activeWindow(), nullptr);
    EXPECT_TRUE(drawnActive().empty());
    strip->close();
}

// Away with us, the active window keeps its place; ordered out by itself
// meanwhile, it gives it up, and what shows when we come back takes over.
TEST_F(ActiveWindowTest, AnActiveWindowPutAwayWhileWeAreHiddenGivesUpItsPlace) {
    auto back = titled("Back", {100, 100, 300, 200});
    auto front = titled("Front", {600, 300, 300, 200});
    back->makeKeyAndOrderFront();
    front->makeKeyAndOrderFront();
    app().hide();
    time.wait(0.5);
    ASSERT_EQ(app().activeWindow(), front);
    front->orderOut();
    expectOwner(nullptr, nullptr, nullptr);
    app().unhide();
    time.wait(0.5);
    EXPECT_FALSE(front->isVisible());
    expectActiveWithKeys(back);
    front->close();
    back->close();
}

// A panel run modally holds the keys for a while: the active window that
// goes meanwhile hands over the active state, and the keys follow when the
// panel goes.
TEST_F(ActiveWindowTest, WhileAPanelHoldsTheKeysTheSuccessorHasThemWhenItGoes) {
    auto back = titled("Back", {100, 100, 300, 200});
    auto front = titled("Front", {600, 300, 300, 200});
    back->makeKeyAndOrderFront();
    front->makeKeyAndOrderFront();
    auto panel = makeWindow(kit::Rect{500, 500, 200, 100}, kit::windowStyleTitled);
    panel->setTitle("Panel");
    panel->setLevel(platform::kModalPanelWindowLevel);
    panel->makeKeyAndOrderFront();
    ASSERT_EQ(app().keyWindow(), panel);
    ASSERT_EQ(app().activeWindow(), front);
    front->close();
    time.settle();
    EXPECT_EQ(app().activeWindow(), back);
    EXPECT_EQ(app().keyWindow(), panel);
    panel->close();
    time.settle();
    EXPECT_EQ(app().keyWindow(), back);
    EXPECT_EQ(app().activeWindow(), back);
    back->close();
}

// The keys stay on the current space: a switch of spaces leaves the window of
// ours in front on the new space active (with the keys), or none; a window
// on another space takes no keys; one asked for takes the person there; an
// activation that finds the active window on another space gives the keys
// to the front window of ours here.
TEST_F(ActiveWindowTest, TheKeysAndTheActiveWindowStayOnTheCurrentSpace) {
    auto one = titled("One", {100, 100, 300, 200});
    one->makeKeyAndOrderFront();
    ASSERT_EQ(spaceOf(*one), 1);

    // To space 2, where nothing of ours shows: nothing of ours is active or key.
    switchSpace(2);
    EXPECT_EQ(app().activeWindow(), nullptr);
    EXPECT_EQ(app().keyWindow(), nullptr);
    // A window on space 1 takes no keys from here.
    app().setKeyWindow(one.get());
    EXPECT_EQ(app().keyWindow(), nullptr);
    app().makeWindowActive(*one);
    EXPECT_EQ(app().activeWindow(), nullptr);

    // A window of ours opened here is active; back on space 1, One is in
    // front there: we are activated and One takes the keys.
    auto two = titled("Two", {600, 300, 300, 200});
    two->makeKeyAndOrderFront();
    ASSERT_EQ(spaceOf(*two), 2);
    EXPECT_EQ(app().activeWindow(), two);
    switchSpace(1);
    EXPECT_TRUE(app().isActive());
    expectActiveWithKeys(one);

    // Asked for from space 1, Two takes the person to space 2.
    two->makeKeyAndOrderFront();
    EXPECT_EQ(desktop->currentSpace(), 2);
    EXPECT_EQ(app().activeWindow(), two);
    EXPECT_EQ(app().keyWindow(), two);
    time.wait(0.5);
    EXPECT_EQ(app().activeWindow(), two);

    // Another application comes forward; Two goes meanwhile, leaving no
    // window of ours on space 2: none is active. A window of ours shows here
    // later; an activation that finds no active window makes it the active
    // one, with the keys (One, on space 1, is not taken).
    ASSERT_TRUE(desktop->activate(kEditor, 0));
    time.wait(0.5);
    two->close();
    time.settle();
    EXPECT_EQ(app().activeWindow(), nullptr);
    auto three = titled("Three", {300, 300, 300, 200});
    three->orderFront();
    app().activate(true);
    time.wait(0.5);
    expectActiveWithKeys(three);
    one->close();
    three->close();
}

// Coming back to a space gives the active state and the keys back to the
// window of ours that had them there (its field its caret), not to the one
// that stands in front there.
TEST_F(ActiveWindowTest, ComingBackToASpaceGivesTheKeysBackToTheWindowThatHadThem) {
    auto form = titled("Form", {100, 100, 300, 200});
    form->setContentView(std::make_shared<kit::View>(kit::Rect{0, 0, 300, 200}));
    auto field = kit::TextField::editableField({20, 150, 200, 22}, "Ann");
    form->contentView()->addSubview(field);
    auto other = titled("Other", {500, 300, 300, 200});
    other->makeKeyAndOrderFront();
    form->makeKeyAndOrderFront();
    ASSERT_TRUE(form->makeFirstResponder(field));
    other->orderFront();  // in front, not key
    time.settle();
    ASSERT_EQ(app().activeWindow(), form);
    ASSERT_TRUE(field->drawsFocus());

    switchSpace(2);
    EXPECT_EQ(app().activeWindow(), nullptr);
    EXPECT_FALSE(field->drawsFocus());
    switchSpace(1);
    EXPECT_TRUE(app().isActive()) << "we were the active application when the person left space 1";
    expectActiveWithKeys(form);
    EXPECT_EQ(form->firstResponder(), field);
    EXPECT_TRUE(field->drawsFocus());
    other->close();
    form->close();
}

// A window is given back only on the space it was left active on. Left
// active on space 1, then put away and shown again on space 2 while another
// application is active, it was left active on no space: a round trip from
// space 2 leaves nothing of ours active there, nor does the window in front
// there take over behind the other application. Made active on space 2, it
// is given back there.
TEST_F(ActiveWindowTest, AWindowIsGivenBackOnlyOnTheSpaceItWasLeftActiveOn) {
    auto thumb = titled("Thumb", {100, 100, 300, 200});
    thumb->makeKeyAndOrderFront();
    ASSERT_EQ(spaceOf(*thumb), 1);
    switchSpace(2);
    EXPECT_EQ(app().activeWindow(), nullptr);
    ASSERT_TRUE(desktop->activate(kEditor, 0));
    time.wait(0.5);
    thumb->orderOut();
    thumb->orderFront();
    time.settle();
    ASSERT_EQ(spaceOf(*thumb), 2);
    ASSERT_EQ(app().activeWindow(), nullptr);

    switchSpace(1);
    EXPECT_EQ(app().activeWindow(), nullptr);
    switchSpace(2);
    EXPECT_FALSE(app().isActive());
    EXPECT_EQ(app().activeWindow(), nullptr);
    EXPECT_EQ(app().keyWindow(), nullptr);

    app().activate(true);
    time.wait(0.5);
    expectActiveWithKeys(thumb);
    switchSpace(1);
    EXPECT_EQ(app().activeWindow(), nullptr);
    switchSpace(2);
    EXPECT_TRUE(app().isActive()) << "we were the active application when the person left space 2";
    expectActiveWithKeys(thumb);
    thumb->close();
}

// Someone told of a change of the key window makes another window key: that
// change stands, and key, main and active end on the same window.
TEST_F(ActiveWindowTest, AKeyChangeMadeByAnObserverOfAnotherStands) {
    auto a = titled("A", {100, 100, 300, 200});
    auto b = titled("B", {500, 100, 300, 200});
    a->orderFront();
    b->orderFront();
    auto id = kit::NotificationCenter::defaultCenter().addObserver(
        kit::kWindowDidBecomeKeyNotification, b.get(), [a](const kit::Notification&) { a->makeKeyWindow(); });
    b->makeKeyWindow();
    kit::NotificationCenter::defaultCenter().removeObserver(id);
    EXPECT_EQ(app().keyWindow(), a);
    EXPECT_EQ(app().mainWindow(), a);
    EXPECT_EQ(app().activeWindow(), a);
    a->close();
    b->close();
}

// A sheet shows only with its window: begun while the window is off the
// screen it waits, and comes in with the window, directly above it; a window
// ordered out by itself while it is away with the hidden application takes
// its sheet with it, and the sheet does not come back alone.
TEST_F(ActiveWindowTest, ASheetShowsOnlyWithItsWindow) {
    auto parent = titled("Parent", {100, 100, 400, 300});
    auto sheet = std::make_shared<kit::SheetWindow>(kit::Rect{0, 0, 200, 100});
    sheet->setTitle("Sheet");
    std::vector<long> ended;
    ASSERT_TRUE(kit::beginSheet(parent, sheet, [&](long r) { ended.push_back(r); }));
    EXPECT_FALSE(sheet->isVisible());
    parent->makeKeyAndOrderFront();
    EXPECT_TRUE(sheet->isVisible());
    auto ordered = app().orderedWindows();
    ASSERT_GE(ordered.size(), 2u);
    EXPECT_EQ(ordered[0], sheet);
    EXPECT_EQ(ordered[1], parent);
    EXPECT_EQ(app().keyWindow(), sheet);

    // Hidden with us, the parent is ordered out by itself: the sheet ends.
    app().hide();
    time.wait(0.5);
    EXPECT_FALSE(sheet->isVisible());
    parent->orderOut();
    EXPECT_EQ(ended, std::vector<long>{kit::kModalResponseAbort});
    app().unhide();
    time.wait(0.5);
    EXPECT_FALSE(parent->isVisible());
    EXPECT_FALSE(sheet->isVisible());
    parent->close();
    sheet->close();
}

}  // namespace activewindow
}  // namespace uitest
