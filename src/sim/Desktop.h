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

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <string>
#include <vector>

#include "kit/Bitmap.h"
#include "kit/Geometry.h"
#include "kit/UserDefaults.h"
#include "kit/Value.h"
#include "platform/AXError.h"
#include "platform/AppEvent.h"
#include "platform/Event.h"
#include "platform/OwnWindow.h"
#include "platform/Identifiers.h"
#include "platform/Screens.h"
#include "platform/System.h"
#include "platform/WindowInfo.h"
#include "platform/Workspace.h"
#include "sim/MenuBarState.h"

namespace sim {

using platform::SpaceId;
using platform::WindowNumber;

// A window button (close, minimise, zoom, full screen).
// Pressing an enabled button acts; AXEnabled answers `reportedEnabled` when
// set (an application whose buttons report themselves disabled yet work),
// else `enabled`.
struct Button {
    bool present = true;
    bool enabled = true;
    std::optional<bool> reportedEnabled;
    bool reportsEnabled() const { return reportedEnabled.value_or(enabled); }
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
    // The items after the last separator are the application's window titles
    // (command "window:<number>"), kept in step with its windows.
    bool listsWindows = false;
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
    // Reads of attributes of the window's parts fail: part name ("titleText",
    // "toolbar", "closeButton", "minimizeButton", "zoomButton",
    // "fullScreenButton", "content") -> attribute -> error.
    std::map<std::string, std::map<std::string, platform::AXError, std::less<>>, std::less<>> failingPartAttributes;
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
    // Ordered in (applications' windows always are; ours once ordered in).
    bool orderedIn = true;
    // Our windows join the current space when ordered in from off the screen.
    bool everOrderedIn = false;
    platform::WindowSharingState sharingState = platform::WindowSharingState::readOnly;
    // The frame before a zoom, restored by the next zoom.
    std::optional<kit::Rect> unzoomedFrame;
    SpaceId space = platform::kAllSpaces;
    Button closeButton, minimizeButton, zoomButton, fullScreenButton;
    // A toolbar below the title bar (height 0: none).
    double toolbarHeight = 0;
    // Colour of the content area, 0xAARRGGBB.
    std::uint32_t contentColor = 0xFFFFFFFF;
    // The content's role (AXGroup, AXScrollArea, AXTextArea ...) and how many
    // nested groups lie inside it, each inset by kContentNestingInset.
    std::string contentRole = "AXScrollArea";
    int contentDepth = 1;
    WindowFaults faults;

    // Our own windows (registered through the window server).
    bool own = false;
    // A child (a sheet) stands directly above its parent in the stack and
    // goes with it; the children stand front to back.
    WindowNumber parent = platform::kNullWindow;
    std::vector<WindowNumber> children;
    bool ignoresMouseEvents = false;
    bool opaque = true;
    bool hasShadow = true;
    std::shared_ptr<const kit::Bitmap> content;
    std::function<std::shared_ptr<const kit::Bitmap>()> contentProvider;
    // Told of a frame that the server gave the window (bottom-left).
    std::function<void(const kit::Rect&)> frameHandler;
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
    // Windows a launched instance opens (titled "Untitled", "Untitled 2" ...).
    int windowsOnLaunch = 1;
    platform::ActivationPolicy policy = platform::ActivationPolicy::regular;
    std::optional<std::string> identifier() const {
        if (auto* s = kit::stringIn(info, "CFBundleIdentifier")) return *s;
        return std::nullopt;
    }
    // The name a launched instance takes: the display name, else the bundle
    // name, else the folder's name without ".app".
    std::string displayName() const {
        if (auto* s = kit::stringIn(info, "CFBundleDisplayName")) return *s;
        if (auto* s = kit::stringIn(info, "CFBundleName")) return *s;
        auto slash = path.find_last_of('/');
        std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
        if (name.size() > 4 && name.ends_with(".app")) name.resize(name.size() - 4);
        return name;
    }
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

// Insets of nested content groups, points on each side.
inline constexpr double kContentNestingInset = 4;
// The height of the menu bar on screen 0, and the Dock's thickness.
inline constexpr double kMenuBarHeight = 24;
inline constexpr double kDockThickness = 64;


class Desktop;

// The system Library folder of the simulated machine: the one under our resources.
std::string defaultSystemLibraryPath();

// "file:///a/My%20Folder" (or "file://localhost/a/...") -> "/a/My Folder";
// empty when it is no file URL or its escapes are broken.
std::string pathOfFileURL(std::string_view url);
// The name the Finder shows for a path: its last component ("/" for the root).
std::string displayNameOfPath(std::string_view path);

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
    std::map<std::string, std::string> toolOutputs;  // "path" or "path arg1 arg2" -> canned output
    std::optional<std::string> localeCollatorIdentifier = std::string("en_US");
    std::map<std::string, std::string> loginItems;   // name -> path
    std::map<std::int64_t, std::string> finderWindowPaths;  // window number -> folder
    // The system's Library folder on this machine (its Sounds folder holds
    // the system sounds).
    std::string systemLibraryPath = defaultSystemLibraryPath();

