// A window coming on screen: where it goes when the application shows again
// to show it, when its content view controller hears of it, and where its
// frame is kept.

#include <gtest/gtest.h>

#include <vector>

#include "UiFixture.h"
#include "kit/NotificationCenter.h"
#include "ui/ViewController.h"

namespace {

using kit::Rect;
using kit::Window;

constexpr unsigned kAppearanceStyle = kit::windowStyleTitled | kit::windowStyleClosable;

class CountingViewController : public kit::ViewController {
public:
    void viewWillAppear() override { ++appearances; }
    int appearances = 0;
};

class WindowAppearanceTest : public uitest::UiFixture {
protected:
    std::shared_ptr<Window> titled(const char* title) {
        auto w = makeWindow(Rect{100, 100, 300, 200}, kAppearanceStyle);
        w->setTitle(title);
        return w;
    }
    // Our windows on screen, front to back.
    static std::vector<std::shared_ptr<Window>> onScreen() {
        std::vector<std::shared_ptr<Window>> out;
        for (auto& w : app().orderedWindows())
            if (w->isVisible()) out.push_back(w);
        return out;
    }
    // Hidden by the person, then activated to show `asked`, as a menu
    // command does: the platform shows us again while the window comes
    // forward.
    void hideThenShow(const std::shared_ptr<Window>& asked) {
        app().hide();
        time.wait(1);
        app().activate(true);
        asked->makeKeyAndOrderFront();
        time.wait(1);
    }
};

TEST_F(WindowAppearanceTest, TheWindowAskedForStaysInFrontAndTheHiddenOnesReturnBehindItInTheirOrder) {
    auto back = titled("Back");
    auto front = titled("Front");
    back->orderFront();
    front->makeKeyAndOrderFront();
    ASSERT_EQ(onScreen(), (std::vector{front, back}));

    // A window that was not on screen.
    auto about = titled("About");
    hideThenShow(about);
    EXPECT_FALSE(app().isHidden());
    EXPECT_EQ(onScreen(), (std::vector{about, front, back}));
    EXPECT_EQ(app().keyWindow(), about);

    // One of the hidden windows, the one at the back.
    hideThenShow(back);
    EXPECT_EQ(onScreen(), (std::vector{back, about, front}));
    EXPECT_EQ(app().keyWindow(), back);

    // Nothing asked for: the old order and the key window come back.
    app().hide();
    time.wait(1);
    app().unhide();
    time.wait(1);
    EXPECT_EQ(onScreen(), (std::vector{back, about, front}));
    EXPECT_EQ(app().keyWindow(), back);
}

TEST_F(WindowAppearanceTest, AWindowOfAHigherLevelReturnsInFrontOfItsLevel) {
    auto floating = titled("Floating");
    floating->setLevel(3);
    auto normal = titled("Normal");
    floating->orderFront();
    normal->orderFront();
    auto asked = titled("Asked");
    hideThenShow(asked);
    EXPECT_EQ(onScreen(), (std::vector{floating, asked, normal}));
}

TEST_F(WindowAppearanceTest, AWindowClosedWhileHiddenStaysClosedWhenTheApplicationShowsAgain) {
    auto form = titled("Form");
    auto other = titled("Other");
    form->orderFront();
    other->orderFront();
    app().hide();
    time.wait(1);
    form->orderOut();  // its own close, which only orders it out
    app().unhide();
    time.wait(1);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(onScreen(), (std::vector{other}));
}

TEST_F(WindowAppearanceTest, TheContentControllerHearsOfTheWindowComingOnScreenOnly) {
    auto w = titled("Form");
    auto content = std::make_shared<CountingViewController>();
    w->setContentViewController(content);
    auto other = titled("Other");

    w->makeKeyAndOrderFront();
    EXPECT_EQ(content->appearances, 1);
    // Brought forward while on screen, behind another window or not.
    w->makeKeyAndOrderFront();
    other->makeKeyAndOrderFront();
    w->makeKeyAndOrderFront();
    w->orderFront();
    EXPECT_EQ(content->appearances, 1);
    // Hidden and shown again with the application, also when it is the
    // window asked for.
    app().hide();
    time.wait(1);
    app().unhide();
    time.wait(1);
    hideThenShow(w);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(content->appearances, 1);
    // Closed (ordered out) and shown again: it appears.
    w->orderOut();
    w->makeKeyAndOrderFront();
    EXPECT_EQ(content->appearances, 2);
    // Closed while hidden: the next showing is an appearance.
    app().hide();
    time.wait(1);
    w->orderOut();
    hideThenShow(other);
    w->makeKeyAndOrderFront();
    EXPECT_EQ(content->appearances, 3);
}

TEST_F(WindowAppearanceTest, AWindowComingOnScreenKeepsItsTitleBarBelowTheMenuBar) {
    // The screen's visible frame is [0, 0, 1440, 878]: it ends at 878, under
    // the menu bar.
    struct Case {
        const char* name;
        unsigned style;
        Rect frame;
        Rect expected;
    } cases[] = {
        {"titled, top above the visible frame", kAppearanceStyle, {100, 700, 300, 227}, {100, 651, 300, 227}},
        {"titled, taller than the screen", kAppearanceStyle, {100, -200, 300, 1200}, {100, -322, 300, 1200}},
        {"titled, within the visible frame", kAppearanceStyle, {100, 600, 300, 227}, {100, 600, 300, 227}},
        {"borderless", kit::windowStyleBorderless, {100, 700, 300, 227}, {100, 700, 300, 227}},
        // Wider than the screen: the left edge (the close button) comes onto
        // it, the rest runs past the right edge.
        {"titled, wider than the screen, centred on it", kAppearanceStyle, {-180, 300, 1800, 400}, {0, 300, 1800, 400}},
        {"titled, wider and taller than the screen", kAppearanceStyle, {-180, -100, 1800, 1200}, {0, -322, 1800, 1200}},
        {"titled, wider than the screen, left edge on it", kAppearanceStyle, {40, 300, 1800, 400}, {40, 300, 1800, 400}},
        {"borderless, wider than the screen", kit::windowStyleBorderless, {-180, 300, 1800, 400}, {-180, 300, 1800, 400}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto w = makeWindow(Rect{0, 0, 10, 10}, c.style);
        w->setFrame(c.frame);
        EXPECT_EQ(w->frame(), c.frame) << "setting the frame is not constrained";
        int moves = 0;
        auto id = kit::NotificationCenter::defaultCenter().addObserver(
            kit::kWindowDidMoveNotification, w.get(), [&](const kit::Notification&) { ++moves; });
        w->makeKeyAndOrderFront();
        kit::NotificationCenter::defaultCenter().removeObserver(id);
        EXPECT_EQ(w->frame(), c.expected);
        EXPECT_EQ(moves, c.frame == c.expected ? 0 : 1);
        // Moved on screen by the program, it stays where it is put.
        w->setFrame(c.frame);
        w->orderFront();
        EXPECT_EQ(w->frame(), c.frame);
        w->close();
    }
}

// The constraint itself, on a screen whose Dock stands at its left: the
// visible frame [64, 0, 960, 458] of the 1024 × 480 screen.
TEST_F(WindowAppearanceTest, AWindowWiderThanItsScreenKeepsItsLeftEdgeInTheVisibleFrame) {
    const platform::Screen screen{7, Rect(0, 0, 1024, 480), Rect(64, 0, 960, 458), 1, "Narrow"};
    auto w = makeWindow(Rect{0, 0, 10, 10}, kAppearanceStyle);
    struct Case {
        const char* name;
        Rect frame;
        Rect expected;
    } cases[] = {
        {"left edge under the Dock", {0, 100, 1000, 300}, {64, 100, 1000, 300}},
        {"left edge left of the screen", {-88, 100, 1200, 300}, {64, 100, 1200, 300}},
        {"left edge on the screen", {300, 100, 1200, 300}, {300, 100, 1200, 300}},
        {"left edge on the screen, top above it", {300, 200, 1200, 300}, {300, 158, 1200, 300}},
        {"as wide as the visible frame", {0, 100, 960, 300}, {0, 100, 960, 300}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(w->constrainFrameRect(c.frame, screen), c.expected);
    }
    EXPECT_EQ(w->constrainFrameRect({-88, 100, 1200, 300}, std::nullopt), (Rect{-88, 100, 1200, 300})) << "no screen";
}

}  // namespace
