#pragma once
// The collapsed windows' tests run the real code on a simulated desktop: a
// 1440 x 900 screen (number 1), the application TextEdit (pid 200) and any
// windows a test adds, the kit's Application started on the desktop's
// platform object, the defaults the preferences register, the main bundle
// with the program's resources, the Window menu and the contextual menu in
// their slots, and a recording stand-in for the engine. Every window left
// open is closed at the end.

#include "kit/ResourcesDir.h"
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "collapsed/AxWindowDataController.h"
#include "collapsed/BaseWindowController.h"
#include "collapsed/CollapsedWindow.h"
#include "collapsed/EngineServices.h"
#include "collapsed/ScreenGridController.h"
#include "collapsed/ShellMenus.h"
#include "collapsed/WindowMenuController.h"
#include "kit/Bundle.h"
#include "kit/Image.h"
#include "kit/UserDefaults.h"
#include "ui/Application.h"
#include "model/ActionRuleItem.h"
#include "model/AppInfo.h"
#include "model/AppInfoArrayController.h"
#include "model/AxWindowData.h"
#include "model/SimModelFixture.h"
#include "sim/UserInput.h"

namespace collapsedtest {

inline constexpr pid_t kTextEdit = 200;

// The engine's services as the tests see them: every call is recorded; a
// restore raises the real window and closes the collapsed one.
class RecordingEngine : public tuckaway::EngineServices {
public:
    std::vector<std::string> calls;
    bool booksMinimizeSucceeds = true;
    // Run when the Books window is minimised (to look at the state then).
    std::function<void()> duringBooksMinimize;  // before the press
    std::function<void()> afterBooksMinimize;   // after it

    void doRestore(const std::shared_ptr<tuckaway::CollapsedWindow>& cw,
                   const std::shared_ptr<tuckaway::ActionRuleItem>& rule) override {
        calls.push_back(fmt::format("doRestore {} {}", cw ? cw->title() : "nil",
                                    rule ? rule->m_targetedAction() : -1));
        if (cw) {
            cw->axRaiseWindow();
            cw->closeWindow();
        }
    }
    std::shared_ptr<tuckaway::CollapsedWindow> restoreApp(pid_t pid, std::int64_t action,
                                                          std::uint32_t options) override {
        calls.push_back(fmt::format("restoreApp {} {} {}", pid, action, options));
        return nullptr;
    }
    void showOverlay(const tuckaway::ActionRuleItem&, platform::WindowNumber below, int count) override {
        calls.push_back(fmt::format("showOverlay {} {}", below, count));
    }
    void hideAllOverlays(bool shouldDelay) override { calls.push_back(fmt::format("hideAllOverlays {}", shouldDelay)); }
    void playActionSound(tuckaway::SoundTag kind, const tuckaway::ActionRuleItem&) override {
        calls.push_back(kind == tuckaway::SoundTag::minimize ? "sound minimize" : "sound restore");
    }
    bool uiMinimizeBooksWindow(const platform::UIElement& window,
                               const std::function<bool()>& stillWanted = {}) override {
        calls.push_back("uiMinimizeBooksWindow");
        if (duringBooksMinimize) duringBooksMinimize();
        if (stillWanted && !stillWanted()) return false;
        if (booksMinimizeSucceeds) window.setAttribute(platform::kAXMinimizedAttribute, platform::AXValue(true));
        if (afterBooksMinimize) afterBooksMinimize();
        return booksMinimizeSucceeds;
    }
    void delayEventLoop(double seconds) override {
        calls.push_back(fmt::format("delayEventLoop {}", seconds));
        tuckaway::EngineServices::delayEventLoop(seconds);
    }

