/*
 * Tests of the simulated desktop that DesktopFixture starts: each test drives it through the
 * accessibility, window-server, user-defaults and menu interfaces, then reads state back while
 * holding desktop_->lock(). Notifications and observer calls are never made inside the call that
 * causes them, so the tests advance simulated time with time_.wait or time_.settle before checking
 * what was heard. The applications and windows named here (TextEdit's Notes.txt and Letter.rtf,
 * Finder, Stickies, the Dock) come from the desktop the fixture sets up, unless a test starts a
 * bareDesktop of its own. ScreensTest covers screens being added and removed, and windows that
 * lose their screen.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/OwnWindow.h"
#include "platform/WindowServer.h"
#include "sim/DesktopFixture.h"

namespace simtest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using platform::AXError;

// An empty subclass that only gives these tests their own suite name.
class DesktopTest : public DesktopFixture {};

// A linear search that ignores order, so it only answers whether n is anywhere in the list.
bool contains(const std::vector<platform::WindowNumber>& v, platform::WindowNumber n) {
    return std::find(v.begin(), v.end(), n) != v.end();
}

// The whole round trip the tuck and restore paths rely on.
TEST_F(DesktopTest, WindowMinimisedThroughItsAttributeLeavesTheScreenAndComesBackWithOneNotification) {
    // The test treats 0 as no such window, hence the assertion before it is used.
    auto notes = windowNamed(kTextEditPid, "Notes.txt");
    ASSERT_NE(notes, 0u);
    auto window = windowElement(notes);
    std::vector<std::string> seen;
    // Every notification must be for this window element, and each name is recorded in order; the
    // callback captures seen by reference.
    auto observer = platform_->accessibility->createObserver(
        kTextEditPid, [&](platform::AXObserver&, const platform::AXElement& e, const std::string& name) {
            EXPECT_EQ(e, window.ref());
            seen.push_back(name);
        });
    ASSERT_TRUE(observer.hasValue());
    ASSERT_EQ((*observer)->addNotification(window.ref(), platform::kAXWindowDeminiaturizedNotification),
              AXError::success);
    ASSERT_EQ((*observer)->addNotification(window.ref(), platform::kAXWindowMiniaturizedNotification),
              AXError::success);

    // Minimizing goes through the attribute rather than a press of the minimize button.
    ASSERT_EQ(window.setAttribute(platform::kAXMinimizedAttribute, true), AXError::success);
    EXPECT_EQ(window.boolAttribute(platform::kAXMinimizedAttribute).valueOr(false), true);
    EXPECT_FALSE(contains(onScreen(), notes));
    EXPECT_THAT(seen, IsEmpty()) << "notifications come later, never inside the call";
    // Half a second of simulated time lets the queued miniaturized notification go out.
    time_.wait(0.5);
    EXPECT_THAT(seen, ElementsAre(platform::kAXWindowMiniaturizedNotification));

    seen.clear();
    // Raising a minimized window brings it back from the Dock as well as ordering it front.
    ASSERT_EQ(window.performAction(platform::kAXRaiseAction), AXError::success);
    EXPECT_TRUE(contains(onScreen(), notes));
    EXPECT_EQ(onScreen().front(), notes) << "a window back from the Dock stands in front";
    time_.wait(0.5);
    // Raising it again does not post a second one.
    ASSERT_EQ(window.performAction(platform::kAXRaiseAction), AXError::success);
    // Exactly one deminiaturized notification must arrive even though the window was raised twice.
    time_.wait(0.5);
    EXPECT_THAT(seen, ElementsAre(platform::kAXWindowDeminiaturizedNotification));
}

TEST_F(DesktopTest, PartsFollowTheSystemTitleBarHeight) {
    // The cases show a 22-point title bar before 10.16 and a 27-point one from 10.16 and 11 on.
    struct Case {
        platform::OperatingSystemVersion version;
        double height;
    } cases[] = {{{10, 15, 7}, 22}, {{10, 16, 0}, 27}, {{11, 0, 0}, 27}, {{10, 14, 0}, 22}};
    // Frames here are in top-left coordinates: x 100, y 200, width 400, height 300.
    sim::Window w = makeWindow(1, 500, "A title", {100, 200, 400, 300});
    w.toolbarHeight = 40;
    for (auto& c : cases) {
        desktop_->setOSVersion(c.version);
        // The lock is taken again on each pass, after setOSVersion has run without it.
        auto l = desktop_->lock();
        auto p = desktop_->parts(w);
        SCOPED_TRACE(c.version.toString());
        EXPECT_EQ(p.titleBar, kit::Rect(100, 200, 400, c.height));
        // The 12-point buttons are centred vertically in the bar: 200 + (22 - 12) / 2 = 205 for a
        // 22-point bar, and 207.5 for a 27-point bar.
        double by = 200 + (c.height - 12) / 2;
        // Buttons start 8 points in from the left edge and sit 20 points apart: 108, 128, 148.
        EXPECT_EQ(p.closeButton, kit::Rect(108, by, 12, 12));
        EXPECT_EQ(p.minimizeButton, kit::Rect(128, by, 12, 12));
        EXPECT_EQ(p.zoomButton, kit::Rect(148, by, 12, 12));
        EXPECT_NEAR(p.titleText.midX(), 300, 0.001) << "the title is centred";
        EXPECT_EQ(p.toolbar, kit::Rect(100, 200 + c.height, 400, 40));
        // The content starts below the title bar and the 40-point toolbar. With a 22-point bar it
        // is at y 262 and 300 - 40 - 22 = 238 high.
        EXPECT_EQ(p.content, kit::Rect(100, 240 + c.height, 400, 300 - 40 - c.height));
    }
}

TEST_F(DesktopTest, HitTestTakesTheFrontmostOnScreenWindowAndSkipsOwnWindowsIgnoringMouse) {
    // The desktop starts with no windows, so only the three pushed below and the own window take
    // part.
    auto d = bareDesktop();
    d.windows.push_back(makeWindow(1, 500, "Front", {100, 100, 300, 300}));
    d.windows.push_back(makeWindow(2, 500, "Back", {200, 200, 300, 300}));
    auto floating = makeWindow(3, 500, "Palette", {0, 0, 150, 150});
    floating.level = platform::kFloatingWindowLevel;
    d.windows.push_back(floating);  // listed last, stands first by level
    start(d);

    platform::OwnWindowConfiguration c;
    c.frame = kit::Rect(250, 900 - 280, 20, 20);  // bottom-left: top-left (250, 260)
    auto own = platform_->windowServer->createWindow(c);
    own->orderFront();

    auto l = desktop_->lock();
    // The point lies in both Front and Palette; the floating level puts Palette first.
    EXPECT_EQ(desktop_->hitTest({120, 120}), 3u) << "levels first";
    // The point is in Front and Back and just above the own window, whose top is 260; Front is
    // frontmost.
    EXPECT_EQ(desktop_->hitTest({250, 250}), 1u);
    EXPECT_EQ(desktop_->hitTest({450, 450}), 2u);
    // The point lies inside Front, Back and the own window; the own window was ordered front, so
    // it wins.
    EXPECT_EQ(desktop_->hitTest({255, 265}), own->number());
    // The second argument starts the search below window 1, so Back is found.
    EXPECT_EQ(desktop_->hitTest({250, 250}, 1), 2u) << "below a window";
    EXPECT_EQ(desktop_->hitTest({700, 700}), 0u);
    // Front covers x 100 up to but not including 400, so x 400 falls through to Back, which spans
    // 200 to 500.
    EXPECT_EQ(desktop_->hitTest({400, 250}), 2u) << "the maximum edge is outside";
    // The lock is released around the change to the own window and taken again before the next hit
    // test.
    l.unlock();

    own->setIgnoresMouseEvents(true);
    l.lock();
    // Once the own window ignores the mouse, the same point goes to Front beneath it.
    EXPECT_EQ(desktop_->hitTest({255, 265}), 1u);
}

TEST_F(DesktopTest, WindowsOfHiddenApplicationsAndOtherSpacesAreNotOnScreen) {
    // Groceries is on the current space and Ideas on space 2, so switching spaces swaps which of
    // them is on screen.
    auto ideas = windowNamed(kStickiesPid, "Ideas");  // on space 2
    auto groceries = windowNamed(kStickiesPid, "Groceries");
    EXPECT_FALSE(contains(onScreen(), ideas));
    EXPECT_TRUE(contains(onScreen(), groceries));
    ASSERT_TRUE(desktop_->switchSpace(2));
    EXPECT_TRUE(contains(onScreen(), ideas));
    EXPECT_FALSE(contains(onScreen(), groceries));
    // Hiding the application takes its windows off screen even on the current space.
    ASSERT_TRUE(desktop_->hide(kStickiesPid));
    EXPECT_FALSE(contains(onScreen(), ideas));
}

TEST_F(DesktopTest, StartWritesGlobalSettingsAndTheDockDomain) {
    // These domains are read back from the standard user defaults that starting the desktop wrote.
    auto& defaults = kit::UserDefaults::standard();
    auto global = defaults.persistentDomain(kit::UserDefaults::globalDomainName);
    ASSERT_TRUE(global);
    EXPECT_EQ(*kit::stringIn(*global, "AppleActionOnDoubleClick"), "None");
    auto dock = defaults.persistentDomain("com.apple.dock");
    ASSERT_TRUE(dock);
    EXPECT_EQ(*kit::stringIn(*dock, "orientation"), "bottom");
    EXPECT_FALSE(defaults.persistentDomain(defaults.bundleIdentifier()))
        << "the application's own domain is not touched";
}

TEST_F(DesktopTest, DesktopWithoutDockDomainAnswersAbsent) {
    // A stale domain from an earlier desktop goes too.
    ASSERT_TRUE(kit::UserDefaults::standard().persistentDomain("com.apple.dock"));
    // Starting a desktop without a Dock domain removes the one the fixture's desktop wrote.
    start(bareDesktop());
    EXPECT_FALSE(kit::UserDefaults::standard().persistentDomain("com.apple.dock").has_value());
}

TEST_F(DesktopTest, ChangingTheDoubleClickSettingPostsTheAppearanceNotificationLater) {
    std::vector<std::string> seen;
    auto id = platform_->system->addDistributedObserver(
        platform::kAppearancePreferenceChangedNotification,
        [&](const platform::DistributedNotification& n) { seen.push_back(n.name); });
    // Two changes are made without time passing between them, yet only one notification is
    // expected afterwards.
    desktop_->setGlobalDefault("AppleInterfaceStyle", kit::Value("Dark"));
    desktop_->setGlobalDefault("AppleActionOnDoubleClick", kit::Value("Minimize"));
    // Nothing is posted while setGlobalDefault runs.
    EXPECT_THAT(seen, IsEmpty());
    // settle runs the pending work; the extra 0.1 seconds lets the delayed post arrive.
    time_.settle();
    time_.wait(0.1);
    EXPECT_THAT(seen, ElementsAre(platform::kAppearancePreferenceChangedNotification));
    auto global = kit::UserDefaults::standard().persistentDomain(kit::UserDefaults::globalDomainName);
    EXPECT_EQ(*kit::stringIn(*global, "AppleActionOnDoubleClick"), "Minimize");
    // The callback captures seen by reference, so it is removed before seen goes out of scope.
    platform_->system->removeDistributedObserver(id);
}

TEST_F(DesktopTest, TitleBarDoubleClickFollowsTheGlobalSetting) {
    // The global double-click setting is "None" when this test begins, as the next call shows.
    auto notes = windowNamed(kTextEditPid, "Notes.txt");
    kit::Rect before;
    {
        auto l = desktop_->lock();
        before = desktop_->window(notes)->frame;
    }
    desktop_->titleBarDoubleClicked(notes);  // "None"
    {
        auto l = desktop_->lock();
        EXPECT_EQ(desktop_->window(notes)->frame, before);
        EXPECT_FALSE(desktop_->window(notes)->minimized);
    }
    desktop_->setGlobalDefault("AppleActionOnDoubleClick", kit::Value("Maximize"));
    desktop_->titleBarDoubleClicked(notes);
    {
        auto l = desktop_->lock();
        // visibleFrame is in bottom-left coordinates; toTopLeft converts it to the coordinates
        // window frames use.
        EXPECT_EQ(desktop_->window(notes)->frame, desktop_->toTopLeft(desktop_->screens()[0].visibleFrame));
    }
    desktop_->titleBarDoubleClicked(notes);
    {
        auto l = desktop_->lock();
        EXPECT_EQ(desktop_->window(notes)->frame, before) << "a second zoom restores the frame";
    }
    desktop_->setGlobalDefault("AppleActionOnDoubleClick", kit::Value("Minimize"));
    desktop_->titleBarDoubleClicked(notes);
    auto l = desktop_->lock();
    // With "Minimize" the double-click minimizes the window instead of resizing it.
    EXPECT_TRUE(desktop_->window(notes)->minimized);
}

TEST_F(DesktopTest, WindowMenuListsTheWindowTitlesAfterItsLastSeparator) {
    // The Window menu is the last menu in TextEdit's menu bar.
    auto titles = [&] {
        std::vector<std::string> out;
        auto l = desktop_->lock();
        auto& menu = desktop_->app(kTextEditPid)->menuBar.back();
        EXPECT_EQ(menu.title, "Window");
        // The search runs from the end, so it finds the last separator. sep.base() points just
        // past that separator, and if there is none, rend().base() is begin(), so every item is
        // listed.
        auto sep = std::find_if(menu.items.rbegin(), menu.items.rend(), [](auto& i) { return i.separator; });
        for (auto it = sep.base(); it != menu.items.end(); ++it) out.push_back(it->title);
        return out;
    };
    EXPECT_THAT(titles(), ElementsAre("Notes.txt", "Letter.rtf"));
    auto letter = windowNamed(kTextEditPid, "Letter.rtf");
    desktop_->retitleWindow(letter, std::string("Letter (edited).rtf"));
    // The window just opened heads the list, ahead of the existing titles.
    auto n = desktop_->openWindow(kTextEditPid, std::string("Untitled"), {});
    EXPECT_THAT(titles(), ElementsAre("Untitled", "Notes.txt", "Letter (edited).rtf"));
    // Closing it drops its item again.
    desktop_->closeWindow(n);
    EXPECT_THAT(titles(), ElementsAre("Notes.txt", "Letter (edited).rtf"));

    // Pressing a title's item focuses (and raises) that window.
    ASSERT_TRUE(desktop_->pressMenuItem(kTextEditPid, "Window", "Letter (edited).rtf"));
    auto l = desktop_->lock();
    // Pressing the menu item leaves that window as the application's focused window.
    EXPECT_EQ(desktop_->focusedWindowOf(*desktop_->app(kTextEditPid)), letter);
}

// Each fault can silence one part of minimizing from the Window menu.
TEST_F(DesktopTest, MinimizeMenuItemAndFaultsThatSilenceIt) {
    auto notes = windowNamed(kTextEditPid, "Notes.txt");
    {
        auto l = desktop_->lock();
        // With this fault set, pressMenuItem still reports success but the window stays as it was.
        desktop_->window(notes)->faults.minimizeMenuItemDoesNothing = true;
    }
    EXPECT_TRUE(desktop_->pressMenuItem(kTextEditPid, "Window", "Minimize"));
    {
        auto l = desktop_->lock();
        EXPECT_FALSE(desktop_->window(notes)->minimized);
        desktop_->window(notes)->faults.minimizeMenuItemDoesNothing = false;
        // With this fault set the window does minimize, but its miniaturized notification is held
        // back.
        desktop_->window(notes)->faults.silentNotifications.insert(platform::kAXWindowMiniaturizedNotification);
    }
    EXPECT_TRUE(desktop_->pressMenuItem(kTextEditPid, "Window", "Minimize"));
    auto l = desktop_->lock();
    EXPECT_TRUE(desktop_->window(notes)->minimized);
    // No recorded accessibility post may carry the silenced notification's name anywhere in its
    // text.
    for (auto& post : desktop_->recorded().axPosts)
        EXPECT_EQ(post.find(platform::kAXWindowMiniaturizedNotification), std::string::npos) << post;
}

TEST_F(DesktopTest, SwitcherSendsKeysToTheDock) {
    {
        auto l = desktop_->lock();
        EXPECT_EQ(desktop_->keyTargetPid(), kTextEditPid);
    }
    // While the application switcher is shown, key events go to the Dock process.
    ASSERT_TRUE(desktop_->showSwitcher("Books"));
    {
        auto l = desktop_->lock();
        EXPECT_EQ(desktop_->keyTargetPid(), kDockPid);
    }
    // Hiding the switcher hands keys back to the previously active application.
    desktop_->hideSwitcher();
    auto l = desktop_->lock();
    EXPECT_EQ(desktop_->keyTargetPid(), kTextEditPid);
}

// Activating an application brings its windows forward: a click on its Dock
// icon or a choice in the switcher all of them in their order, another
// program's activation its focused window only.
TEST_F(DesktopTest, ActivationBringsAllWindowsOrTheFocusedOneForward) {
    const auto notes = windowNamed(kTextEditPid, "Notes.txt");
    const auto letter = windowNamed(kTextEditPid, "Letter.rtf");
    const auto documents = windowNamed(kFinderPid, "Documents");
    // A window missing from the on-screen list is matched at end(), so it counts as behind every
    // listed one.
    auto before = [&](platform::WindowNumber a, platform::WindowNumber b) {
        auto list = onScreen();
        return std::find(list.begin(), list.end(), a) < std::find(list.begin(), list.end(), b);
    };
    ASSERT_TRUE(before(notes, letter));
    // kActivateAllWindows brings every Finder window in front of TextEdit's.
    ASSERT_TRUE(desktop_->activate(kFinderPid, platform::kActivateAllWindows));
    ASSERT_TRUE(before(documents, notes) && before(documents, letter));

    // Plain activation, with no options, brings forward only the focused window.
    ASSERT_TRUE(desktop_->activate(kTextEditPid));
    EXPECT_TRUE(before(notes, documents)) << "the focused window comes forward";
    EXPECT_TRUE(before(documents, letter)) << "the others stay behind";

    ASSERT_TRUE(desktop_->activate(kFinderPid, platform::kActivateAllWindows));
    ASSERT_TRUE(desktop_->activate(kTextEditPid, platform::kActivateAllWindows));
    EXPECT_TRUE(before(notes, letter) && before(letter, documents)) << "all of them, in their order";

    // The switcher's choice: Finder with all its windows; the switcher goes.
    ASSERT_TRUE(desktop_->showSwitcher("Finder"));
    // Choosing in the switcher activates Finder with all its windows and hides the switcher.
    ASSERT_TRUE(desktop_->chooseInSwitcher());
    EXPECT_TRUE(before(documents, notes));
    auto l = desktop_->lock();
    EXPECT_FALSE(desktop_->switcher().shown);
    EXPECT_EQ(desktop_->activePid(), kFinderPid);
}

TEST_F(DesktopTest, DroppedDesktopRunsNothingItScheduled) {
    int ran = 0;
    desktop_->later(0.1, [&] { ++ran; });
    desktop_->axHandlers.add([&](pid_t, platform::WindowNumber, const std::string&) { ++ran; });
    // Minimizing queues an accessibility notification for the handler added above, alongside the
    // delayed callback.
    desktop_->minimizeWindow(windowNamed(kTextEditPid, "Notes.txt"));
    // The platform and accessibility objects are dropped before the desktop itself.
    platform_.reset();
    ax_.reset();
    desktop_.reset();
    // A full second covers the 0.1-second delay and the notification; neither may run once the
    // desktop is gone.
    time_.wait(1);
    EXPECT_EQ(ran, 0);
}

}  // namespace
}  // namespace simtest

namespace simtest {
namespace {

// An empty subclass that only gives the screen tests their own suite name.
class ScreensTest : public DesktopFixture {};

TEST_F(ScreensTest, ScreenChangesReachObserversLaterAndStrandedWindowsMoveToScreenZero) {
    auto& screens = *platform_->screens;
    ASSERT_EQ(screens.screens().size(), 2u);
    // Screen frames are in bottom-left coordinates: the 64-point Dock raises y to 64, and the
    // height is 900 - 64 - 24 = 812.
    EXPECT_EQ(screens.screens()[0].visibleFrame, kit::Rect(0, 64, 1440, 900 - 64 - 24))
        << "screen 0 less the menu bar and the Dock";
    // The NSScreenNumber recorded for screen 1 is 2.
    EXPECT_EQ(screens.screens()[1].deviceDescription().at("NSScreenNumber"), kit::Value(2));
    int changes = 0;
    auto id = screens.addScreenParametersObserver([&] { ++changes; });
    // The new screen lies to the left of screen 0 and gets the next index, 2.
    auto index = desktop_->addScreen({-800, 0, 800, 600});
    EXPECT_EQ(index, 2u);
    EXPECT_EQ(screens.screens().size(), 3u);
    // Observers hear of the change only once time moves on.
    EXPECT_EQ(changes, 0);
    time_.wait(0.1);
    EXPECT_EQ(changes, 1);

    // "Downloads" lies on screen 1 only.
    auto downloads = windowNamed(kFinderPid, "Downloads");
    // Removing screen 0 is refused; removing screen 1 succeeds and counts as the second change.
    EXPECT_FALSE(desktop_->removeScreen(0)) << "screen 0 stays";
    EXPECT_TRUE(desktop_->removeScreen(1));
    time_.wait(0.1);
    EXPECT_EQ(changes, 2);
    {
        auto l = desktop_->lock();
        auto frame = desktop_->window(downloads)->frame;
        // The stranded window was moved so that it now overlaps screen 0.
        EXPECT_TRUE(desktop_->toTopLeft(desktop_->screens()[0].frame).intersects(frame));
    }
    // spaceOfWindow reports space 2 for Ideas and nothing for a window number that does not exist.
    EXPECT_EQ(screens.spaceOfWindow(windowNamed(kStickiesPid, "Ideas")), 2u);
    EXPECT_FALSE(screens.spaceOfWindow(9999));

    // Our own windows move too, and we hear of it before the screens change:
    // one on the removed screen only, one that still reaches screen 0.
    auto index2 = desktop_->addScreen({1440, 0, 800, 600});
    // Waiting lets the add notification pass, so heard sees only what follows the removal.
    time_.wait(0.1);
    platform::OwnWindowConfiguration c;
    // Width 200 from x 1600 lies only on the new screen, which spans 1440 to 2240.
    c.frame = {1600, 100, 200, 30};
    auto stranded = platform_->windowServer->createWindow(c);
    // From x 1400 to 1600 the window straddles screen 0, whose right edge is at 1440, and the new
    // screen.
    c.frame = {1400, 100, 200, 30};
    auto straddling = platform_->windowServer->createWindow(c);
    std::vector<std::string> heard;
    kit::Rect told;
    stranded->setFrameHandler([&](const kit::Rect& f) {
        told = f;
        heard.push_back("moved");
    });
    straddling->setFrameHandler([&](const kit::Rect&) { heard.push_back("straddling moved"); });
    auto screensHeard = screens.addScreenParametersObserver([&] { heard.push_back("screens"); });
    EXPECT_TRUE(desktop_->removeScreen(index2));
    // Neither the frame handler nor the screens observer runs inside removeScreen.
    EXPECT_TRUE(heard.empty()) << "both are told later";
    time_.wait(0.1);
    // 20 points into screen 0's visible frame (0, 64, 1440, 812), top-left:
    // top edge at 900 - 24 - 20 = 856, so y = 856 - 30.
    EXPECT_EQ(heard, (std::vector<std::string>{"moved", "screens"}));
    EXPECT_EQ(told, kit::Rect(20, 826, 200, 30));
    EXPECT_EQ(stranded->frame(), kit::Rect(20, 826, 200, 30));
    // The straddling window still reaches screen 0, so it stays put and its handler never fires.
    EXPECT_EQ(straddling->frame(), kit::Rect(1400, 100, 200, 30));
    // Each observer and window captures locals by reference, so they are removed or closed before
    // the test ends.
    screens.removeScreenParametersObserver(screensHeard);
    stranded->close();
    straddling->close();
    // Screen changes leave the current space at 1.
    EXPECT_EQ(screens.currentSpace(), 1u);
    screens.removeScreenParametersObserver(id);
}

}  // namespace
}  // namespace simtest