    // The active application at start; absent: the owner of the frontmost
    // standard window.
    std::optional<pid_t> activePid;
    // The Dock's edge ("bottom", "left", "right"); written to "com.apple.dock"
    // as "orientation" when that domain is given.
    std::string dockOrientation = "bottom";
    // Delays of the desktop's later deliveries (process clock seconds):
    // accessibility notifications, workspace notifications, screen changes,
    // and the time a launched application takes to finish launching.
    double notificationDelay = 0.01;
    double launchDelay = 0.1;
};

// One element of the accessibility trees the desktop models. Keys are values;
// the desktop hands out one id per key for as long as it runs.
enum class ElementKind : int {
    systemWide,
    application,
    window,
    titleText,
    toolbar,
    closeButton,
    minimizeButton,
    zoomButton,
    fullScreenButton,
    content,      // index: nesting level (0 the content itself, 1.. nested groups)
    menuBar,
    menuBarItem,  // index: menu
    menu,         // index: menu
    menuItem,     // index: menu, sub: item (window items: sub -1 and window set)
    switcherList, // the Dock's switcher list
    switcherItem, // the selected button of the switcher
};

struct ElementKey {
    ElementKind kind = ElementKind::systemWide;
    pid_t pid = 0;
    WindowNumber window = platform::kNullWindow;
    int index = 0;
    int sub = 0;
    friend auto operator<=>(const ElementKey&, const ElementKey&) = default;
};

// Handlers kept by the desktop for its later deliveries. Each list is guarded
// by its own mutex, so handlers may add and remove handlers.
template <class Handler>
class HandlerList {
public:
    std::uint64_t add(Handler h) {
        std::lock_guard l(mutex_);
        auto id = next_++;
        items_.emplace(id, std::make_shared<Handler>(std::move(h)));
        return id;
    }
    void remove(std::uint64_t id) {
        std::lock_guard l(mutex_);
        items_.erase(id);
    }
    bool contains(std::uint64_t id) const {
        std::lock_guard l(mutex_);
        return items_.count(id) != 0;
    }
    // The handlers as they stand, in the order they were added.
    std::vector<std::pair<std::uint64_t, std::shared_ptr<Handler>>> snapshot() const {
        std::lock_guard l(mutex_);
        return {items_.begin(), items_.end()};
    }

private:
    mutable std::mutex mutex_;
    std::map<std::uint64_t, std::shared_ptr<Handler>> items_;
    std::uint64_t next_ = 1;
};

// The simulated desktop. See the comment at the top of this file for locking.
//
// Raw accessors (app(), window(), stack(), screens() ...) need the lock held
// by the caller: `auto l = desktop.lock();`. Actions (minimizeWindow() ...)
// take the lock themselves and must be called without it, on the main
// thread; their notifications are delivered later() on the main run loop.
class Desktop {
public:
    // The largest process id: one below the top of pid_t, so counting on
    // from any id never overflows. Launched applications take the next free
    // id up to it, then again from the bottom.
    static constexpr pid_t kMaxPid = std::numeric_limits<pid_t>::max() - 1;

