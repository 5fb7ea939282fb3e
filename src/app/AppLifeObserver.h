#pragma once
// Follows the other applications and the screens for the application
// delegate:
// - an application hidden orders its collapsed windows out, unhidden orders
//   them front again;
// - an application that ends closes its collapsed windows (unless the
//   universal Quit has already restored them), loses its tap and observer,
//   and its record is dropped;
// - a change of the screens brings the overlays in step, rebuilds the
//   thumbnail grids when the overlays changed, reads the Dock's position
//   again and lays the thumbnails out again;
// - an application launched while we run gets its record (and so its event
//   tap) 2 seconds after it joined the list, when its rule selects the event
//   tap, directly or through "eventHandlingDefault"; other applications get
//   theirs when first needed;
// - a change of "eventHandlingDefault" or "appRules" restarts the event taps;
// - the system's title-bar double-click setting ("AppleActionOnDoubleClick")
//   is read at start-up and at each change, with a configuration warning
//   while it is on (unless "disableMisconfigWarnings").
// Notifications about our own process are ignored.
//
// Main thread only: every handler is called on the main run loop.

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Identifiers.h"
#include "platform/Workspace.h"

namespace tuckaway {

// Where the Dock sits on its screen.
enum class DockPosition { dockOnBottom, dockOnLeft, dockOnRight, dockOnTop };
std::string_view dockPositionName(DockPosition position);

// The "orientation" text of the Dock's settings domain ("com.apple.dock");
// "bottom" when the domain or the key is missing, and when the value is not
// text.
std::string dockOrientation();
// dockOrientation() as a DockPosition: "top", "left", "right", anything else
// bottom.
DockPosition locateDockPosition();

// The pid of the application a workspace notification is about; -1 when it
// names none.
pid_t processIdentifier(const platform::WorkspaceNotification& notification);

// True unless the system's global "AppleActionOnDoubleClick" is the text
// "None"; missing, or not text, counts as true.
bool readSysDoubleClickSetting();

// Whether an application launched while we run needs its record at once: it
// has a rule, and that rule selects the event tap (event handling 1), or
// leaves it to "eventHandlingDefault" (0) which selects the tap (0).
bool launchedApplicationNeedsRecord(pid_t pid);

class AppLifeObserver {
public:
    AppLifeObserver() = default;
    ~AppLifeObserver();
    AppLifeObserver(const AppLifeObserver&) = delete;
    AppLifeObserver& operator=(const AppLifeObserver&) = delete;

    // Observes the workspace: active space, hidden, terminated, unhidden
    // applications, then the list of running applications.
    void registerWorkspaceObservers();
    // Observes the system's title-bar double-click setting, then checks it
    // once (start-up).
    void registerDoubleClickObserver();
    // Reads the Dock position (start-up).
    void readDockPosition();
    // Observes the screens' parameters.
    void registerScreenObserver();
    // Observes the settings that choose each application's event handling
    // ("eventHandlingDefault", "appRules"): a change by any way (a pane, a
    // reset, a write from outside) restarts the taps (updateEventTaps).
    void registerEventHandlingObserver();
    // Removes every observation (the end of the session).
    void stop();

    std::optional<DockPosition> dockPosition() const { return dockPosition_; }
    // The system's title-bar double-click setting as last read; false before
    // the first check.
    bool sysDoubleClickEnabled() const { return sysDoubleClickEnabled_; }

    // The handlers, as the observations call them.
    void activeSpaceDidChange(const platform::WorkspaceNotification& notification);
    void didHide(const platform::WorkspaceNotification& notification);
    void didUnhide(const platform::WorkspaceNotification& notification);
    void didTerminate(const platform::WorkspaceNotification& notification);
    void didChangeScreenParameters();
    void runningApplicationsDidChange(const platform::RunningApplicationsChange& change);
    // `fromNotification` is false for the check at start-up.
    void observeDoubleClickMinimize(bool fromNotification);

private:
    // The pid of a notification when it names another application than ours.
    static std::optional<pid_t> otherProcess(const platform::WorkspaceNotification& notification);

    std::vector<platform::ObserverId> workspaceObservers_;
    std::optional<platform::ObserverId> screenObserver_;
    std::optional<platform::ObserverId> runningApplicationsObserver_;
    std::optional<platform::ObserverId> doubleClickObserver_;
    std::vector<std::uint64_t> eventHandlingObservers_;
    std::uint64_t eventHandlingConfiguration_ = 0;  // of the user defaults they were added to
    std::optional<DockPosition> dockPosition_;
    bool sysDoubleClickEnabled_ = false;
};

}  // namespace tuckaway
