#pragma once
// The engine's tests run the whole application on a simulated desktop: the
// embedded desktop (Dock 100, Finder 101, TextEdit 102 with "Notes.txt" in
// front of "Letter.rtf", Books 103 with "Moby-Dick" and "Library" on the
// second screen, Stickies 104), or the test's changes to it, launched with
// the application delegate's start-up. A person's gestures come from
// sim::UserInput; every gesture is followed by the main loop running until
// everything is quiet. At the end the application is shut down and every
// process-wide slot emptied.

#include "kit/ResourcesDir.h"
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppDelegate.h"
#include "collapsed/AxWindowDataController.h"
#include "collapsed/BaseWindowController.h"
#include "collapsed/CollapsedWindow.h"
#include <functional>

#include "kit/Bundle.h"
#include "kit/Image.h"
#include "kit/UserDefaults.h"
#include "ui/Application.h"
#include "model/ActionRuleItem.h"
#include "model/AppInfo.h"
#include "model/AppInfoArrayController.h"
#include "model/AxWindowData.h"
#include "model/Environment.h"
#include "model/ModelFixture.h"
#include "platform/Event.h"
#include "sim/DefaultDesktop.h"
#include "sim/Desktop.h"
#include "sim/SimPlatform.h"
#include "sim/UserInput.h"

namespace enginetest {

inline constexpr pid_t kDock = 100, kFinder = 101, kTextEdit = 102, kBooks = 103, kStickies = 104, kUs = 1000;
// Window numbers of the embedded desktop.
inline constexpr platform::WindowNumber kDocuments = 1, kDownloads = 2, kNotes = 3, kLetter = 4, kMobyDick = 5,
                                        kLibrary = 6, kGroceries = 7, kIdeas = 8;

namespace Mods {
inline constexpr std::uint64_t none = 0, shift = platform::EventFlags::shift, control = platform::EventFlags::control,
                               option = platform::EventFlags::option, command = platform::EventFlags::command;
}

class EngineFixture : public testsupport::ModelFixture {
protected:
    void SetUp() override {
        ModelFixture::SetUp();
        kit::Bundle::configureMain(TK_RESOURCES_DIR);
        kit::Image::clearNamedCache();
        description = sim::defaultDesktop();
    }

    void TearDown() override {
        if (shell) shell->shutDown();
        time.settle();
        app().stop();
        shell.reset();
        user.reset();
        time.settle();
        ModelFixture::TearDown();
        desktop.reset();
        platformObject.reset();
    }

    static kit::UserDefaults& defaults() { return kit::UserDefaults::standard(); }
    static kit::Application& app() { return kit::Application::shared(); }

    // Runs on the platform object just before the application launches on it.
    std::function<void(platform::Platform&)> beforeLaunch;
    // Makes the desktop of `description` and launches the application on it.
    void launch() {
        desktop = sim::Desktop::create(description);
        platformObject = sim::makePlatform(desktop, sink);
        user = std::make_unique<sim::UserInput>(desktop, platformObject->input);
        if (beforeLaunch) beforeLaunch(*platformObject);
        time.settle();
        // The settings a test writes are this version's: launching must not
        // take them for an older version's and wipe them.
        if (!defaults().object("CurrentVersionNumber"))
            if (const auto* v = kit::Bundle::main().objectForInfoDictionaryKey("CFBundleShortVersionString"))
                if (const auto* text = v->asString()) defaults().set("CurrentVersionNumber", *text);
        shell = tuckaway::AppDelegate::launch(platformObject);
        time.settle();
    }

    // --- The desktop ---------------------------------------------------------
    sim::Window window(platform::WindowNumber n) {
        auto l = desktop->lock();
        auto* w = desktop->window(n);
        return w ? *w : sim::Window{};
    }
    bool minimised(platform::WindowNumber n) { return window(n).minimized; }
    bool onScreen(platform::WindowNumber n) {
        auto l = desktop->lock();
        return desktop->isOnScreen(n);
    }
    pid_t activePid() {
        auto l = desktop->lock();
        return desktop->activePid();
    }
    bool running(pid_t pid) {
        auto l = desktop->lock();
        auto* a = desktop->app(pid);
        return a && !a->terminated;
    }
    std::vector<std::string> keyPresses() {
        auto l = desktop->lock();
        return desktop->recorded().keyPresses;
    }
    platform::UIElement windowElement(pid_t pid, platform::WindowNumber n) {
        std::uint64_t id;
        {
            auto l = desktop->lock();
            id = desktop->elementId(sim::ElementKey{sim::ElementKind::window, pid, n});
        }
        return platform::UIElement(platformObject->accessibility, platform::AXElement{id});
    }

