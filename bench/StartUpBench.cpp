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

namespace {

constexpr int kStartUpApplications = 50, kStartUpWindowsEach = 2;

sim::DesktopDescription startUpDesktop() {
    return bench::desktopWithApplications(kStartUpApplications, kStartUpWindowsEach, 300, [](int i, int w) {
        return kit::Rect{double(40 + 10 * i), double(60 + 8 * i + 30 * w), 500, 320};
    });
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
