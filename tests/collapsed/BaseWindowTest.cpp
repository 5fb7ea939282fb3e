// The own window base: key and main only through makeActiveAndOrderFront(),
// the window walks of BaseWindowController, and the preference and debug
// window classes.

#include "collapsed/CollapsedFixture.h"
#include "collapsed/DebugWindow.h"
#include "collapsed/HoverWindow.h"
#include "collapsed/PrefsWindow.h"
#include "kit/NotificationCenter.h"
#include "model/ProcessUtils.h"
#include "ui/TextField.h"

namespace collapsedtest {
namespace {

using tuckaway::BaseWindowController;
using tuckaway::CollapsedWindow;

class BaseWindowTest : public CollapsedFixture {
protected:
    void SetUp() override {
        CollapsedFixture::SetUp();
        a = addTextWindow("A", {100, 50, 600, 400});
        b = addTextWindow("B", {200, 80, 600, 400});
        c = addTextWindow("C", {300, 90, 600, 400});
    }
    void TearDown() override {
        for (auto id : observers_) kit::NotificationCenter::defaultCenter().removeObserver(id);
        CollapsedFixture::TearDown();
    }
    // Records "<title> <notification>" for the key and main notifications of every window.
    void journalKeyAndMain() {
        for (const char* name : {kit::kWindowDidBecomeKeyNotification, kit::kWindowDidResignKeyNotification,
                                 kit::kWindowDidBecomeMainNotification, kit::kWindowDidResignMainNotification}) {
            observers_.push_back(kit::NotificationCenter::defaultCenter().addObserver(
                name, nullptr, [this](const kit::Notification& n) {
                    auto* w = static_cast<const kit::Window*>(n.object);
                    std::string shortName = n.name.substr(std::string("NSWindowDid").size());
                    journal.push_back(w->title() + " " + shortName.substr(0, shortName.size() - 12));
                }));
        }
    }
    // Started, with Tuckaway the active application: a base window's key and
    // main flags read true only then, for the active window.
    void startActive() {
        start();
        app().activate(true);
        time.settle();
    }
    std::vector<std::shared_ptr<CollapsedWindow>> shown(std::initializer_list<platform::WindowNumber> numbers) {
        std::vector<std::shared_ptr<CollapsedWindow>> out;
        for (auto n : numbers) {
            auto cw = establish(n, 0);
            cw->orderFront();
            out.push_back(cw);
        }
        return out;
    }
    static std::vector<std::string> titles(const std::vector<std::shared_ptr<kit::Window>>& windows) {
        std::vector<std::string> out;
        for (auto& w : windows) out.push_back(w->title());
        return out;
    }

