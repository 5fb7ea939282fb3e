#include "app/AppLifeObserver.h"

#include <fmt/format.h>

#include "collapsed/BaseWindowController.h"
#include "collapsed/CollapsedWindow.h"
#include "collapsed/ScreenGridController.h"
#include "collapsed/ThumbnailLayout.h"
#include "engine/OverlayWindow.h"
#include "kit/UserDefaults.h"
#include "model/AppInfo.h"
#include "model/AppInfoArrayController.h"
#include "model/AxWindowData.h"
#include "model/EventTap.h"
#include "model/Environment.h"
#include "model/Logger.h"
#include "platform/Accessibility.h"
#include "platform/Platform.h"
#include "platform/Screens.h"
#include "platform/System.h"
#include "ui/Application.h"

namespace tuckaway {

std::string_view dockPositionName(DockPosition position) {
    switch (position) {
        case DockPosition::dockOnBottom: return "dockOnBottom";
        case DockPosition::dockOnLeft: return "dockOnLeft";
        case DockPosition::dockOnRight: return "dockOnRight";
        case DockPosition::dockOnTop: return "dockOnTop";
    }
    return "dockOnBottom";
}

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

pid_t processIdentifier(const platform::WorkspaceNotification& notification) {
    const auto& app = notification.application;
    const pid_t pid = app ? app->processIdentifier() : -1;
    TKLOG_AT(LogCategory::application, LogType::info, "processIdentifier(fromNotification:)",
             fmt::format("{} {} {}", notification.name,
                         app ? app->bundleIdentifier().value_or("nil") : std::string("nil"), pid));
    return pid;
}

AppLifeObserver::~AppLifeObserver() { stop(); }

std::optional<pid_t> AppLifeObserver::otherProcess(const platform::WorkspaceNotification& notification) {
    const pid_t pid = processIdentifier(notification);
    if (pid <= 0) return std::nullopt;
    auto p = platformPtr();
    if (p && p->system && pid == p->system->processIdentifier()) return std::nullopt;
    return pid;
}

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
}

void AppLifeObserver::readDockPosition() { dockPosition_ = locateDockPosition(); }

void AppLifeObserver::registerScreenObserver() {
    auto p = platformPtr();
    if (!p || !p->screens || screenObserver_) return;
    screenObserver_ = p->screens->addScreenParametersObserver([this] { didChangeScreenParameters(); });
}

void AppLifeObserver::stop() {
    auto p = platformPtr();
    if (p && p->workspace)
        for (auto id : workspaceObservers_) p->workspace->removeObserver(id);
    workspaceObservers_.clear();
    if (p && p->screens && screenObserver_) p->screens->removeScreenParametersObserver(*screenObserver_);
    screenObserver_.reset();
}

void AppLifeObserver::activeSpaceDidChange(const platform::WorkspaceNotification&) {
    TKLOG_AT(LogCategory::notification, LogType::info, "activeSpaceDidChange(notification:)",
             "NSWorkspace.activeSpaceDidChangeNotification");
}

void AppLifeObserver::didHide(const platform::WorkspaceNotification& notification) {
    const auto pid = otherProcess(notification);
    if (!pid) return;
    for (auto& cw : BaseWindowController::shared().allCollapsedWindows())
        if (cw->axData() && cw->axData()->axPID() == *pid) cw->orderOut();
}

void AppLifeObserver::didUnhide(const platform::WorkspaceNotification& notification) {
    const auto pid = otherProcess(notification);
    if (!pid) return;
    BaseWindowController::shared().showCollapsedWindows(*pid);
}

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
    if (auto tap = record->eventTap()) tap->stopTap();
    if (auto observer = record->observer()) observer->invalidate();
    record->setEventTap(nullptr);
    registry.removeAppInfo(index);
}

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

}  // namespace tuckaway
