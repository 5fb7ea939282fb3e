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
// A left mouse-down in one of our windows activates us first (unless Command
// is held), as the platform does for a press in any application's window:
// the menu bar, the frontmost application and the keys follow. A mouse-down
// in a window that can become key makes it key (and main when it can) and
// orders it front (the key window too, unless Command is held); other
// windows are left as they are. The key
// window when we were deactivated is the key window again when we are
// activated.
//
// Contextual menus that views pop up are opened here (lastPoppedUpMenu) and
// shown by the system at the pointer (SystemMenus), which tracks them: a
// click on an item chooses it, a click outside or Escape closes the menu. A
// test may also choose an item by title.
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
#include "ui/MenuAnchor.h"

namespace kit {

class Button;
class Control;
class TextField;
class View;
class Window;

// Names of the notifications the application and its windows post on the
// default notification center (object: the Application or the Window).
inline constexpr const char* kApplicationDidBecomeActiveNotification = "NSApplicationDidBecomeActiveNotification";
inline constexpr const char* kApplicationDidResignActiveNotification = "NSApplicationDidResignActiveNotification";
inline constexpr const char* kApplicationDidHideNotification = "NSApplicationDidHideNotification";
inline constexpr const char* kApplicationDidUnhideNotification = "NSApplicationDidUnhideNotification";
inline constexpr const char* kApplicationWillTerminateNotification = "NSApplicationWillTerminateNotification";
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
    // The window of ours the person made active last: the one answer to
    // "which window does a command act on" (Close Window, the Window menu,
    // the application menu ask it; nothing keeps a record beside it). The
    // one that took the keys (a sheet's parent for its sheet), or one made
    // active without them (makeWindowActive). One window is active at a
    // time: the one before is told (Window::resignActiveWindow), the new one
    // too (becomeActiveWindow). It stays the active window while we are
    // hidden or another application is active (drawn inactive then), and
    // comes forward with the keys when we are activated again.
    //
    // Succession: when the active window goes by any way (closed, ordered
    // out, minimised, its strip's real window restored or gone ...), the
    // window of ours in front on the current space at the normal level that
    // can be active (Window::canBecomeActiveWindow) takes over, as the
    // platform makes the next window key: made active, with the keys when it
    // can take them. A window above the normal level (a floating strip or
    // thumbnail) takes over only when none at the normal level can. The code
    // that makes a window go may name its successor instead (setSuccessor).
    // With none, nothing of ours is active, main or key. An activation that
    // finds no active window here does the same.
    //
    // Spaces: the active window and the keys stay on the current space. On a
    // switch of spaces, an active window left on the other space gives way
    // to the window of ours that was left active on the new one itself when
    // the person left it; else, while we are the active application, to the
    // one in front there (or to none), and behind another application to
    // none. A window asked for on another space takes the person there first
    // (Window::orderFrontOnItsSpace).
    std::shared_ptr<Window> activeWindow() const;
    // How many times the active window changed (to another window or to
    // none) since the start: one change per succession.
    std::uint64_t activeWindowChanges() const { return activeChanges_; }
    // Makes the window the active one: a window that can become key takes
    // the keys (its sheet, when one hangs; while a panel run modally holds
    // them, it has them when the panel goes); one that cannot takes the
    // active state without them, and the key and main windows resign.
    // Nothing for a window that stands on another space.
    void makeWindowActive(Window& window);
    // After a switch of spaces or an activation: without an active window,
    // or with one that is not on the current space, the window of ours in
    // front here that can be active takes over (none: nothing of ours is
    // active or key); the keys stay on this space. Nothing while we are
    // hidden or the active window is away for a while (minimised).
    void keepActiveWindowHere();
    // The person went to another space: the active window left on the
    // space they left is remembered with that space as the one to come back
    // to there, and on coming back to a space the window of ours that was
    // left active on that very space (and still shows there) takes the
    // active state and the keys again (unless one of ours there is active
    // already); then, while we are the active application (or hidden),
    // keepActiveWindowHere(); behind another application an active window
    // left on the other space gives way to none.
    void activeSpaceDidChange();
    // The window that takes over when `leaving` goes as the active window,
    // chosen by the code that makes it go (a collapsed window closed names
    // the next of its application's): the owner makes it active instead of
    // the one in front, when it still shows here and can be active. Holds
    // for the next succession only.
    void setSuccessor(Window& leaving, const std::shared_ptr<Window>& next);

