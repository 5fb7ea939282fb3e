// The engine on the embedded simulated desktop, launched as the program
// launches it:
// - one mouse event passing an application's mouse tap unchanged (the tap's
//   callback, its filter and the mouse-tap receiver: what every mouse event
//   of a tapped application costs on the tap's thread);
// - one window tucked to its title bar and restored, with the rule's
//   overlays and without. The waits the engine prescribes run on the virtual
//   clock, so they cost no real time: what is measured is the work.

#include <benchmark/benchmark.h>

#include "LaunchedApp.h"

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "app/AppDelegate.h"
#include "collapsed/CollapsedWindow.h"
#include "engine/EventHandler.h"
#include "kit/Clock.h"
#include "kit/RunLoop.h"
#include "kit/UserDefaults.h"
#include "ui/Application.h"
#include "model/ActionRuleItem.h"
#include "model/AppInfo.h"
#include "model/AppInfoArrayController.h"
#include "model/EventTap.h"
#include "platform/CapturingLogSink.h"
#include "sim/DefaultDesktop.h"
#include "sim/Desktop.h"
#include "sim/SimPlatform.h"

namespace {

constexpr pid_t kTextEdit = 102, kBooks = 103;

struct Launched : bench::LaunchedApp {
    Launched() : LaunchedApp(sim::defaultDesktop()) {}
};

// A single click's mouse-down and mouse-up in a Books window (its rule
// selects the event tap), as its tap's callback gets them.
void BM_MouseEventPassesTheTap(benchmark::State& state) {
    Launched l;
    auto tap = tuckaway::AppInfoArrayController::shared().appInfo(kBooks)->eventTap();
    const auto type = state.range(0) == 0 ? platform::EventType::leftMouseDown : platform::EventType::leftMouseUp;
    auto event = l.platform->input->makeMouseEvent(type, {1800, 300}, platform::MouseButton::left);
    event.setIntegerValue(platform::EventField::mouseEventClickState, 1);
    event.setIntegerValue(platform::EventField::eventTargetUnixProcessID, kBooks);
    for (auto _ : state) {
        auto answer = tap->eventTapCallback(type, event);
        benchmark::DoNotOptimize(answer);
        if (answer) state.SkipWithError("the tap changed the event");
    }
}
BENCHMARK(BM_MouseEventPassesTheTap)->Arg(0)->Arg(1)->ArgName("up");

// Reduce TextEdit's front window to its title bar and restore it; Arg 1 with
// the default rule (overlays hiding the animations), Arg 0 with overlays off.
void BM_TuckAndRestoreOneWindow(benchmark::State& state) {
    Launched l;
    auto rule = tuckaway::ActionRuleItem::create(
        tuckaway::ActionRuleItem::defaultActionRule(tuckaway::ActionRuleItem::TargetedAction::reduceToTitlebarOne));
    rule->setHideAnimations(state.range(0) != 0);
    rule->setShowProgress(false);
    auto engine = tuckaway::EventHandler::shared();
    auto record = tuckaway::AppInfoArrayController::shared().appInfo(kTextEdit);
    for (auto _ : state) {
        auto cw = engine->tuckOne(record, 0, rule);
        if (!cw) {
            state.SkipWithError("nothing was tucked");
            break;
        }
        engine->doRestore(cw, rule);
        // The real window's coming back closes the collapsed window.
        l.wait(0.1);
        if (!cw->isClosed()) {
            state.SkipWithError("the collapsed window stayed");
            break;
        }
    }
}
BENCHMARK(BM_TuckAndRestoreOneWindow)->Arg(0)->Arg(1)->ArgName("overlays")->Unit(benchmark::kMillisecond);

}  // namespace