    explicit Desktop(DesktopDescription description);
    ~Desktop();
    Desktop(const Desktop&) = delete;
    Desktop& operator=(const Desktop&) = delete;

    // A desktop whose global settings and persistent domains have been
    // written into kit::UserDefaults::standard() (see publishDefaults).
    static std::shared_ptr<Desktop> create(DesktopDescription description);

    // Writes the description's global defaults into the global domain (over
    // what is there) and its persistent domains; a known system domain that
    // the description lacks ("com.apple.dock") is removed.
    void publishDefaults(kit::UserDefaults& defaults) const;

    std::unique_lock<std::mutex> lock() const { return std::unique_lock<std::mutex>(mutex_); }

    // Settings fixed at construction: no lock needed.
    double doubleClickInterval() const { return config_.doubleClickInterval; }
    double doubleClickDistance() const { return config_.doubleClickDistance; }
    double tapTimeout() const { return config_.tapTimeout; }
    bool hotKeysAvailable() const { return config_.hotKeysAvailable; }
    // Convenience reads that take the lock themselves (call them WITHOUT it).
    kit::Rect screen0Frame() const {
        auto l = lock();
        return mainScreenFrame();
    }

    // --- Raw state, lock held -------------------------------------------------
    // Whether the desktop knows the path (absolute, without a trailing "/")
    // as a folder: "/", a Finder window's folder, and every folder that holds
    // a window's document, a Finder window's folder or an installed bundle.
    bool isFolder(std::string_view path) const;
    Application* app(pid_t pid);
    const Application* app(pid_t pid) const;
    Window* window(WindowNumber number);
    const Window* window(WindowNumber number) const;
    // Running applications in launch order (launched ones once they have
    // finished launching; terminated ones removed).
    const std::vector<pid_t>& launchOrder() const { return launchOrder_; }
    // Every application ever seen, terminated ones included.
    const std::map<pid_t, Application>& applications() const { return apps_; }
    const std::map<WindowNumber, Window>& windows() const { return windows_; }
    // Every window, ours included, front to back, levels respected.
    const std::vector<WindowNumber>& stack() const { return stack_; }
    const std::vector<platform::Screen>& screens() const { return screens_; }
    // Screen 0's frame (the zero rectangle while there is no screen).
    kit::Rect mainScreenFrame() const;
    const std::vector<platform::Space>& spaces() const { return spaces_; }
    SpaceId currentSpace() const { return currentSpace_; }
    platform::OperatingSystemVersion osVersion() const { return config_.osVersion; }
    // The system version from now on (title-bar heights follow it).
    void setOsVersion(platform::OperatingSystemVersion version) {
        auto l = lock();
        config_.osVersion = version;
    }
    double titleBarHeight() const { return config_.osVersion.titleBarHeight(); }
    pid_t ourPid() const { return config_.ourPid; }
    // The Dock's process, 0 when the desktop has none.
    pid_t dockPid() const;
    const Switcher& switcher() const { return config_.switcher; }
    pid_t activePid() const { return activePid_; }
    void setActivePidRaw(pid_t pid) { activePid_ = pid; }
    // Where key events go: the Dock while its switcher shows, else the active
    // application.
    pid_t keyTargetPid() const;
    kit::Point pointer() const { return pointer_; }  // bottom-left
    void setPointer(kit::Point bottomLeft) { pointer_ = bottomLeft; }
    std::uint64_t modifierFlags() const { return modifierFlags_; }
    void setModifierFlags(std::uint64_t flags) { modifierFlags_ = flags; }
    const std::vector<InstalledBundle>& bundles() const { return bundles_; }
    const InstalledBundle* bundleAtPath(std::string_view path) const;
    const InstalledBundle* bundleWithIdentifier(std::string_view identifier) const;
    // Everything else of the description (fault knobs, system information,
    // login items ...). applications/windows/bundles/screens are moved out
    // into the live state above.
    DesktopDescription& config() { return config_; }
    const DesktopDescription& config() const { return config_; }

