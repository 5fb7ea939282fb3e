#pragma once
// The simulated desktop's state: screens, spaces, the running applications
// with their windows, menus and faults, the installed bundles, the Dock's
// application switcher, our own windows, the pointer, and the one stack of
// windows that the window server orders. Every platform service of the
// simulated desktop (Sim*.h) is a thin view over one Desktop.
//
// Locking: one mutex guards the whole state. Services lock it for each call
// and never call out (callbacks, observers, the application's code) while
// holding it: what must happen later is queued with later() and runs on the
// main run loop as a timer on the process clock.
//
// Coordinates: window frames are kept in global top-left coordinates (the
// accessibility and window-list form); screens in global bottom-left
// coordinates (the window system's form). Desktop files give both in
// bottom-left coordinates; the loader converts against screen 0.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kit/Bitmap.h"
#include "kit/Geometry.h"
#include "kit/Value.h"
#include "platform/AXError.h"
#include "platform/Identifiers.h"
#include "platform/Screens.h"
#include "platform/System.h"
#include "platform/WindowInfo.h"
#include "platform/Workspace.h"

namespace sim {

using platform::SpaceId;
using platform::WindowNumber;

// A window button (close, minimise, zoom, full screen).
struct Button {
    bool present = true;
    bool enabled = true;
};

// An item of an application's menu. A separator has an empty title.
struct MenuItem {
    std::string title;
    bool separator = false;
    bool enabled = true;
    // What pressing the item does: "minimize" (the focused window goes to the
    // Dock), "close" (the focused window closes), "window:<number>" (that
    // window is focused and raised, brought back from the Dock if need be),
    // or "" (nothing).
    std::string command;
};

struct Menu {
    std::string title;  // "Window", "File", ...
    std::vector<MenuItem> items;
};

// Faults that a desktop file can switch on, so that failure paths can be shown.
struct WindowFaults {
    // Setting AXMinimized fails with cannotComplete (the button still works).
    bool refusesMinimizedAttribute = false;
    // Pressing the minimise button (or its menu item) does nothing.
    bool minimizeButtonDoesNothing = false;
    bool minimizeMenuItemDoesNothing = false;
    // Reads of these attributes fail with the given error.
    std::map<std::string, platform::AXError, std::less<>> failingAttributes;
    // Accessibility notifications this window never posts ("AXTitleChanged" ...).
    std::set<std::string, std::less<>> silentNotifications;
};

struct Window {
    WindowNumber number = platform::kNullWindow;
    pid_t pid = 0;
    // Absent: the window has no title attribute at all.
    std::optional<std::string> title;
    // AXDocument, as a URL string ("file:///Users/a/My%20File.txt").
    std::optional<std::string> document;
    // Global top-left coordinates.
    kit::Rect frame;
    kit::Size minSize{100, 60};
    kit::Size maxSize{100000, 100000};
    std::string subrole = "AXStandardWindow";  // AXDialog, AXFloatingWindow, AXSystemDialog ...
    std::int32_t level = platform::kNormalWindowLevel;
    double alpha = 1;
    bool minimized = false;
    bool closed = false;
    SpaceId space = platform::kAllSpaces;
    Button closeButton, minimizeButton, zoomButton, fullScreenButton;
    // A toolbar below the title bar (height 0: none).
    double toolbarHeight = 0;
    // Colour of the content area, 0xAARRGGBB.
    std::uint32_t contentColor = 0xFFFFFFFF;
    WindowFaults faults;

    // Our own windows (registered through the window server).
    bool own = false;
    bool ignoresMouseEvents = false;
    bool opaque = true;
    bool hasShadow = true;
    std::shared_ptr<const kit::Bitmap> content;
    std::function<std::shared_ptr<const kit::Bitmap>()> contentProvider;
};

struct Application {
    pid_t pid = 0;
    std::optional<std::string> bundleIdentifier;
    std::optional<std::string> name;
    std::optional<std::string> bundlePath;
    std::optional<std::string> executablePath;
    platform::ActivationPolicy policy = platform::ActivationPolicy::regular;
    bool hidden = false;
    bool terminated = false;
    bool finishedLaunching = true;
    kit::Date launchDate;
    // The application's windows, front to back in its own order; the first
    // visible standard window is its focused and main window.
    std::vector<WindowNumber> windows;
    // The focused window when it is not the first (a sheet, a panel ...).
    std::optional<WindowNumber> focusedWindow;
    std::vector<Menu> menuBar;
    std::uint32_t iconColor = 0xFF808080;

    // Faults and manners.
    bool accessibilityFails = false;        // its application element cannot be made
    bool refusesToQuit = false;             // a terminate request is declined
    bool ignoresTerminate = false;          // a terminate request cannot be delivered
    bool activationFails = false;
    double quitDelay = 0.2;                 // seconds from terminate() to its end
    std::map<std::string, platform::AXError, std::less<>> failingAttributes;  // of its application element
    std::set<std::string, std::less<>> silentNotifications;                   // "AXWindowCreated" ...
    // A tap on this process cannot be created.
    bool tapCreationFails = false;
};

struct InstalledBundle {
    std::string path;
    kit::Dictionary info;  // CFBundleIdentifier, CFBundleName, CFBundleShortVersionString ...
    std::uint32_t iconColor = 0xFF808080;
};

// The Dock's application switcher (Command-Tab): while shown, the Dock's
// focused element is the switcher list and the selected item names an
// application.
struct Switcher {
    bool shown = false;
    std::string selectedName;
};

// The parts of a simulated application window, in global top-left
// coordinates, for hit-testing, accessibility and drawing.
struct WindowParts {
    kit::Rect titleBar;      // the whole title-bar band
    kit::Rect titleText;     // the centred title
    kit::Rect closeButton, minimizeButton, zoomButton, fullScreenButton;  // empty when not present
    kit::Rect toolbar;       // empty when none
    kit::Rect content;
};

class Desktop;

// The desktop's description as loaded from a desktop file (JSON).
struct DesktopDescription {
    platform::OperatingSystemVersion osVersion{12, 6, 0};
    std::vector<platform::Screen> screens;
    std::vector<platform::Space> spaces;
    SpaceId currentSpace = 1;
    pid_t ourPid = 1000;
    std::string ourBundleIdentifier = "com.tuckaway.Tuckaway";
    std::string ourName = "Tuckaway";
    std::vector<Application> applications;
    std::vector<Window> windows;  // every application's windows, front to back
    std::vector<InstalledBundle> bundles;
    // Written into the global domain ("NSGlobalDomain") and other persistent
    // domains ("com.apple.dock") of the user defaults when the desktop starts.
    kit::Dictionary globalDefaults;
    std::map<std::string, kit::Dictionary> persistentDomains;
    Switcher switcher;
    bool accessibilityTrusted = true;
    bool hotKeysAvailable = true;
    // How long a tap callback may take before its tap is disabled (process clock seconds).
    double tapTimeout = 1.0;
    // Two clicks make a double click when at most this far apart in time and space.
    double doubleClickInterval = 0.5;
    double doubleClickDistance = 4;
    // System information.
    std::string platformUUID = "00000000-0000-4000-8000-000000000000";
    std::vector<std::string> macAddresses;
    std::map<std::string, kit::Value> sysctl;
    std::map<std::string, std::string> toolOutputs;  // tool path -> canned output
    std::map<std::string, std::string> loginItems;   // name -> path
    std::map<std::int64_t, std::string> finderWindowPaths;  // window number -> folder
};

}  // namespace sim
