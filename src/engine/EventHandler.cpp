/*
 * Turns a rule into collapsed windows, or into Dock minimising. The rule is picked by modifier
 * flags in doTuck() or comes from a shortcut in processShortcut(). tuckByTarget() dispatches by
 * target: tuckOne() handles the focused window, tuckAllWindows() one application and tuckAllApps()
 * every recorded application, the last two through tuckApp(), which walks an application's
 * accessibility windows. The multi-window paths show an overlay sized from a count of on-screen
 * layer-0 windows and hide it when they finish. The remaining methods pass overlay, sound and
 * delay requests on to their controllers.
 */
#include "engine/EventHandler.h"

#include <fmt/format.h>

#include "collapsed/AxWindowDataController.h"
#include "collapsed/BaseWindowController.h"
#include "collapsed/CollapsedWindow.h"
#include "collapsed/PrefsWindow.h"
#include "collapsed/TuckBatch.h"
#include "engine/ActionNames.h"
#include "engine/EventLoop.h"
#include "engine/OverlayWindow.h"
#include "engine/SoundController.h"
#include "ui/Application.h"
#include "model/ActionRuleItem.h"
#include "model/AppInfo.h"
#include "model/AppInfoArrayController.h"
#include "model/AppRuleItem.h"
#include "model/ApplicationDelegate.h"
#include "model/AxWindowData.h"
#include "model/CGWindowList.h"
#include "model/Environment.h"
#include "model/Logger.h"
#include "model/ProcessUtils.h"
#include "model/UIElementUtils.h"
#include "platform/AXNames.h"