    // A point of a window's part that no other window covers, the preferred
    // point first (top-left coordinates); the part's middle when all of it
    // is covered.
    kit::Point uncoveredPoint(platform::WindowNumber n, const kit::Rect& area, std::optional<kit::Point> preferred,
                              const std::vector<kit::Rect>& avoiding = {}) {
        auto l = desktop->lock();
        if (preferred && desktop->hitTest(*preferred) == n) return *preferred;
        for (double y = area.minY() + 2; y < area.maxY(); y += 4)
            for (double x = area.minX() + 2; x < area.maxX(); x += 4) {
                const kit::Point q{x, y};
                if (std::any_of(avoiding.begin(), avoiding.end(), [&](const kit::Rect& r) { return r.contains(q); }))
                    continue;
                if (desktop->hitTest(q) == n) return q;
            }
        return {area.midX(), area.midY()};
    }
    sim::WindowParts parts(platform::WindowNumber n) {
        auto l = desktop->lock();
        return desktop->parts(*desktop->window(n));
    }
    // An empty stretch of a window's title bar, between its buttons and its
    // title, else any uncovered point of the title bar off its buttons.
    kit::Point titleBarPoint(platform::WindowNumber n) {
        const auto p = parts(n);
        double left = p.titleBar.minX();
        for (const auto* b : {&p.closeButton, &p.minimizeButton, &p.zoomButton})
            if (!b->isEmpty()) left = std::max(left, b->maxX());
        const double right = p.titleText.isEmpty() ? p.titleBar.maxX() : p.titleText.minX();
        const std::vector<kit::Rect> buttons = {p.closeButton, p.minimizeButton, p.zoomButton, p.fullScreenButton};
        return uncoveredPoint(n, p.titleBar, kit::Point{(left + right) / 2, p.titleBar.midY()}, buttons);
    }
    kit::Point contentPoint(platform::WindowNumber n) {
        const auto p = parts(n);
        return uncoveredPoint(n, p.content, kit::Point{p.content.midX(), p.content.midY()});
    }
    kit::Point partPoint(platform::WindowNumber n, kit::Rect sim::WindowParts::*part) {
        const kit::Rect r = parts(n).*part;
        return {r.midX(), r.midY()};
    }
    // The middle of one of our windows, top-left coordinates.
    kit::Point middleOf(const kit::Window& w) {
        auto l = desktop->lock();
        const kit::Rect f = w.frame();
        return desktop->toTopLeft(kit::Point{f.midX(), f.midY()});
    }
    // A point of the window near its right edge, beside a title-bar strip's
    // title: a Command-click there is the window's, where one on the title
    // pops up the title's path menu.
    kit::Point besideTheTitleOf(const kit::Window& w) {
        auto l = desktop->lock();
        const kit::Rect f = w.frame();
        return desktop->toTopLeft(kit::Point{f.maxX() - 6, f.midY()});
    }

    // --- Gestures (each followed by the main loop running until quiet) --------
    void doubleClick(kit::Point topLeft, std::uint64_t modifiers = Mods::none) {
        user->doubleClick(topLeft, modifiers);
        time.settle();
    }
    void doubleClickTitleBar(platform::WindowNumber n, std::uint64_t modifiers = Mods::none) {
        doubleClick(titleBarPoint(n), modifiers);
    }
    void click(kit::Point topLeft, std::uint64_t modifiers = Mods::none) {
        user->click(topLeft, modifiers);
        time.settle();
    }
    void key(const std::string& combo) {
        ASSERT_TRUE(user->key(std::string_view(combo)).ok()) << combo;
        time.settle();
    }
    void wait(double seconds) { time.wait(seconds); }

    // --- The application's state -----------------------------------------------
    static std::vector<std::shared_ptr<tuckaway::CollapsedWindow>> collapsedWindows() {
        return tuckaway::BaseWindowController::shared().allCollapsedWindows();
    }
    static std::shared_ptr<tuckaway::CollapsedWindow> collapsedWindow(const std::string& title) {
        for (auto& cw : collapsedWindows())
            if (cw->title() == title) return cw;
        return nullptr;
    }
    static std::vector<std::string> collapsedTitles() {
        std::vector<std::string> out;
        for (auto& cw : collapsedWindows()) out.push_back(cw->title());
        std::sort(out.begin(), out.end());
        return out;
    }
    static std::shared_ptr<tuckaway::AppInfo> record(pid_t pid) {
        return tuckaway::AppInfoArrayController::shared().appInfo(pid);
    }
    static std::vector<pid_t> recordPids() {
        std::vector<pid_t> out;
        for (auto& r : *tuckaway::AppInfoArrayController::shared().appInfoArray()) out.push_back(r->pid().value_or(0));
        return out;
    }
    static std::shared_ptr<tuckaway::ActionRuleItem> rule(tuckaway::ActionRuleItem::TargetedAction targeted) {
        return tuckaway::ActionRuleItem::actionRuleItem(targeted);
    }
    // A stored rule changed in place (the list written back).
    static void changeRule(tuckaway::ActionRuleItem::TargetedAction targeted,
                           const std::function<void(kit::Dictionary&)>& change) {
        auto stored = defaults().object("actionRules");
        kit::Array rules =
            stored && stored->asArray() ? *stored->asArray() : tuckaway::ActionRuleItem::defaultActionRules();
        for (auto& element : rules) {
            auto* d = element.asDictionary();
            if (!d) continue;
            if (kit::integerIn(*d, "targetedAction").value_or(-1) != static_cast<std::int64_t>(targeted)) continue;
            kit::Dictionary copy = *d;
            change(copy);
            element = kit::Value(std::move(copy));
        }
        defaults().set("actionRules", kit::Value(std::move(rules)));
    }

    // An application rule for a bundle path stored in "appRules".
    static void addAppRule(const std::string& bundlePath, std::int64_t eventHandling, bool disableGlobalShortcuts = false) {
        auto stored = defaults().object("appRules");
        kit::Array rules = stored && stored->asArray() ? *stored->asArray() : kit::Array{};
        rules.emplace_back(kit::Dictionary{{"bundlePath", bundlePath},
                                           {"eventHandling", eventHandling},
                                           {"windowLayering", std::int64_t(0)},
                                           {"disableGlobalShortcuts", disableGlobalShortcuts},
                                           {"floatingWindowsAreStandard", false},
                                           {"titlebarHeight", std::int64_t(27)}});
        defaults().set("appRules", kit::Value(std::move(rules)));
    }

    sim::DesktopDescription description;
    std::shared_ptr<sim::Desktop> desktop;
    std::shared_ptr<platform::Platform> platformObject;
    std::unique_ptr<sim::UserInput> user;
    std::shared_ptr<tuckaway::AppDelegate> shell;
};

}  // namespace enginetest