    // Activation and hiding (through the workspace's object of our process).
    bool isActive() const;
    void activate(bool ignoringOtherApps);
    bool isHidden() const { return hidden_; }
    // Orders out the windows that can hide (remembering them) and hides us.
    // They are away with us: the key, main and active windows stay so.
    void hide();
    // Shows us again and orders the remembered windows back in, in their old
    // order. A window brought forward while we were hidden (the one a person
    // asked for, showing us again as we are activated to show it) stays in
    // front: the remembered windows return behind it (behind the back-most
    // such window of their level).
    void unhide();
    void unhideWithoutActivation();
    // Whether the window is away only with us: ordered out when we were
    // hidden (or deactivated, for a window that hides on deactivation) and
    // to be shown again with us. Ordering it in meanwhile, or back in with
    // us, is no new appearance of the window (Window.h).
    bool isAwayWithApplication(const Window& window) const;
    // Hides every other application that shows in the Dock, and shows every
    // hidden application again (ours too), as the system's standard items
    // "Hide Others" and "Show All" do.
    void hideOtherApplications();
    void unhideAllApplications();

    // The system beep (nothing without a platform).
    void beep();

    // Quitting: the delegate is asked (applicationShouldTerminate); when it
    // answers terminate-now it is told applicationWillTerminate, and our
    // process ends. The menus' Quit, the system's quit request (our Dock
    // icon's menu, another process, a log-out) and a failed launch all come
    // here. A request that arrives while one is being decided is ignored.
    // Before the delegate is asked, every window that shows (or comes back
    // with us: hidden, deactivated, minimised) is asked whether its editing
    // may end (Window::editingMayEnd), and nothing ends yet; a field that
    // refuses keeps us running and shows itself: we unhide and activate,
    // its window (a sheet's parent, with the sheet) comes forward on its
    // space, the person taken there, as the active window with the keys
    // (Window::makeActiveAndOrderFront), the field's text and selection as
    // they were, and the system beep sounds. A window put away by itself
    // (ordered out, a form cancelled) settled its editing without asking as
    // it went (Window::putAwayEditing) and is not asked. A quit the delegate
    // cancels leaves the first responder and the field's text and selection
    // as they were. Once the delegate answered terminate-now, the editing in
    // every window ends (committed), kApplicationWillTerminateNotification is
    // posted, then the delegate is told. Answers whether we ended.
    bool terminate();
    bool hasTerminated() const { return terminated_; }
    // The quits refused by a field so far, and the last one's window and
    // field (its identifier, else its text in quotes).
    struct RefusedQuit {
        std::uint64_t count = 0;
        platform::WindowNumber window = 0;
        std::string field;
    };
    const RefusedQuit& refusedQuits() const { return refusedQuits_; }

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
    // Opens the menu (delegate, validation), records it as the last pop-up
    // and has the system show it at the event's location. It closes when
    // what it popped up over goes (ui/MenuAnchor.h): the window of `view`
    // (else the event's) closes or leaves the screen, `view` leaves that
    // window, or the screen goes.
    void recordPopUpMenu(const std::shared_ptr<Menu>& menu, const Event& event, View* view);
    std::shared_ptr<Menu> lastPoppedUpMenu() const { return popUp_.menu; }
    // The items shown when it popped up, in order.
    const std::vector<std::shared_ptr<MenuItem>>& lastPoppedUpItems() const { return popUp_.items; }
    std::vector<std::string> lastPoppedUpItemTitles() const;
    // The view it popped up over (null when gone or none), and all of what
    // it popped up over.
    std::shared_ptr<View> lastPopUpView() const { return popUp_.anchor.view(); }
    const MenuAnchor& lastPopUpAnchor() const { return popUp_.anchor; }
    // Chooses the first shown item with that title: validates it again and,
    // when enabled, performs it; the pop-up is then dismissed. False when
    // there is no pop-up, no such item or it is disabled.
    bool chooseItemInPoppedUpMenu(const std::string& title);
    // Closes the pop-up without choosing.
    void dismissPoppedUpMenu();
    // Closes every menu of ours (a pop-up, a menu of the menu bar, a status
    // menu, the list of a pop-up button) without choosing: done when we
    // terminate, when we stop being the active application, when another
    // application comes forward, and when the system ends menu tracking (the
    // application switcher shows).
    void closeOpenMenus();
    // For SystemMenus: the pop-up validated again and shown with its visible
    // items as they are now.
    void refreshPopUpMenu();
    // For SystemMenus: the system closed the pop-up it showed under this
    // number, or the user chose the item at this index of what it showed
    // (after the close).
    void popUpMenuDidClose(int number);
    void choosePopUpItem(int number, int index);