    // Whether a window shows: not closed, ordered in, not minimised, its
    // application not hidden or terminated, and on the current space.
    bool isOnScreen(const Window& w) const;
    bool isOnScreen(WindowNumber n) const;
    // The parts of an application window (own windows: title bar and buttons
    // empty, content the whole frame).
    WindowParts parts(const Window& w) const;
    // The frontmost on-screen window containing a global top-left point,
    // skipping our windows that ignore mouse events; with `below` set, only
    // windows behind that one. kNullWindow when none.
    WindowNumber hitTest(kit::Point topLeft, WindowNumber below = platform::kNullWindow) const;
    // Coordinates against screen 0.
    kit::Point toTopLeft(kit::Point bottomLeft) const;
    kit::Point toBottomLeft(kit::Point topLeft) const;
    kit::Rect toTopLeft(const kit::Rect& bottomLeft) const;
    kit::Rect toBottomLeft(const kit::Rect& topLeft) const;

    // The application's focused window: its first window that is not
    // minimised and lies on the current space (unless another is set), also
    // while the application is hidden; kNullWindow when none.
    WindowNumber focusedWindowOf(const Application& a) const;

    // Element ids: one per key, never reused.
    std::uint64_t elementId(const ElementKey& key);
    std::optional<ElementKey> elementKey(std::uint64_t id) const;
    // Errors injected at run time for one element's attribute.
    void injectAXErrorRaw(std::uint64_t elementId, std::string attribute, platform::AXError error);
    std::optional<platform::AXError> injectedAXError(std::uint64_t elementId, std::string_view attribute) const;

