#pragma once
// A window of our own: registered with the platform's window server at once
// (its window number is known from construction), drawn by its views into a
// bitmap that the server shows, listed by the Application.
//
// Frames are in global bottom-left coordinates. A titled window has a title
// bar titleBarHeight() points high at the top of its frame (the running
// system's height: 22 points before 10.16, 27 from 10.16 on), with the close,
// minimise and zoom buttons, a document icon and the title; the content view
// covers the rest. A borderless window's content view covers the whole frame.
// The system's version is read whenever the window lays out, draws or takes
// an event; when its title-bar height has changed, the title bar and the
// content view are laid out again within the same frame.
//
// Key and main status: the Application keeps the key and main windows.
// makeKeyWindow()/makeMainWindow() ask canBecomeKeyWindow()/
// canBecomeMainWindow() (a window with a sheet attached leaves the keyboard
// to its sheet); the window that loses the status gets resignKey/
// resignMainWindow(), the one that takes it becomeKey/becomeMainWindow().
// Those four are overridable; the base versions (callable as
// Window::becomeKeyWindow() from an override) tell the delegate, post the
// window notifications and mark the window for redrawing, and do not change
// which window the Application holds as key or main. isKeyWindow()/
// isMainWindow() answer the Application's state unless overridden.
//
// Frame changes reach the delegate synchronously. Animated frame changes
// take no time here: the frame is set at once.
//
// Coming on screen: a window ordered in from off the screen appears. Its
// frame is constrained first (constrainFrameRect on the screen that holds
// it: a titled window's top comes below the menu bar, and one wider than the
// screen has its left edge on it), a move the delegate
// hears of; then its content view controller is told viewWillAppear()
// before it shows. A window shown again with the application (unhidden,
// reactivated: Application::isAwayWithApplication), or brought forward
// while it is still on screen, does not appear anew.
//
// Ownership: make windows with std::make_shared. The Application holds a
// window from its first ordering-in until it closes; otherwise whoever holds
// it keeps it alive. A closed window is ordered out, unregistered from the
// server and no longer listed; it cannot come back.
//
// Main thread only.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/Bitmap.h"
#include "kit/Color.h"
#include "kit/Geometry.h"
#include "platform/OwnWindow.h"
#include "platform/Screens.h"
#include "ui/Event.h"
#include "ui/View.h"
#include "ui/WindowDelegate.h"

namespace kit {

class Button;
class ViewController;
class WindowController;

// Style mask bits, with the window system's values.
enum WindowStyleMask : unsigned {
    windowStyleBorderless = 0,
    windowStyleTitled = 1,
    windowStyleClosable = 2,
    windowStyleMiniaturizable = 4,
    windowStyleResizable = 8,
    windowStyleTexturedBackground = 256,
    windowStyleFullSizeContentView = 1u << 15,
};

enum class BackingStoreType { retained = 0, nonretained = 1, buffered = 2 };
enum class WindowButton { close = 0, miniaturize = 1, zoom = 2, documentIcon = 4 };
enum class WindowTabbingMode { automatic = 0, preferred = 1, disallowed = 2 };

class Window : public std::enable_shared_from_this<Window> {
public:
    // The title-bar height of the running system (the started Application's
    // platform), read at each call; 27 without one.
    static double titleBarHeight();

    // Registers the window with the window server of the started Application
    // (ordered out). Without a started Application the window has number 0
    // and nothing shows it.
    Window(Rect contentRect, unsigned styleMask, BackingStoreType backing = BackingStoreType::buffered,
           bool defer = false);
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    platform::WindowNumber windowNumber() const { return number_; }
    unsigned styleMask() const { return styleMask_; }
    // Changes what the window's frame offers (the title bar's buttons, resizing)
    // keeping its frame; the title bar stays as it is (titled windows stay
    // titled, borderless ones borderless).
    void setStyleMask(unsigned styleMask);
    bool isTitled() const { return (styleMask_ & windowStyleTitled) != 0; }
    // Hung as a sheet (Sheet.h), a titled window shows no title bar, as every
    // sheet: its frame shrinks to its content (the content stays where it
    // is) and the title bar with its buttons is hidden; false brings them
    // back, the frame growing upwards by the title bar again.
    void setPresentedAsSheet(bool on);
    bool isPresentedAsSheet() const { return presentedAsSheet_; }

