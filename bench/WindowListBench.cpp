// The window-list window filtering a list of 1,000 windows: one
// "loadFilteredData:" with its queued read of the window list and the new
// content of the table's array controller, for the check boxes all off and
// for every filter on.

#include <benchmark/benchmark.h>

#include "LaunchedApp.h"
#include "app/ShellWindows.h"
#include "sim/DefaultDesktop.h"
#include "support/WindowListViewController.h"
#include "ui/Button.h"
#include "ui/TableView.h"

namespace {

// Twenty applications of fifty windows each give the 1,000 windows that the list filters.
constexpr int kWindowListApplications = 20, kWindowListWindowsEach = 50;

// Keeps only the default desktop's application with pid 100 and drops every window, then adds App0
// to App19 with pids 200 to 219. Window numbers start at 100 and rise by one across all
// applications, so the last is 1099.
sim::DesktopDescription windowListDesktop() {
    auto d = sim::defaultDesktop();
    std::erase_if(d.applications, [&](const sim::Application& a) { return a.pid != 100; });
    d.windows.clear();
    d.activePid.reset();
    platform::WindowNumber number = 100;
    for (int i = 0; i < kWindowListApplications; ++i) {
        const std::string name = "App" + std::to_string(i);
        sim::Application a;
        a.pid = 200 + i;
        a.name = name;
        a.bundleIdentifier = "com.example." + name;
        a.bundlePath = "/Applications/" + name + ".app";
        d.applications.push_back(a);
        for (int w = 0; w < kWindowListWindowsEach; ++w) {
            sim::Window window;
            window.number = number++;
            window.pid = a.pid;
            // Every fifth window has no title.
            if (w % 5) window.title = name + " " + std::to_string(w);
            window.frame = {double(10 * w), double(60 + 10 * i), 400, 300};
            // Of each application's 50 windows, 17 are minimized (w = 0, 3, …, 48) and 8 get the
            // floating level (w = 0, 7, …, 49), so the windows differ in the states the check
            // boxes name.
            window.minimized = w % 3 == 0;
            if (w % 7 == 0) window.level = platform::kFloatingWindowLevel;
            d.windows.push_back(window);
        }
    }
    // Pid 200 is made active only after all windows exist.
    d.activePid = 200;
    return d;
}

void windowListFilter(benchmark::State& state, bool allFilters) {
    bench::LaunchedApp app(windowListDesktop());
    auto shells = app.shell->shellWindows();
    // The window list is opened through the shell's action, and the run loop is drained so that
    // its controller exists before it is looked up.
    shells->actionNamed("showWindowList:")(kit::ActionSender{});
    kit::RunLoop::main().runUntilQuiet();
    auto controller = std::dynamic_pointer_cast<tuckaway::SupportWindowController>(shells->controller("WindowList"));
    auto list = controller ? std::dynamic_pointer_cast<tuckaway::WindowListViewController>(
                                 controller->contentViewController())
                           : nullptr;
    // If either cast fails, the benchmark is skipped instead of timing nothing.
    if (!list) {
        state.SkipWithError("no window list");
        return;
    }
    // A check box missing from the outlets is passed over. Each one found is set once, before
    // timing, and stays so for every iteration.
    for (const char* box : {"onscreenOnly", "excludeDesktop", "excludeTuckaway", "layerZeroOrLess"})
        if (auto b = list->outlet<kit::Button>(box)) b->setState(allFilters ? kit::ControlState::on : kit::ControlState::off);
    std::size_t rows = 0;
    // Each iteration drains the run loop after loading, since the read of the window list is
    // queued; only then does the table's row count reflect that load.
    for (auto _ : state) {
        list->loadFilteredData();
        kit::RunLoop::main().runUntilQuiet();
        rows = list->tableView()->numberOfRows();
        benchmark::DoNotOptimize(rows);
    }
    // Only the last iteration's row count is reported.
    state.counters["rows"] = static_cast<double>(rows);
}

// Both registrations share one body and differ only in the check boxes' state.
void BM_WindowListFilterAllWindows(benchmark::State& state) { windowListFilter(state, false); }
void BM_WindowListFilterEveryFilterOn(benchmark::State& state) { windowListFilter(state, true); }

BENCHMARK(BM_WindowListFilterAllWindows)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WindowListFilterEveryFilterOn)->Unit(benchmark::kMillisecond);

}  // namespace