    // Modal windows: a window of our own that the person works with its own
    // controls while the code that showed it waits for the answer
    // (docs/ui.md). runModalForWindow() activates us, puts the window in
    // front as the key window and runs the main loop until stopModal(),
    // abortModal() or stopModalWithCode() ends it, or the window closes or
    // leaves the screen by itself (abort, as a cancel button would; hiding or
    // deactivating us, or minimising the window, does not end it). While it runs, a mouse-down in another of our windows is
    // refused unless that window stands at the modal-panel level or above
    // (alerts, panels) or hangs from the modal window as its sheet.
    // The answer comes as for an alert (platform::ModalResponder): an answer
    // ready at once types its text into the session's text field and clicks
    // the session's button of that title; otherwise the person works the
    // window (ModalResponder::letPersonAct) until the run ends. When nothing
    // more can come from the person, the run waits up to `idleLimit` seconds
    // for something else to end it (a timer), then ends unanswered with
    // kModalResponseAbort and the responder reports the prompt: a script
    // never hangs on it. Runs nest; the ends act on the innermost.
    struct ModalSession {
        // How the prompt is reported (the dump's alerts).
        std::string message;
        std::string informativeText;
        // The buttons an answer may name, by title (hidden ones are left out).
        std::vector<std::shared_ptr<Button>> buttons;
        // Where an answer's text is typed (none: the text is ignored).
        std::shared_ptr<TextField> answerTextField;
        double idleLimit = 600;
    };
    long runModalForWindow(const std::shared_ptr<Window>& window, ModalSession session);
    // A question of ours — an alert or a panel run modally (the open panel,
    // the update offer), a window run modally — is asked only where the
    // person sees it: every one comes here before it asks. Our open menus
    // close; a panel rises above every other window of ours (a strip on the
    // floating layer stands above the modal-panel level); the question comes
    // on screen on its space (the person is taken there) in front; hidden,
    // we show again, our other windows coming back behind it; we become the
    // active application when we are not; and the question takes the keys.
    void bringForwardToAsk(Window& question);
    void stopModal();   // kModalResponseStop
    void abortModal();  // kModalResponseAbort
    void stopModalWithCode(long code);
    // The window of the innermost modal run (null when none runs).
    std::shared_ptr<Window> modalWindow() const;
    // Control::sendAction tells which control is about to act.
    void noteActionSender(Control& sender);