    const std::string& title() const { return title_; }
    virtual void setTitle(std::string title);

    // Frame.
    Rect frame() const { return frame_; }
    virtual void setFrame(const Rect& frame, bool display, bool animate = false);
    void setFrame(const Rect& frame) { setFrame(frame, true, false); }
    void setFrameOrigin(Point origin);
    void setFrameTopLeftPoint(Point topLeft);
    void setContentSize(Size size);
    // The content view is laid out (also when the system's title-bar height
    // changes) at contentRectForFrameRect() of the frame moved to the origin.
    virtual Rect contentRectForFrameRect(const Rect& frame) const;
    virtual Rect frameRectForContentRect(const Rect& content) const;
    static Rect contentRectForFrameRect(const Rect& frame, unsigned styleMask);
    static Rect frameRectForContentRect(const Rect& content, unsigned styleMask);
    // The frame that a move by the user, or the window's coming on screen,
    // may take on the screen; the base keeps a titled window's title bar
    // below the top of the screen's visible frame (the rest may run past the
    // bottom) and, for one wider than the visible frame, its left edge with
    // the close button no further left than the frame's (the rest runs past
    // the right edge).
    virtual Rect constrainFrameRect(const Rect& frame, const std::optional<platform::Screen>& screen) const;
    virtual double animationResizeTime(const Rect& newFrame) const;
    Size minSize() const { return minSize_; }
    void setMinSize(Size s) { minSize_ = s; }
    Size maxSize() const { return maxSize_; }
    void setMaxSize(Size s) { maxSize_ = s; }
    Size contentMinSize() const { return contentMinSize_; }
    void setContentMinSize(Size s) { contentMinSize_ = s; }
    Size contentMaxSize() const { return contentMaxSize_; }
    void setContentMaxSize(Size s) { contentMaxSize_ = s; }
    // The screen that holds most of the window; absent when it is on none.
    std::optional<platform::Screen> screen() const;
    // Moves the window so that it is centred on the visible frame of the
    // screen that holds it (the first screen when it is on none).
    void centreOnScreen();

    // Look.
    std::int32_t level() const { return level_; }
    void setLevel(std::int32_t level);
    double alphaValue() const { return alpha_; }
    void setAlphaValue(double alpha);
    bool isOpaque() const { return opaque_; }
    void setOpaque(bool opaque);
    Color backgroundColor() const { return backgroundColor_; }
    void setBackgroundColor(const Color& c);
    bool hasShadow() const { return hasShadow_; }
    void setHasShadow(bool on);

