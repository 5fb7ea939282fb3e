#pragma once
// The workspace: running applications (ours included), installed application
// bundles and their icons, launching, and the workspace notifications.
//
// Threads: queries (everything that only reads) may be made from any thread.
// Actions (activate, hide, unhide, terminate, launch, open, setting our
// activation policy) and adding or removing observers are for the main thread.
// Notifications, list changes and completions are delivered on the main run
// loop, never inside the call that caused them.
//
// Timing: activate, hide and unhide change the application's state (and its
// windows) before they return; their notifications follow later. terminate()
// ends the application after a short delay on the process clock (a main-loop
// timer), then the list change and kDidTerminateApplicationNotification follow.
// A launch inserts the application into the list later, then its list change
// and kDidLaunchApplicationNotification follow. In each pair the list change
// comes first.
//
// Our own application is in the list too. Changes of its state made from
// outside (the user clicks one of our windows, the desktop hides us) reach us
// through the same notifications with currentApplication() as the application.
//
// Paths of bundles and executables are the desktop's paths, not necessarily
// files on this machine: read bundles through bundleAtPath(), not the file
// system.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/Bitmap.h"
#include "kit/Value.h"
#include "platform/Identifiers.h"
#include "platform/Result.h"

namespace platform {

enum class ActivationPolicy : int {
    regular = 0,     // Dock icon and menu bar
    accessory = 1,   // no Dock icon; may show windows
    prohibited = 2,  // background only
};

// Bits of RunningApplication::activate().
inline constexpr std::uint32_t kActivateAllWindows = 1;
inline constexpr std::uint32_t kActivateIgnoringOtherApps = 2;

// Bits of the launch calls.
inline constexpr std::uint32_t kLaunchWithoutActivation = 0x200;
inline constexpr std::uint32_t kLaunchAsync = 0x10000;  // the default behaviour
inline constexpr std::uint32_t kLaunchAndHide = 0x100000;
inline constexpr std::uint32_t kLaunchDefault = kLaunchAsync;

// One running (or just terminated) process as the workspace sees it. The
// workspace hands out one object per process, so two references denote the
// same process exactly when they are the same object. Getters read the live
// state.
class RunningApplication {
public:
    virtual ~RunningApplication() = default;

    virtual pid_t processIdentifier() const = 0;
    virtual std::optional<std::string> bundleIdentifier() const = 0;
    virtual std::optional<std::string> localizedName() const = 0;
    // The path of the bundle URL ("/Applications/TextEdit.app"); absent for a
    // process without a bundle.
    virtual std::optional<std::string> bundlePath() const = 0;
    virtual std::optional<std::string> executablePath() const = 0;
    virtual ActivationPolicy activationPolicy() const = 0;
    virtual bool isHidden() const = 0;
    virtual bool isActive() const = 0;
    virtual bool isFinishedLaunching() const = 0;
    virtual bool isTerminated() const = 0;
    virtual std::optional<kit::Date> launchDate() const = 0;
    // The application's icon; a generic application icon when it has none.
    virtual std::shared_ptr<const kit::Bitmap> icon() const = 0;

    // Makes it the active (frontmost) application; options are the
    // kActivate... bits. False when it has terminated or cannot be activated
    // (a prohibited policy, or a fault of the desktop).
    virtual bool activate(std::uint32_t options) = 0;
    // False when it has terminated or refuses.
    virtual bool hide() = 0;
    virtual bool unhide() = 0;
    // Asks it to quit. False when the request cannot be delivered (terminated
    // already, or the process does not take the request). A delivered request
    // ends it after a short delay, unless the application declines to quit,
    // in which case it keeps running.
    virtual bool terminate() = 0;
    // Ends it at once (the list change and notification still come later).
    virtual bool forceTerminate() = 0;
};

using RunningApplicationPtr = std::shared_ptr<RunningApplication>;

// An installed application bundle: its path and information dictionary.
struct AppBundle {
    std::string path;
    kit::Dictionary infoDictionary;

