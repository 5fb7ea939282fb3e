#pragma once
// A simulated desktop (one 1440 x 900 screen, a Finder and an editor with a
// window) with the Application started on it, on the virtual clock, with the
// user defaults in a temporary home. Points for user input are given in the
// window system's bottom-left coordinates and turned for the desktop.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/TempFolder.h"
#include "kit/UserDefaults.h"
#include "ui/Application.h"
#include "ui/Window.h"
#include "platform/Platform.h"
#include "sim/Desktop.h"
#include "sim/SimPlatform.h"
#include "sim/UserInput.h"
#include "common/VirtualTime.h"

namespace uitest {

inline constexpr pid_t kFinder = 100, kEditor = 200, kUs = 1000;

inline sim::DesktopDescription desktopDescription() {
    sim::DesktopDescription d;
    d.screens.push_back(platform::Screen{1, kit::Rect(0, 0, 1440, 900), kit::Rect(0, 0, 1440, 878), 1, "Built-in"});
    d.ourPid = kUs;
    auto app = [](pid_t pid, std::string name, std::string id) {
        sim::Application a;
        a.pid = pid;
        a.name = name;
        a.bundleIdentifier = id;
        a.bundlePath = "/Applications/" + name + ".app";
        return a;
    };
    d.applications.push_back(app(kFinder, "Finder", "com.apple.finder"));
    d.applications.push_back(app(kEditor, "TextEdit", "com.apple.TextEdit"));
    sim::Window w;
    w.number = 11;
    w.pid = kEditor;
    w.title = "Notes.txt";
    w.frame = {900, 500, 400, 300};
    d.windows.push_back(w);
    d.activePid = kEditor;
    return d;
}

// Records what views and delegates see, in order.
struct Journal {
    std::vector<std::string> lines;
    void add(std::string s) { lines.push_back(std::move(s)); }
};

class UiFixture : public ::testing::Test {
protected:
    UiFixture() : UiFixture(desktopDescription()) {}
    explicit UiFixture(sim::DesktopDescription description) {
        kit::UserDefaults::configureStandard(home.path(), "com.tuckaway.Tuckaway");
        desktop = sim::Desktop::create(std::move(description));
        platform = sim::makePlatform(desktop);
        app().start(platform);
        user = std::make_unique<sim::UserInput>(desktop, platform->input);
    }
    ~UiFixture() override {
        time.settle();
        app().stop();
    }

    static kit::Application& app() { return kit::Application::shared(); }

    // A window of the given class at a content rect, made the way every
    // window must be made.
    template <class W = kit::Window, class... Args>
    std::shared_ptr<W> makeWindow(Args&&... args) {
        return std::make_shared<W>(std::forward<Args>(args)...);
    }

    // Bottom-left point to the desktop's top-left form (screen 0 is 900 high).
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
    // The system beeps the desktop has heard so far.
    int beeps() {
        auto l = desktop->lock();
        return desktop->recorded().beeps;
    }

    testsupport::VirtualTime time;
    kittest::TempFolder home;
    std::shared_ptr<sim::Desktop> desktop;
    std::shared_ptr<platform::Platform> platform;
    std::unique_ptr<sim::UserInput> user;
};

}  // namespace uitest
