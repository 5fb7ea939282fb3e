#pragma once
// The record of one running application that the program tracks: its process
// id, names, bundle data and version, title-bar height, accessibility element
// and observer, Minimize menu item, mouse event tap and application rule.
//
// create() connects the application to the program: it obtains the
// application's accessibility observer from the application delegate,
// registers window-created on the application and title-changed plus
// deminiaturised on each of its standard windows, and creates the mouse tap,
// starting it when the application's event handling is the event tap.
//
// Threads: made, changed and released on the main thread. Event taps read a
// record's pid(), appTitle() and appRuleItem() on their own threads: the
// first two never change, the rule is swapped as a whole.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kit/KeyValueCoding.h"
#include "model/AppRuleItem.h"
#include "model/EventTap.h"
#include "platform/Accessibility.h"
#include "platform/UIElement.h"

namespace tuckaway {

class AppInfo : public kit::KeyValueCoding {
    struct Passkey {};

public:
    // The record of a running process. Throws AppInfoError
    // (axApplicationCreationFailure, axObserverCreationFailure) or, when the
    // application's title cannot be read, an AccessibilityError with that
    // read's error.
    static std::shared_ptr<AppInfo> create(pid_t processId);

    explicit AppInfo(Passkey);
    ~AppInfo() override;
    AppInfo(const AppInfo&) = delete;
    AppInfo& operator=(const AppInfo&) = delete;

    std::optional<pid_t> pid() const { return pid_; }
    const std::string& appTitle() const { return appTitle_; }
    double titleBarHeight() const { return titleBarHeight_; }
    const std::optional<std::string>& executableName() const { return executableName_; }
    const std::optional<std::string>& localizedName() const { return localizedName_; }
    const std::optional<std::string>& nameAtPath() const { return nameAtPath_; }
    void setNameAtPath(std::optional<std::string> value) { nameAtPath_ = std::move(value); }
    const std::optional<std::string>& bundleIdString() const { return bundleIdString_; }
    const std::optional<std::string>& bundlePathString() const { return bundlePathString_; }
    // The location of the application's bundle (its path); absent without one.
    const std::optional<std::string>& bundleURL() const { return bundleURL_; }
    const std::optional<std::string>& versionString() const { return versionString_; }

    const std::optional<platform::UIElement>& axMinimizeMenuElement() const { return axMinimizeMenuElement_; }
    void setAxMinimizeMenuElement(std::optional<platform::UIElement> element) {
        axMinimizeMenuElement_ = std::move(element);
    }
    bool isAdobeApp() const { return isAdobeApp_; }
    bool didQuitInEventTap() const { return didQuitInEventTap_; }
    void setDidQuitInEventTap(bool value) { didQuitInEventTap_ = value; }

    const platform::UIElement& axApplication() const { return axApplication_; }
    const std::shared_ptr<platform::AXObserver>& observer() const { return observer_; }
    const std::shared_ptr<EventTap>& eventTap() const { return eventTap_; }
    void setEventTap(std::shared_ptr<EventTap> tap) { eventTap_ = std::move(tap); }

    // The rule in force; any thread.
    std::shared_ptr<AppRuleItem> appRuleItem() const;
    void setAppRuleItem(std::shared_ptr<AppRuleItem> rule);

    // The rule's value when it is not 0, else 2 when the integer setting
    // ("eventHandlingDefault", "windowLayeringDefault") is 1 and 1 otherwise.
    std::int64_t effectiveEventHandling() const;
    std::int64_t effectiveWindowLayering() const;

    // The windows that can be tucked (Books: its focused window only); absent
    // when they cannot be read.
    std::optional<std::vector<platform::UIElement>> axWindows() const;

    // Title changed (not for "Console" and "Xcode") and deminiaturised on one
    // window, on the record's observer; the first failure is logged and ends
    // the operation. Apart from these two, the window's destruction is
    // registered (and removed) on its own, so that a tucked window closed by
    // its application takes its collapsed window with it.
    void addWindowNotifications(const platform::UIElement& uiWindowElement) const;
    void removeWindowNotifications(const platform::UIElement& uiWindowElement) const;
    void addWindowCreatedNotifications(const platform::UIElement& appElement) const;

    // "AppInfo: <title>(<pid>):<version>:<executable>:<bundle id>".
    std::string description() const;

    // "no tap" without a tap or its port, else "enabled" or "disabled" as the
    // system reports the tap.
    std::string tapStatus() const;

    // Key-value access by name (main thread): "appTitle", "pid" (integer),
    // "executableName", "localizedName", "nameAtPath", "bundleIdString",
    // "bundlePath" (the bundle's path, also as "bundlePathString"),
    // "versionString" and "tapStatus"; an absent value and an unknown key
    // read as Null. Only "nameAtPath" is written (a text, or Null for none).
    kit::Value valueForKey(std::string_view key) const override;
    bool setValueForKey(std::string_view key, const kit::Value& value) override;

private:
    bool takesTitleChanges() const;
    // Registers (or removes) the window's destruction on the observer.
    void watchWindowDestruction(const platform::UIElement& uiWindowElement, bool watch) const;

    std::optional<pid_t> pid_;
    std::string appTitle_;
    double titleBarHeight_ = 27;
    std::optional<std::string> executableName_;
    std::optional<std::string> localizedName_;
    std::optional<std::string> nameAtPath_;
    std::optional<std::string> bundleIdString_;
    std::optional<std::string> bundlePathString_;
    std::optional<std::string> bundleURL_;
    std::optional<std::string> versionString_;
    std::optional<platform::UIElement> axMinimizeMenuElement_;
    bool isAdobeApp_ = false;
    bool didQuitInEventTap_ = false;
    platform::UIElement axApplication_;
    std::shared_ptr<platform::AXObserver> observer_;
    std::shared_ptr<EventTap> eventTap_;

    mutable std::mutex ruleMutex_;
    std::shared_ptr<AppRuleItem> appRuleItem_;
};

}  // namespace tuckaway
