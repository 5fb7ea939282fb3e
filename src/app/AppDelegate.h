#pragma once
// The application delegate: what exists once the application has started,
// and the start-up that makes it. Launching has finished once the
// accessibility permission is granted, the settings areas have registered
// their defaults, the engine's services are installed, the local and global
// mouse monitors and the Dock's key tap run, and every running regular
// application (ours and the excluded ones left out) has its record; only
// then do taps, monitors and rule shortcuts act on events.
//
// It is also the maker of the applications' accessibility observers: a real
// window that comes back from the Dock closes its collapsed window, and a
// renamed real window renames it.
//
// Main thread only, except what ApplicationDelegate says.

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/AppLifeObserver.h"
#include "ui/ViewController.h"
#include "ui/InterfaceResource.h"
#include "ui/Menu.h"
#include "ui/SystemMenus.h"
#include "model/ApplicationDelegate.h"
#include "platform/Platform.h"

namespace kit {
class Alert;
}

namespace tuckaway {

class EventTap;
class GlobalEventMonitor;
class LocalEventMonitor;
class StatusItemController;
class WindowMenuController;
class ShellWindows;

class AppDelegate final : public ApplicationDelegate,
                          public kit::ApplicationDelegate,
                          public kit::InterfaceOwner,
                          public kit::ActionTarget,
                          public std::enable_shared_from_this<AppDelegate> {
    struct Passkey {};

public:
    // Starts the application on a platform: hands the platform to the model
    // and the logger, starts the window system on it, makes the delegate and
    // puts it into the process-wide slot, then runs launching. Answers the
    // delegate (whether launching finished is appHasFinishedLaunching()).
    static std::shared_ptr<AppDelegate> launch(std::shared_ptr<platform::Platform> platform);

    explicit AppDelegate(Passkey);
    ~AppDelegate() override;
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // What the main menus' resource makes before launching: the menus and
    // the status item's controller (awoken). A missing or damaged resource is
    // logged, and start-up then stops in an orderly way.
    void loadMainMenus();
    // Launching begins: nothing acts on events yet.
    void applicationWillFinishLaunching();
    // The start-up sequence (see the top of this file). Without accessibility
    // permission it logs "No accessibility API permission, exiting", asks our
    // own application to quit and ends there.
    void applicationDidFinishLaunching();
    // Puts the Updates scene's "Check for Updates..." item into our own
    // application menu (index 3) and titles the status menu's item 3 alike.
    void installUpdatesMenuItem();
    // Counts the launch ("launchCount" + 1) and records "App Launched".
    void countLaunch();
    // Registers the debug switches, each off.
    void registerDebugDefaults();
    // The stored shortcuts of our menus (their defaults registered) and the
    // universal Quit among them.
    static void registerShortcutDefaults();
    // "Check for Updates...": activates us, records the usage event "Update
    // Check" and has the updater check (once the Updates pane has loaded).
    static void updateCheck();

    // --- Quitting ----------------------------------------------------------------
    using TerminateReply = kit::ApplicationDelegate::TerminateReply;
    // The quit request (every quit comes through kit::Application::terminate:
    // the menus' Quit and its key, the status menu's Quit, the system's quit
    // request). Before launching finished it answers terminate-now
    // at once. With "confirmQuit" on it first asks (makeQuitAlert, run
    // modally): anything but "Quit" cancels, and a ticked suppression box
    // stores "confirmQuit" false. Then every collapsed window of every
    // application comes back (a hidden application's too), "Tuckaway
    // Stopped" is posted and removeDebugDefaults() runs.
    TerminateReply applicationShouldTerminate() override;
    // A warning alert (not run): "Quit" then "Cancel Quit", neither taking
    // the focus, the suppression box shown and off.
    static std::shared_ptr<kit::Alert> makeQuitAlert(const std::string& message, const std::string& information);
    // Outside a beta build: holds the debug-logs setting for the rest of the
    // run (Logger::holdDebugLogsSetting: the lines of the end are written
    // as the person had chosen), stores false under each debug switch and
    // removes it, synchronises, and waits 2 seconds on the event loop.
    // Nothing in a beta build.
    static void removeDebugDefaults();
    // Unregisters every shortcut of the shared hot-key monitor, counts a
    // feedback mail the server took whose send is still on its way
    // (FeedbackMailer::completeTakenMails), then ends what launching started
    // (shutDown): no tap, monitor or hot key of ours acts once we have
    // ended. The analytics client finishes first (what it has not sent
    // waits on disk).
    void applicationWillTerminate() override;
    // The whole quit, as the menus' Quit runs it (kit::Application::terminate):
    // applicationShouldTerminate(), and when it answers terminate-now,
    // applicationWillTerminate() and the end of our process. Answers whether
    // the program ended.
    bool terminate();
    bool hasTerminated() const { return terminated_; }
    // A file handed to the program is accepted and ignored.
    bool openFile(const std::string& path);

    // --- Reopen and activation ------------------------------------------------------
    // We become active: a collapsed window in front of our other windows
    // on screen (hover labels and overlays aside) is made the active window;
    // otherwise (another window of ours in front, such as the one we were
    // activated to show, or none) the Application menu is titled
    // "Application".
    void applicationWillBecomeActive();
    // We resign: the last active window of ours is deactivated.
    void applicationDidResignActive();

    // Ends what launching started: monitors, taps, observers, hot keys,
    // collapsed and overlay windows, records and the process-wide slots (the
    // end of a session; tests). The delegate cannot be launched again.
    void shutDown();

    // --- ApplicationDelegate ---------------------------------------------------
    void markActionsTableNeedsDisplay() override;
    std::shared_ptr<platform::AXObserver> startWatcher(const platform::UIElement& application,
                                                       const std::string& owner) override;
    void stopWatcher(const std::shared_ptr<platform::AXObserver>& observer) override;

    // --- The framework's delegate ---------------------------------------------------
    // A click on our Dock icon: logs "✓ Activated via Dock", activates us,
    // brings the frontmost visible own window forward and answers false.
    bool applicationShouldHandleReopen(bool hasVisibleWindows) override;

    // --- Owner of the main menu's resource ("MainMenu") --------------------------
    void setOutlet(const std::string& name, const kit::OutletObject& object) override;
    std::shared_ptr<kit::ActionTarget> targetNamed(const std::string& name) override;
    kit::ActionFunction actionNamed(std::string_view action) override;

    // --- State ------------------------------------------------------------------
    // The observer made last, and every observer made (kept alive).
    const std::shared_ptr<platform::AXObserver>& observer() const { return observer_; }
    const std::vector<std::shared_ptr<platform::AXObserver>>& observerArray() const { return observerArray_; }
    // The Dock's pid once launching has looked for it (-1: none found).
    std::optional<pid_t> dockProcessId() const { return dockProcessId_; }
    // The Dock's key tap while it exists (the delegate does not keep it).
    std::shared_ptr<EventTap> dockEventTap() const { return dockEventTap_.lock(); }
    const std::shared_ptr<LocalEventMonitor>& localEventMonitor() const { return localEventMonitor_; }
    const std::shared_ptr<GlobalEventMonitor>& globalEventMonitor() const { return globalEventMonitor_; }
    const std::shared_ptr<WindowMenuController>& windowMenu() const { return windowMenu_; }
    const std::shared_ptr<kit::Menu>& applicationMenu() const { return applicationMenu_; }
    const std::shared_ptr<kit::Menu>& contextualMenu() const { return contextualMenu_; }
    // From the main menu's resource.
    const std::shared_ptr<kit::Menu>& mainApplicationMenu() const { return mainApplicationMenu_; }
    const std::shared_ptr<kit::Menu>& statusMenu() const { return statusMenu_; }
    const std::shared_ptr<kit::MenuItem>& debugMainMenuItem() const { return debugMainMenuItem_; }
    const std::shared_ptr<kit::MenuItem>& checkForUpdatesMenuItem() const { return checkForUpdatesMenuItem_; }
    // The status item while it shows.
    const std::shared_ptr<kit::StatusItem>& statusItem() const { return statusItem_; }
    // Shows (true) or removes (false) the status item.
    void showStatusItem(bool show);
    // Other applications' hiding and ending, the screens and the Dock's position.
    AppLifeObserver& lifeObserver() { return lifeObserver_; }
    // The window shells (preferences, About, feedback, information windows).
    const std::shared_ptr<ShellWindows>& shellWindows() const { return shellWindows_; }

private:
    // The menus from the resource "MainMenu"; false (logged) when the
    // resource is missing or damaged.
    bool installMenus();
    void startDockTap();
    void addRunningApplications();
    void observerCallback(const platform::AXElement& element, const std::string& notification);

    std::shared_ptr<platform::AXObserver> observer_;
    std::vector<std::shared_ptr<platform::AXObserver>> observerArray_;
    std::optional<pid_t> dockProcessId_;
    std::weak_ptr<EventTap> dockEventTap_;
    std::shared_ptr<LocalEventMonitor> localEventMonitor_;
    std::shared_ptr<GlobalEventMonitor> globalEventMonitor_;
    std::shared_ptr<WindowMenuController> windowMenu_;
    std::shared_ptr<kit::Menu> applicationMenu_;
    std::shared_ptr<kit::Menu> contextualMenu_;
    std::shared_ptr<kit::Menu> mainMenu_;
    std::shared_ptr<kit::Menu> mainApplicationMenu_;
    std::shared_ptr<kit::Menu> statusMenu_;
    std::shared_ptr<kit::MenuItem> debugMainMenuItem_;
    std::shared_ptr<kit::MenuItem> checkForUpdatesMenuItem_;
    std::shared_ptr<kit::StatusItem> statusItem_;
    std::unique_ptr<StatusItemController> statusItemController_;
    std::shared_ptr<ShellWindows> shellWindows_;
    std::vector<std::uint64_t> activationObservers_;
    AppLifeObserver lifeObserver_;
    std::shared_ptr<kit::ViewController> updatesSceneController_;
    bool mainMenusLoaded_ = false;
    bool shutDown_ = false;
    bool terminated_ = false;
};

}  // namespace tuckaway
