/*
 * Builds and maintains the record of one running application. create() gathers the application's
 * accessibility element, observer, bundle data, rule and mouse tap, then registers notifications
 * on the application and on each tuckable window. The per-window add and remove methods share the
 * record's observer and handle the same set of notifications, so a window that was added can be
 * removed symmetrically. The rule is the one member guarded by a mutex. The effective-value
 * methods fall back to ranged settings when there is no rule or its value is 0.
 */
#include "model/AppInfo.h"

#include <fmt/format.h>

#include <filesystem>

#include "kit/UserDefaults.h"
#include "model/AccessibilityError.h"
#include "model/AppInfoError.h"
#include "model/ApplicationDelegate.h"
#include "model/Environment.h"
#include "model/EventTapDelegate.h"
#include "model/Logger.h"
#include "model/ProcessUtils.h"
#include "model/RangedSettings.h"

namespace tuckaway {

namespace {

// Trailing slashes are stripped first, because the stem of a path ending in '/' is empty. For
// example, "/Applications/Mail.app/" becomes "/Applications/Mail.app", whose stem is "Mail". A
// bare "/" stays one character and yields "".
std::string lastComponentWithoutExtension(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    if (path.empty()) return "";
    return std::filesystem::path(path).stem().string();
}

// Minimised (the boolean true, or anything but the boolean false), or not a
// standard window or dialog, or without a minimise button: not followed.
bool isTuckableWindow(const platform::AXAttributeMap& values) {
    auto button = values.find(platform::kAXMinimizeButtonAttribute);
    auto minimized = values.find(platform::kAXMinimizedAttribute);
    auto subrole = values.find(platform::kAXSubroleAttribute);
    // A window that lacks any one of the three attributes is not tuckable.
    if (button == values.end() || minimized == values.end() || subrole == values.end()) return false;
    if (!minimized->second.asBool() || *minimized->second.asBool()) return false;
    auto* s = subrole->second.asString();
    return s && (*s == platform::kAXStandardWindowSubrole || *s == platform::kAXDialogSubrole);
}

// Built once and shared by create() and axWindows(), so both read the same three attributes in a
// single request per window.
const std::vector<std::string>& windowStateAttributes() {
    static const std::vector<std::string> names = {platform::kAXMinimizeButtonAttribute,
                                                   platform::kAXMinimizedAttribute, platform::kAXSubroleAttribute};
    return names;
}

}  // namespace

// Passkey is private, so only members such as create() can name it. This lets make_shared call a
// public constructor that outsiders still cannot use.
AppInfo::AppInfo(Passkey) {}

AppInfo::~AppInfo() { TKLOG_DEINIT(); }

std::string AppInfo::tapStatus() const {
    // Both a missing tap and a tap without a port report "no tap".
    auto port = eventTap_ ? eventTap_->eventTapPort() : nullptr;
    if (!port) return "no tap";
    return port->isEnabled() ? "enabled" : "disabled";
}

kit::Value AppInfo::valueForKey(std::string_view key) const {
    // An absent optional is returned as a Null value, not as an empty text.
    auto text = [](const std::optional<std::string>& s) { return s ? kit::Value(*s) : kit::Value(); };
    if (key == "appTitle") return appTitle_;
    if (key == "pid") return pid_ ? kit::Value(*pid_) : kit::Value();
    if (key == "executableName") return text(executableName_);
    if (key == "localizedName") return text(localizedName_);
    if (key == "nameAtPath") return text(nameAtPath_);
    if (key == "bundleIdString") return text(bundleIdString_);
    if (key == "bundlePath" || key == "bundlePathString") return text(bundlePathString_);
    if (key == "versionString") return text(versionString_);
    if (key == "tapStatus") return tapStatus();
    return {};
}

bool AppInfo::setValueForKey(std::string_view key, const kit::Value& value) {
    // Any other key returns false with no change. A value that is neither Null nor a string also
    // returns false, and no change notice is sent.
    if (key != "nameAtPath") return false;
    if (value.isNull()) setNameAtPath(std::nullopt);
    else if (const auto* s = value.asString()) setNameAtPath(*s);
    else return false;
    didChangeValueForKey(key);
    return true;
}

std::shared_ptr<AppInfo> AppInfo::create(pid_t processId) {
    auto& p = platform();
    auto running = runningApplication(processId);
    // This name falls back to "App Title" when the process is not found or has no localized name.
    // It also becomes the title below when the title read succeeds but gives none.
    std::string logName = running && running->localizedName() ? *running->localizedName() : "App Title";
    TKLOG_AT(LogCategory::memory, LogType::info, "init(processId:)",
             fmt::format("Localized name: {} ({})", logName, processId));

    auto element = platform::UIElement::application(p.accessibility, processId);
    if (!element) throw AppInfoError(AppInfoError::axApplicationCreationFailure);

    auto title = element->title();
    // Only a failed read throws. A successful read with no title uses logName, so a process named
    // "Mail" with no title is recorded as "Mail".
    if (title.failed()) throw AccessibilityError(title.error());
    std::string appTitle = title ? *title : logName;

    auto delegate = appDelegate();
    // A missing delegate and a refused watcher both leave observer null, and both end in
    // axObserverCreationFailure.
    auto observer = delegate ? delegate->startWatcher(*element, appTitle) : nullptr;
    if (!observer) throw AppInfoError(AppInfoError::axObserverCreationFailure);

    auto app = p.workspace->runningApplication(processId);
    if (!app) {
        // The observer that the delegate has just made and listed is given back.
        delegate->stopWatcher(observer);
        throw AppInfoError(AppInfoError::axObserverCreationFailure);
    }

    auto record = std::make_shared<AppInfo>(Passkey{});
    record->localizedName_ = app->localizedName();
    // An absent identifier becomes "". It is then taken from the bundle's CFBundleIdentifier, but
    // only while it is still empty.
    std::string bundleId = app->bundleIdentifier().value_or("");
    auto path = app->bundlePath();
    record->bundleURL_ = path;
    // These fields are set to "" rather than left absent. So description() prints nothing instead
    // of "unknown", and valueForKey gives an empty text instead of Null. Only bundleURL_ keeps
    // absence.
    record->bundlePathString_ = path.value_or("");
    record->nameAtPath_ = lastComponentWithoutExtension(path.value_or(""));
    record->executableName_ = "";
    record->versionString_ = "";
    // The bundle is opened only for a non-empty path. Otherwise the executable name and version
    // stay "".
    if (path && !path->empty()) {
        if (auto bundle = p.workspace->bundleAtPath(*path)) {
            record->executableName_ = bundle->stringValue("CFBundleExecutable").value_or("");
            record->versionString_ = bundle->stringValue("CFBundleShortVersionString").value_or("");
            if (bundleId.empty()) bundleId = bundle->stringValue("CFBundleIdentifier").value_or("");
        }
    }
    record->bundleIdString_ = bundleId;
    record->pid_ = processId;
    record->appTitle_ = appTitle;

    auto rule = AppRuleItem::appRuleItemForProcess(processId);
    // The rule's own title-bar height wins; without a rule the system height is used.
    record->titleBarHeight_ = rule ? double(rule->titlebarHeight()) : double(systemTitleBarHeight());
    record->appRuleItem_ = std::move(rule);
    record->axApplication_ = *element;
    record->observer_ = observer;

    // The tap is always created but started only under event-tap handling. A start failure is
    // logged, and the record is still returned with its tap stopped.
    record->eventTap_ = EventTap::create(processId, 6, mouseEventTapDelegate());
    if (record->effectiveEventHandling() == AppRuleItem::eventHandlingEventTap) {
        try {
            record->eventTap_->startTap();
        } catch (const std::exception& e) {
            TKLOG_AT(LogCategory::eventtap, LogType::error, "init(processId:)",
                     fmt::format("Failed to start tap. Error: {}", e.what()));
        }
    }

    // Window-created is registered before the window list is read, so a window opened in between
    // is still reported through the notification.
    record->addWindowCreatedNotifications(*element);

    auto windows = element->elementsAttribute(platform::kAXWindowsAttribute);
    // When the list cannot be read, the record is returned with no per-window notifications.
    if (windows.failed()) {
        TKLOG_AT(LogCategory::eventtap, LogType::error, "init(processId:)",
                 "appElement has no windows. Error: " + platform::axErrorName(windows.error()));
        return record;
    }
    if (!windows) return record;
    for (auto& window : *windows) {
        auto values = window.attributes(windowStateAttributes());
        // One window's failed read ends the loop, so later windows get no notifications.
        // axWindows() instead skips such a window and carries on.
        if (values.failed()) {
            TKLOG_AT(LogCategory::eventtap, LogType::error, "init(processId:)",
                     "appElement has no windows. Error: " + platform::axErrorName(values.error()));
            return record;
        }
        if (values && isTuckableWindow(*values)) record->addWindowNotifications(window);
    }
    return record;
}

std::shared_ptr<AppRuleItem> AppInfo::appRuleItem() const {
    // The lock is needed because event-tap threads call this. The copy made under the lock keeps
    // the rule alive after a concurrent swap.
    std::lock_guard lock(ruleMutex_);
    return appRuleItem_;
}

void AppInfo::setAppRuleItem(std::shared_ptr<AppRuleItem> rule) {
    std::lock_guard lock(ruleMutex_);
    // After the swap, the previous rule sits in the parameter. The parameter is destroyed after
    // the lock_guard, so the old rule is released outside the lock.
    appRuleItem_.swap(rule);
}

// A rule value of 3 gives 3. A rule value of 0, or no rule, defers to the setting: a setting of 1
// gives 2, and any other setting value gives 1.
static std::int64_t effective(std::int64_t ruleValue, bool hasRule, const char* defaultsKey) {
    if (hasRule && ruleValue != 0) return ruleValue;
    return rangedInteger(defaultsKey) == 1 ? 2 : 1;
}

std::int64_t AppInfo::effectiveEventHandling() const {
    auto rule = appRuleItem();
    return effective(rule ? rule->eventHandling() : 0, rule != nullptr, "eventHandlingDefault");
}

std::int64_t AppInfo::effectiveWindowLayering() const {
    auto rule = appRuleItem();
    return effective(rule ? rule->windowLayering() : 0, rule != nullptr, "windowLayeringDefault");
}

std::optional<std::vector<platform::UIElement>> AppInfo::axWindows() const {
    TKLOG(LogCategory::accessibility, LogType::info, "axWindows() For: " + appTitle_);
    // For Books only the focused window is returned, without the tuckable check applied to other
    // applications.
    if (bundleIdString_ && *bundleIdString_ == "com.apple.iBooksX") {
        if (axApplication_.isNull()) {
            TKLOG(LogCategory::accessibility, LogType::info, "axApplication is nil or no windows");
            return std::nullopt;
        }
        auto focused = axApplication_.elementAttribute(platform::kAXFocusedWindowAttribute);
        // A failed focused-window read returns absent without logging.
        if (focused.failed()) return std::nullopt;
        if (!focused) {
            TKLOG(LogCategory::accessibility, LogType::info, "axApplication is nil or no windows");
            return std::nullopt;
        }
        return std::vector<platform::UIElement>{*focused};
    }
    if (axApplication_.isNull()) {
        TKLOG(LogCategory::accessibility, LogType::info, "axApplication is nil or no windows");
        return std::nullopt;
    }
    auto windows = axApplication_.elementsAttribute(platform::kAXWindowsAttribute);
    if (windows.failed()) {
        TKLOG(LogCategory::accessibility, LogType::error, "axWindows() - " + platform::axErrorName(windows.error()));
        return std::nullopt;
    }
    if (!windows) {
        TKLOG(LogCategory::accessibility, LogType::info, "axApplication is nil or no windows");
        return std::nullopt;
    }
    std::vector<platform::UIElement> out;
    for (auto& window : *windows) {
        auto values = window.attributes(windowStateAttributes());
        if (values.failed()) {
            TKLOG(LogCategory::accessibility, LogType::error,
                  "Could not get Multiple attributes " + platform::axErrorName(values.error()));
            // Here a failed read skips only that window and logs it, unlike in create().
            continue;
        }
        if (values && isTuckableWindow(*values)) out.push_back(window);
    }
    return out;
}

// The titles are compared exactly, so any other spelling still takes title changes.
bool AppInfo::takesTitleChanges() const { return appTitle_ != "Console" && appTitle_ != "Xcode"; }

void AppInfo::addWindowNotifications(const platform::UIElement& uiWindowElement) const {
    auto fail = [&](platform::AXError error) {
        TKLOG(LogCategory::accessibility, LogType::error,
              fmt::format("Could not add notifications to: [{}]: {}", uiWindowElement.description(),
                          platform::axErrorName(error)));
    };
    // fail returns void, so this both logs and ends the call.
    if (!observer_) return fail(platform::AXError::invalidUIElementObserver);
    // The destruction watch runs first, and its failure does not stop the other registrations.
    watchWindowDestruction(uiWindowElement, true);
    if (takesTitleChanges()) {
        auto e = observer_->addNotification(uiWindowElement.ref(), platform::kAXTitleChangedNotification);
        // A failed title-change registration returns before deminiaturised is tried.
        if (e != platform::AXError::success) return fail(e);
    }
    auto e = observer_->addNotification(uiWindowElement.ref(), platform::kAXWindowDeminiaturizedNotification);
    if (e != platform::AXError::success) fail(e);
}

void AppInfo::watchWindowDestruction(const platform::UIElement& uiWindowElement, bool watch) const {
    // This dereferences observer_ without a check. Both callers return earlier when it is null.
    const auto e = watch ? observer_->addNotification(uiWindowElement.ref(), platform::kAXUIElementDestroyedNotification)
                         : observer_->removeNotification(uiWindowElement.ref(),
                                                         platform::kAXUIElementDestroyedNotification);
    // Registered already (the record's start and the tuck both register a
    // window), or never: nothing to tell.
    if (e == platform::AXError::success || e == platform::AXError::notificationAlreadyRegistered ||
        e == platform::AXError::notificationNotRegistered)
        return;
    TKLOG(LogCategory::accessibility, LogType::error,
          fmt::format("Could not {} the destruction of: [{}]: {}", watch ? "watch" : "stop watching",
                      uiWindowElement.description(), platform::axErrorName(e)));
}

void AppInfo::removeWindowNotifications(const platform::UIElement& uiWindowElement) const {
    auto fail = [&](platform::AXError error) {
        TKLOG(LogCategory::accessibility, LogType::error,
              fmt::format("Could not remove notifications from: [{}]: {}", uiWindowElement.description(),
                          platform::axErrorName(error)));
    };
    if (!observer_) return fail(platform::AXError::invalidUIElementObserver);
    watchWindowDestruction(uiWindowElement, false);
    // Mirrors addWindowNotifications: applications whose windows never had
    // title changes registered only give back the deminiaturised one.
    if (takesTitleChanges()) {
        auto e = observer_->removeNotification(uiWindowElement.ref(), platform::kAXTitleChangedNotification);
        if (e != platform::AXError::success) return fail(e);
    }
    auto e = observer_->removeNotification(uiWindowElement.ref(), platform::kAXWindowDeminiaturizedNotification);
    if (e != platform::AXError::success) fail(e);
}

void AppInfo::addWindowCreatedNotifications(const platform::UIElement& appElement) const {
    // A missing observer is logged as invalidUIElementObserver, just like a refused registration.
    auto e = observer_ ? observer_->addNotification(appElement.ref(), platform::kAXWindowCreatedNotification)
                       : platform::AXError::invalidUIElementObserver;
    if (e != platform::AXError::success)
        TKLOG(LogCategory::accessibility, LogType::error,
              fmt::format("Could not add windowCreated notification to: [{}]: {}", appElement.description(),
                          platform::axErrorName(e)));
}

std::string AppInfo::description() const {
    auto text = [](const std::optional<std::string>& s) { return s ? *s : std::string("unknown"); };
    // A missing pid prints as 0. An absent text prints as "unknown", while an empty one prints as
    // nothing.
    return fmt::format("AppInfo: {}({}):{}:{}:{}", appTitle_, pid_.value_or(0), text(versionString_),
                       text(executableName_), text(bundleIdString_));
}

}  // namespace tuckaway
