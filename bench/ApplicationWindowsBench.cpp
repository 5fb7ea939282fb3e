// Listing our own windows front to back (kit::Application::orderedWindows),
// which the collapsed windows do on many clicks and tucks: 250 to 2,000
// borderless windows, every other one ordered in.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kit/Clock.h"
#include "kit/UserDefaults.h"
#include "ui/Application.h"
#include "ui/Window.h"
#include "platform/Platform.h"
#include "sim/Desktop.h"
#include "sim/SimPlatform.h"

namespace {

// Each argument (250, 500, 1,000 or 2,000) gets its own run: a fresh application is started, given
// that many windows, and stopped again. The N set after the loop lets Google Benchmark fit the
// cost over the four sizes.
void BM_OrderedWindows(benchmark::State& state) {
    // Made once for the whole program, so every argument shares one temporary settings home;
    // mkdtemp fills in the XXXXXX in place, and the program aborts if it cannot.
    static const std::filesystem::path home = [] {
        std::string t = (std::filesystem::temp_directory_path() / "tk-windows-bench-XXXXXX").string();
        if (!::mkdtemp(t.data())) std::abort();
        return std::filesystem::path(t);
    }();
    kit::setClock(std::make_shared<kit::VirtualClock>());
    kit::UserDefaults::configureStandard(home, "com.tuckaway.Tuckaway");
    sim::DesktopDescription description;
    platform::Screen screen;
    screen.number = 1;
    screen.frame = screen.visibleFrame = {0, 0, 1440, 900};
    description.screens = {screen};
    auto desktop = sim::Desktop::create(description);
    auto& app = kit::Application::shared();
    app.start(sim::makePlatform(desktop));
    std::vector<std::shared_ptr<kit::Window>> windows;
    for (int i = 0; i < state.range(0); ++i) {
        auto w = std::make_shared<kit::Window>(kit::Rect{double(i % 100), double(i % 60), 80, 60},
                                               kit::windowStyleBorderless);
        // Only even i are ordered in, so 250 windows leave 125 on screen.
        if (i % 2 == 0) w->orderFront();
        windows.push_back(w);
    }
    for (auto _ : state) benchmark::DoNotOptimize(app.orderedWindows());
    state.SetComplexityN(state.range(0));
    // Closing every window and stopping the application lets the next argument start with none.
    for (auto& w : windows) w->close();
    windows.clear();
    app.stop();
}
BENCHMARK(BM_OrderedWindows)->Arg(250)->Arg(500)->Arg(1000)->Arg(2000)->Complexity()->Unit(benchmark::kMicrosecond);

}  // namespace