    // The dictionary's string under `key`, absent when missing or not a string.
    std::optional<std::string> stringValue(std::string_view key) const {
        if (auto* s = kit::stringIn(infoDictionary, key)) return *s;
        return std::nullopt;
    }
    std::optional<std::string> bundleIdentifier() const { return stringValue("CFBundleIdentifier"); }
};

// Names of workspace notifications.
inline constexpr const char* kDidLaunchApplicationNotification = "NSWorkspaceDidLaunchApplicationNotification";
inline constexpr const char* kDidTerminateApplicationNotification = "NSWorkspaceDidTerminateApplicationNotification";
inline constexpr const char* kDidHideApplicationNotification = "NSWorkspaceDidHideApplicationNotification";
inline constexpr const char* kDidUnhideApplicationNotification = "NSWorkspaceDidUnhideApplicationNotification";
inline constexpr const char* kDidActivateApplicationNotification = "NSWorkspaceDidActivateApplicationNotification";
inline constexpr const char* kDidDeactivateApplicationNotification = "NSWorkspaceDidDeactivateApplicationNotification";
inline constexpr const char* kActiveSpaceDidChangeNotification = "NSWorkspaceActiveSpaceDidChangeNotification";

struct WorkspaceNotification {
    std::string name;
    // The application concerned (the user info's application entry); null for
    // kActiveSpaceDidChangeNotification.
    RunningApplicationPtr application;
};

// A change of the running-applications list, in the manner of a key-value
// observation of it: kind 2 for insertions (new value: the applications
// added), kind 3 for removals (old value: the applications removed).
struct RunningApplicationsChange {
    enum class Kind : int { insertion = 2, removal = 3 };
    Kind kind = Kind::insertion;
    std::vector<RunningApplicationPtr> applications;
};

struct OpenConfiguration {
    bool activates = true;
    bool hides = false;
};

class Workspace {
public:
    virtual ~Workspace() = default;

    // Every running application, ours included, in launch order.
    virtual std::vector<RunningApplicationPtr> runningApplications() const = 0;
    // The application that receives key events; null when there is none.
    virtual RunningApplicationPtr frontmostApplication() const = 0;
    // Our own process.
    virtual RunningApplicationPtr currentApplication() const = 0;
    // The running application with that pid; null when none (also once it
    // has been removed from the list).
    virtual RunningApplicationPtr runningApplication(pid_t pid) const = 0;

    // Switches our own application's policy (agent mode). False when refused.
    virtual bool setActivationPolicy(ActivationPolicy policy) = 0;

    // Installed bundles. The path of the installed application with that
    // bundle identifier (the first one found), or absent.
    virtual std::optional<std::string> pathForApplication(std::string_view bundleIdentifier) const = 0;
    // The bundle at a path, or absent when there is none there.
    virtual std::optional<AppBundle> bundleAtPath(std::string_view path) const = 0;
    // The icon the desktop shows for a file or bundle; a generic icon when
    // nothing is known about the path. Never null.
    virtual std::shared_ptr<const kit::Bitmap> iconForFile(std::string_view path) const = 0;

    // Opens a file or folder at a path as a double-click in the file manager
    // would: a folder opens in the file manager (a window of it comes
    // forward, a new one when none shows it, and the file manager becomes
    // active). False when nothing there can be opened.
    virtual bool openFile(std::string path) = 0;

    // Launches the application bundle at a path, or brings it forward when it
    // runs already. Returns at once; `completion` runs on the main run loop
    // with the application once it has finished launching, or with the
    // reason of a failure.
    using OpenCompletion = std::function<void(Result<RunningApplicationPtr>)>;
    virtual void openApplication(std::string path, OpenConfiguration configuration, OpenCompletion completion) = 0;
    // The older, synchronous form: starts the application at a path with
    // kLaunch... options and answers its (not yet finished launching) object,
    // or the already running one, or the reason of a failure.
    virtual Result<RunningApplicationPtr> launchApplicationAtPath(std::string path, std::uint32_t options) = 0;
    // Starts the installed application with that bundle identifier. False
    // when none is installed or it cannot be started.
    virtual bool launchApplicationWithBundleIdentifier(std::string bundleIdentifier, std::uint32_t options) = 0;

    // Workspace notifications of one name (empty: every name), until removed.
    using NotificationHandler = std::function<void(const WorkspaceNotification&)>;
    virtual ObserverId addObserver(std::string name, NotificationHandler handler) = 0;
    virtual void removeObserver(ObserverId id) = 0;

    // Changes of runningApplications(), until removed.
    using RunningApplicationsHandler = std::function<void(const RunningApplicationsChange&)>;
    virtual ObserverId addRunningApplicationsObserver(RunningApplicationsHandler handler) = 0;
    virtual void removeRunningApplicationsObserver(ObserverId id) = 0;
};

}  // namespace platform