    platform::WindowNumber a = 0, b = 0, c = 0;
    std::vector<std::string> journal;

private:
    std::vector<kit::NotificationCenter::ObserverId> observers_;
};

TEST_F(BaseWindowTest, ActivatingMovesKeyAndMainBetweenExactlyTwoWindows) {
    startActive();
    auto w = shown({a, b, c});
    w[0]->makeActiveAndOrderFront();
    journalKeyAndMain();
    w[1]->makeActiveAndOrderFront();

    EXPECT_EQ(journal, (std::vector<std::string>{"A ResignKey", "B BecomeKey", "A ResignMain", "B BecomeMain"}));
    EXPECT_FALSE(w[0]->isKeyWindow() || w[0]->isMainWindow());
    EXPECT_TRUE(w[1]->isKeyWindow() && w[1]->isMainWindow());
    EXPECT_FALSE(w[2]->isKeyWindow() || w[2]->isMainWindow());
    EXPECT_EQ(BaseWindowController::shared().lastActiveWindow(), w[1]);
    EXPECT_EQ(app().orderedWindows().front(), w[1]);
    EXPECT_EQ(applicationMenu->title(), "TextEdit");
    // The window system's own idea of key and main is left alone.
    EXPECT_FALSE(app().keyWindow());
}

// The application menu names an application only while a collapsed window
// of it is the active window.
TEST_F(BaseWindowTest, OnlyACollapsedWindowRenamesTheApplicationMenu) {
    startActive();
    auto w = shown({a});
    w[0]->makeActiveAndOrderFront();
    ASSERT_EQ(applicationMenu->title(), "TextEdit");
    // The preference window becomes the active window: the menu speaks for
    // no application.
    auto prefs = std::make_shared<tuckaway::PrefsWindow>(kit::Rect{300, 200, 500, 400},
                                                         kit::windowStyleTitled | kit::windowStyleClosable);
    prefs->makeActiveAndOrderFront();
    EXPECT_TRUE(prefs->isKeyWindow());
    EXPECT_EQ(applicationMenu->title(), "Application");
    // It closes: the collapsed window in front takes over, and the menu
    // names its application again.
    prefs->close();
    time.settle();
    EXPECT_EQ(app().activeWindow(), w[0]);
    EXPECT_EQ(applicationMenu->title(), "TextEdit");
}

// The preference window takes the keyboard exactly while it shows as key:
// activated (from a menu, the status item or the Dock) it is the
// Application's key window, and whatever takes the keys from it (a collapsed
// window made active, another window of ours) clears its flag.
TEST_F(BaseWindowTest, ThePreferenceWindowTakesTheKeysWhileItShowsAsKey) {
    start();
    app().activate(true);
    auto w = shown({a});
    auto prefs = std::make_shared<tuckaway::PrefsWindow>(kit::Rect{300, 200, 500, 300},
                                                         kit::windowStyleTitled | kit::windowStyleClosable);
    auto field = kit::TextField::editableField({20, 200, 200, 24});
    prefs->contentView()->addSubview(field);
    auto typeKey = [&](const char* combo) {
        auto parsed = sim::parseKeyCombo(combo);
        ASSERT_TRUE(parsed.ok()) << combo;
        user->key(parsed.value());
        time.settle();
    };

    prefs->makeActiveAndOrderFront();
    EXPECT_EQ(app().keyWindow(), prefs);
    EXPECT_TRUE(prefs->isKeyWindow());
    ASSERT_TRUE(prefs->makeFirstResponder(field));
    typeKey("5");
    typeKey("0");
    EXPECT_EQ(field->stringValue(), "50");

    // A collapsed window made active: the preference window shows inactive
    // and takes no keys.
    w[0]->makeActiveAndOrderFront();
    EXPECT_FALSE(prefs->isKeyWindow());
    EXPECT_NE(app().keyWindow(), prefs);
    typeKey("1");
    EXPECT_EQ(field->stringValue(), "50");

    // A click on it gives it the keys again.
    const kit::Rect f = prefs->frame();
    click({f.minX() + 400, f.minY() + 40});
    EXPECT_TRUE(prefs->isKeyWindow());
    EXPECT_EQ(app().keyWindow(), prefs);
    typeKey("7");
    EXPECT_EQ(field->stringValue(), "507");

    // Another window of ours taking the keys clears the flag.
    auto other = std::make_shared<kit::Window>(kit::Rect{900, 200, 200, 100}, kit::windowStyleTitled);
    other->makeKeyAndOrderFront();
    EXPECT_FALSE(prefs->isKeyWindow());
    EXPECT_EQ(app().keyWindow(), other);
    // It closes: the preference window, in front of ours, takes over.
    other->close();
    time.settle();
    EXPECT_TRUE(prefs->isKeyWindow() && prefs->isMainWindow());

    // Another application in front: it is neither key nor main, and what is
    // typed goes there; back again, it is both once more and has the keys.
    ASSERT_TRUE(desktop->activate(kTextEdit, 0));
    time.settle();
    EXPECT_FALSE(prefs->isKeyWindow() || prefs->isMainWindow());
    EXPECT_FALSE(prefs->drawsActive());
    app().activate(true);
    time.settle();
    EXPECT_TRUE(prefs->isKeyWindow() && prefs->isMainWindow());
    typeKey("9");
    EXPECT_EQ(field->stringValue(), "5079");
}

// One window of ours is active at a time. Another window taking the keys
// (About, the form) deactivates the active collapsed window or the preference
// window: flags cleared, drawn inactive; a collapsed window made active takes
// the keys and the main status away from the window that had them.
TEST_F(BaseWindowTest, AnotherWindowTakingTheKeysDeactivatesTheActiveBaseWindow) {
    start();
    app().activate(true);
    time.wait(0.1);
    auto w = shown({a});
    auto prefs = std::make_shared<tuckaway::PrefsWindow>(kit::Rect{300, 200, 500, 300},
                                                         kit::windowStyleTitled | kit::windowStyleClosable);
    auto about = std::make_shared<kit::Window>(kit::Rect{900, 200, 200, 100}, kit::windowStyleTitled);
    for (const std::shared_ptr<tuckaway::BaseWindow>& base : {std::shared_ptr<tuckaway::BaseWindow>(w[0]),
                                                            std::shared_ptr<tuckaway::BaseWindow>(prefs)}) {
        SCOPED_TRACE(base->title());
        base->makeActiveAndOrderFront();
        EXPECT_TRUE(base->isMainWindow());
        EXPECT_TRUE(base->drawsActive());
        EXPECT_EQ(app().activeWindow(), base);

        about->makeKeyAndOrderFront();
        EXPECT_FALSE(base->isKeyWindow());
        EXPECT_FALSE(base->isMainWindow());
        EXPECT_FALSE(base->drawsActive());
        EXPECT_TRUE(about->drawsActive());
        EXPECT_EQ(app().activeWindow(), about);
        // The commands act on About now: no base window is kept beside it.
        EXPECT_EQ(BaseWindowController::shared().lastActiveWindow(), nullptr);
        EXPECT_EQ(BaseWindowController::shared().commandWindow(), about);

        base->makeActiveAndOrderFront();
        EXPECT_NE(app().keyWindow(), about);
        EXPECT_NE(app().mainWindow(), about);
        EXPECT_FALSE(about->drawsActive());
        EXPECT_TRUE(base->drawsActive());
        EXPECT_EQ(app().activeWindow(), base);
    }
    // The collapsed window, deactivated as the preference window became
    // active, does not draw active beside it.
    EXPECT_FALSE(w[0]->isMainWindow());
    EXPECT_FALSE(w[0]->drawsActive());
}

TEST_F(BaseWindowTest, AClosedWindowIsNotActivatedAgain) {
    startActive();
    auto w = shown({a, b});
    w[1]->makeActiveAndOrderFront();
    // Closed during someone's wait, then activated by that someone.
    ASSERT_TRUE(w[0]->closeWindow());
    time.settle();
    journalKeyAndMain();
    w[0]->makeActiveAndOrderFront();
    EXPECT_TRUE(journal.empty());
    EXPECT_FALSE(w[0]->isVisible());
    EXPECT_FALSE(w[0]->isKeyWindow() || w[0]->isMainWindow());
    EXPECT_EQ(BaseWindowController::shared().lastActiveWindow(), w[1]);
    EXPECT_TRUE(w[1]->isKeyWindow() && w[1]->isMainWindow());
}

TEST_F(BaseWindowTest, ActivatingTheActiveWindowAgainResignsAndTakesBothStatesAgain) {
    startActive();
    auto w = shown({a, b});
    w[0]->makeActiveAndOrderFront();
    journalKeyAndMain();
    w[0]->makeActiveAndOrderFront();
    EXPECT_EQ(journal, (std::vector<std::string>{"A ResignKey", "A BecomeKey", "A ResignMain", "A BecomeMain"}));
    EXPECT_TRUE(w[0]->isKeyWindow() && w[0]->isMainWindow());
    EXPECT_EQ(BaseWindowController::shared().lastActiveWindow(), w[0]);
    EXPECT_EQ(app().orderedWindows().front(), w[0]);
}

// We stop being the active application: the active collapsed window reads
// neither key nor main (the window system's observers hear it resign both
// as it is deactivated) and stays the window made active last.
TEST_F(BaseWindowTest, DeactivatingClearsTheFlagsButKeepsTheWindowLastActive) {
    startActive();
    auto w = shown({a});
    w[0]->makeActiveAndOrderFront();
    journalKeyAndMain();
    ASSERT_TRUE(desktop->activate(kTextEdit, 0));
    time.settle();
    w[0]->deactivate();
    EXPECT_EQ(journal, (std::vector<std::string>{"A ResignKey", "A ResignMain"}));
    EXPECT_FALSE(w[0]->isKeyWindow() || w[0]->isMainWindow());
    EXPECT_EQ(BaseWindowController::shared().lastActiveWindow(), w[0]);
    app().activate(true);
    time.settle();
    EXPECT_TRUE(w[0]->isKeyWindow() && w[0]->isMainWindow());
}

TEST_F(BaseWindowTest, AClickNeverMakesACollapsedWindowKey) {
    startActive();
    auto cw = tuck(a, 1);
    ASSERT_TRUE(cw);
    // Another window of ours is the active one; the click reaches the
    // collapsed window through the window system alone.
    auto other = std::make_shared<kit::Window>(kit::Rect{1000, 600, 200, 100}, kit::windowStyleTitled);
    other->makeKeyAndOrderFront();
    ASSERT_FALSE(cw->isKeyWindow());
    const kit::Rect f = cw->frame();
    click({f.midX(), f.midY()});
    EXPECT_FALSE(cw->isKeyWindow());
    EXPECT_FALSE(cw->isMainWindow());
    EXPECT_NE(app().keyWindow(), cw);
}

TEST_F(BaseWindowTest, MakeKeyAndOrderFrontIsReportedAndOtherwiseIgnored) {
    start();
    auto cw = establish(a, 0);
    cw->makeKeyAndOrderFront();
    EXPECT_TRUE(logged("should never occur: A"));
    EXPECT_FALSE(cw->isVisible());
    EXPECT_FALSE(cw->isKeyWindow() || cw->isMainWindow());
    EXPECT_FALSE(BaseWindowController::shared().lastActiveWindow());
}

TEST_F(BaseWindowTest, WhileWeAreActiveTheFrontmostApplicationIsTheOneBehindTheKeyCollapsedWindow) {
    start();
    auto cw = tuck(a, 0);
    ASSERT_TRUE(cw);
    ASSERT_TRUE(app().isActive());
    EXPECT_EQ(tuckaway::frontmostApplicationPid(), std::optional<pid_t>(kTextEdit));
}

TEST_F(BaseWindowTest, TheWindowDiagnosticNamesTheWindowsThatMatterToActivation) {
    startActive();
    auto w = shown({a, b});
    w[1]->makeActiveAndOrderFront();
    w[1]->deactivate();
    w[0]->makeActiveAndOrderFront();
    const auto before = messages().size();
    tuckaway::logWindows(w[1].get());
    const auto all = messages();
    std::vector<std::string> lines;
    for (auto i = before; i < all.size(); ++i) {
        const auto at = all[i].find(" > ");
        lines.push_back(at == std::string::npos ? all[i] : all[i].substr(at + 3));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "NSApp.mainWindow: nil",
                         "BASE mainWindow: \"A\"",
                         "frontWindow: \"A\"",
                         "firstCollapsedWindow mustBeActive true: \"A\"",
                         "firstCollapsedWindow mustBeActive false: \"B\"",
                         "Current Window",
                         "baseWindow title: \"B\"",
                         "baseWindow isMain: false",
                         "baseWindow isKey: false",
                         "baseWindow isMainWindow: false",
                         "baseWindow isKeyWindow: false",
                     }));
    // Without a window only the first five lines are written.
    const auto withoutWindow = messages().size();
    tuckaway::logWindows(nullptr);
    EXPECT_EQ(messages().size() - withoutWindow, 5u);
}