    // Behaviour.
    bool isMovable() const { return movable_; }
    void setMovable(bool on) { movable_ = on; }
    bool isMovableByWindowBackground() const { return movableByBackground_; }
    void setMovableByWindowBackground(bool on) { movableByBackground_ = on; }
    bool canHide() const { return canHide_; }
    void setCanHide(bool on) { canHide_ = on; }
    bool hidesOnDeactivate() const { return hidesOnDeactivate_; }
    void setHidesOnDeactivate(bool on) { hidesOnDeactivate_ = on; }
    bool ignoresMouseEvents() const { return ignoresMouseEvents_; }
    void setIgnoresMouseEvents(bool on);
    bool isReleasedWhenClosed() const { return releasedWhenClosed_; }
    void setReleasedWhenClosed(bool on) { releasedWhenClosed_ = on; }
    bool isExcludedFromWindowsMenu() const { return excludedFromWindowsMenu_; }
    void setExcludedFromWindowsMenu(bool on);
    bool acceptsMouseMovedEvents() const { return acceptsMouseMovedEvents_; }
    void setAcceptsMouseMovedEvents(bool on) { acceptsMouseMovedEvents_ = on; }
    WindowTabbingMode tabbingMode() const { return tabbingMode_; }
    void setTabbingMode(WindowTabbingMode m) { tabbingMode_ = m; }
    // The represented file (a path) or URL ("file:///..."): the title bar's
    // document icon shows the file's icon.
    const std::string& representedFilename() const { return representedFilename_; }
    void setRepresentedFilename(std::string path);
    const std::string& representedURL() const { return representedURL_; }
    void setRepresentedURL(std::string url);
    // The path menu of the represented file (the URL's path, else the
    // filename): the file, then each folder that holds it up to the root
    // ("/"), each item titled with the last component of its path and
    // showing the workspace's icon for it. Choosing a folder opens it through
    // the workspace (in the file manager); choosing the file does nothing.
    // Null without an absolute represented path (or one longer than a path
    // can be). A Command-click (Command alone) on the title or the document icon of the
    // title bar pops this menu up at the pointer unless the delegate's
    // windowShouldPopUpDocumentPathMenu answers false; the click is used up
    // either way.
    std::shared_ptr<Menu> documentPathMenu() const;
    // The paths the path menu lists for a path: the path itself (without a
    // trailing "/"), then each folder that holds it, up to "/". Empty for a
    // path that is not absolute or longer than kMaxPathLength.
    static constexpr std::size_t kMaxPathLength = 4096;
    static std::vector<std::string> documentPathAndFolders(std::string_view path);
    // "file://" followed by the path, percent-encoded where needed.
    static std::string fileURLWithPath(std::string_view path);
    // The path of a "file://" URL (percent-decoded); empty for other URLs.
    static std::string pathOfFileURL(std::string_view url);

    // Order.
    virtual void orderFront();
    void orderFrontRegardless() { orderFront(); }
    void orderBack();
    virtual void orderOut();
    // Above or below another of our windows (its number), or in front of /
    // behind every window of the level with 0. A window's child (its sheet)
    // goes along: the window server keeps it directly above the window
    // wherever that is ordered, and nothing comes between them.
    virtual void orderWindow(WindowOrdering place, platform::WindowNumber relativeTo);
    // Makes this window the child of `parent` (a sheet's parent, kit/Sheet.h
    // keeps which), as the window server keeps them
    // (platform::OwnWindow::setParentWindow); null frees it. Answers whether
    // the window server took it: a parent that would become its own
    // ancestor (this window itself too) is refused, and nothing changes.
    bool setParentWindow(const std::shared_ptr<Window>& parent);
    // Ordered in (on any space).
    bool isVisible() const;
    // Ordered in and on the current space (or on every space).
    bool isOnActiveSpace() const;
    // Brings the window forward as a person asked for it: ordered in on
    // another space, the person is taken to that space first (the desktop
    // switches to it, platform::OwnWindow::orderFrontOnItsSpace); then it
    // stands in front of its level. The same as orderFront() otherwise.
    void orderFrontOnItsSpace();
    bool isMiniaturized() const { return miniaturized_; }

    // Commands. performClose: a window without a close button (style) or
    // with a sheet hanging from it does nothing; else the editing in it ends
    // first (endEditing: a field that refuses keeps the window open, and the
    // system beep sounds); else
    // the delegate may refuse; else close(). performMiniaturize and performZoom likewise ask nothing of a
    // window without the button.
    virtual void close();
    virtual void performClose();
    virtual void performMiniaturize();
    virtual void miniaturize();
    virtual void deminiaturize();
    virtual void performZoom();
    virtual void zoom();
    virtual void toggleFullScreen();
    bool isClosed() const { return closed_; }
    bool isZoomed() const { return zoomed_; }

