/*
 * Watches left-button presses and releases in the program's own windows and reacts to two of them.
 * A second mouse-up restores a collapsed window, and a first mouse-down brings the clicked window
 * forward. The handler returns every event unchanged, so the windows keep their normal behavior.
 * The wrapper registers the handler with the shared application once in start() and unregisters it
 * in stop(), which also runs on destruction.
 */
#include "engine/LocalEventMonitor.h"

#include <fmt/format.h>

#include "collapsed/CollapsedWindow.h"
#include "collapsed/PrefsWindow.h"
#include "collapsed/ShellMenus.h"
#include "engine/ActionNames.h"
#include "engine/EventHandler.h"
#include "engine/FeedbackWindowHook.h"
#include "engine/OverlayWindow.h"
#include "kit/Bundle.h"
#include "model/ActionRuleItem.h"
#include "model/AppInfoArrayController.h"
#include "model/AxWindowData.h"
#include "model/Logger.h"

namespace tuckaway {

namespace {

constexpr platform::EventMask kLeftMouseDownAndUp =
    platform::eventMaskBit(platform::EventType::leftMouseDown) | platform::eventMaskBit(platform::EventType::leftMouseUp);
constexpr const char* kFunction = "localEventMonitorBlock()";

void doubleClickRestore(const kit::Event& event) {
    TKLOG_AT(LogCategory::application, LogType::info, kFunction, "********* LOCAL DOUBLE-CLICK Restore *********");
    // Only collapsed windows restore; a double-click on any other window of ours is logged and
    // ignored.
    auto cw = std::dynamic_pointer_cast<CollapsedWindow>(event.window());
    if (!cw) {
        TKLOG_AT(LogCategory::tuck, LogType::error, kFunction, "event.window is not a CollapsedWindow.");
        return;
    }
    // The modifier keys held during the click pick the rule. When no rule matches, any overlays
    // still showing are hidden at once, without delay, and nothing is restored.
    auto rule = ActionRuleItem::actionRuleItem(event.modifierFlags());
    if (!rule) {
        TKLOG_AT(LogCategory::tuck, LogType::error, kFunction, "No ActionRuleItem. Removing Overlays and Exiting block.");
        OverlayWindow::hideAllOverlays(false);
        return;
    }
    // The window restores only when the chosen rule's action equals the action recorded at tuck
    // time, so modifiers that select a different action do nothing.
    if (static_cast<std::int64_t>(rule->action()) == cw->axData()->tkAction()) EventHandler::shared()->doRestore(cw, rule);
}

void singleClickActivate(const kit::Event& event) {
    TKLOG_AT(LogCategory::application, LogType::info, kFunction, "********* LOCAL SINGLE CLICK ACTIVATE *********");
    auto& app = kit::Application::shared();
    // The Command test reads the application's current event, not the monitored one.
    if (auto current = app.currentEvent(); current && (current->modifierFlags() & platform::EventFlags::command)) {
        TKLOG_AT(LogCategory::application, LogType::info, kFunction, "Command-key is pressed. Exiting");
        return;
    }
    auto window = event.window();
    if (auto cw = std::dynamic_pointer_cast<CollapsedWindow>(window)) {
        const pid_t pid = cw->axData()->axPID();
        // The collapsed window's process must still have a record; otherwise the click is only
        // logged.
        if (!AppInfoArrayController::shared().appInfo(pid)) {
            TKLOG_AT(LogCategory::application, LogType::error, kFunction, fmt::format("No AppInfo for process: {}", pid));
            return;
        }
        app.activate(true);
        cw->makeActiveAndOrderFront();
        TKLOG_AT(LogCategory::application, LogType::info, kFunction, "========== END SINGLE CLICK ==========");
        return;
    }
    if (auto prefs = std::dynamic_pointer_cast<PrefsWindow>(window)) {
        TKLOG_AT(LogCategory::application, LogType::info, kFunction, "Prefs window title: " + prefs->title());
        // The window is ordered front only when it is not already main, but the Application menu
        // is retitled either way.
        if (!prefs->isMain()) prefs->makeActiveAndOrderFront();
        titleApplicationMenuPlainly();
        TKLOG_AT(LogCategory::application, LogType::info, kFunction, "========== END SINGLE CLICK ==========");
        return;
    }
    if (window && feedbackWindowHook()->isFeedbackWindow(*window)) {
        TKLOG_AT(LogCategory::application, LogType::info, kFunction, "Feedback window title: " + window->title());
        // The feedback window is known only as a kit::Window, so the plain window calls are used
        // here.
        if (!window->isMainWindow()) window->makeKeyAndOrderFront();
        titleApplicationMenuPlainly();
        TKLOG_AT(LogCategory::application, LogType::info, kFunction, "========== END SINGLE CLICK ==========");
        return;
    }
    TKLOG_AT(LogCategory::application, LogType::info, kFunction, "Notice: Not a CollapsedWindow or PrefsWindow.");
}

}  // namespace

LocalEventMonitor::LocalEventMonitor(platform::EventMask mask, Handler handler)
    : mask_(mask), handler_(std::move(handler)) {
    TKLOG_AT(LogCategory::memory, LogType::info, "init(mask:handler:)", "\u2713");
}

LocalEventMonitor::~LocalEventMonitor() {
    stop();
    TKLOG_DEINIT();
}

std::shared_ptr<LocalEventMonitor> LocalEventMonitor::make() {
    return std::make_shared<LocalEventMonitor>(kLeftMouseDownAndUp, localEventMonitorBlock());
}

void LocalEventMonitor::start() {
    if (monitor_) return;
    // Registers at most once; stop() needs the returned id.
    monitor_ = kit::Application::shared().addLocalMonitor(mask_, handler_);
}

void LocalEventMonitor::stop() {
    if (!monitor_) return;
    kit::Application::shared().removeMonitor(*monitor_);
    monitor_.reset();
}

LocalEventMonitor::Handler LocalEventMonitor::localEventMonitorBlock() {
    return [](const kit::Event& event) -> std::optional<kit::Event> {
        // A single click counts on the press. The press of a double-click (count 2) does nothing,
        // so only the first press of a double-click activates.
        if (event.type() == platform::EventType::leftMouseUp && event.clickCount() == 2)
            doubleClickRestore(event);
        else if (event.type() == platform::EventType::leftMouseDown && event.clickCount() == 1)
            singleClickActivate(event);
        return event;
    };
}

}  // namespace tuckaway