namespace tuckaway {

namespace {

// Gives the log text of a rule, e.g. "action: reduceToThumbnail target:targetOneApp" (there is no
// space after "target:").
std::string actionAndTarget(const ActionRuleItem& rule) {
    return fmt::format("action: {} target:{}", actionName(rule.action()), targetName(rule.target()));
}

// The number of on-screen windows at layer 0 that belong to `pid` (or, with
// `others`, that do not).
std::size_t layerZeroWindowCount(pid_t pid, bool others) {
    // For example, with pid 400 and others false, three on-screen layer-0 windows of process 400
    // give 3, whatever windows it has on other layers.
    return filteredWindowList(platform::kWindowListOptionOnScreenOnly | platform::kWindowListExcludeDesktopElements,
                              platform::kNullWindow,
                              [pid, others](const platform::WindowInfo& w) {
                                  return w.layer == 0 && (others ? w.ownerPid != pid : w.ownerPid == pid);
                              })
        .size();
}

pid_t ourPid() {
    auto p = platformPtr();
    // Gives 0 when the platform services or their system object are missing.
    return p && p->system ? p->system->processIdentifier() : 0;
}

}  // namespace

std::shared_ptr<EventHandler> EventHandler::shared() {
    // The shared pointer is allocated once and never deleted, so every copy returned shares one
    // owner count and the handler is never destroyed.
    static auto* instance = new std::shared_ptr<EventHandler>(new EventHandler);
    return *instance;
}

void EventHandler::installServices() {
    auto engine = shared();
    // One instance serves both as the engine services and as the shortcut processor.
    setEngineServices(engine);
    setShortcutProcessor(engine);
}

EventHandler::EventHandler() { TKLOG_AT(LogCategory::memory, LogType::info, "init()", "\u2713"); }

EventHandler::~EventHandler() { TKLOG_DEINIT(); }

// --- Entry points ---------------------------------------------------------------

void EventHandler::doTuck(const std::shared_ptr<AppInfo>& appInfo, std::uint32_t windowId,
                          std::uint64_t modifierFlags) {
    TKLOG_AT(LogCategory::tuck, LogType::info, "doTuck(appInfo:windowId:modifierFlags:)", "Starting point");
    if (!appInfo) return;
    auto rule = ActionRuleItem::actionRuleItem(modifierFlags);
    // Without a rule for these modifier flags, or with a disabled rule, nothing is tucked.
    if (!rule || !rule->actionEnabled()) return;
    tuckByTarget(appInfo, windowId, rule);
}

void EventHandler::tuckByTarget(const std::shared_ptr<AppInfo>& appInfo, std::uint32_t winid,
                                const std::shared_ptr<ActionRuleItem>& rule) {
    if (rule->action() == ActionRuleItem::Action::anyAction) {
        // A hand-edited rule: "any action" has no form of its own (no strip,
        // picture or copy), and a collapsed window without one would be an
        // invisible window over the real one that swallows its clicks.
        TKLOG_AT(LogCategory::tuck, LogType::error, "tuckByTarget(appInfo:winid:rule:)",
                 fmt::format("Rule {} (targetedAction {}, modifiers {}) has no form to tuck into: nothing tucked",
                             actionAndTarget(*rule), rule->m_targetedAction(), rule->m_modifiers()));
        return;
    }
    switch (rule->target()) {
        case ActionRuleItem::Target::targetOneApp: tuckAllWindows(appInfo, winid, rule); break;
        case ActionRuleItem::Target::targetAllApps: tuckAllApps(appInfo, winid, rule); break;
        // targetOneWindow, and any target value not listed, tucks only the focused window.
        default: tuckOne(appInfo, winid, rule); break;
    }
}

void EventHandler::processShortcut(const std::shared_ptr<ActionRuleItem>& forActionRule) {
    static constexpr const char* kFunction = "processShortcut(forActionRule:)";
    if (!forActionRule) return;
    auto rule = forActionRule;
    TKLOG_AT(LogCategory::application, LogType::info, kFunction, actionAndTarget(*rule));
    auto delegate = appDelegate();
    if (!delegate || !delegate->appHasFinishedLaunching()) return;

    pid_t pid = frontmostApplicationPid().value_or(-1);
    // With no frontmost application, the first process that has windows is used. -1 from both
    // means there is nothing to act on.
    if (pid == -1) pid = firstProcessWithWindows();
    if (pid == -1) {
        TKLOG_AT(LogCategory::application, LogType::error, kFunction, "No windows to process");
        return;
    }
    if (isExcludedProcess(pid, kFunction)) return;
    if (auto appRule = AppRuleItem::appRuleItemForProcess(pid); appRule && appRule->disableGlobalShortcuts()) return;

    // While we are active and a window other than the preferences window is in front, the shortcut
    // restores rather than tucks. It restores the frontmost visible collapsed window of pid, and
    // nothing is tucked even when there is none.
    if (isOwnApplicationActive()) {
        auto front = BaseWindowController::shared().frontmostBaseWindow();
        if (front && !std::dynamic_pointer_cast<PrefsWindow>(front)) {
            if (pid < 1) return;
            if (auto cw = BaseWindowController::shared().frontVisibleCollapsedWindow(pid)) doRestore(cw, rule);
            return;
        }
    }

    auto record = AppInfoArrayController::shared().establishAppInfo(pid);
    if (!record) return;
    tuckByTarget(record, 0, rule);
}

// --- Targets --------------------------------------------------------------------

std::shared_ptr<CollapsedWindow> EventHandler::tuckOne(const std::shared_ptr<AppInfo>& appInfo, std::uint32_t winid,
                                                       const std::shared_ptr<ActionRuleItem>& actionRule) {
    static constexpr const char* kFunction = "tuckOne(appInfo:winid:actionRule:)";
    if (!appInfo || !actionRule) return nullptr;
    TKLOG_AT(LogCategory::application, LogType::info, kFunction, actionAndTarget(*actionRule));
    // The collapsed window is built around the application's focused window; winid is only passed
    // along to establishWindow().
    if (appInfo->axApplication().isNull()) return nullptr;
    auto window = uiFocusedWindowElement(appInfo->axApplication());
    if (!window) return nullptr;

    const auto action = actionRule->action();
    // Dock minimising makes no collapsed window. Null is returned even when setting the attribute
    // succeeds, and a failure is only logged.
    if (action == ActionRuleItem::Action::minimizeToDock) {
        playActionSound(SoundTag::minimize, *actionRule);
        if (window->setAttribute(platform::kAXMinimizedAttribute, platform::AXValue(true)) !=
            platform::AXError::success)
            TKLOG_AT(LogCategory::tuck, LogType::info, kFunction, "Unable to set .minimized attribute");
        return nullptr;
    }
    auto cw = AxWindowDataController::shared().establishWindow(*window, winid, static_cast<std::int64_t>(action));
    if (!cw) return nullptr;
    cw->minimizeRealWindow(appInfo, actionRule);
    return cw;
}

std::shared_ptr<CollapsedWindow> EventHandler::tuckAllWindows(const std::shared_ptr<AppInfo>& appInfo,
                                                              std::uint32_t winid,
                                                              const std::shared_ptr<ActionRuleItem>& actionRule) {
    if (!appInfo || !actionRule || appInfo->axApplication().isNull() || !appInfo->pid()) return nullptr;
    if (!uiFocusedWindowElement(appInfo->axApplication())) return nullptr;
    // This application's count sets the overlay. tuckApp() advances it once for each accessibility
    // window it walks, and that number need not equal this count.
    const auto count = layerZeroWindowCount(*appInfo->pid(), false);
    OverlayWindow::showOverlay(*actionRule, winid, int(count));
    // One pass of the run loop comes between showing the overlay and the first tuck.
    runLoopPass();
    auto cw = tuckApp(appInfo, winid, actionRule, true);
    // We activate and bring the collapsed window forward only when the last one tuckApp() kept is
    // still open.
    if (cw && !cw->isClosing() && !cw->isClosed()) {
        kit::Application::shared().activate(true);
        cw->makeActiveAndOrderFront();
    }
    // The overlay is hidden at once, whatever the tuck returned.
    OverlayWindow::hideAllOverlays(false);
    return cw;
}

std::shared_ptr<CollapsedWindow> EventHandler::tuckAllApps(const std::shared_ptr<AppInfo>& appInfo,
                                                           std::uint32_t winid,
                                                           const std::shared_ptr<ActionRuleItem>& actionRule) {
    static constexpr const char* kFunction = "tuckAllApps(appInfo:winid:actionRule:)";
    if (!appInfo || !actionRule || appInfo->axApplication().isNull()) return nullptr;
    auto focused = uiFocusedWindowElement(appInfo->axApplication());
    if (!focused) {
        TKLOG_AT(LogCategory::accessibility, LogType::error, kFunction,
                 "No FocusedWindow element for " + appInfo->appTitle());
        return nullptr;
    }
    // Every application is tucked, so this counts the layer-0 windows of every process except
    // ours.
    const auto count = layerZeroWindowCount(ourPid(), true);
    OverlayWindow::showOverlay(*actionRule, winid, int(count));

    auto& registry = AppInfoArrayController::shared();
    // The array is taken once before the loop. Each record is checked against the registry by pid,
    // so a pid that now maps to another record, or to none, is skipped.
    const auto records = registry.appInfoArray();
    runLoopPass();
    for (const auto& record : *records) {
        // A record that left the list during an earlier application's waits
        // (its application terminated) is passed over.
        if (!record || !record->pid() || registry.appInfo(*record->pid()) != record) continue;
        tuckApp(record, winid, actionRule, true);
    }

    // The result is the collapsed window of the window that was focused before the tucks. We are
    // activated even when there is no such window.
    auto found = BaseWindowController::shared().collapsedWindowFor(focused->ref());
    kit::Application::shared().activate(true);
    if (found) found->makeActiveAndOrderFront();
    OverlayWindow::hideAllOverlays(false);
    return found;
}

std::shared_ptr<CollapsedWindow> EventHandler::tuckApp(const std::shared_ptr<AppInfo>& appInfo, std::uint32_t winid,
                                                       const std::shared_ptr<ActionRuleItem>& actionRule,
                                                       bool /*minimizing*/) {
    static constexpr const char* kFunction = "tuckApp(appInfo:winid:actionRule:minimizing:)";
    if (!appInfo || !actionRule || !appInfo->pid()) return nullptr;
    const pid_t pid = *appInfo->pid();
    // A hidden application is left as it is, and null is returned.
    for (pid_t hidden : hiddenApplicationPids()) {
        if (hidden == pid) {
            TKLOG_AT(LogCategory::tuck, LogType::info, kFunction,
                     appInfo->appTitle() + " is hidden. Do not process its windows");
            return nullptr;
        }
    }

    // The Books application, found by its bundle identifier, goes through tuckBooksApp(), and its
    // top collapsed window is brought forward and returned.
    if (appInfo->bundleIdString().value_or("") == "com.apple.iBooksX") {
        auto top = tuckBooksApp(appInfo, winid, actionRule, true);
        if (top) {
            TKLOG_AT(LogCategory::accessibility, LogType::info, kFunction, "Books Top window title: " + top->title());
            top->makeActiveAndOrderFront();
            return top;
        }
        TKLOG_AT(LogCategory::accessibility, LogType::error, kFunction, "Top window is nil");
        return nullptr;
    }

    auto windows = appInfo->axWindows();
    if (!windows) {
        TKLOG_AT(LogCategory::accessibility, LogType::error, kFunction, "axWindows - No windows");
        return nullptr;
    }
    // An empty window list returns null without a log line.
    if (windows->empty()) return nullptr;

    const auto action = static_cast<std::int64_t>(actionRule->action());
    // Every window of the application at once: what each new collapsed
    // window asks about the others is answered from the batch.
    TuckBatch batch(pid);
    static const std::vector<std::string> kStateAttributes = {
        platform::kAXMinimizedAttribute, platform::kAXMinimizeButtonAttribute, platform::kAXSubroleAttribute};
    auto p = platformPtr();
    std::shared_ptr<CollapsedWindow> result;
    // Windows are walked from the end of the list to its start, so result ends up as the collapsed
    // window of the earliest listed window that was tucked.
    for (auto it = windows->rbegin(); it != windows->rend(); ++it) {
        const auto& window = *it;
        OverlayWindow::advanceProgress();
        if (auto current = kit::Application::shared().currentEvent(); current && p && p->input) {
            const kit::Point at = current->locationInWindow();
            p->input->post(p->input->makeMouseEvent(platform::EventType::null, at, platform::MouseButton::left));
        }

        // The three attributes are read in one request. A failed read is logged and its window
        // skipped; an empty answer is skipped without a log line.
        auto values = window.attributes(kStateAttributes);
        if (values.failed()) {
            TKLOG_AT(LogCategory::accessibility, LogType::error, kFunction,
                     "Could not get attribute: " + platform::axErrorName(values.error()));
            continue;
        }
        if (!values) continue;
        auto minimized = values->find(platform::kAXMinimizedAttribute);
        // A window whose minimised value is missing or is not a boolean is skipped, and so is a
        // window that is already minimised.
        if (minimized == values->end() || !minimized->second.asBool()) continue;
        if (*minimized->second.asBool()) continue;
        auto button = values->find(platform::kAXMinimizeButtonAttribute);
        auto subrole = values->find(platform::kAXSubroleAttribute);
        const std::string* subroleText = subrole == values->end() ? nullptr : subrole->second.asString();
        const bool standard = subroleText && (*subroleText == platform::kAXStandardWindowSubrole ||
                                              *subroleText == platform::kAXDialogSubrole);
        // Only a standard window or a dialog that has a minimise button is tucked. A standard
        // window without the button, for example, is logged and skipped.
        if (button == values->end() || !standard) {
            TKLOG_AT(LogCategory::accessibility, LogType::error, kFunction, "Not a standard window or dialog");
            continue;
        }

        // For Dock minimising the window is only minimised: no collapsed window is made and result
        // is left unchanged.
        if (action == static_cast<std::int64_t>(ActionRuleItem::Action::minimizeToDock)) {
            window.setAttribute(platform::kAXMinimizedAttribute, platform::AXValue(true));
            continue;
        }
        auto cw = AxWindowDataController::shared().establishWindow(window, platform::kNullWindow, action);
        if (!cw) continue;
        if (!cw->axSetMinimized()) {
            // A window that refuses every way of minimising stays as it is,
            // without a collapsed window over it.
            TKLOG_AT(LogCategory::tuck, LogType::error, kFunction, "Failed to minimize window: " + cw->title());
            cw->closeWindow();
            runLoopPass();
            continue;
        }
        // A collapsed window whose real window was minimised is ordered front and layered, and it
        // gets a pass of the run loop before the next window.
        cw->orderFront();
        cw->applyWindowLayering();
        runLoopPass();
        result = cw;
    }
    return result;
}

// --- Services of the collapsed windows --------------------------------------------

void EventHandler::showOverlay(const ActionRuleItem& forActionRule, platform::WindowNumber below, int windowCount) {
    OverlayWindow::showOverlay(forActionRule, below, windowCount);
}

void EventHandler::hideAllOverlays(bool shouldDelay) { OverlayWindow::hideAllOverlays(shouldDelay); }

void EventHandler::playActionSound(SoundTag kind, const ActionRuleItem& actionRule) {
    SoundController::shared().playActionSound(kind, actionRule);
}

// The delay is narrowed from double to float for the event loop's function.
void EventHandler::delayEventLoop(double seconds) { tuckaway::delayEventLoop(float(seconds)); }

}  // namespace tuckaway
