// Building the system-information text over the simulated desktop's canned
// kernel values and tool outputs: the reads, the two tool runs (lookups
// here, processes on a real system) and the serial-number filter.

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <benchmark/benchmark.h>

#include "kit/UserDefaults.h"
#include "sim/DefaultDesktop.h"
#include "sim/Desktop.h"
#include "sim/SimSystemInfo.h"
#include "support/SystemInformation.h"

namespace {

void BM_SystemInfoText(benchmark::State& state) {
    // The desktop publishes its settings: into a home of the benchmark's own.
    std::string home = (std::filesystem::temp_directory_path() / "tk-sysinfobench-XXXXXX").string();
    if (!::mkdtemp(home.data())) std::abort();
    kit::UserDefaults::configureStandard(home, "com.tuckaway.Tuckaway");
    auto desktop = sim::Desktop::create(sim::defaultDesktop());
    sim::SimSystemInfo info(desktop);
    const platform::OperatingSystemVersion version{12, 6, 0};
    for (auto _ : state) benchmark::DoNotOptimize(tuckaway::systemInfo(info, version));
}
BENCHMARK(BM_SystemInfoText);

// The filter alone over a long hardware report (one serial line in ten).
void BM_RemoveSerialNumberLines(benchmark::State& state) {
    std::string report;
    for (int i = 0; i < state.range(0); ++i)
        report += i % 10 == 0 ? "      Serial Number (system): C02ZZ0ZZZZZZ\n" : "      Model Name: MacBook Air\n";
    for (auto _ : state) benchmark::DoNotOptimize(tuckaway::removeSerialNumberLines(report));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(report.size()));
}
BENCHMARK(BM_RemoveSerialNumberLines)->Arg(100)->Arg(10000);

}  // namespace
