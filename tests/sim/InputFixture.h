#pragma once
// A small desktop for the input and rendering tests: one 1440 x 900 screen, a
// Dock, a Finder, an editor with two windows and a viewer with one, on the
// virtual clock, with the user defaults in a temporary home.
//
// Window frames (global top-left):
//   11 editor "Notes.txt"  (100, 100, 600, 400)  front
//   21 viewer "Photo.png"  (800, 200, 500, 400)
//   12 editor "Draft.txt"  (150, 150, 600, 400)  behind 11

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kit/Dispatch.h"
#include "kit/RunLoop.h"
#include "kit/TempFolder.h"
#include "kit/UserDefaults.h"
#include "platform/Platform.h"
#include "sim/Desktop.h"
#include "sim/EventDelivery.h"
#include "sim/SimEventTaps.h"
#include "sim/SimInput.h"
#include "sim/SimPlatform.h"
#include "sim/UserInput.h"
#include "common/VirtualTime.h"

namespace simtest {

inline constexpr pid_t kDock = 50, kFinder = 100, kEditor = 200, kViewer = 300, kUs = 1000;
inline constexpr platform::WindowNumber kNotes = 11, kDraft = 12, kPhoto = 21;

inline sim::DesktopDescription smallDesktop() {
    sim::DesktopDescription d;
    d.screens.push_back(platform::Screen{1, kit::Rect(0, 0, 1440, 900), {}, 1, "Built-in"});
    d.ourPid = kUs;
    auto app = [](pid_t pid, std::string name, std::string id, std::uint32_t color) {
        sim::Application a;
        a.pid = pid;
        a.name = name;
        a.bundleIdentifier = id;
        a.bundlePath = "/Applications/" + name + ".app";
        a.iconColor = color;
        return a;
    };
    d.applications.push_back(app(kDock, "Dock", "com.apple.dock", 0xFF404040));
    d.applications.push_back(app(kFinder, "Finder", "com.apple.finder", 0xFF3B82F6));
    d.applications.push_back(app(kEditor, "TextEdit", "com.apple.TextEdit", 0xFFE5E7EB));
    d.applications.push_back(app(kViewer, "Preview", "com.apple.Preview", 0xFF22C55E));
    auto window = [](platform::WindowNumber n, pid_t pid, std::string title, kit::Rect frame, std::uint32_t color) {
        sim::Window w;
        w.number = n;
        w.pid = pid;
        w.title = title;
        w.frame = frame;
        w.contentColor = color;
        return w;
    };
    d.windows.push_back(window(kNotes, kEditor, "Notes.txt", {100, 100, 600, 400}, 0xFFFFFFFF));
    d.windows.push_back(window(kPhoto, kViewer, "Photo.png", {800, 200, 500, 400}, 0xFFFDF6E3));
    d.windows.push_back(window(kDraft, kEditor, "Draft.txt", {150, 150, 600, 400}, 0xFFFFFFFF));
    d.activePid = kEditor;
    d.globalDefaults = kit::Dictionary{{"AppleActionOnDoubleClick", "None"}};
    return d;
}

// What happened, in order, across threads.
class Log {
public:
    void add(std::string line) {
        std::lock_guard lock(mutex_);
        lines_.push_back(std::move(line));
    }
    std::vector<std::string> lines() const {
        std::lock_guard lock(mutex_);
        return lines_;
    }
    void clear() {
        std::lock_guard lock(mutex_);
        lines_.clear();
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> lines_;
};

inline std::string typeName(platform::EventType t) {
    using platform::EventType;
    switch (t) {
        case EventType::leftMouseDown: return "down";
        case EventType::leftMouseUp: return "up";
        case EventType::rightMouseDown: return "rdown";
        case EventType::rightMouseUp: return "rup";
        case EventType::mouseMoved: return "moved";
        case EventType::leftMouseDragged: return "dragged";
        case EventType::keyDown: return "keydown";
        case EventType::keyUp: return "keyup";
        case EventType::flagsChanged: return "flags";
        case EventType::tapDisabledByTimeout: return "disabledByTimeout";
        case EventType::tapDisabledByUserInput: return "disabledByUserInput";
        default: return std::to_string(static_cast<std::uint32_t>(t));
    }
}

class InputFixture : public ::testing::Test {
protected:
    InputFixture() { kit::UserDefaults::configureStandard(home.path(), "com.tuckaway.Tuckaway"); }
    ~InputFixture() override { time.settle(); }

    // Builds the desktop (tests may change the description first).
    void start(sim::DesktopDescription description = smallDesktop()) {
        desktop = sim::Desktop::create(std::move(description));
        platform = sim::makePlatform(desktop);
        input = std::dynamic_pointer_cast<sim::SimInput>(platform->input);
        delivery = input->delivery();
        user = std::make_unique<sim::UserInput>(desktop, platform->input);
    }

    // Runs a tap's loop on a queue of its own, as the application does.
    void runTap(const std::shared_ptr<platform::EventTap>& tap, kit::dispatch::SerialQueue& queue) {
        auto source = tap->createRunLoopSource();
        ASSERT_TRUE(source);
        // The tap keeps its source; the work item lets go of it at once (a
        // loop destroys finished work under its lock).
        queue.async([source]() mutable {
            kit::RunLoop::current().addSource(source);
            source.reset();
            kit::RunLoop::current().run();
        });
        time.settle();
    }

    // A point in a window's title bar, clear of its buttons and title.
    kit::Point titleBarPoint(platform::WindowNumber n) {
        auto l = desktop->lock();
        const auto parts = desktop->parts(*desktop->window(n));
        return {parts.titleBar.minX() + 90, parts.titleBar.midY()};
    }
    kit::Rect frameOf(platform::WindowNumber n) {
        auto l = desktop->lock();
        return desktop->window(n)->frame;
    }

    testsupport::VirtualTime time;
    kittest::TempFolder home;
    std::shared_ptr<sim::Desktop> desktop;
    std::shared_ptr<platform::Platform> platform;
    std::shared_ptr<sim::SimInput> input;
    std::shared_ptr<sim::EventDelivery> delivery;
    std::unique_ptr<sim::UserInput> user;
};

}  // namespace simtest
