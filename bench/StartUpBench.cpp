// Tuckaway's start-up on a busy desktop: fifty running applications with two
// windows each, from the launch to the end of the start-up sequence (every
// record made, the taps and monitors started, the preference window and its
// panes loaded). Setting up and tearing down the desktop is not measured; the
// waits run on the virtual clock and cost no real time.
//
// And start-up from a settings file that holds many action rules (copies of
// one rule, its global shortcut on): its cost must grow linearly with the
// rules; the program prints the exponent it measured.

#include <benchmark/benchmark.h>

#include "ExponentFit.h"
#include "LaunchedApp.h"

#include <memory>
#include <optional>
#include <string>

#include "app/BundleTexts.h"
#include "model/ActionRuleItem.h"
#include "model/AppInfoArrayController.h"
#include "prefs/ActionsPaneController.h"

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

void BM_StartUpWithStoredActionRules(benchmark::State& state) {
    const auto count = std::size_t(state.range(0));
    const kit::Array rules(count, kit::Value(tuckaway::ActionRuleItem::defaultActionRule(
                                      *tuckaway::ActionRuleItem::targetedActionAtPosition(0))));
    const auto description = sim::defaultDesktop();
    for (auto _ : state) {
        std::optional<bench::LaunchedApp> launched;
        launched.emplace(description, [&] {
            auto& defaults = kit::UserDefaults::standard();
            defaults.set("CurrentVersionNumber", tuckaway::bundleShortVersion());
            defaults.set("actionRules", rules);
        });
        state.PauseTiming();
        auto pane = tuckaway::ActionsPaneController::loaded();
        if (!pane || pane->arrayController()->content().size() != count) {
            state.SkipWithError("the actions pane does not hold every stored rule");
            break;
        }
        pane.reset();
        launched.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_StartUpWithStoredActionRules)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

int main(int argc, char** argv) { return bench::runReportingExponents(argc, argv); }
