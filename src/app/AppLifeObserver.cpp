/*
 * Keeps the program in step with the rest of the system: other applications hiding, unhiding,
 * launching and ending, screen changes, the Dock's position, the system double-click setting and
 * the event-handling settings. The register* methods install platform and defaults observers whose
 * handlers capture this. The screen, double-click, running-applications and settings observers are
 * added at most once, while the four workspace notification observers are added on every call.
 * stop(), also run by the destructor, removes them all. Each handler acts through shared
 * singletons: BaseWindowController for collapsed windows, AppInfoArrayController for
 * per-application records, OverlayWindow and ScreenGridController for screens.
 */
#include "app/AppLifeObserver.h"

#include <fmt/format.h>

#include "collapsed/BaseWindowController.h"
#include "collapsed/CollapsedWindow.h"
#include "collapsed/ImageView.h"
#include "collapsed/ScreenGridController.h"
#include "collapsed/ThumbnailLayout.h"
#include "app/UserNotifications.h"
#include "engine/EventLoop.h"
#include "kit/Bundle.h"
#include "model/AppRuleItem.h"
#include "engine/OverlayWindow.h"
#include "kit/UserDefaults.h"
#include "model/AppInfo.h"
#include "model/AppInfoArrayController.h"
#include "model/AxWindowData.h"
#include "model/EventTap.h"
#include "model/Environment.h"
#include "model/Logger.h"
#include "model/RangedSettings.h"
#include "platform/Accessibility.h"
#include "platform/Platform.h"
#include "platform/Screens.h"
#include "platform/System.h"
#include "ui/Application.h"