    // --- Actions (main thread, lock NOT held) ---------------------------------
    // Each returns false when it did nothing (unknown window, fault ...).
    bool minimizeWindow(WindowNumber n);
    // Brings a minimised window back from the Dock in front of the others;
    // with `activates`, its application becomes active too (a click on the
    // Dock does that; the accessibility attribute does not).
    bool deminiaturizeWindow(WindowNumber n, bool activates = false);
    bool raiseWindow(WindowNumber n);
    bool closeWindow(WindowNumber n);
    bool moveWindow(WindowNumber n, kit::Point topLeft);
    bool resizeWindow(WindowNumber n, kit::Size size);
    bool zoomWindow(WindowNumber n);
    // Opens a window (frame in top-left coordinates) in front of the
    // application's others; kNullWindow when there is no such application.
    WindowNumber openWindow(pid_t pid, std::optional<std::string> title, kit::Rect topLeftFrame);
    bool retitleWindow(WindowNumber n, std::optional<std::string> title);
    bool focusWindow(WindowNumber n);
    // Opens a file or folder as a double-click in the Finder does: a folder
    // comes forward in the Finder window that shows it, else in a new Finder
    // window titled with its name (its folder known to the script bridge),
    // and the Finder becomes active. False for anything else (a document, a
    // path the desktop does not know as a folder, no Finder running).
    bool openFile(std::string_view path);
    bool activate(pid_t pid, std::uint32_t options = 0);
    // Hiding or quitting the active application passes the turn on: see
    // passTurnLaterLocked (nothing is active until the notices have arrived).
    bool hide(pid_t pid);
    bool unhide(pid_t pid);
    // Asks the application to quit: false when the request cannot be
    // delivered; a delivered request ends it after its quitDelay unless it
    // refuses. Our own application, while it has a terminate handler
    // (platform::SystemUI), gets the request on the main run loop and
    // decides for itself.
    bool terminate(pid_t pid);
    bool forceTerminate(pid_t pid);
    // A log-out: every running application but the Dock is asked to quit
    // (terminate), in launch order. Lock NOT held.
    void logOut();
    // Launches the bundle at a path or with an identifier (or brings the
    // running instance forward). The pid, or absent when there is no such
    // bundle. The new application joins the list after launchDelay.
    std::optional<pid_t> launch(std::string_view pathOrIdentifier, bool activates = true, bool hides = false);
    // Presses an item of an application's menu (by titles, or by position).
    bool pressMenuItem(pid_t pid, std::string_view menu, std::string_view item);
    bool pressMenuItemAt(pid_t pid, std::size_t menu, std::size_t item);
    // Presses a window's title-bar button as the window does it (close,
    // minimise, zoom, full screen): false when the button is absent or
    // disabled; a fault may make it do nothing.
    enum class ButtonKind { close, minimize, zoom, fullScreen };
    bool pressButton(WindowNumber n, ButtonKind button);
    // A key press reaching an application, as the application takes it:
    // Command-N opens a window, Command-M minimises, Command-W closes the
    // focused window, Command-Q quits. Recorded in recorded().keyPresses.
    void applicationKeyPress(pid_t pid, std::uint16_t keyCode, std::uint64_t flags);
    void setAccessibilityTrusted(bool trusted);
    // The person switches to another space: the desktop's own choice there
    // comes forward (chooseApplicationLocked: the application last active on
    // that space while it shows a window there, else the owner of the
    // front-most window at the normal level, that window brought in front);
    // with neither the active application stays. False when there is no such
    // space.
    bool switchSpace(SpaceId id);
    // Adds a screen (bottom-left frame); answers its index.
    std::size_t addScreen(kit::Rect bottomLeftFrame);
    bool removeScreen(std::size_t index);
    bool moveScreen(std::size_t index, kit::Rect bottomLeftFrame);
    bool showSwitcher(std::string name);
    void hideSwitcher();
    // The switcher goes and the application it selects (by name) comes
    // forward with all its windows, shown again when hidden, as releasing
    // Command does; false when the switcher does not show.
    bool chooseInSwitcher();
    void setOSVersion(platform::OperatingSystemVersion v);
    // Changes a global setting as the system's preferences would: written
    // into the global domain of kit::UserDefaults::standard(); a change of
    // "AppleActionOnDoubleClick" posts the distributed notification
    // "AppleNoRedisplayAppearancePreferenceChanged".
    void setGlobalDefault(const std::string& key, kit::Value value);
    // Posts a distributed notification (later).
    void postDistributed(platform::DistributedNotification n);
    // The title-bar double-click of an application window, as the window
    // does it: follows "AppleActionOnDoubleClick" ("Minimize", "Maximize",
    // "None"; absent: "Maximize").
    void titleBarDoubleClicked(WindowNumber n);
    void injectAXError(std::uint64_t elementId, std::string attribute, platform::AXError error);

    // Our own windows (lock NOT held).
    WindowNumber addOwnWindow(const platform::OwnWindowConfiguration& configuration);
    void orderOwnWindow(WindowNumber n, platform::WindowOrderingMode mode, WindowNumber relativeTo);
    // platform::OwnWindow::orderFrontOnItsSpace.
    void orderOwnWindowOnItsSpace(WindowNumber n);
    void removeOwnWindow(WindowNumber n);
    // Makes `child` a child window of `parent` (kNullWindow: frees it);
    // answers whether it took (platform::OwnWindow::setParentWindow).
    bool setOwnWindowParent(WindowNumber child, WindowNumber parent);
    // Changes an own window's entry under the lock (restacks when the level changed).
    void updateOwnWindow(WindowNumber n, const std::function<void(Window&)>& change);

    // --- Later ------------------------------------------------------------
    // A one-shot timer on the main run loop (process clock), `delay` seconds
    // from now; ties run in the order scheduled. Dropped when the desktop has
    // gone. Any thread.
    void later(double delay, std::function<void()> work);
    // Whether work scheduled by later() has yet to run: a change of the
    // desktop whose notices have not reached the applications. Any thread.
    bool hasPendingDeliveries() const { return pendingDeliveries_->load() > 0; }