    // Key and main.
    virtual bool canBecomeKeyWindow() const;
    virtual bool canBecomeMainWindow() const;
    virtual bool isKeyWindow() const;
    virtual bool isMainWindow() const;
    virtual void becomeKeyWindow();
    virtual void resignKeyWindow();
    virtual void becomeMainWindow();
    virtual void resignMainWindow();
    // Makes the window key (its sheet, when one hangs: Sheet.h) through
    // Application::setKeyWindow; nothing for a window that cannot become key
    // or that stands on another space than the current one.
    void makeKeyWindow();
    void makeMainWindow();
    // Brings the window forward as asked for (orderFrontOnItsSpace: from
    // another space the person is taken to its space) and makes it key and
    // main.
    virtual void makeKeyAndOrderFront();
    // Brings the window forward as asked for and makes it the active window
    // of ours, the way its kind becomes active: by default key and main in
    // front (makeKeyAndOrderFront); a kind made active its own way (the
    // application's window base, which takes no makeKeyAndOrderFront)
    // overrides it. Code that shows a window whatever its kind asks this.
    virtual void makeActiveAndOrderFront() { makeKeyAndOrderFront(); }
    // The active window is the one of ours the person made active last
    // (Application::activeWindow): the key window, the window whose sheet
    // is key, or one made active without taking the keys. One window is
    // active at a time; it draws active only while we are the active
    // application (drawsActive). When it goes, the window of ours in front
    // on the current space that can be active takes over (Application.h).
    //
    // Whether the window can be the active one: by default a window that can
    // become key and stands below the modal-panel level (an alert or a
    // panel run modally holds the keys only for a while); a window of the
    // application's own base may be active without the keys.
    virtual bool canBecomeActiveWindow() const;
    // Told when the window becomes the active one (after its key and main
    // status changed), and when another window of ours takes that place or
    // none does (it went). Nothing by default.
    virtual void becomeActiveWindow() {}
    virtual void resignActiveWindow() {}
    // Whether the title bar and buttons draw as those of the active window:
    // key or main, or with its sheet key, while we are the active
    // application.
    bool drawsActive() const;

    // Views.
    virtual std::shared_ptr<View> contentView() const { return contentView_; }
    virtual void setContentView(std::shared_ptr<View> view);
    // The view that holds the content view and the title bar.
    std::shared_ptr<View> frameView() const { return frameView_; }
    // The title bar (null for a window without one): the standard buttons'
    // superview; it takes extra subviews.
    std::shared_ptr<View> titleBarView() const;
    std::shared_ptr<Button> standardWindowButton(WindowButton which) const;
    std::shared_ptr<View> firstResponder() const { return firstResponder_.lock(); }
    // Asks the current first responder to resign and the new one to become
    // first responder; false (nothing changed) when either refuses or the
    // view is not in this window. Null makes no view first responder.
    bool makeFirstResponder(const std::shared_ptr<View>& view);
    // A focus given a moment later (a list taking the keys once its pane has
    // appeared): `view` becomes first responder after `delay` seconds on the
    // main run loop, only where the person has not put the focus meanwhile.
    // Nothing happens when the window's first responder changed since the
    // call (a click into a field, Tab, code), when the person pressed a key
    // or a mouse button in the window since (typed or clicked, wherever the
    // focus stayed), or when the view is then not on show (out of the
    // window, in a hidden view, the window not shown). A later call for the
    // same view replaces an earlier one still waiting.
    void makeFirstResponderAfterDelay(const std::shared_ptr<View>& view, double delay);
    // Ends the editing in the window before it goes away (closed, its tab
    // left, the application quitting): its first responder is asked to
    // resign (a field being edited commits its text, a recorder stops
    // recording) and no view is first responder after. False when the first
    // responder refuses (a field whose text cannot be committed): it keeps
    // the focus and the editing goes on.
    bool endEditing();
    // Whether the editing in the window may end now (its field's
    // shouldEndEditing asked); nothing ends, the focus stays.
    bool editingMayEnd();
    // The window was put away (ordered out by itself, not with the
    // application): the editing in it is settled at once, without asking the
    // person, so that a field and what it stands for agree however the
    // window went, shown or hidden. A text the field takes is committed (as
    // Return commits it: the binding, the action); a text it refuses is
    // dropped, the field back at its text from before the edit, so nothing
    // refused is stored or shown as kept. Either way the field gives up the
    // focus and holds up no quit.
    void putAwayEditing();
    // The key-view loop: the visible views that accept first responder, in
    // reading order (top to bottom, then left to right, by their frames in
    // the window). selectNextKeyView moves the focus to the one after the
    // first responder (wrapping), selectPreviousKeyView to the one before.
    std::vector<std::shared_ptr<View>> keyViewLoop() const;
    // Return (or Enter) and Escape without Command, Option or Control perform
    // the window's enabled, visible button with that key equivalent (the
    // default and the cancel button, Button.h), before the first responder
    // sees the key: a field being edited ends its editing first (a field that
    // refuses keeps editing, and the button is not pressed). Return in a
    // multi-line field types a line feed instead. False when no button takes
    // the key (the first responder gets it then). Escape in a window without
    // a cancel button goes to cancelOperation().
    bool performKeyEquivalent(const Event& event);
    // Escape with no cancel button to press: a window that Escape dismisses
    // does that here and answers true; the default does nothing (false).
    virtual bool cancelOperation() { return false; }
    // The enabled button of the content whose key equivalent is `key`, shown
    // (no hidden view above it); null when there is none.
    std::shared_ptr<Button> buttonWithKeyEquivalent(std::string_view key) const;
    void selectNextKeyView();
    void selectPreviousKeyView();
    void resetCursorRects() {}

