// Delivering one input event on the simulated desktop: through the window
// server's delivery thread and a tap (on a thread of its own) that passes it
// on unchanged, to the target application. The baseline has no tap.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "kit/Dispatch.h"
#include "kit/RunLoop.h"
#include "kit/UserDefaults.h"
#include "platform/Platform.h"
#include "platform/Shortcut.h"
#include "sim/Desktop.h"
#include "sim/SimPlatform.h"

namespace {

// Process id of the only application; the tap is created for it.
constexpr pid_t kEditor = 200;

// One screen and one application owning one window, made the active process so key events have a
// target.
sim::DesktopDescription benchDesktop() {
    sim::DesktopDescription d;
    d.screens.push_back(platform::Screen{1, kit::Rect(0, 0, 1440, 900), {}, 1, "Built-in"});
    sim::Application editor;
    editor.pid = kEditor;
    editor.name = "TextEdit";
    editor.bundleIdentifier = "com.apple.TextEdit";
    d.applications.push_back(editor);
    sim::Window w;
    w.number = 1;
    w.pid = kEditor;
    w.title = "Notes.txt";
    w.frame = {100, 100, 600, 400};
    d.windows.push_back(w);
    d.activePid = kEditor;
    return d;
}

struct Setup {
    // Configures the defaults in a fresh temporary home before the desktop exists, and makes the
    // key-down event once so each delivery reuses it.
    Setup() {
        std::string pattern = (std::filesystem::temp_directory_path() / "tk-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        home = pattern;
        kit::UserDefaults::configureStandard(home, "com.tuckaway.Tuckaway");
        desktop = sim::Desktop::create(benchDesktop());
        platform = sim::makePlatform(desktop);
        event = platform->input->makeKeyboardEvent(platform::KeyCode::x, true);
    }
    // Drains the main run loop first, so queued work finishes before its home directory is
    // removed; removal errors are ignored.
    ~Setup() {
        kit::RunLoop::main().runUntilQuiet();
        std::error_code ec;
        std::filesystem::remove_all(home, ec);
    }
    // Each delivery waits until the main loop is quiet, so an iteration times the event's whole
    // path.
    void deliverOne() {
        platform->input->post(event);
        kit::RunLoop::main().runUntilQuiet();
    }

    std::filesystem::path home;
    std::shared_ptr<sim::Desktop> desktop;
    std::shared_ptr<platform::Platform> platform;
    platform::Event event;
};

void BM_DeliverWithoutTap(benchmark::State& state) {
    Setup s;
    for (auto _ : state) s.deliverOne();
}
// Real time is measured because delivery runs on other threads, which the main thread's CPU time
// would not include.
BENCHMARK(BM_DeliverWithoutTap)->UseRealTime();

void BM_DeliverThroughPassingTap(benchmark::State& state) {
    Setup s;
    std::int64_t seen = 0;  // written on the tap's thread, read after quiet
    // Tap at the head of the chain, for key-down only; returning nullopt passes the event on
    // unchanged.
    auto tap = s.platform->eventTaps->createTapForProcess(
        kEditor, platform::EventTapPlacement::headInsert, platform::EventTapOptions::defaultTap,
        platform::eventMaskBit(platform::EventType::keyDown),
        [&](platform::EventType, const platform::Event&) -> std::optional<platform::Event> {
            ++seen;
            return std::nullopt;
        });
    // The tap's run loop source is served on this queue's thread: the source is added, the local
    // reference dropped, and run then blocks that thread.
    kit::dispatch::SerialQueue queue("TK EventTap Runloop");
    queue.async([source = tap->createRunLoopSource()]() mutable {
        kit::RunLoop::current().addSource(source);
        source.reset();
        kit::RunLoop::current().run();
    });
    // Drained before timing so the set-up work is not counted in the first iteration.
    kit::RunLoop::main().runUntilQuiet();
    for (auto _ : state) s.deliverOne();
    tap->invalidate();
    kit::RunLoop::main().runUntilQuiet();
    // Every timed delivery must have reached the tap once; a different count marks the run as an
    // error.
    if (seen != std::int64_t(state.iterations())) state.SkipWithError("the tap missed events");
}
BENCHMARK(BM_DeliverThroughPassingTap)->UseRealTime();

}  // namespace