    // --- Handlers of the later deliveries ---------------------------------
    // Accessibility: window kNullWindow for the application's own
    // notifications; for AXWindowCreated the window is the new one.
    using AXHandler = std::function<void(pid_t pid, WindowNumber window, const std::string& notification)>;
    HandlerList<AXHandler> axHandlers;
    // Workspace notifications by name; pid 0 for the space change.
    using WorkspaceHandler = std::function<void(const std::string& name, pid_t pid)>;
    HandlerList<WorkspaceHandler> workspaceHandlers;
    using RunningListHandler =
        std::function<void(platform::RunningApplicationsChange::Kind kind, const std::vector<pid_t>& pids)>;
    HandlerList<RunningListHandler> runningListHandlers;
    HandlerList<std::function<void()>> screenHandlers;
    using DistributedHandler = std::function<void(const platform::DistributedNotification&)>;
    HandlerList<DistributedHandler> distributedHandlers;
    // Input (kept for sim-input's services): global monitors with their
    // masks, and our application's event handler.
    struct GlobalMonitor {
        platform::EventMask mask = 0;
        std::function<void(const platform::AppEvent&)> handler;
    };
    HandlerList<GlobalMonitor> globalMonitors;
    void setApplicationEventHandler(std::function<void(const platform::AppEvent&)> handler);
    std::function<void(const platform::AppEvent&)> applicationEventHandler() const;

    // Images of windows, filled in by the renderer: (rectangle, list options,
    // relative window, image options, pixels per point when a scale is asked
    // for) -> image. Empty: createImage answers null.
    using ImageMaker = std::function<std::shared_ptr<const kit::Bitmap>(
        std::optional<kit::Rect>, std::uint32_t, WindowNumber, std::uint32_t, std::optional<double>)>;
    ImageMaker imageMaker;

    // Records for tests and the dump (lock held). The lists keep the latest
    // kMaxRecorded entries.
    static constexpr std::size_t kMaxRecorded = 4096;
    struct Recorded {
        std::vector<std::string> axPosts;          // "<pid>/<window>/<name>" in order posted
        std::vector<std::string> keyPresses;       // "<pid>:<keycode>:<flags hex>" as applications took them
        std::map<std::int64_t, kit::Dictionary> finderWindowOptions;  // the options each Finder window holds
        std::vector<std::string> played;           // sound files in the order played
        int trustPrompts = 0;
        int beeps = 0;

        // Appends to one of the lists, dropping its older half when full.
        static void append(std::vector<std::string>& list, std::string entry) {
            if (list.size() >= kMaxRecorded)
                list.erase(list.begin(), list.begin() + std::ptrdiff_t(kMaxRecorded / 2));
            list.push_back(std::move(entry));
        }
    };
    Recorded& recorded() { return recorded_; }

