#pragma once
// The application object: one per process, reached through
// Application::shared(). Started with the platform object, it registers the
// handler of our own application's events with platform::Input and keeps our
// windows: the list, the front-to-back order, the key and main windows.
//
// Events: the platform hands our events to the handler on the main run loop;
// they join the event queue and are dispatched in order: local monitors see
// each event first (and may swallow it), then mouse events go to the window
// under the pointer (hit-testing its views), mouse-moved events drive the
// tracking areas of every window (all exits of one move before any entry),
// key events go to the main menu's key equivalents and then the key window.
// A mouse-down in a window that can become key makes it key (and main when it
// can) and orders it front; other windows are left as they are. The key
// window when we were deactivated is the key window again when we are
// activated.
//
// Contextual menus that views pop up are recorded here (lastPoppedUpMenu);
// a test or script chooses an item by title.
//
// Main thread only, except postEvent().

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kit/Color.h"
#include "kit/Image.h"
#include "platform/Platform.h"
#include "ui/Event.h"
#include "ui/Menu.h"

namespace kit {

class View;
class Window;

// Names of the notifications the application and its windows post on the
// default notification center (object: the Application or the Window).
inline constexpr const char* kApplicationDidBecomeActiveNotification = "NSApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationDidResignActiveNotification = "NSApplicationDidResignActiveNotification";
inline constexpr const char* kApplicationDidHideNotification = "NSApplicationDidHideNotification";
inline constexpr const char* kApplicationDidUnhideNotification = "NSApplicationDidUnhideNotification";
inline constexpr const char* kWindowDidMoveNotification = "NSWindowDidMoveNotification";
inline constexpr const char* kWindowDidResizeNotification = "NSWindowDidResizeNotification";
inline constexpr const char* kWindowWillCloseNotification = "NSWindowWillCloseNotification";
inline constexpr const char* kWindowDidBecomeKeyNotification = "NSWindowDidBecomeKeyNotification";
inline constexpr const char* kWindowDidResignKeyNotification = "NSWindowDidResignKeyNotification";
inline constexpr const char* kWindowDidBecomeMainNotification = "NSWindowDidBecomeMainNotification";
inline constexpr const char* kWindowDidResignMainNotification = "NSWindowDidResignMainNotification";

class Application {
public:
    static Application& shared();

    // Takes the platform, registers the application event handler and the
    // workspace observers. A second start replaces the first (stop() first).
    void start(std::shared_ptr<platform::Platform> platform);
    // Unregisters everything and forgets windows, menus, monitors and
    // pop-ups (for tests and the end of the process). Windows stay alive as
    // long as others hold them.
    void stop();
    bool isStarted() const { return bool(platform_); }
    const std::shared_ptr<platform::Platform>& platform() const { return platform_; }

    // Windows: every open window, in the order they were made.
    std::vector<std::shared_ptr<Window>> windows() const;
    // Front to back as the window server stacks them, ordered-out (not
    // closed) windows included after the visible ones.
    std::vector<std::shared_ptr<Window>> orderedWindows() const;
    std::shared_ptr<Window> windowWithWindowNumber(platform::WindowNumber number) const;
    std::shared_ptr<Window> keyWindow() const { return keyWindow_.lock(); }
    std::shared_ptr<Window> mainWindow() const { return mainWindow_.lock(); }

    // Activation and hiding (through the workspace's object of our process).
    bool isActive() const;
    void activate(bool ignoringOtherApps);
    bool isHidden() const { return hidden_; }
    // Orders out the windows that can hide (remembering them) and hides us.
    void hide();
    // Shows us again and orders the remembered windows back in.
    void unhide();
    void unhideWithoutActivation();
    // Hides every other application that shows in the Dock, and shows every
    // hidden application again (ours too), as the system's standard items
    // "Hide Others" and "Show All" do.
    void hideOtherApplications();
    void unhideAllApplications();

    // Quitting: the delegate is asked (applicationShouldTerminate); when it
    // answers terminate-now it is told applicationWillTerminate, and our
    // process ends. The menus' Quit, the system's quit request (our Dock
    // icon's menu, another process, a log-out) and a failed launch all come
    // here. A request that arrives while one is being decided is ignored.
    // Answers whether we ended.
    bool terminate();
    bool hasTerminated() const { return terminated_; }

    // "Dark" when the global setting AppleInterfaceStyle says so.
    Appearance effectiveAppearance() const;
    // Our application's icon as the desktop shows it (its Dock icon); the
    // kit's image named "NSApplicationIcon" when no platform knows us.
    // Interface resources that name that image get this one.
    Image applicationIconImage() const;

