// The cost of a log line at a call site. In a release build with
// "enableDebugLogs" off (the common case) a line below error level is dropped
// after one settings read; error lines also read the bundle version.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <mutex>
#include <string>

#include <fmt/format.h>

#include "kit/Bundle.h"
#include "kit/UserDefaults.h"
#include "model/Logger.h"

namespace {

using tuckaway::LogCategory;
using tuckaway::LogType;

// Renders every line and keeps none.
class DiscardingSink final : public platform::LogSink {
public:
    void write(const platform::LogEntry& entry) noexcept override {
        benchmark::DoNotOptimize(platform::renderLogMessage(entry));
    }
};

void setUpOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tk-loggerbench-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
        kit::UserDefaults::configureStandard(tmpl, "com.tuckaway.Tuckaway");
        kit::UserDefaults::standard().set("enableDebugLogs", false);
        tuckaway::Logger::setSink(std::make_shared<DiscardingSink>());
    });
}

void BM_DroppedInfoLine(benchmark::State& state) {
    setUpOnce();
    for (auto _ : state) {
        TKLOG(LogCategory::tuck, LogType::info, "Resuming");
    }
}
BENCHMARK(BM_DroppedInfoLine)->Threads(1)->Threads(8);

void BM_DroppedFormattedLine(benchmark::State& state) {
    setUpOnce();
    int n = 0;
    for (auto _ : state) {
        TKLOG(LogCategory::overlay, LogType::info, fmt::format("Hiding {} existing overlay windows", ++n));
    }
}
BENCHMARK(BM_DroppedFormattedLine)->Threads(1)->Threads(8);

void BM_DroppedErrorLine(benchmark::State& state) {
    setUpOnce();
    for (auto _ : state) {
        TKLOG(LogCategory::eventtap, LogType::error, "Failed to create event tap");
    }
}
BENCHMARK(BM_DroppedErrorLine)->Threads(1)->Threads(8);

// For comparison: a line that is written (rendered into a sink that keeps nothing).
void BM_WrittenLine(benchmark::State& state) {
    setUpOnce();
    kit::UserDefaults::standard().set("enableDebugLogs", true);
    for (auto _ : state) {
        TKLOG(LogCategory::tuck, LogType::info, "Resuming");
    }
    kit::UserDefaults::standard().set("enableDebugLogs", false);
}
BENCHMARK(BM_WrittenLine);

}  // namespace
