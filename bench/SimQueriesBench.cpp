// Queries of the simulated desktop that the application makes on every click
// and every tuck: hit-testing and window lists over 500 windows, and the
// element at a position in a deep accessibility tree.

#include <benchmark/benchmark.h>

#include <memory>

#include "platform/Platform.h"
#include "sim/Desktop.h"
#include "sim/SimPlatform.h"

namespace {

constexpr int kWindows = 500;

// Ten applications with 50 windows each, spread over a 2560 x 1440 screen in a
// fixed pattern; every fifth one minimised.
sim::DesktopDescription crowdedDesktop() {
    sim::DesktopDescription d;
    d.screens.push_back(platform::Screen{1, kit::Rect(0, 0, 2560, 1440), {}, 1, "Screen"});
    for (int a = 0; a < 10; ++a) {
        sim::Application app;
        app.pid = 500 + a;
        app.name = "App " + std::to_string(a);
        d.applications.push_back(app);
    }
    unsigned seed = 12345;
    auto next = [&seed](unsigned range) {
        seed = seed * 1103515245u + 12345u;
        return double((seed >> 8) % range);
    };
    for (int i = 0; i < kWindows; ++i) {
        sim::Window w;
        w.number = platform::WindowNumber(i + 1);
        w.pid = 500 + i % 10;
        w.title = "Window " + std::to_string(i);
        w.frame = {next(2200), next(1200), 200 + next(400), 150 + next(300)};
        w.minimized = i % 5 == 4;
        d.windows.push_back(w);
    }
    return d;
}

struct Crowd {
    std::shared_ptr<sim::Desktop> desktop = std::make_shared<sim::Desktop>(crowdedDesktop());
    std::shared_ptr<platform::Platform> platform = sim::makePlatform(desktop);
};

Crowd& crowd() {
    static Crowd c;
    return c;
}

void BM_HitTest(benchmark::State& state) {
    auto& c = crowd();
    double x = 0;
    for (auto _ : state) {
        x = x > 2500 ? 0 : x + 37;
        benchmark::DoNotOptimize(c.platform->windowServer->windowNumberAt({x, 700}, 0));
    }
}
BENCHMARK(BM_HitTest);

// A point that no window covers: the whole stack is walked.
void BM_HitTestMiss(benchmark::State& state) {
    auto& c = crowd();
    for (auto _ : state) benchmark::DoNotOptimize(c.platform->windowServer->windowNumberAt({-10, -10}, 0));
}
BENCHMARK(BM_HitTestMiss);

void BM_WindowListOnScreen(benchmark::State& state) {
    auto& c = crowd();
    for (auto _ : state)
        benchmark::DoNotOptimize(c.platform->windowServer->windowList(
            platform::kWindowListOptionOnScreenOnly | platform::kWindowListExcludeDesktopElements, 0));
}
BENCHMARK(BM_WindowListOnScreen);

void BM_WindowListAll(benchmark::State& state) {
    auto& c = crowd();
    for (auto _ : state)
        benchmark::DoNotOptimize(c.platform->windowServer->windowList(platform::kWindowListOptionAll, 0));
}
BENCHMARK(BM_WindowListAll);

void BM_WindowListBelowWindow(benchmark::State& state) {
    auto& c = crowd();
    for (auto _ : state)
        benchmark::DoNotOptimize(
            c.platform->windowServer->windowList(platform::kWindowListOptionOnScreenBelowWindow, 250));
}
BENCHMARK(BM_WindowListBelowWindow);

void BM_WindowNumbers(benchmark::State& state) {
    auto& c = crowd();
    for (auto _ : state)
        benchmark::DoNotOptimize(c.platform->windowServer->windowNumbers(platform::kWindowNumberListAllApplications));
}
BENCHMARK(BM_WindowNumbers);

// One window whose content holds `depth` nested groups; the point lies in the
// innermost one.
void BM_ElementAtPositionDeepTree(benchmark::State& state) {
    sim::DesktopDescription d;
    d.screens.push_back(platform::Screen{1, kit::Rect(0, 0, 2560, 1440), {}, 1, "Screen"});
    sim::Application app;
    app.pid = 500;
    app.name = "Deep";
    d.applications.push_back(app);
    sim::Window w;
    w.number = 1;
    w.pid = 500;
    w.title = "Deep";
    w.frame = {100, 100, 2000, 1200};
    w.contentDepth = int(state.range(0));
    d.windows.push_back(w);
    auto desktop = std::make_shared<sim::Desktop>(d);
    auto platform = sim::makePlatform(desktop);
    auto element = platform->accessibility->applicationElement(500);
    for (auto _ : state) benchmark::DoNotOptimize(platform->accessibility->elementAtPosition(*element, 1100, 700));
}
BENCHMARK(BM_ElementAtPositionDeepTree)->Arg(1)->Arg(32)->Arg(128);

// The same through the system-wide element over the crowded desktop.
void BM_ElementAtPositionCrowded(benchmark::State& state) {
    auto& c = crowd();
    auto system = c.platform->accessibility->systemWideElement();
    for (auto _ : state) benchmark::DoNotOptimize(c.platform->accessibility->elementAtPosition(system, 1200, 700));
}
BENCHMARK(BM_ElementAtPositionCrowded);

}  // namespace