    // Events.
    // The event being dispatched (also while local monitors look at it).
    std::optional<Event> currentEvent() const;
    // Queues an event (any thread) and wakes the main run loop to dispatch it.
    // Queued events are dispatched in order, each to its end: while one is
    // being dispatched (its handlers may run the run loop) the next ones wait.
    void postEvent(const Event& event, bool atStart);
    // Dispatches one event now (main thread): local monitors, then the window
    // or the menus.
    void sendEvent(const Event& event);
    // A local monitor answers the event to pass on (the same or another) or
    // nothing to swallow it. Monitors run in the order they were added.
    using LocalMonitor = std::function<std::optional<Event>(const Event&)>;
    std::uint64_t addLocalMonitor(platform::EventMask mask, LocalMonitor handler);
    void removeMonitor(std::uint64_t id);
    // Receives application-defined events that no monitor swallowed.
    void setApplicationDefinedEventHandler(std::function<void(const Event&)> handler);

    // Menus.
    std::shared_ptr<Menu> mainMenu() const { return mainMenu_; }
    // Also shown in the menu bar (ui/SystemMenus.h) while we are active and regular.
    void setMainMenu(std::shared_ptr<Menu> menu);
    // The Windows menu: our windows that are not excluded are listed in it
    // (action "makeKeyAndOrderFront:") from their first ordering-in until
    // they close.
    std::shared_ptr<Menu> windowsMenu() const { return windowsMenu_; }
    void setWindowsMenu(std::shared_ptr<Menu> menu);
    void addWindowsItem(Window& window);
    void removeWindowsItem(Window& window);
    void changeWindowsItem(Window& window);

    // Contextual menus.
    // Opens the menu (delegate, validation) and records it as the last pop-up.
    void recordPopUpMenu(const std::shared_ptr<Menu>& menu, const Event& event, View* view);
    std::shared_ptr<Menu> lastPoppedUpMenu() const { return popUp_.menu; }
    // The items shown when it popped up, in order.
    const std::vector<std::shared_ptr<MenuItem>>& lastPoppedUpItems() const { return popUp_.items; }
    std::vector<std::string> lastPoppedUpItemTitles() const;
    // The view it popped up over (null when gone or none).
    std::shared_ptr<View> lastPopUpView() const { return popUp_.view.lock(); }
    // Chooses the first shown item with that title: validates it again and,
    // when enabled, performs it; the pop-up is then dismissed. False when
    // there is no pop-up, no such item or it is disabled.
    bool chooseItemInPoppedUpMenu(const std::string& title);
    // Closes the pop-up without choosing.
    void dismissPoppedUpMenu();

    // For windows.
    void registerWindow(Window* window);
    void unregisterWindow(Window* window);
    void windowWillOrderIn(Window& window);
    void windowDidOrderOut(Window& window);
    void windowDidClose(Window& window);
    void setKeyWindow(Window* window);
    void setMainWindow(Window* window);

private:
    Application() = default;
    void dispatch(const Event& event);
    void drainQueue();
    void handleMouseMoved(const Event& event);
    void handleWorkspaceNotification(const platform::WorkspaceNotification& n);
    void hideWindows();
    void showHiddenWindows();
    void pickNewKeyAndMain(Window* leaving);

    std::shared_ptr<platform::Platform> platform_;
    std::vector<platform::ObserverId> workspaceObservers_;

    std::vector<Window*> registry_;
    std::vector<std::shared_ptr<Window>> held_;
    std::weak_ptr<Window> keyWindow_;
    std::weak_ptr<Window> keyBeforeDeactivation_;  // given the keyboard back on activation
    std::weak_ptr<Window> mainWindow_;
    std::vector<std::weak_ptr<Window>> hiddenWindows_;
    std::weak_ptr<Window> keyBeforeHiding_;  // given the keyboard back when shown again
    std::vector<std::weak_ptr<Window>> deactivatedWindows_;
    bool hidden_ = false;
    bool terminating_ = false;
    bool terminated_ = false;

    mutable std::mutex queueMutex_;
    std::deque<Event> queue_;
    std::vector<Event> current_;  // a stack: dispatch may nest
    int dispatchDepth_ = 0;       // sendEvent() calls in progress
    bool draining_ = false;       // drainQueue() is taking events off the queue
    struct Monitor {
        std::uint64_t id;
        platform::EventMask mask;
        LocalMonitor handler;
    };
    std::vector<Monitor> monitors_;
    std::uint64_t nextMonitorId_ = 1;
    std::function<void(const Event&)> applicationDefinedHandler_;
    std::weak_ptr<Window> mouseWindow_;  // took the last mouse-down, until its mouse-up

    std::shared_ptr<Menu> mainMenu_;
    std::shared_ptr<Menu> windowsMenu_;
    struct PopUp {
        std::shared_ptr<Menu> menu;
        std::vector<std::shared_ptr<MenuItem>> items;
        std::weak_ptr<View> view;
    };
    PopUp popUp_;
};

}  // namespace kit
