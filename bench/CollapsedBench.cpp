// What a tuck costs in the collapsed windows:
// - a thumbnail from a 1200 x 800 window: the record, the capture of the
//   window's picture, the thumbnail frame from the grid and drawing the
//   thumbnail (then it is closed again) — a tuck must feel instant, so this
//   should stay within a few milliseconds;
// - assigning cells to 1,000 thumbnails on one screen (20 cells, then the
//   cascade, which looks for the front-most holder of the last cell among
//   1,000 visible collapsed windows).
// Runs the real code on a simulated desktop with one 1440 x 900 screen.

#include "kit/ResourcesDir.h"
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "collapsed/AxWindowDataController.h"
#include "collapsed/CollapsedWindow.h"
#include "collapsed/ImageView.h"
#include "collapsed/ScreenGrid.h"
#include "collapsed/ScreenGridController.h"
#include "collapsed/ScreenSpace.h"
#include "kit/Bundle.h"
#include "kit/Clock.h"
#include "kit/RunLoop.h"
#include "kit/UserDefaults.h"
#include "ui/Application.h"
#include "model/ActionRuleItem.h"
#include "model/AppInfoArrayController.h"
#include "model/ApplicationDelegate.h"
#include "model/AxWindowData.h"
#include "model/Environment.h"
#include "sim/Desktop.h"
#include "sim/SimPlatform.h"

