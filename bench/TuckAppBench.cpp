// Tucking every window of one application at once (a rule that targets the
// application, as its shortcut does), with 250 to 2,000 windows, to title
// bars and to thumbnails (20 cells on the screen, the rest cascaded). The
// work must grow in step with the number of windows: the report's complexity
// line should read N, not N^2. Restoring them again between runs is not
// measured; the waits the engine prescribes run on the virtual clock and cost
// no real time.

#include <benchmark/benchmark.h>

#include "LaunchedApp.h"

#include <string>

#include "collapsed/BaseWindowController.h"
#include "engine/EventHandler.h"
#include "kit/RunLoop.h"
#include "model/ActionRuleItem.h"
#include "model/AppInfoArrayController.h"
#include "platform/WindowServer.h"

namespace {

constexpr pid_t kEditor = 200;

sim::DesktopDescription editorWith(int windows) {
    auto d = bench::desktopWithApplications(1, windows, kEditor, [](int, int w) {
        return kit::Rect{double(40 + 4 * (w % 100)), double(60 + 4 * (w % 100)), 800, 500};
    });
    // One screen, the Dock at the bottom.
    d.screens.resize(1);
    return d;
}

// Arg 0: the number of windows; Arg 1: 0 title bars, 1 thumbnails.
void BM_TuckEveryWindowOfAnApplication(benchmark::State& state) {
    const int windows = int(state.range(0));
    bench::LaunchedApp l(editorWith(windows));
    using TA = tuckaway::ActionRuleItem::TargetedAction;
    auto rule = tuckaway::ActionRuleItem::create(tuckaway::ActionRuleItem::defaultActionRule(
        state.range(1) == 0 ? TA::reduceToTitlebarApp : TA::reduceToThumbnailApp));
    rule->setShowProgress(false);
    auto engine = tuckaway::EventHandler::shared();
    auto& controller = tuckaway::BaseWindowController::shared();
    auto record = tuckaway::AppInfoArrayController::shared().establishAppInfo(kEditor);
    if (!record) {
        state.SkipWithError("no record for the application");
        return;
    }
    for (auto _ : state) {
        engine->tuckAllWindows(record, 0, rule);
        kit::RunLoop::main().runUntilQuiet();
        state.PauseTiming();
        const auto tucked = controller.allCollapsedWindows().size();
        if (tucked != std::size_t(windows)) {
            state.SkipWithError(("tucked " + std::to_string(tucked) + " windows").c_str());
            break;
        }
        engine->restoreApp(kEditor, 4, platform::kWindowNumberListAllSpaces);
        l.wait(1);
        if (!controller.allCollapsedWindows().empty()) {
            state.SkipWithError("collapsed windows stayed");
            break;
        }
        state.ResumeTiming();
    }
    state.SetComplexityN(windows);
}
// Title bars and thumbnails are registered apart, so that each kind gets a
// complexity line of its own.
template <int Thumbnails>
void windowCounts(benchmark::internal::Benchmark* b) {
    b->ArgsProduct({{250, 500, 1000, 2000}, {Thumbnails}})
        ->ArgNames({"windows", "thumbnails"})
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2)
        ->Complexity(benchmark::oN);
}
BENCHMARK(BM_TuckEveryWindowOfAnApplication)->Apply(windowCounts<0>);
BENCHMARK(BM_TuckEveryWindowOfAnApplication)->Apply(windowCounts<1>);

}  // namespace