TEST_F(BaseWindowTest, ShowingCollapsedWindowsOrdersInOnlyTheHiddenOnesOfTheProcessInTheirOrder) {
    addApp(201, "Other", "com.example.other");
    auto d = addTextWindow("D", {400, 90, 600, 400}, 201);
    start({kTextEdit, 201});
    auto w = shown({a, b, c});
    auto other = establish(d, 0, 201);
    other->orderFront();
    for (auto& cw : w) cw->orderOut();
    other->orderOut();
    auto& controller = BaseWindowController::shared();

    controller.showCollapsedWindows(0);
    controller.showCollapsedWindows(-1);
    for (auto& cw : w) EXPECT_FALSE(cw->isVisible());

    auto hiddenOrder = titles(app().orderedWindows());
    hiddenOrder.erase(std::remove(hiddenOrder.begin(), hiddenOrder.end(), "D"), hiddenOrder.end());
    controller.showCollapsedWindows(kTextEdit);
    for (auto& cw : w) EXPECT_TRUE(cw->isVisible());
    EXPECT_FALSE(other->isVisible());
    // Ordered front from the back-most to the front-most: the order is kept.
    auto visible = titles(app().orderedWindows());
    visible.resize(3);
    EXPECT_EQ(visible, hiddenOrder);

    controller.showAllCollapsedWindows();
    EXPECT_TRUE(other->isVisible());
}

