// The Actions pane on the launched application with 50 stored rules:
// opening the preference window on the Actions tab (the window, its panes
// and the rule list made from the resources, then shown), and one click on
// the real "⌘ Command" check box of the selected rule, which writes the rule
// and stores the whole list to the settings file. Both must stay far below
// a frame (16 ms).

#include <benchmark/benchmark.h>

#include <memory>

#include "LaunchedApp.h"
#include "app/ShellWindows.h"
#include "kit/Diagnostics.h"
#include "kit/UserDefaults.h"
#include "model/ActionRuleItem.h"
#include "prefs/ActionsPaneController.h"
#include "sim/DefaultDesktop.h"
#include "ui/Button.h"

namespace {

kit::Array actionsPaneBenchRules() {
    kit::Array rules;
    for (int i = 0; i < 50; ++i)
        rules.emplace_back(tuckaway::ActionRuleItem::defaultActionRule(
            *tuckaway::ActionRuleItem::targetedActionAtPosition(i % 12)));
    return rules;
}

void BM_OpenPreferencesOnTheActionsTabWith50Rules(benchmark::State& state) {
    kit::setDiagnosticHandler([](std::string) {});
    bench::LaunchedApp app(sim::defaultDesktop());
    kit::UserDefaults::standard().set("actionRules", actionsPaneBenchRules());
    for (auto _ : state) {
        auto shells = tuckaway::ShellWindows::make();
        shells->showPreferences();
        kit::RunLoop::main().runUntilQuiet();
        auto pane = tuckaway::ActionsPaneController::loaded();
        if (!pane || pane->arrayController()->content().size() != 50) state.SkipWithError("the pane has no 50 rules");
        state.PauseTiming();
        if (auto window = shells->prefsWindowController()->window()) window->orderOut();
        shells.reset();
        kit::RunLoop::main().runUntilQuiet();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_OpenPreferencesOnTheActionsTabWith50Rules)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_StoredRulesWriteAfterOneCheckBoxClickInThePane(benchmark::State& state) {
    kit::setDiagnosticHandler([](std::string) {});
    bench::LaunchedApp app(sim::defaultDesktop());
    kit::UserDefaults::standard().set("actionRules", actionsPaneBenchRules());
    app.shell->shellWindows()->showPreferences();
    kit::RunLoop::main().runUntilQuiet();
    auto pane = tuckaway::ActionsPaneController::loaded();
    auto box = pane ? std::dynamic_pointer_cast<kit::Button>(pane->control("commandCheckbox")) : nullptr;
    if (!box) {
        state.SkipWithError("no command check box");
        return;
    }
    pane->arrayController()->setSelectionIndex(25);
    for (auto _ : state) box->performClick();
}
BENCHMARK(BM_StoredRulesWriteAfterOneCheckBoxClickInThePane)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
