#pragma once
// Tuckaway launched on a simulated desktop, as the program launches it, for
// the benchmarks: a virtual clock, a temporary home, the desktop's platform
// and the application delegate; everything torn down again at the end.

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "app/AppDelegate.h"
#include "kit/Clock.h"
#include "kit/RunLoop.h"
#include "kit/UserDefaults.h"
#include "platform/CapturingLogSink.h"
#include "sim/DefaultDesktop.h"
#include "sim/Desktop.h"
#include "sim/SimPlatform.h"
#include "ui/Application.h"

namespace bench {

// The embedded desktop with only Tuckaway and the Dock left, and `count`
// plain applications ("App0", … with pids from `firstPid`) of `windowsEach`
// windows each, placed by `frame(application, window)`; the first one active.
template <typename Frame>
sim::DesktopDescription desktopWithApplications(int count, int windowsEach, pid_t firstPid, Frame frame) {
    auto d = sim::defaultDesktop();
    std::erase_if(d.applications, [](const sim::Application& a) {
        return a.pid != 100 && a.bundleIdentifier != "com.apple.dock";
    });
    d.windows.clear();
    platform::WindowNumber number = 100;
    for (int i = 0; i < count; ++i) {
        const std::string name = "App" + std::to_string(i);
        const std::string id = "com.example." + name;
        sim::InstalledBundle bundle;
        bundle.path = "/Applications/" + name + ".app";
        bundle.info = kit::Dictionary{{"CFBundleIdentifier", id}, {"CFBundleName", name}};
        d.bundles.push_back(bundle);
        sim::Application a;
        a.pid = firstPid + i;
        a.name = name;
        a.bundleIdentifier = id;
        a.bundlePath = bundle.path;
        d.applications.push_back(a);
        for (int w = 0; w < windowsEach; ++w) {
            sim::Window window;
            window.number = number++;
            window.pid = a.pid;
            window.title = name + " " + std::to_string(w);
            window.frame = frame(i, w);
            d.windows.push_back(window);
        }
    }
    d.activePid = firstPid;
    return d;
}

struct LaunchedApp {
    // `beforeLaunch` runs in the fresh home before the application starts
    // (to store settings as a person's file would hold them).
    explicit LaunchedApp(const sim::DesktopDescription& description, const std::function<void()>& beforeLaunch = {}) {
        kit::setClock(std::make_shared<kit::VirtualClock>());
        std::string pattern = (std::filesystem::temp_directory_path() / "tk-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        home = pattern;
        kit::UserDefaults::configureStandard(home, "com.tuckaway.Tuckaway");
        if (beforeLaunch) beforeLaunch();
        desktop = sim::Desktop::create(description);
        platform = sim::makePlatform(desktop, std::make_shared<platform::CapturingLogSink>());
        kit::RunLoop::main().runUntilQuiet();
        shell = tuckaway::AppDelegate::launch(platform);
        kit::RunLoop::main().runUntilQuiet();
    }
    ~LaunchedApp() {
        shell->shutDown();
        kit::RunLoop::main().runUntilQuiet();
        kit::Application::shared().stop();
        kit::RunLoop::main().runUntilQuiet();
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
    LaunchedApp(const LaunchedApp&) = delete;
    LaunchedApp& operator=(const LaunchedApp&) = delete;

    void wait(double seconds) { kit::RunLoop::main().runUntil(kit::now() + seconds); }

    std::filesystem::path home;
    std::shared_ptr<sim::Desktop> desktop;
    std::shared_ptr<platform::Platform> platform;
    std::shared_ptr<tuckaway::AppDelegate> shell;
};

}  // namespace bench