namespace tuckaway {

// Name of a position for the log; a value outside the four cases falls back to "dockOnBottom".
std::string_view dockPositionName(DockPosition position) {
    switch (position) {
        case DockPosition::dockOnBottom: return "dockOnBottom";
        case DockPosition::dockOnLeft: return "dockOnLeft";
        case DockPosition::dockOnRight: return "dockOnRight";
        case DockPosition::dockOnTop: return "dockOnTop";
    }
    return "dockOnBottom";
}

// Reads "orientation" from the Dock's own persistent defaults domain. It answers "bottom" when
// that domain is missing or the key holds no text. Otherwise it answers the stored text unchanged,
// which may be something other than top, left or right. Each outcome is logged.
std::string dockOrientation() {
    static constexpr const char* kFunction = "dockOrientation()";
    TKLOG_AT(LogCategory::application, LogType::info, kFunction, "\u2713 started");
    auto domain = kit::UserDefaults::standard().persistentDomain("com.apple.dock");
    if (!domain) {
        TKLOG_AT(LogCategory::application, LogType::info, kFunction, "Dock UserDefaults are nil. Returning 'bottom'.");
        return "bottom";
    }
    // A value that is not text tells nothing about the Dock: taken as missing.
    const auto* orientation = kit::stringIn(*domain, "orientation");
    if (!orientation) {
        TKLOG_AT(LogCategory::application, LogType::info, kFunction,
                 "Dock UserDefaults - No key named 'orientation'. Returning 'bottom'.");
        return "bottom";
    }
    TKLOG_AT(LogCategory::application, LogType::info, kFunction, "dockOrientation: " + *orientation);
    return *orientation;
}

// Maps the orientation text onto a DockPosition: "top", "left" and "right" choose those sides, and
// anything else, e.g. "bottom" or an unexpected word, leaves dockOnBottom.
DockPosition locateDockPosition() {
    static constexpr const char* kFunction = "locateDockPosition()";
    TKLOG_AT(LogCategory::application, LogType::info, kFunction, "\u2713 started");
    const std::string orientation = dockOrientation();
    DockPosition position = DockPosition::dockOnBottom;
    if (orientation == "top") position = DockPosition::dockOnTop;
    else if (orientation == "left") position = DockPosition::dockOnLeft;
    else if (orientation == "right") position = DockPosition::dockOnRight;
    TKLOG_AT(LogCategory::application, LogType::info, kFunction,
             "Dock position: " + std::string(dockPositionName(position)));
    return position;
}

// Answers the pid of the notification's application, or -1 when it carries none. It logs the
// notification name, the bundle identifier ("nil" when absent) and the pid.
pid_t processIdentifier(const platform::WorkspaceNotification& notification) {
    const auto& app = notification.application;
    const pid_t pid = app ? app->processIdentifier() : -1;
    TKLOG_AT(LogCategory::application, LogType::info, "processIdentifier(fromNotification:)",
             fmt::format("{} {} {}", notification.name,
                         app ? app->bundleIdentifier().value_or("nil") : std::string("nil"), pid));
    return pid;
}

// True unless the system's "AppleActionOnDoubleClick" is exactly the text "None", so a missing or
// non-text value counts as enabled; e.g. "Minimize" gives true, "None" gives false.
bool readSysDoubleClickSetting() {
    const auto value = kit::UserDefaults::standard().object("AppleActionOnDoubleClick");
    const auto* text = value ? value->asString() : nullptr;
    return !(text && *text == "None");
}

// Decides whether a newly launched application gets a record. That needs a rule for the pid, and
// either the event-tap handling or default handling while the ranged setting
// "eventHandlingDefault" is 0. With no rule, or any other handling, the answer is false.
bool launchedApplicationNeedsRecord(pid_t pid) {
    const auto rule = AppRuleItem::appRuleItemForProcess(pid);
    if (!rule) return false;
    switch (rule->eventHandling()) {
        case AppRuleItem::eventHandlingEventTap: return true;
        case AppRuleItem::eventHandlingDefault:
            return rangedInteger("eventHandlingDefault") == 0;
        default: return false;
    }
}

// Removing every observer here keeps the platform and the defaults from calling a handler that
// captured this after destruction.
AppLifeObserver::~AppLifeObserver() { stop(); }

// Filters workspace notifications: no application (pid -1), a non-positive pid or our own process
// answers nullopt, so the handlers ignore our own hiding, unhiding and ending.
std::optional<pid_t> AppLifeObserver::otherProcess(const platform::WorkspaceNotification& notification) {
    const pid_t pid = processIdentifier(notification);
    if (pid <= 0) return std::nullopt;
    auto p = platformPtr();
    if (p && p->system && pid == p->system->processIdentifier()) return std::nullopt;
    return pid;
}

// Each notification name is paired with a pointer to its member handler, and the lambda calls it
// on this. Without a workspace nothing is registered.
void AppLifeObserver::registerWorkspaceObservers() {
    auto p = platformPtr();
    if (!p || !p->workspace) return;
    auto& workspace = *p->workspace;
    using Handler = void (AppLifeObserver::*)(const platform::WorkspaceNotification&);
    for (auto [name, handler] : {std::pair<const char*, Handler>{platform::kActiveSpaceDidChangeNotification,
                                                                 &AppLifeObserver::activeSpaceDidChange},
                                 {platform::kDidHideApplicationNotification, &AppLifeObserver::didHide},
                                 {platform::kDidTerminateApplicationNotification, &AppLifeObserver::didTerminate},
                                 {platform::kDidUnhideApplicationNotification, &AppLifeObserver::didUnhide}}) {
        workspaceObservers_.push_back(workspace.addObserver(
            name, [this, handler](const platform::WorkspaceNotification& n) { (this->*handler)(n); }));
    }
    if (!runningApplicationsObserver_)
        runningApplicationsObserver_ = workspace.addRunningApplicationsObserver(
            [this](const platform::RunningApplicationsChange& change) { runningApplicationsDidChange(change); });
}

// A change of the appearance preference re-reads the double-click setting with fromNotification
// true. The direct call reads it once now, which can only post the startup misconfiguration
// warning.
void AppLifeObserver::registerDoubleClickObserver() {
    auto p = platformPtr();
    if (p && p->system && !doubleClickObserver_)
        doubleClickObserver_ = p->system->addDistributedObserver(
            platform::kAppearancePreferenceChangedNotification,
            [this](const platform::DistributedNotification&) { observeDoubleClickMinimize(true); });
    observeDoubleClickMinimize(false);
}

// Refreshes the cached position; didChangeScreenParameters also re-reads it after each screen
// change.
void AppLifeObserver::readDockPosition() { dockPosition_ = locateDockPosition(); }

void AppLifeObserver::registerScreenObserver() {
    auto p = platformPtr();
    if (!p || !p->screens || screenObserver_) return;
    screenObserver_ = p->screens->addScreenParametersObserver([this] { didChangeScreenParameters(); });
}

// The defaults' configuration number is remembered so that stop() removes these observers only
// from the configuration they were added to. A change to either key makes the registry update its
// event taps, and a change to an equal value is ignored.
void AppLifeObserver::registerEventHandlingObserver() {
    if (!eventHandlingObservers_.empty()) return;
    auto& defaults = kit::UserDefaults::standard();
    eventHandlingConfiguration_ = defaults.configurationNumber();
    for (const char* key : {"eventHandlingDefault", "appRules"})
        eventHandlingObservers_.push_back(defaults.addObserver(key, this, [](const kit::DefaultsChange& change) {
            if (change.newValue == change.oldValue) return;
            AppInfoArrayController::shared().updateEventTaps();
        }));
}

// Removes each observer and resets or clears its id, so a second call (an explicit stop, then the
// destructor) finds nothing left to remove. If the defaults' configuration number has changed
// since registration, the settings observer ids are only dropped.
void AppLifeObserver::stop() {
    auto& defaults = kit::UserDefaults::standard();
    if (eventHandlingConfiguration_ == defaults.configurationNumber())
        for (auto id : eventHandlingObservers_) defaults.removeObserver(id);
    eventHandlingObservers_.clear();
    auto p = platformPtr();
    if (p && p->workspace)
        for (auto id : workspaceObservers_) p->workspace->removeObserver(id);
    workspaceObservers_.clear();
    if (p && p->workspace && runningApplicationsObserver_)
        p->workspace->removeRunningApplicationsObserver(*runningApplicationsObserver_);
    runningApplicationsObserver_.reset();
    if (p && p->system && doubleClickObserver_) p->system->removeDistributedObserver(*doubleClickObserver_);
    doubleClickObserver_.reset();
    if (p && p->screens && screenObserver_) p->screens->removeScreenParametersObserver(*screenObserver_);
    screenObserver_.reset();
}

void AppLifeObserver::activeSpaceDidChange(const platform::WorkspaceNotification&) {
    TKLOG_AT(LogCategory::notification, LogType::info, "activeSpaceDidChange(notification:)",
             "NSWorkspace.activeSpaceDidChangeNotification");
}

// Orders out, without closing, every collapsed window whose accessibility data has the hidden
// application's pid; didUnhide brings them back through BaseWindowController.
void AppLifeObserver::didHide(const platform::WorkspaceNotification& notification) {
    const auto pid = otherProcess(notification);
    if (!pid) return;
    for (auto& cw : BaseWindowController::shared().allCollapsedWindows()) {
        if (!cw->axData() || cw->axData()->axPID() != *pid) continue;
        // A thumbnail's name label goes with it (a pending fade-in too).
        if (auto view = std::dynamic_pointer_cast<ImageView>(cw->childContentView())) view->closeHoverWindow();
        cw->orderOut();
    }
}

void AppLifeObserver::didUnhide(const platform::WorkspaceNotification& notification) {
    const auto pid = otherProcess(notification);
    if (!pid) return;
    BaseWindowController::shared().showCollapsedWindows(*pid);
}

// Searches a copy of the registry's list for the ended pid, keeping its index for removeAppInfo;
// with no record there is nothing to tidy.
void AppLifeObserver::didTerminate(const platform::WorkspaceNotification& notification) {
    const auto pid = otherProcess(notification);
    if (!pid) return;
    auto& registry = AppInfoArrayController::shared();
    const auto list = registry.appInfoArray();
    std::int64_t index = 0;
    std::shared_ptr<AppInfo> record;
    for (; index < std::int64_t(list->size()); ++index) {
        const auto& r = (*list)[std::size_t(index)];
        if (r && r->pid() == *pid) {
            record = r;
            break;
        }
    }
    if (!record) return;
    // The universal Quit has restored and closed them already.
    if (!record->didQuitInEventTap())
        for (auto& cw : BaseWindowController::shared().allCollapsedWindows())
            if (cw->axData() && cw->axData()->axPID() == *pid) cw->closeWindow();
    // The tap is stopped and the accessibility observer invalidated before the tap is cleared and
    // the record removed at the index found above.
    if (auto tap = record->eventTap()) tap->stopTap();
    if (auto observer = record->observer()) observer->invalidate();
    record->setEventTap(nullptr);
    registry.removeAppInfo(index);
}

// Logs overlay and screen counts, rebuilds the screen grids only when updateOverlayWindowArray
// reports a change, re-reads the Dock position and lays the thumbnail windows out again.
void AppLifeObserver::didChangeScreenParameters() {
    auto p = platformPtr();
    const std::size_t screenCount = p && p->screens ? p->screens->screens().size() : 0;
    TKLOG_AT(LogCategory::application, LogType::info, "didChangeScreenParameters(notification:)",
             fmt::format("Overlays: {}, Screens: {}", OverlayWindow::overlayWindowArray().size(), screenCount));
    if (OverlayWindow::updateOverlayWindowArray()) ScreenGridController::shared().rebuildScreenGrids();
    const DockPosition position = locateDockPosition();
    if (dockPosition_ != position) dockPosition_ = position;
    updateThumbnailWindows();
}

// Example: one insertion brings A (rule with event-tap handling) and B (no rule). B is skipped; A
// waits 2 seconds and then gets a record, unless A ended meanwhile or observation stopped.
void AppLifeObserver::runningApplicationsDidChange(const platform::RunningApplicationsChange& change) {
    // Ends arrive through didTerminate.
    if (change.kind != platform::RunningApplicationsChange::Kind::insertion) return;
    // Copied: the wait below runs the main loop, and with it other handlers.
    const auto applications = change.applications;
    for (const auto& app : applications) {
        if (!app) continue;
        // Each application's need is checked before any wait, using the rules as they stand at
        // that moment.
        const pid_t pid = app->processIdentifier();
        if (!launchedApplicationNeedsRecord(pid)) continue;
        // Gives the application time to make its windows; each qualifying
        // application of one change waits in turn.
        delayEventLoop(2);
        // Observation ended meanwhile (Tuckaway quit): nothing more to do.
        if (!runningApplicationsObserver_) return;
        // The application may have quit during the wait: no record for it.
        if (app->isTerminated()) continue;
        AppInfoArrayController::shared().establishAppInfo(pid);
    }
}

// Reads the system setting and stores it in every case. Unless "disableMisconfigWarnings" is on,
// an enabled setting posts a warning, with different text at startup and after a preference
// change. A disabled setting posts a success notice only after a change.
void AppLifeObserver::observeDoubleClickMinimize(bool fromNotification) {
    const bool enabled = readSysDoubleClickSetting();
    TKLOG_AT(LogCategory::application, LogType::info, "observeDoubleClickMinimize(notification:)",
             std::string("Sys Prefs - Double-click enabled = ") + (enabled ? "YES" : "NO"));
    if (!kit::UserDefaults::standard().boolForKey("disableMisconfigWarnings")) {
        if (enabled) {
            postUserNotification(
                "Configuration Warning", kit::localized("Configuration Warning!", "Config warning"),
                fromNotification
                    ? kit::localized("'Double-click a window's title bar' is ENABLED. To Disable, Check the box - then uncheck it.",
                                     "Double-click sys pref change notification")
                    : kit::localized("'Double-click a window's title bar' needs to be disabled in System Preferences.",
                                     "Double-click misconfiguration notification"));
        } else if (fromNotification) {
            postUserNotification("Configuration Warning", kit::localized("Configuration Success", "Config success"),
                                 kit::localized("The System Preference setting is correct", "Config correct"));
        }
    }
    sysDoubleClickEnabled_ = enabled;
}

}  // namespace tuckaway