TEST_F(BaseWindowTest, TheWalksFindCollapsedWindowsAndPassOverOtherWindows) {
    start();
    auto w = shown({a, b});
    auto hover = std::make_shared<tuckaway::HoverWindow>(kit::Rect{10, 10, 50, 20}, kit::windowStyleTexturedBackground);
    auto debug = std::make_shared<tuckaway::DebugWindow>(kit::Rect{20, 20, 100, 100}, kit::windowStyleTitled);
    w[1]->orderOut();
    hover->orderFront();
    debug->orderFront();
    auto& controller = BaseWindowController::shared();

    EXPECT_EQ(controller.frontmostBaseWindow(), w[0]);
    auto all = controller.allCollapsedWindows();
    EXPECT_EQ(all.size(), 2u);
    EXPECT_EQ(all.front(), w[0]);
    EXPECT_EQ(controller.collapsedWindowWithNumber(w[1]->windowNumber()), w[1]);
    EXPECT_FALSE(controller.collapsedWindowWithNumber(hover->windowNumber()));
    EXPECT_FALSE(controller.collapsedWindowWithNumber(debug->windowNumber()));
    EXPECT_TRUE(debug->canBecomeKeyWindow() && debug->canBecomeMainWindow());
    EXPECT_FALSE(hover->canBecomeKeyWindow() || hover->canBecomeMainWindow());
}

