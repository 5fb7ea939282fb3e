/*
 * Watches left-button presses and releases going to other applications, and acts only on
 * double-clicks once the application delegate reports that launching has finished. On a second
 * mouse-up it either leaves the click to the application's event tap, or tucks the window when the
 * click is in the frontmost application's title bar. On a second mouse-down it stores that
 * application's focused window for the title-bar test. The wrapper class owns the platform
 * registration: start() registers once, stop() unregisters, and the destructor calls stop().
 */
#include "engine/GlobalEventMonitor.h"

#include <fmt/format.h>

#include "engine/EventHandler.h"
#include "model/AppInfo.h"
#include "model/AppInfoArrayController.h"
#include "model/AppUtilities.h"
#include "model/ApplicationDelegate.h"
#include "model/Environment.h"
#include "model/Logger.h"
#include "model/ProcessUtils.h"
#include "model/UIElementUtils.h"

namespace tuckaway {

namespace {

constexpr platform::EventMask kGlobalMonitorMask =
    platform::eventMaskBit(platform::EventType::leftMouseDown) | platform::eventMaskBit(platform::EventType::leftMouseUp);

void doubleClickUp(const platform::AppEvent& event) {
    static constexpr const char* kFunction = "globalEventMonitorBlock()";
    TKLOG_AT(LogCategory::application, LogType::info, kFunction, "**** GLOBAL DOUBLE-CLICK UP ****");
    auto pid = frontmostApplicationPid();
    if (!pid) return;
    auto& registry = AppInfoArrayController::shared();
    auto record = registry.appInfo(*pid);
    if (record) {
        TKLOG_AT(LogCategory::application, LogType::info, kFunction, "Already have an AppInfo for: " + record->appTitle());
        const auto handling = record->effectiveEventHandling();
        // Either handling mode leaves this double-click alone here: the event-tap mode is served
        // by the record's own tap, and the off mode means no tuck at all.
        if (handling == AppRuleItem::eventHandlingEventTap || handling == AppRuleItem::eventHandlingOff) {
            TKLOG_AT(LogCategory::eventtap, LogType::info, kFunction,
                     "Event ignored. Processed by EventTap: " + record->appTitle() + " - " +
                         AppInfoArrayController::tapStatus(*record));
            return;
        }
    } else {
        if (isExcludedProcess(*pid, kFunction)) return;
        // This is the first time the application is seen, so a record is made and a synthetic left
        // mouse-up is posted at the click with y flipped against primaryScreenMaxY(). For example,
        // a max Y of 1080 and a click y of 1000 give 80.
        record = registry.establishAppInfo(*pid);
        if (!record) return;
        if (auto p = platformPtr(); p && p->input) {
            const kit::Point at{event.location.x, primaryScreenMaxY() - event.location.y};
            p->input->post(p->input->makeMouseEvent(platform::EventType::leftMouseUp, at, platform::MouseButton::left));
        }
    }
    // Both branches reach this point, so a record made just above is tucked at once when the click
    // is in its title bar.
    TKLOG_AT(LogCategory::application, LogType::info, kFunction, "**** Dispatching doTuck ****");
    auto rule = record->appRuleItem();
    if (isPointInTitleBar(event.location, *pid, rule.get()))
        EventHandler::shared()->doTuck(record, std::uint32_t(event.windowNumber), event.modifierFlags);
}

void doubleClickDown() {
    auto pid = frontmostApplicationPid();
    if (!pid) return;
    auto p = platformPtr();
    auto application = p ? platform::UIElement::application(p->accessibility, *pid) : std::nullopt;
    if (!application) {
        TKLOG_AT(LogCategory::application, LogType::error, "globalEventMonitorBlock()",
                 fmt::format("Could not create Application for [{}]", *pid));
        return;
    }
    if (auto delegate = appDelegate()) delegate->setLastElement(uiFocusedWindowElement(*application));
}

}  // namespace

GlobalEventMonitor::GlobalEventMonitor(platform::EventMask mask, Handler handler)
    : mask_(mask), handler_(std::move(handler)) {
    TKLOG_AT(LogCategory::memory, LogType::info, "init(mask:handler:)", "\u2713");
}

GlobalEventMonitor::~GlobalEventMonitor() {
    stop();
    TKLOG_DEINIT();
}

std::shared_ptr<GlobalEventMonitor> GlobalEventMonitor::make() {
    return std::make_shared<GlobalEventMonitor>(kGlobalMonitorMask, globalEventMonitorBlock());
}

void GlobalEventMonitor::start() {
    // Registers at most once. When the platform or its input service is missing, the monitor stays
    // unstarted and start() can be called again.
    if (monitor_) return;
    auto p = platformPtr();
    if (!p || !p->input) return;
    monitor_ = p->input->addGlobalMonitor(mask_, handler_);
}

void GlobalEventMonitor::stop() {
    if (!monitor_) return;
    if (auto p = platformPtr(); p && p->input) p->input->removeGlobalMonitor(*monitor_);
    // The id is forgotten even when the platform is gone, so isStarted() turns false either way.
    monitor_.reset();
}

GlobalEventMonitor::Handler GlobalEventMonitor::globalEventMonitorBlock() {
    return [](const platform::AppEvent& event) {
        auto delegate = appDelegate();
        // Clicks before launching finishes are dropped. Only a click count of 2 acts, so single
        // and triple clicks pass untouched.
        if (!delegate || !delegate->appHasFinishedLaunching()) return;
        if (event.type == platform::EventType::leftMouseUp && event.clickCount == 2)
            doubleClickUp(event);
        else if (event.type == platform::EventType::leftMouseDown && event.clickCount == 2)
            doubleClickDown();
    };
}

}  // namespace tuckaway
