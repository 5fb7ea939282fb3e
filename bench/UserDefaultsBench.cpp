// The cost of settings reads: a bool read from one thread and from 8 threads
// at once, with and without a thread that keeps writing meanwhile. Reads must
// stay well under a microsecond in every case.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "kit/Diagnostics.h"
#include "kit/UserDefaults.h"

namespace {

// Settings shaped like the application's: about a hundred registered keys, a
// few stored ones.
void fill(kit::UserDefaults& d) {
    kit::Dictionary registered;
    for (int i = 0; i < 100; ++i) registered.emplace("registeredSetting" + std::to_string(i), i);
    registered.emplace("enableDebugLogs", false);
    registered.emplace("appRules", kit::Array{kit::Dictionary{{"bundleId", "com.example.App"}, {"eventHandling", 1}}});
    d.registerDefaults(registered);
    d.set("thumbnailSingleClickRestore", true);
    d.set("eventHandlingDefault", 1);
}

struct Fixture {
    std::filesystem::path home;
    std::unique_ptr<kit::UserDefaults> onDisk;    // writes reach the file
    std::unique_ptr<kit::UserDefaults> inMemory;  // no file: writes cost only the snapshot
};

Fixture& fixture() {
    static Fixture* f = [] {
        kit::setDiagnosticHandler([](std::string) {});
        auto* f = new Fixture;
        std::string tmpl = (std::filesystem::temp_directory_path() / "tk-defaultsbench-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
        f->home = tmpl;
        f->onDisk = std::make_unique<kit::UserDefaults>(f->home, "com.tuckaway.Tuckaway");
        f->inMemory = std::make_unique<kit::UserDefaults>(f->home, "");  // no file name: memory only
        fill(*f->onDisk);
        fill(*f->inMemory);
        std::atomic_thread_fence(std::memory_order_seq_cst);
        return f;
    }();
    return *f;
}

void BM_BoolRead(benchmark::State& state) {
    kit::UserDefaults& d = *fixture().onDisk;
    for (auto _ : state) benchmark::DoNotOptimize(d.boolForKey("enableDebugLogs"));
}
BENCHMARK(BM_BoolRead)->Threads(1)->Threads(8)->UseRealTime();

void BM_IntegerReadOfRegisteredKey(benchmark::State& state) {
    kit::UserDefaults& d = *fixture().onDisk;
    for (auto _ : state) benchmark::DoNotOptimize(d.integerForKey("registeredSetting57"));
}
BENCHMARK(BM_IntegerReadOfRegisteredKey)->Threads(1)->Threads(8)->UseRealTime();

// A writer thread keeps changing another key while the benchmark threads read.
// arg 0: the writer goes through the file (a few hundred writes a second);
// arg 1: memory only (a new snapshot every few microseconds, the worst case).
class WriterRunning {
public:
    explicit WriterRunning(kit::UserDefaults& d) : thread_([this, &d] {
        std::int64_t i = 0;
        while (!stop_.load(std::memory_order_relaxed)) {
            d.set("writerCounter", ++i);
            writes_.fetch_add(1, std::memory_order_relaxed);
        }
    }) {}
    ~WriterRunning() {
        stop_.store(true);
        thread_.join();
    }
    std::int64_t writes() const { return writes_.load(); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<std::int64_t> writes_{0};
    std::thread thread_;
};

std::mutex writerMutex;
std::unique_ptr<WriterRunning> writer;

void BM_BoolReadWithWriter(benchmark::State& state) {
    kit::UserDefaults& d = state.range(0) == 0 ? *fixture().onDisk : *fixture().inMemory;
    if (state.thread_index() == 0) {
        std::lock_guard lock(writerMutex);
        writer = std::make_unique<WriterRunning>(d);
    }
    for (auto _ : state) benchmark::DoNotOptimize(d.boolForKey("enableDebugLogs"));
    if (state.thread_index() == 0) {
        std::lock_guard lock(writerMutex);
        state.counters["writes"] = static_cast<double>(writer->writes());
        writer.reset();
    }
}
BENCHMARK(BM_BoolReadWithWriter)->Arg(0)->Arg(1)->Threads(1)->Threads(8)->UseRealTime();

void BM_SetInMemory(benchmark::State& state) {
    kit::UserDefaults& d = *fixture().inMemory;
    std::int64_t i = 0;
    for (auto _ : state) d.set("benchCounter", ++i);
}
BENCHMARK(BM_SetInMemory);

void BM_SetWithFile(benchmark::State& state) {
    kit::UserDefaults& d = *fixture().onDisk;
    std::int64_t i = 0;
    for (auto _ : state) d.set("benchCounter", ++i);
}
BENCHMARK(BM_SetWithFile)->Iterations(200);

}  // namespace