TEST_F(BaseWindowTest, ThePreferenceWindowKeepsItsFrameUnderPreferences) {
    start();
    const char* key = "NSWindow Frame Preferences";
    {
        auto window = std::make_shared<tuckaway::PrefsWindow>(kit::Rect{300, 200, 500, 400},
                                                              kit::windowStyleTitled | kit::windowStyleClosable);
        auto& prefs = *window;
        EXPECT_TRUE(prefs.canBecomeKeyWindow());
        EXPECT_FALSE(prefs.canBecomeMainWindow());
        EXPECT_TRUE(prefs.isExcludedFromWindowsMenu());
        EXPECT_TRUE(logged("Saving Prefs Window size via saveFrame: "));
        ASSERT_TRUE(defaults().stringForKey(key));
        EXPECT_EQ(kit::Window::frameFromDescriptor(*defaults().stringForKey(key)), prefs.frame());
        prefs.setFrameOrigin({40, 60});
        // The content's 400 points under the 27-point title bar of the running system.
        EXPECT_EQ(kit::Window::frameFromDescriptor(*defaults().stringForKey(key)), kit::Rect(40, 60, 500, 427));
    }
    sink->clear();
    auto again = std::make_shared<tuckaway::PrefsWindow>(kit::Rect{0, 0, 500, 400},
                                                         kit::windowStyleTitled | kit::windowStyleClosable);
    EXPECT_EQ(again->frame().origin, (kit::Point{40, 60}));
    EXPECT_FALSE(logged("Saving Prefs Window size"));
}

}  // namespace
}  // namespace collapsedtest