namespace {

// The pid of the one simulated application whose windows are tucked; windowElement looks up window
// elements under this pid.
constexpr pid_t kEditor = 200;

// The engine's delegate for these runs: the table redraw is ignored, and startWatcher answers an
// observer for the application's pid whose callback does nothing, or null when the element has no
// pid or creation fails.
class Delegate : public tuckaway::ApplicationDelegate {
public:
    void markActionsTableNeedsDisplay() override {}
    std::shared_ptr<platform::AXObserver> startWatcher(const platform::UIElement& application,
                                                       const std::string&) override {
        auto pid = application.pid();
        if (!pid) return nullptr;
        auto made = application.accessibility()->createObserver(
            *pid, [](platform::AXObserver&, const platform::AXElement&, const std::string&) {});
        return made ? *made : nullptr;
    }
    void stopWatcher(const std::shared_ptr<platform::AXObserver>& observer) override {
        if (observer) observer->invalidate();
    }
};

// Keeps the desktop, its platform and the window numbers alive together while benchmarks reuse
// them.
struct Desk {
    std::shared_ptr<sim::Desktop> desktop;
    std::shared_ptr<platform::Platform> platform;
    std::vector<platform::WindowNumber> windows;
};

// A desktop with `count` editor windows of 1200 x 800 and the program started on it.
Desk& desk(int count) {
    // One desk is cached and reused while the count stays the same; another count rebuilds it.
    // Running desk(1), then desk(1000), then desk(1) again rebuilds it twice.
    static Desk* d = nullptr;
    static int made = 0;
    if (d && made == count) return *d;
    // The home is made once; each rebuild configures the settings in it again.
    static std::filesystem::path home = [] {
        std::string t = (std::filesystem::temp_directory_path() / "tk-collapsed-bench-XXXXXX").string();
        if (!::mkdtemp(t.data())) std::abort();
        return std::filesystem::path(t);
    }();
    kit::setClock(std::make_shared<kit::VirtualClock>());
    kit::UserDefaults::configureStandard(home, "com.tuckaway.Tuckaway");
    kit::Bundle::configureMain(TK_RESOURCES_DIR);
    // Registered defaults apply only where the settings file holds no value for the key.
    kit::UserDefaults::standard().registerDefaults({
        {"actionRules", tuckaway::ActionRuleItem::defaultActionRules()},
        {"thumbnailSize", 6.0}, {"thumbnailOpacity", 1.0}, {"showAppIconInTitleBar", true},
        {"showProxyPath", true}, {"thumbnailShowIcon", true}, {"thumbnailIconSize", 0},
        {"thumbnailIconPosition", 1}, {"thumbnailArrange", true}, {"thumbnailArrangeAlong", 3},
        {"thumbnailStartingAt", 0}, {"thumbnailRows", 1}, {"thumbnailScreenMarginTop", 80},
        {"thumbnailScreenMarginBottom", 80}, {"thumbnailScreenMarginLeft", 80},
        {"thumbnailScreenMarginRight", 80}, {"thumbnailWindowSpacingHoriz", 40},
        {"thumbnailWindowSpacingVert", 40}, {"eventHandlingDefault", 1}, {"windowLayeringDefault", 0},
    });

    sim::DesktopDescription description;
    platform::Screen screen;
    screen.number = 1;
    screen.frame = screen.visibleFrame = {0, 0, 1440, 900};
    description.screens = {screen};
    // The program's own pid is kept apart from the editor's pid 200.
    description.ourPid = 1000;
    sim::Application editor;
    editor.pid = kEditor;
    editor.name = "TextEdit";
    editor.bundleIdentifier = "com.apple.TextEdit";
    editor.bundlePath = "/Applications/TextEdit.app";
    description.applications.push_back(editor);
    for (int i = 0; i < count; ++i) {
        sim::Window w;
        w.number = platform::WindowNumber(100 + i);
        w.pid = kEditor;
        w.title = "Report " + std::to_string(i);
        // The x offset cycles through 100 to 149, so with 1,000 windows each frame repeats every
        // 50 windows. The first window's frame, {100, 50, 1200, 800}, is the frame
        // BM_CaptureOf1200x800Window passes.
        w.frame = {100.0 + i % 50, 50, 1200, 800};
        description.windows.push_back(w);
    }

    // The previous desk is freed only once the new description is complete; the new platform then
    // becomes the engine's platform and the application is started on it.
    delete d;
    d = new Desk;
    d->desktop = sim::Desktop::create(description);
    d->platform = sim::makePlatform(d->desktop);
    tuckaway::setPlatform(d->platform);
    tuckaway::setAppDelegate(std::make_shared<Delegate>());
    kit::Application::shared().start(d->platform);
    // The app info list is emptied and then a record is made for the editor alone. The screen
    // grids are reset, so nothing from a previous desk carries over.
    tuckaway::AppInfoArrayController::shared().setAppInfoArray({});
    tuckaway::AppInfoArrayController::shared().establishAppInfo(kEditor);
    tuckaway::ScreenGridController::shared().reset();
    // These are the same numbers (100 + i) the description gave its windows.
    for (int i = 0; i < count; ++i) d->windows.push_back(platform::WindowNumber(100 + i));
    made = count;
    return *d;
}

// The desktop is locked only for the element lookup; the lock is released at the end of the inner
// block, before the element is wrapped.
platform::UIElement windowElement(Desk& d, platform::WindowNumber n) {
    std::uint64_t id;
    {
        auto l = d.desktop->lock();
        id = d.desktop->elementId(sim::ElementKey{sim::ElementKind::window, kEditor, n});
    }
    return platform::UIElement(d.platform->accessibility, platform::AXElement{id});
}

// Each iteration establishes a collapsed window and draws it. Closing it and draining the run loop
// are paused, so only creation and drawing are timed.
void BM_ThumbnailFrom1200x800Window(benchmark::State& state) {
    auto& d = desk(1);
    auto element = windowElement(d, d.windows[0]);
    auto& registry = tuckaway::AxWindowDataController::shared();
    for (auto _ : state) {
        auto cw = registry.establishWindow(element, d.windows[0], 1);
        if (!cw) {
            state.SkipWithError("no collapsed window");
            break;
        }
        auto pixels = cw->renderedBitmap(1);
        benchmark::DoNotOptimize(pixels);
        state.PauseTiming();
        cw->close();
        kit::RunLoop::main().runUntilQuiet();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ThumbnailFrom1200x800Window)->Unit(benchmark::kMillisecond);

// The window server's part of the above: the picture of the 1200 x 800
// window (drawn by the simulated window server).
void BM_CaptureOf1200x800Window(benchmark::State& state) {
    auto& d = desk(1);
    // This is the editor window's frame, as desk(1) places window 0.
    const kit::Rect frame{100, 50, 1200, 800};
    for (auto _ : state) benchmark::DoNotOptimize(tuckaway::ImageView::captureWindowImage(d.windows[0], frame));
}
BENCHMARK(BM_CaptureOf1200x800Window)->Unit(benchmark::kMillisecond);

// Drawing a thumbnail again (its picture scaled into 192 x 128, the strip,
// the buttons, the title and the icon).
void BM_DrawThumbnail(benchmark::State& state) {
    auto& d = desk(1);
    auto cw = tuckaway::AxWindowDataController::shared().establishWindow(windowElement(d, d.windows[0]),
                                                                         d.windows[0], 1);
    if (!cw) {
        state.SkipWithError("no collapsed window");
        return;
    }
    for (auto _ : state) {
        // Marking the view dirty forces a full redraw each iteration. The picture's size stays the
        // same, so it is not scaled again.
        cw->contentView()->setNeedsDisplay(true);
        benchmark::DoNotOptimize(cw->renderedBitmap(1));
    }
    cw->close();
    kit::RunLoop::main().runUntilQuiet();
}
BENCHMARK(BM_DrawThumbnail)->Unit(benchmark::kMillisecond);

// Drawing a thumbnail the first time after its picture or size changed: the
// 1200 x 800 picture is scaled to the thumbnail's size, then drawn.
void BM_ScaleAndDrawThumbnail(benchmark::State& state) {
    auto& d = desk(1);
    auto cw = tuckaway::AxWindowDataController::shared().establishWindow(windowElement(d, d.windows[0]),
                                                                         d.windows[0], 1);
    auto view = cw ? std::dynamic_pointer_cast<tuckaway::ImageView>(cw->contentView()) : nullptr;
    if (!view || !view->image()) {
        state.SkipWithError("no picture");
        return;
    }
    const kit::Size size = view->image()->size();
    // The width alternates between size.width + 1 and size.width (w + 1, w, w + 1, …), so every
    // iteration changes the size and forces a new scale before the draw.
    bool grow = false;
    for (auto _ : state) {
        grow = !grow;
        view->setImageSize({size.width + (grow ? 1 : 0), size.height});
        benchmark::DoNotOptimize(cw->renderedBitmap(1));
    }
    cw->close();
    kit::RunLoop::main().runUntilQuiet();
}
BENCHMARK(BM_ScaleAndDrawThumbnail)->Unit(benchmark::kMillisecond);

void BM_Assign1000ThumbnailsOnOneScreen(benchmark::State& state) {
    // The thumbnails are static, so the 1,000 collapsed windows are established and ordered front
    // only on the first run and are reused on later repetitions.
    constexpr int kThumbnails = 1000;
    auto& d = desk(kThumbnails);
    auto& registry = tuckaway::AxWindowDataController::shared();
    static std::vector<std::shared_ptr<tuckaway::CollapsedWindow>> thumbnails;
    if (thumbnails.empty()) {
        for (auto n : d.windows) {
            auto cw = registry.establishWindow(windowElement(d, n), n, 1);
            if (!cw) {
                state.SkipWithError("no collapsed window");
                return;
            }
            cw->orderFront();
            thumbnails.push_back(cw);
        }
    }
    auto grid = tuckaway::ScreenGridController::shared().grid(1);
    for (auto _ : state) {
        // A new ScreenSpace is built outside the timed part in every iteration, so all 1,000
        // assignments start from an empty space.
        state.PauseTiming();
        auto space = tuckaway::ScreenSpace::create(grid);
        state.ResumeTiming();
        for (auto& cw : thumbnails) benchmark::DoNotOptimize(space->assignCell(*cw));
    }
    // Counting 1,000 items per iteration makes the report show the rate per thumbnail.
    state.SetItemsProcessed(state.iterations() * kThumbnails);
}
BENCHMARK(BM_Assign1000ThumbnailsOnOneScreen)->Unit(benchmark::kMillisecond);

}  // namespace
