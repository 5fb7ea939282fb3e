// Opening the Applications pane with 200 rules: the pane made from the
// preference window's resource, its list read from the stored rules, sorted
// by name and stored back, and its table drawn once (every row's icon, name
// and path). The desktop has the 200 applications installed.

#include <benchmark/benchmark.h>

#include "LaunchedApp.h"

#include <string>

#include "kit/Bitmap.h"
#include "kit/GraphicsContext.h"
#include "prefs/PrefsAppsViewController.h"
#include "sim/DefaultDesktop.h"
#include "ui/InterfaceResource.h"

namespace {

constexpr int kRules = 200;

std::string appsPaneBenchPath(int i) { return "/Applications/App" + std::to_string(i) + ".app"; }

sim::DesktopDescription appsPaneBenchDesktop() {
    auto d = sim::defaultDesktop();
    for (int i = 0; i < kRules; ++i) {
        sim::InstalledBundle bundle;
        bundle.path = appsPaneBenchPath(i);
        bundle.info = kit::Dictionary{{"CFBundleIdentifier", "com.example.App" + std::to_string(i)},
                                      {"CFBundleName", "App " + std::to_string((i * 37) % kRules)}};
        d.bundles.push_back(bundle);
    }
    return d;
}

void BM_OpenApplicationsPaneWith200Rules(benchmark::State& state) {
    bench::LaunchedApp launched(appsPaneBenchDesktop());
    kit::Array rules;
    for (int i = 0; i < kRules; ++i)
        rules.emplace_back(kit::Dictionary{{"bundlePath", appsPaneBenchPath(i)},
                                           {"eventHandling", std::int64_t(i % 3)},
                                           {"titlebarHeight", std::int64_t(27)}});
    auto resource = kit::InterfaceResource::load("Prefs");
    kit::Bitmap target(380, 280);
    for (auto _ : state) {
        state.PauseTiming();
        kit::UserDefaults::standard().set("appRules", kit::Value(rules));
        state.ResumeTiming();
        auto pane = resource->instantiateController<tuckaway::PrefsAppsViewController>("ApplicationsPane", nullptr);
        pane->loadViewIfNeeded();
        auto table = pane->tableView();
        if (!table || table->numberOfRows() != std::size_t(kRules)) {
            state.SkipWithError("the pane does not list every rule");
            break;
        }
        kit::GraphicsContext g(target);
        table->draw(g, table->bounds());
        benchmark::DoNotOptimize(target);
    }
}
BENCHMARK(BM_OpenApplicationsPaneWith200Rules)->Unit(benchmark::kMillisecond);

}  // namespace
