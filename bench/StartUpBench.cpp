// Tuckaway's start-up on a busy desktop: fifty running applications with two
// windows each, from the launch to the end of the start-up sequence (every
// record made, the taps and monitors started, the preference window and its
// panes loaded). Setting up and tearing down the desktop is not measured; the
// waits run on the virtual clock and cost no real time.

#include <benchmark/benchmark.h>

#include "LaunchedApp.h"

#include <memory>
#include <optional>
#include <string>

#include "model/AppInfoArrayController.h"
#include "sim/DefaultDesktop.h"

namespace {

constexpr int kStartUpApplications = 50, kStartUpWindowsEach = 2;

sim::DesktopDescription startUpDesktop() {
    auto d = sim::defaultDesktop();
    // Tuckaway and the Dock stay; fifty plain applications join.
    std::erase_if(d.applications, [&](const sim::Application& a) {
        return a.pid != 100 && a.bundleIdentifier != "com.apple.dock";
    });
    d.windows.clear();
    d.activePid.reset();
    platform::WindowNumber number = 100;
    for (int i = 0; i < kStartUpApplications; ++i) {
        const std::string name = "App" + std::to_string(i);
        const std::string id = "com.example." + name;
        sim::InstalledBundle bundle;
        bundle.path = "/Applications/" + name + ".app";
        bundle.info = kit::Dictionary{{"CFBundleIdentifier", id}, {"CFBundleName", name}};
        d.bundles.push_back(bundle);
        sim::Application a;
        a.pid = 300 + i;
        a.name = name;
        a.bundleIdentifier = id;
        a.bundlePath = bundle.path;
        d.applications.push_back(a);
        for (int w = 0; w < kStartUpWindowsEach; ++w) {
            sim::Window window;
            window.number = number++;
            window.pid = a.pid;
            window.title = name + " " + std::to_string(w);
            window.frame = {double(40 + 10 * i), double(60 + 8 * i + 30 * w), 500, 320};
            d.windows.push_back(window);
        }
    }
    d.activePid = 300;
    return d;
}

void BM_StartUpWithFiftyApplications(benchmark::State& state) {
    const auto description = startUpDesktop();
    for (auto _ : state) {
        std::optional<bench::LaunchedApp> launched;
        launched.emplace(description);
        state.PauseTiming();
        const auto records = tuckaway::AppInfoArrayController::shared().appInfoArray()->size();
        if (records < std::size_t(kStartUpApplications)) {
            state.SkipWithError(("only " + std::to_string(records) + " records").c_str());
            break;
        }
        launched.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartUpWithFiftyApplications)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