    // Delegate (kept weakly; a window may be its own delegate) and controller.
    void setDelegate(const std::shared_ptr<WindowDelegate>& delegate);
    // The window as its own delegate (a window class that implements
    // WindowDelegate).
    void setDelegateToSelf();
    void clearDelegate();
    std::shared_ptr<WindowDelegate> delegate() const;
    std::shared_ptr<WindowController> windowController() const { return windowController_.lock(); }
    void setWindowController(const std::shared_ptr<WindowController>& c) { windowController_ = c; }
    // The view controller of what the window shows (kept weakly: its maker
    // holds it), told viewWillAppear() each time the window comes on screen.
    // The content view is set on its own (setContentView).
    std::shared_ptr<ViewController> contentViewController() const { return contentViewController_.lock(); }
    void setContentViewController(const std::shared_ptr<ViewController>& c) { contentViewController_ = c; }

    // Frame autosave in the standard user defaults, key "NSWindow Frame <name>",
    // value "x y w h sx sy sw sh" (frame, then the screen's visible frame).
    bool setFrameAutosaveName(const std::string& name);
    const std::string& frameAutosaveName() const { return autosaveName_; }
    void saveFrameUsingName(const std::string& name) const;
    // Sets the frame stored under the name; false when there is none or it
    // cannot be read. A window that is not resizable keeps its size.
    bool setFrameUsingName(const std::string& name);
    std::string frameDescriptor() const;
    // The frame of a stored descriptor; absent when it is not one.
    static std::optional<Rect> frameFromDescriptor(std::string_view text);

    // Rendering: the frame view's tree drawn over the background colour, at
    // `scale` pixels per point (fewer for a frame too large for a bitmap at
    // `scale`: kit::Bitmap::fittingPixels). The pixels are kept until a view
    // needs display.
    std::shared_ptr<const Bitmap> renderedBitmap(double scale = 1);
    std::vector<std::uint8_t> pngData(double scale = 1);
    bool writePNG(const std::filesystem::path& path, std::string* error = nullptr, double scale = 1);
    bool viewsNeedDisplay() const { return needsDisplay_; }
    void setViewsNeedDisplay(bool on);
    void display() { setViewsNeedDisplay(true); }

