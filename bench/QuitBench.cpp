// Quitting Tuckaway's restore step on a busy desktop: 100 collapsed windows
// across 10 applications (each application's 10 windows reduced to their
// title bars) brought back the way the quit does it, one application record
// after the other. The tucking before each run is not measured; the waits the
// engine prescribes run on the virtual clock and cost no real time.

#include <benchmark/benchmark.h>

#include "LaunchedApp.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/AppDelegate.h"
#include "app/SettingsLifeCycle.h"
#include "collapsed/BaseWindowController.h"
#include "engine/EventHandler.h"
#include "kit/Clock.h"
#include "kit/RunLoop.h"
#include "kit/UserDefaults.h"
#include "model/ActionRuleItem.h"
#include "model/AppInfoArrayController.h"
#include "platform/CapturingLogSink.h"
#include "sim/DefaultDesktop.h"
#include "sim/Desktop.h"
#include "sim/SimPlatform.h"
#include "ui/Application.h"

namespace {

constexpr int kApplications = 10, kWindowsEach = 10;

sim::DesktopDescription busyDesktop() {
    return bench::desktopWithApplications(kApplications, kWindowsEach, 200, [](int i, int w) {
        return kit::Rect{double(40 + 20 * w), double(60 + 20 * i), 500, 320};
    });
}

struct Launched : bench::LaunchedApp {
    Launched() : LaunchedApp(busyDesktop()) {}
};

void BM_QuitRestoresEveryCollapsedWindow(benchmark::State& state) {
    Launched l;
    auto rule = tuckaway::ActionRuleItem::create(
        tuckaway::ActionRuleItem::defaultActionRule(tuckaway::ActionRuleItem::TargetedAction::reduceToTitlebarAll));
    rule->setHideAnimations(false);
    rule->setShowProgress(false);
    auto engine = tuckaway::EventHandler::shared();
    auto& controller = tuckaway::BaseWindowController::shared();
    for (auto _ : state) {
        state.PauseTiming();
        auto records = tuckaway::AppInfoArrayController::shared().appInfoArray();
        if (records->empty()) {
            state.SkipWithError("no records");
            break;
        }
        engine->tuckAllApps(records->front(), 0, rule);
        kit::RunLoop::main().runUntilQuiet();
        const auto tucked = controller.allCollapsedWindows().size();
        if (tucked != std::size_t(kApplications * kWindowsEach)) {
            state.SkipWithError(("tucked " + std::to_string(tucked) + " windows").c_str());
            break;
        }
        state.ResumeTiming();
        tuckaway::restoreAllCollapsedWindows();
        kit::RunLoop::main().runUntil(kit::now() + 0.5);
        if (!controller.allCollapsedWindows().empty()) {
            state.SkipWithError("collapsed windows stayed");
            break;
        }
    }
}
BENCHMARK(BM_QuitRestoresEveryCollapsedWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