    // Our application's part of the menu bar and the Dock's reopen (lock held; SimMenuBar.h).
    MenuBarState menuBar;
    const Recorded& recorded() const { return recorded_; }

private:
    // Under the lock.
    void restack(WindowNumber n, bool front);
    // Orders a window's group (its top-most parent with every child above
    // it) in front of or behind the others of its level, or directly above
    // or below another window's group.
    void insertInStack(WindowNumber n, platform::WindowOrderingMode mode, WindowNumber relativeTo);
    void removeFromStack(WindowNumber n);
    // The window a child goes with in the stack: its top-most parent (the
    // window itself when it has none).
    WindowNumber stackRoot(WindowNumber n) const;
    // A root and its children, front to back as they stand: the children
    // (each before its own parent) first, the root last.
    std::vector<WindowNumber> stackGroup(WindowNumber root) const;
    // The level that places a window: its root's.
    std::int32_t stackLevel(WindowNumber n) const;
    // Every on-screen window of the application comes in front of the
    // others of its level, in the order they stand.
    void bringApplicationForwardLocked(pid_t pid);
    void syncWindowMenus(Application& a);
    void postAX(pid_t pid, WindowNumber window, const std::string& name, bool silent = false);
    void postWorkspace(const std::string& name, pid_t pid);
    void postRunningList(platform::RunningApplicationsChange::Kind kind, std::vector<pid_t> pids);
    void postScreens();
    void activateLocked(pid_t pid, std::uint32_t options, bool post);
    // The desktop's own choice of the application to come forward, made
    // when the turn passes without the person choosing: a switch of spaces,
    // the active application hidden or quitting (`leaving`, 0 for a switch).
    // The application last active on the current space (besides the one
    // leaving), while it shows a window here — of any activation policy but
    // prohibited, so an accessory application counts; else the owner of the
    // front-most window of this space at the normal level whose application
    // can be active. Windows above the normal level, panels, windows on
    // every space, overlays that ignore the mouse and the Dock never decide;
    // nor does what no longer shows (a hidden or ended application's
    // windows). `window` is that front-most window when the second rule
    // chose. {0, 0}: none.
    struct TurnChoice {
        pid_t pid = 0;
        WindowNumber window = platform::kNullWindow;
    };
    TurnChoice chooseApplicationLocked(pid_t leaving) const;
    // The active application `leaving` is hidden or quits. First it resigns
    // (answers whether it was active); nothing is active until the desktop's
    // notices of the change have reached the applications. Then, scheduled
    // after those notices so that what the applications put away with it
    // (our strips of a hidden application's windows) no longer shows, the
    // desktop's own choice comes forward, else the Finder, else nothing —
    // unless something was made active meanwhile.
    bool resignActiveLocked(pid_t leaving);
    void passTurnLaterLocked(pid_t leaving);
    // The active application is the one last active on the current space.
    void noteActiveOnCurrentSpaceLocked();
    // The person goes to space `to` and the change is posted.
    void leaveSpaceLocked(SpaceId to);
    // Whether the application shows a window (not an overlay) on the current
    // space.
    bool showsWindowOnCurrentSpaceLocked(pid_t pid) const;
    // The tracking of menus ends: the application switcher shows (0), or the
    // turn passes to `forward`. The Dock's open menu closes, and so does ours
    // unless we come forward; then our application hears of it on the main
    // run loop (the closed handler, then trackingEnded).
    void endMenuTrackingLocked(pid_t forward);
    void endApplicationLocked(pid_t pid);
    void removeWindowLocked(WindowNumber n, bool post);
    bool deminiaturizeLocked(Window& w, bool activates);
    void bringToFrontLocked(Window& w);
    void recomputeVisibleFrames();
    WindowNumber newWindowNumber() { return nextWindow_++; }
    kit::Rect cascadeFrame(const Application& a) const;
    bool runMenuCommand(pid_t pid, const std::string& command);

    mutable std::mutex mutex_;
    DesktopDescription config_;
    std::map<pid_t, Application> apps_;
    std::vector<pid_t> launchOrder_;
    std::map<WindowNumber, Window> windows_;
    std::vector<WindowNumber> stack_;
    std::vector<platform::Screen> screens_;
    std::vector<platform::Space> spaces_;
    SpaceId currentSpace_ = 1;
    // The applications made active while each space was current, the most
    // recent first, each once (terminated ones removed).
    std::map<SpaceId, std::vector<pid_t>> activeOnSpace_;
    std::vector<InstalledBundle> bundles_;
    pid_t activePid_ = 0;
    kit::Point pointer_;
    std::uint64_t modifierFlags_ = 0;
    WindowNumber nextWindow_ = 1;
    pid_t nextPid_ = 2000;
    // The next free process id from nextPid_ on (lock held).
    pid_t newPid();
    std::int64_t nextScreenNumber_ = 1;
    std::map<ElementKey, std::uint64_t> elementIds_;
    std::map<std::uint64_t, ElementKey> elementKeys_;
    std::uint64_t nextElementId_ = 1;
    std::map<std::uint64_t, std::map<std::string, platform::AXError, std::less<>>> injectedErrors_;
    std::function<void(const platform::AppEvent&)> appEventHandler_;
    Recorded recorded_;
    // Dropped with the desktop: later() work checks it before running.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::shared_ptr<std::atomic<int>> pendingDeliveries_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace sim
