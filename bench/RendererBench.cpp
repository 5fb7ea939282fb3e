// What the simulated window server's pictures cost:
// - the picture of a 1200 x 800 application window drawn from scratch;
// - the image of that one window (WindowServer::createImage, the call a tuck
//   makes): repeated while the window stays as it is, after a change of its
//   title each time, and with no picture kept at all (a window never drawn);
// - a snapshot of a 1440 x 900 screen with eight windows on it.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "kit/Clock.h"
#include "kit/UserDefaults.h"
#include "platform/Platform.h"
#include "platform/WindowServer.h"
#include "sim/Desktop.h"
#include "sim/Renderer.h"
#include "sim/SimPlatform.h"
#include "sim/WindowPictureCache.h"

namespace {

constexpr pid_t kEditor = 200;
constexpr platform::WindowNumber kBig = 100;

struct Desk {
    std::shared_ptr<sim::Desktop> desktop;
    std::shared_ptr<platform::Platform> platform;
};

// One 1440 x 900 screen; the editor's 1200 x 800 window in front of seven
// smaller ones, one with a toolbar.
Desk& desk() {
    static Desk* d = [] {
        std::string t = (std::filesystem::temp_directory_path() / "tk-renderer-bench-XXXXXX").string();
        if (!::mkdtemp(t.data())) std::abort();
        kit::setClock(std::make_shared<kit::VirtualClock>());
        kit::UserDefaults::configureStandard(t, "com.tuckaway.Tuckaway");
        sim::DesktopDescription description;
        platform::Screen screen;
        screen.number = 1;
        screen.frame = screen.visibleFrame = {0, 0, 1440, 900};
        description.screens = {screen};
        sim::Application editor;
        editor.pid = kEditor;
        editor.name = "TextEdit";
        description.applications.push_back(editor);
        for (int i = 0; i < 8; ++i) {
            sim::Window w;
            w.number = kBig + platform::WindowNumber(i);
            w.pid = kEditor;
            w.title = "Report " + std::to_string(i);
            w.frame = i == 0 ? kit::Rect{100, 50, 1200, 800} : kit::Rect{40.0 + i * 90, 60.0 + i * 40, 600, 400};
            w.toolbarHeight = i == 3 ? 38 : 0;
            description.windows.push_back(w);
        }
        auto* made = new Desk;
        made->desktop = sim::Desktop::create(description);
        made->platform = sim::makePlatform(made->desktop);
        return made;
    }();
    return *d;
}

void BM_DrawApplicationWindow1200x800(benchmark::State& state) {
    auto& d = desk();
    sim::Window window;
    sim::WindowParts parts;
    {
        auto l = d.desktop->lock();
        window = *d.desktop->window(kBig);
        parts = d.desktop->parts(window);
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(
            sim::Renderer::drawApplicationWindow(window, parts, true, kit::Appearance::light));
}
BENCHMARK(BM_DrawApplicationWindow1200x800)->Unit(benchmark::kMillisecond);

std::shared_ptr<const kit::Bitmap> captureBig(Desk& d) {
    return d.platform->windowServer->createImage(kit::Rect{100, 50, 1200, 800},
                                                 platform::kWindowListOptionIncludingWindow, kBig,
                                                 platform::kWindowImageNominalResolution);
}

// The same window captured again and again.
void BM_CaptureUnchanged1200x800Window(benchmark::State& state) {
    auto& d = desk();
    for (auto _ : state) benchmark::DoNotOptimize(captureBig(d));
}
BENCHMARK(BM_CaptureUnchanged1200x800Window)->Unit(benchmark::kMicrosecond);

// The window retitled before each capture: its picture is drawn anew.
void BM_CaptureChanged1200x800Window(benchmark::State& state) {
    auto& d = desk();
    int n = 0;
    for (auto _ : state) {
        {
            auto l = d.desktop->lock();
            d.desktop->window(kBig)->title = "Report, draft " + std::to_string(++n);
        }
        benchmark::DoNotOptimize(captureBig(d));
    }
    auto l = d.desktop->lock();
    d.desktop->window(kBig)->title = "Report 0";
}
BENCHMARK(BM_CaptureChanged1200x800Window)->Unit(benchmark::kMillisecond);

// No picture kept: drawn into fresh memory.
void BM_FirstCaptureOf1200x800Window(benchmark::State& state) {
    auto& d = desk();
    for (auto _ : state) {
        state.PauseTiming();
        sim::WindowPictureCache::shared().clear();
        state.ResumeTiming();
        benchmark::DoNotOptimize(captureBig(d));
    }
}
BENCHMARK(BM_FirstCaptureOf1200x800Window)->Unit(benchmark::kMillisecond);

void BM_SnapshotOfOneScreen(benchmark::State& state) {
    auto& d = desk();
    sim::Renderer renderer(*d.desktop);
    for (auto _ : state) benchmark::DoNotOptimize(renderer.snapshot(0));
}
BENCHMARK(BM_SnapshotOfOneScreen)->Unit(benchmark::kMillisecond);

}  // namespace