    int count(const std::string& prefix) const {
        return int(std::count_if(calls.begin(), calls.end(),
                                 [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
    }
};

// The defaults the preference panes register for the settings read here.
inline kit::Dictionary registeredDefaults() {
    return {
        {"actionRules", tuckaway::ActionRuleItem::defaultActionRules()},
        {"enableTitlebarTransparency", false},
        {"titlebarOpacity", 1.0},
        {"windowOpacity", 0.7},
        {"showAppIconInTitleBar", true},
        {"showProxyPath", true},
        {"enableContextualMenus", true},
        {"disableWindowResizing", false},
        {"thumbnailSize", 6.0},
        {"thumbnailOpacity", 1.0},
        {"thumbnailSingleClickRestore", false},
        {"thumbnailRestorePosition", false},
        {"thumbnailHoverShowsName", false},
        {"tooltipDelay", 1500},
        {"thumbnailShowIcon", true},
        {"thumbnailIconSize", 0},
        {"thumbnailIconPosition", 1},
        {"thumbnailArrange", true},
        {"thumbnailArrangeAlong", 3},
        {"thumbnailStartingAt", 0},
        {"thumbnailRows", 1},
        {"thumbnailScreenMarginTop", 80},
        {"thumbnailScreenMarginBottom", 80},
        {"thumbnailScreenMarginLeft", 80},
        {"thumbnailScreenMarginRight", 80},
        {"thumbnailWindowSpacingHoriz", 40},
        {"thumbnailWindowSpacingVert", 40},
        {"eventHandlingDefault", 1},
        {"windowLayeringDefault", 0},
        {"cloneWindowMenu", true},
    };
}

class CollapsedFixture : public testsupport::SimModelFixture {
protected:
    void SetUp() override {
        SimModelFixture::SetUp();
        kit::Bundle::configureMain(TK_RESOURCES_DIR);
        kit::Image::clearNamedCache();
        defaults().registerDefaults(registeredDefaults());
        addApp(kTextEdit, "TextEdit", "com.apple.TextEdit");
        engine = std::make_shared<RecordingEngine>();
        tuckaway::setEngineServices(engine);
    }

    void TearDown() override {
        for (auto& window : app().windows()) window->close();
        tuckaway::setShellMenus({});
        tuckaway::setEngineServices(nullptr);
        time.settle();
        app().stop();
        windowMenu.reset();
        SimModelFixture::TearDown();
    }

    static kit::UserDefaults& defaults() { return kit::UserDefaults::standard(); }
    static kit::Application& app() { return kit::Application::shared(); }

    // Makes the desktop, starts the Application on it, makes the grids and
    // installs the menus; the records of `records` are made.
    void start(std::vector<pid_t> records = {kTextEdit}) {
        SimModelFixture::start();
        app().start(platformObject);
        tuckaway::ScreenGridController::shared().reset();
        windowMenu = tuckaway::WindowMenuController::createWithStandardItems();
        windowMenu->setDelegate(windowMenu);
        app().setWindowsMenu(windowMenu);
        contextualMenu = std::make_shared<kit::Menu>();
        applicationMenu = std::make_shared<kit::Menu>("Tuckaway");
        tuckaway::setShellMenus({contextualMenu, applicationMenu});
        user = std::make_unique<sim::UserInput>(desktop, platformObject->input);
        for (pid_t pid : records) ASSERT_TRUE(record(pid)) << pid;
    }

    static std::shared_ptr<tuckaway::AppInfo> record(pid_t pid) {
        return tuckaway::AppInfoArrayController::shared().establishAppInfo(pid);
    }

    // A window of TextEdit (or of `pid`) at a top-left frame.
    platform::WindowNumber addTextWindow(std::string title, kit::Rect topLeftFrame, pid_t pid = kTextEdit) {
        return addWindow(pid, std::move(title), topLeftFrame).number;
    }

    // The collapsed window of a real window, registered (not shown).
    std::shared_ptr<tuckaway::CollapsedWindow> establish(platform::WindowNumber number, std::int64_t action,
                                                         pid_t pid = kTextEdit) {
        return tuckaway::AxWindowDataController::shared().establishWindow(windowElement(pid, number), number, action);
    }

    static std::shared_ptr<tuckaway::ActionRuleItem> rule(tuckaway::ActionRuleItem::TargetedAction targeted) {
        return tuckaway::ActionRuleItem::create(tuckaway::ActionRuleItem::defaultActionRule(targeted));
    }

    // A whole tuck of one window: registered, shown and the real window minimised.
    std::shared_ptr<tuckaway::CollapsedWindow> tuck(platform::WindowNumber number, std::int64_t action,
                                                    pid_t pid = kTextEdit) {
        auto cw = establish(number, action, pid);
        if (!cw) return nullptr;
        auto targeted = tuckaway::ActionRuleItem::targetedActionFromRawValue(action * 256);
        auto r = rule(targeted.value_or(tuckaway::ActionRuleItem::TargetedAction::reduceToTitlebarOne));
        cw->minimizeRealWindow(record(pid), r);
        time.settle();
        return cw;
    }

    // The desktop's state of a window (a closed window is gone: an empty state).
    sim::Window simWindow(platform::WindowNumber number) {
        auto l = desktop->lock();
        auto* w = desktop->window(number);
        return w ? *w : sim::Window{};
    }
    bool realWindowClosed(platform::WindowNumber number) {
        auto l = desktop->lock();
        auto* w = desktop->window(number);
        return !w || w->closed;
    }
    // A real window's frame in bottom-left coordinates.
    kit::Rect realFrame(platform::WindowNumber number) {
        auto w = simWindow(number);
        return desktop->toBottomLeft(w.frame);
    }

    // User input at bottom-left points (screen 0 is 900 high).
    static kit::Point tl(kit::Point p) { return {p.x, 900 - p.y}; }
    void click(kit::Point p, std::uint64_t modifiers = 0) {
        user->click(tl(p), modifiers);
        time.settle();
    }
    void rightClick(kit::Point p) {
        user->rightClick(tl(p));
        time.settle();
    }
    void drag(kit::Point from, kit::Point to) {
        user->drag(tl(from), tl(to));
        time.settle();
    }
    void moveTo(kit::Point p) {
        user->moveTo(tl(p));
        time.settle();
    }

    std::shared_ptr<RecordingEngine> engine;
    std::shared_ptr<tuckaway::WindowMenuController> windowMenu;
    std::shared_ptr<kit::Menu> contextualMenu;
    std::shared_ptr<kit::Menu> applicationMenu;
    std::unique_ptr<sim::UserInput> user;
};

// The colour of a pixel of a window's picture, at a point of the window
// (bottom-left coordinates, one pixel per point).
inline kit::Color pixelAt(kit::Window& window, kit::Point p) {
    auto bitmap = window.renderedBitmap(1);
    const int x = int(p.x), y = bitmap->height() - 1 - int(p.y);
    return kit::Color::fromPixel(bitmap->pixel(x, y));
}

// Whether two colours agree within `tolerance` per 0..255 channel (alpha included).
inline bool near(const kit::Color& a, const kit::Color& b, int tolerance = 3) {
    auto close = [&](double x, double y) { return std::abs(x - y) * 255 <= tolerance; };
    return close(a.red, b.red) && close(a.green, b.green) && close(a.blue, b.blue) && close(a.alpha, b.alpha);
}

}  // namespace collapsedtest
