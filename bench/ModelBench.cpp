// The model's work on every title-bar double-click: the action rule for the
// held modifier keys, the application rule of the clicked process (with 50
// rules stored), and the title-bar test, on the simulated desktop with
// "enableDebugLogs" off.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>

#include "kit/UserDefaults.h"
#include "model/ActionRuleItem.h"
#include "model/AppRuleItem.h"
#include "model/ApplicationDelegate.h"
#include "model/Environment.h"
#include "model/Logger.h"
#include "model/UIElementUtils.h"
#include "sim/Desktop.h"
#include "sim/SimPlatform.h"

namespace {

// Sink whose write drops every entry; the world installs it both as the Logger's sink and as the
// simulated platform's log sink, so logging costs nothing to output during timing.
class DiscardingSink final : public platform::LogSink {
public:
    void write(const platform::LogEntry&) noexcept override {}
};

// Delegate with no effects: display requests are ignored, startWatcher creates no observer and
// returns null, and stopWatcher ignores what it is given.
class BenchDelegate final : public tuckaway::ApplicationDelegate {
public:
    void markActionsTableNeedsDisplay() override {}
    std::shared_ptr<platform::AXObserver> startWatcher(const platform::UIElement&, const std::string&) override {
        return nullptr;
    }
    void stopWatcher(const std::shared_ptr<platform::AXObserver>&) override {}
};

// Process id shared by the clicked application, its one window and the desktop's active process;
// every benchmark queries by it.
constexpr pid_t kTarget = 2000;
// Count of installed bundles and of stored application rules.
constexpr int kRuleCount = 50;

struct World {
    std::shared_ptr<sim::Desktop> desktop;
    std::shared_ptr<platform::Platform> platform;
    std::shared_ptr<BenchDelegate> delegate;
};

// Builds the shared setup on first call and returns the same one afterwards; the World is never
// deleted, so it stays valid for the whole run. Defaults are configured and debug logs turned off
// before the platform and delegate are installed.
World& world() {
    static World* w = [] {
        std::string tmpl = (std::filesystem::temp_directory_path() / "tk-modelbench-XXXXXX").string();
        // mkdtemp fills in the XXXXXX in place; without a directory the defaults have no home, so
        // the run aborts.
        if (::mkdtemp(tmpl.data()) == nullptr) std::abort();
        kit::UserDefaults::configureStandard(tmpl, "com.tuckaway.Tuckaway");
        kit::UserDefaults::standard().set("enableDebugLogs", false);
        tuckaway::Logger::setSink(std::make_shared<DiscardingSink>());

        sim::DesktopDescription d;
        platform::Screen screen;
        screen.frame = kit::Rect(0, 0, 1440, 900);
        screen.visibleFrame = screen.frame;
        d.screens = {screen};
        kit::Array rules;
        for (int i = 0; i < kRuleCount; ++i) {
            const std::string name = "App" + std::to_string(i);
            const std::string path = "/Applications/" + name + ".app";
            sim::InstalledBundle b;
            b.path = path;
            b.info = kit::Dictionary{{"CFBundleIdentifier", "com.example." + name}, {"CFBundleName", name}};
            d.bundles.push_back(b);
            // eventHandling cycles through 0, 1, 2 by index: rule 49 gets 49 % 3 = 1.
            rules.emplace_back(kit::Dictionary{{"bundlePath", path}, {"eventHandling", i % 3}});
        }
        // The clicked application's rule is the last one stored.
        sim::Application target;
        target.pid = kTarget;
        target.name = "App" + std::to_string(kRuleCount - 1);
        target.bundleIdentifier = "com.example." + *target.name;
        target.bundlePath = "/Applications/" + *target.name + ".app";
        d.applications.push_back(target);
        sim::Window window;
        window.number = 10;
        window.pid = kTarget;
        window.title = "Document";
        window.frame = kit::Rect(100, 100, 600, 400);
        d.windows.push_back(window);
        d.activePid = kTarget;

        auto* out = new World;
        out->desktop = sim::Desktop::create(d);
        out->platform = sim::makePlatform(out->desktop, std::make_shared<DiscardingSink>());
        tuckaway::setPlatform(out->platform);
        out->delegate = std::make_shared<BenchDelegate>();
        tuckaway::setAppDelegate(out->delegate);
        // actionRules is only registered as a fallback, so the default rules apply unless stored
        // ones exist; appRules is stored outright.
        kit::UserDefaults::standard().registerDefaults(
            {{"actionRules", tuckaway::ActionRuleItem::defaultActionRules()}});
        kit::UserDefaults::standard().set("appRules", rules);
        return out;
    }();
    return *w;
}

void BM_ActionRuleForModifierFlags(benchmark::State& state) {
    // Called only so the shared setup is built before timing starts.
    world();
    // Command with Caps Lock and device bits: the fifth stored rule.
    const std::uint64_t flags = 0x100000 | 0x10000 | 0x108;
    for (auto _ : state) benchmark::DoNotOptimize(tuckaway::ActionRuleItem::actionRuleItem(flags));
}
BENCHMARK(BM_ActionRuleForModifierFlags);

void BM_AppRuleForProcessWith50Rules(benchmark::State& state) {
    world();
    for (auto _ : state) {
        // Looked up by process id; a missing rule marks the run as an error rather than timing an
        // empty lookup.
        auto rule = tuckaway::AppRuleItem::appRuleItemForProcess(kTarget);
        if (!rule) state.SkipWithError("no rule found");
        benchmark::DoNotOptimize(rule);
    }
}
BENCHMARK(BM_AppRuleForProcessWith50Rules);

void BM_TitleBarTest(benchmark::State& state) {
    auto& w = world();
    // The focused window's element is set as the delegate's last element before the loop, so the
    // title-bar test below works on that window.
    auto app = platform::UIElement::application(w.platform->accessibility, kTarget);
    auto window = app->elementAttribute(platform::kAXFocusedWindowAttribute);
    w.delegate->setLastElement(*window);
    // 900 - 113 = 787: the point 113 from the top of the 900-high screen, written from the bottom.
    const kit::Point titleText{400, 900 - 113};  // bottom-left form of a point on the title
    for (auto _ : state) {
        bool inside = tuckaway::isPointInTitleBar(titleText, kTarget, nullptr);
        if (!inside) state.SkipWithError("not a title-bar click");
        benchmark::DoNotOptimize(inside);
    }
}
BENCHMARK(BM_TitleBarTest);

}  // namespace
