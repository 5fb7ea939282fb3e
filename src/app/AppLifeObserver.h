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
//   again and lays the thumbnails out again.
// Notifications about our own process are ignored.
//
// Main thread only: every handler is called on the main run loop.

#include <sys/types.h>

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

class AppLifeObserver {
public:
    AppLifeObserver() = default;
    ~AppLifeObserver();
    AppLifeObserver(const AppLifeObserver&) = delete;
    AppLifeObserver& operator=(const AppLifeObserver&) = delete;

    // Observes the workspace: active space, hidden, terminated, unhidden
    // applications.
    void registerWorkspaceObservers();
    // Reads the Dock position (start-up).
    void readDockPosition();
    // Observes the screens' parameters.
    void registerScreenObserver();
    // Removes every observation (the end of the session).
    void stop();

    std::optional<DockPosition> dockPosition() const { return dockPosition_; }

    // The handlers, as the observations call them.
    void activeSpaceDidChange(const platform::WorkspaceNotification& notification);
    void didHide(const platform::WorkspaceNotification& notification);
    void didUnhide(const platform::WorkspaceNotification& notification);
    void didTerminate(const platform::WorkspaceNotification& notification);
    void didChangeScreenParameters();

private:
    // The pid of a notification when it names another application than ours.
    static std::optional<pid_t> otherProcess(const platform::WorkspaceNotification& notification);

    std::vector<platform::ObserverId> workspaceObservers_;
    std::optional<platform::ObserverId> screenObserver_;
    std::optional<DockPosition> dockPosition_;
};

}  // namespace tuckaway