    // For windows.
    void registerWindow(Window* window);
    void unregisterWindow(Window* window);
    void windowWillOrderIn(Window& window);
    void windowDidOrderIn(Window& window);
    void windowDidOrderOut(Window& window);
    // Ordered out by itself while away with us (closed while we were
    // hidden): it stays out when we show again.
    void windowStaysOut(Window& window);
    void windowDidClose(Window& window);
    // The key window; a window taking the keys is the main window too when
    // it can be (a sheet's parent is for its sheet; else none is), and the
    // active window. Null only takes the keys away. A window that shows on
    // another space than the current one takes none. When someone told of
    // the change (a delegate, an observer) makes another window key
    // meanwhile, that change stands and this one stops there.
    void setKeyWindow(Window* window);
    void setMainWindow(Window* window);

private:
    Application() = default;
    void dispatch(const Event& event);
    void drainQueue();
    void handleMouseMoved(const Event& event);
    void handleWorkspaceNotification(const platform::WorkspaceNotification& n);
    // Brings a window whose editing refused to end before the person: we
    // unhide and become active, and the window (a sheet's parent, with the
    // sheet) comes forward on its space, the person taken there, as the
    // active window of ours with the keys; the field keeps its editing.
    void showRefusedEditing(Window& window);
    RefusedQuit refusedQuits_;
    void hideWindows();
    void showHiddenWindows();
    // A window leaves the screen by itself or closes. When it was the
    // active window, its successor takes over (takeOverFrom); when it only
    // held the keys (a sheet, a panel run modally) they go back to the
    // active window.
    void windowLeaves(Window* leaving);
    // Whether the window could take over as the active one now: open,
    // showing on the current space, able to be active, and no sheet (a
    // sheet speaks for its window).
    static bool canTakeOverHere(const Window& window);
    // The front-most window of ours that can take over here at the normal
    // level, `leaving` aside; else the front-most above that level; null
    // when there is none.
    std::shared_ptr<Window> frontWindowThatCanBeActive(const Window* leaving) const;
    // The successor named for `leaving` (setSuccessor) when it still can
    // take over here, else frontWindowThatCanBeActive, becomes the active
    // one (with the keys when it can take them); with none, nothing of ours
    // is active, main or key (a panel holding the keys for a while keeps
    // them).
    void takeOverFrom(const Window* leaving);
    // Nothing of ours is active, main or key (a panel holding the keys for
    // a while keeps them, unless it is `leaving`).
    void leaveNothingActive(const Window* leaving);
    // A panel run modally: at the modal-panel level or above, hanging from
    // no window; it holds the keys only for a while.
    static bool holdsKeysForAWhile(const Window& window);
    void setActiveWindow(Window* window);
    // Our activation changed: every window draws again (drawsActive).
    void redrawWindows();
    // A mouse-down for `window` while a modal run is on elsewhere.
    bool refusedByModalRun(const Window& window) const;

    std::shared_ptr<platform::Platform> platform_;
    std::vector<platform::ObserverId> workspaceObservers_;

    std::vector<Window*> registry_;
    std::vector<std::shared_ptr<Window>> held_;
    std::weak_ptr<Window> keyWindow_;
    std::weak_ptr<Window> mainWindow_;
    std::weak_ptr<Window> activeWindow_;
    // The successor chosen for a window about to go (setSuccessor).
    struct Successor {
        std::weak_ptr<Window> leaving;
        std::weak_ptr<Window> next;
    };
    Successor successor_;
    // The active windows left behind on other spaces, each with the space
    // it was left on, the last one last.
    struct LeftOnSpace {
        std::weak_ptr<Window> window;
        platform::SpaceId space = 0;
    };
    std::vector<LeftOnSpace> leftOnOtherSpaces_;
    // Counts the changes of the key and of the active window, so that a
    // change made by someone told of another stops the outer one.
    std::uint64_t keyChanges_ = 0;
    std::uint64_t activeChanges_ = 0;
    std::vector<std::weak_ptr<Window>> hiddenWindows_;
    std::vector<std::weak_ptr<Window>> deactivatedWindows_;
    bool hidden_ = false;
    bool orderingOutForApplication_ = false;  // hiding or deactivating orders our windows out
    bool orderingInForApplication_ = false;   // showing us again orders them back in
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
        int number = 0;  // as the system knows it
        std::shared_ptr<Menu> menu;
        std::vector<std::shared_ptr<MenuItem>> items;
        MenuAnchor anchor;
    };
    PopUp popUp_;

    struct ModalRun {
        std::weak_ptr<Window> window;
        ModalSession session;
        std::optional<long> response;
        bool waiting = false;  // in its own run of the loop (stop() ends it)
        // The session's button the person clicked last, and the text field's
        // words at that moment (before its action could clear them).
        std::optional<std::pair<std::string, std::string>> pressed;
    };
    std::vector<ModalRun> modalRuns_;
    // The pop-up the system closed last: a choice from it comes after the close.
    PopUp closedPopUp_;
    int nextPopUpNumber_ = 1;
};

}  // namespace kit
