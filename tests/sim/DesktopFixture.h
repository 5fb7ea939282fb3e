#pragma once
// A simulated desktop for the tests of its services: a fresh virtual clock,
// the user defaults in a temporary home, and the platform built over the
// desktop. The default desktop unless a test gives another description.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "kit/TempFolder.h"
#include "kit/UserDefaults.h"
#include "platform/CapturingLogSink.h"
#include "platform/Platform.h"
#include "platform/UIElement.h"
#include "sim/DefaultDesktop.h"
#include "sim/Desktop.h"
#include "sim/SimAccessibility.h"
#include "sim/SimPlatform.h"
#include "common/VirtualTime.h"

namespace simtest {

// Processes and windows of the default desktop.
inline constexpr pid_t kDockPid = 100, kFinderPid = 101, kTextEditPid = 102, kBooksPid = 103, kStickiesPid = 104,
                       kOurPid = 1000;

class DesktopFixture : public ::testing::Test {
protected:
    void SetUp() override {
        kit::UserDefaults::configureStandard(home_.path(), "com.tuckaway.Tuckaway");
        start(sim::defaultDesktop());
    }
    void TearDown() override {
        platform_.reset();
        desktop_.reset();
        time_.settle();
    }

    // Replaces the desktop with one of this description.
    void start(sim::DesktopDescription description) {
        platform_.reset();
        desktop_ = sim::Desktop::create(std::move(description));
        platform_ = sim::makePlatform(desktop_, std::make_shared<platform::CapturingLogSink>());
        ax_ = std::static_pointer_cast<sim::SimAccessibility>(platform_->accessibility);
    }

    // The number of the application's window with that title (0 when none).
    platform::WindowNumber windowNamed(pid_t pid, const std::string& title) {
        auto l = desktop_->lock();
        for (auto& [n, w] : desktop_->windows())
            if (w.pid == pid && w.title == title) return n;
        return 0;
    }
    platform::UIElement windowElement(platform::WindowNumber n) {
        return platform::UIElement(platform_->accessibility, ax_->windowElement(n));
    }
    platform::UIElement appElement(pid_t pid) {
        auto e = platform::UIElement::application(platform_->accessibility, pid);
        EXPECT_TRUE(e.has_value());
        return e.value_or(platform::UIElement());
    }
    std::vector<platform::WindowNumber> onScreen() {
        std::vector<platform::WindowNumber> out;
        for (auto& info : platform_->windowServer->windowList(platform::kWindowListOptionOnScreenOnly, 0))
            out.push_back(info.number);
        return out;
    }

    kittest::TempFolder home_;
    testsupport::VirtualTime time_;
    std::shared_ptr<sim::Desktop> desktop_;
    std::shared_ptr<platform::Platform> platform_;
    std::shared_ptr<sim::SimAccessibility> ax_;
};

// A description with one 1440 x 900 screen, our process and one application
// (pid 500, "Editor") with the given windows (top-left frames).
inline sim::DesktopDescription bareDesktop() {
    sim::DesktopDescription d;
    d.screens.push_back(platform::Screen{1, kit::Rect(0, 0, 1440, 900), {}, 1, "Screen"});
    sim::Application a;
    a.pid = 500;
    a.name = "Editor";
    a.bundleIdentifier = "com.example.Editor";
    a.bundlePath = "/Applications/Editor.app";
    d.applications.push_back(a);
    d.activePid = 500;
    return d;
}

inline sim::Window makeWindow(platform::WindowNumber n, pid_t pid, std::string title, kit::Rect frame) {
    sim::Window w;
    w.number = n;
    w.pid = pid;
    w.title = std::move(title);
    w.frame = frame;
    return w;
}

}  // namespace simtest
