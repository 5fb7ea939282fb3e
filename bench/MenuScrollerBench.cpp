// What a long menu costs, in its number of items N:
// - a menu of N items placed at a point, then walked from its first item to
//   its last as the Down key does, each item brought into sight, with the
//   items in sight and the item under the pointer asked at every step;
// - the simulated menu bar showing a contextual menu of N items (their
//   titles measured once), then the application's change of one item.
// The walk costs a binary search or two a step (N log N in all), the menu's
// showing and change grow linearly (the exponents printed after the report
// lie near 1).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "ExponentFit.h"
#include "kit/MenuScroller.h"
#include "sim/Desktop.h"
#include "sim/SimMenuBar.h"

namespace {

const kit::Rect kVisible{0, 24, 1024, 392};

void BM_WalkATallMenu(benchmark::State& state) {
    const auto n = std::size_t(state.range(0));
    const std::vector<double> heights(n, 22);
    for (auto _ : state) {
        kit::MenuScroller menu(heights, 5, 160);
        menu.placeAtPoint({260, 222}, kVisible);
        for (std::size_t i = 0; i < n; ++i) {
            menu.scrollToShow(i);
            benchmark::DoNotOptimize(menu.itemsInSight());
            benchmark::DoNotOptimize(menu.itemAt({300, 200}));
        }
        benchmark::DoNotOptimize(menu.offset());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_WalkATallMenu)->RangeMultiplier(10)->Range(100, 100000)->Complexity(benchmark::oNLogN);

// One 1024 x 480 screen (its visible frame under the menu bar).
std::shared_ptr<sim::Desktop> menuBenchDesktop() {
    static auto* desktop = [] {
        sim::DesktopDescription description;
        platform::Screen screen;
        screen.number = 1;
        screen.frame = {0, 0, 1024, 480};
        description.screens = {screen};
        return new std::shared_ptr<sim::Desktop>(sim::Desktop::create(description));
    }();
    return *desktop;
}

void BM_ShowAndChangeALongContextualMenu(benchmark::State& state) {
    sim::SimSystemUI ui(menuBenchDesktop());
    std::vector<platform::MenuItemInfo> items(std::size_t(state.range(0)));
    for (std::size_t i = 0; i < items.size(); ++i) items[i].title = "Chapter " + std::to_string(i + 1);
    const platform::MenuRef ref{platform::MenuRef::Kind::contextual, 1};
    for (auto _ : state) {
        ui.popUpMenu(ref, items, {260, 240});
        items.front().enabled = !items.front().enabled;
        ui.updateMenu(ref, items);
        ui.cancelMenu(ref);
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ShowAndChangeALongContextualMenu)
    ->RangeMultiplier(10)
    ->Range(100, 10000)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return bench::runReportingExponents(argc, argv); }
