#pragma once
// Tuckaway launched on a simulated desktop, as the program launches it, for
// the benchmarks: a virtual clock, a temporary home, the desktop's platform
// and the application delegate; everything torn down again at the end.

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/AppDelegate.h"
#include "kit/Clock.h"
#include "kit/RunLoop.h"
#include "kit/UserDefaults.h"
#include "platform/CapturingLogSink.h"
#include "sim/Desktop.h"
#include "sim/SimPlatform.h"
#include "ui/Application.h"

namespace bench {

struct LaunchedApp {
    explicit LaunchedApp(const sim::DesktopDescription& description) {
        kit::setClock(std::make_shared<kit::VirtualClock>());
        std::string pattern = (std::filesystem::temp_directory_path() / "tk-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        home = pattern;
        kit::UserDefaults::configureStandard(home, "com.tuckaway.Tuckaway");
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