    // Events (from the Application): hit-testing, mouse down/up/drag, window
    // drags and live resizes, right clicks, keys.
    virtual void sendEvent(const Event& event);
    bool inLiveResize() const { return liveResize_; }
    // The view that received the last mouse-down, until the mouse-up.
    std::shared_ptr<View> mouseDownView() const { return mouseDownView_.lock(); }

    std::shared_ptr<platform::OwnWindow> ownWindow() const { return own_; }

protected:
    // Subclasses that wrap the content (a container view) install the real
    // content view through this, whatever contentView() answers.
    void installContentView(std::shared_ptr<View> view);

private:
    friend class Application;
    void applyFrame(const Rect& frame, bool notify);
    // Lays out the title bar and the content view again when the running
    // system's title-bar height is not the one they were laid out for.
    void followTitleBarHeight();
    Rect localContentRect() const;
    void updateDocumentIcon();
    void notify(const char* name);
    template <class F>
    void withDelegate(F f);
    // The window became or resigned key or main: its delegate is told (by
    // `told`), the notification posted, and its views draw again.
    void keyOrMainChanged(void (WindowDelegate::*told)(Window&), const char* notification);
    // A click with Command alone in the title bar at the title or the document icon:
    // pops up the path menu; false when the click is not one for it.
    bool commandClickInTitle(const Event& event);
    // A press, drag or release while a sheet hangs from the window: taken
    // and refused (a press beeps), except a drag of the title bar, which
    // moves the window. False for other events or without a sheet.
    bool refusesUnderSheet(const Event& event);

    platform::WindowNumber number_ = platform::kNullWindow;
    std::shared_ptr<platform::OwnWindow> own_;
    unsigned styleMask_;
    std::string title_;
    Rect frame_;
    Size minSize_{0, 0};
    Size maxSize_{1e7, 1e7};
    Size contentMinSize_{0, 0};
    Size contentMaxSize_{1e7, 1e7};
    std::int32_t level_ = 0;
    double alpha_ = 1;
    bool opaque_ = true;
    Color backgroundColor_ = Color::windowBackground();
    bool hasShadow_ = true;
    bool movable_ = true;
    bool movableByBackground_ = false;
    bool canHide_ = true;
    bool hidesOnDeactivate_ = false;
    bool ignoresMouseEvents_ = false;
    bool releasedWhenClosed_ = true;
    bool excludedFromWindowsMenu_ = false;
    bool acceptsMouseMovedEvents_ = false;
    WindowTabbingMode tabbingMode_ = WindowTabbingMode::automatic;
    std::string representedFilename_;
    std::string representedURL_;
    bool closed_ = false;
    bool presentedAsSheet_ = false;
    bool miniaturized_ = false;
    bool zoomed_ = false;
    Rect unzoomedFrame_;

    std::shared_ptr<View> frameView_;
    std::shared_ptr<View> contentView_;
    std::shared_ptr<View> titleBar_;
    double titleBarHeight_ = 0;  // the height the title bar is laid out for
    std::weak_ptr<View> firstResponder_;
    // Counts the changes of the first responder and the person's presses and
    // keys in the window: a deferred focus goes only where it stayed the same.
    std::uint64_t focusTouches_ = 0;

    std::weak_ptr<WindowDelegate> delegate_;
    bool selfDelegate_ = false;
    std::weak_ptr<WindowController> windowController_;
    std::weak_ptr<ViewController> contentViewController_;
    std::string autosaveName_;

    std::shared_ptr<Bitmap> rendered_;
    double renderedScale_ = 0;
    bool needsDisplay_ = true;

    // Mouse tracking between a mouse-down and its mouse-up.
    enum class Drag { none, view, move, resize };
    Drag drag_ = Drag::none;
    bool dragMoved_ = false;
    bool liveResize_ = false;
    Point dragStartLocation_;
    Rect dragStartFrame_;
    std::weak_ptr<View> mouseDownView_;
};

}  // namespace kit
