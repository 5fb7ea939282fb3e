/*
 * A window owns a root frame view holding the content view and, when titled, a title bar view with
 * its buttons; a platform window, when a window server exists, pulls rendered bitmaps and reports
 * frame changes. Every frame change goes through applyFrame, which updates the platform, the
 * views, the title bar, the autosaved frame and attached sheets, then tells the delegate.
 * sendEvent hit-tests the frame view and keeps a drag state (move, resize or view) from press to
 * release; keys try Return and Escape buttons, then the first responder. focusTouches_ counts
 * focus changes and user presses so delayed focus requests can tell when they are stale, and
 * renderedBitmap caches its drawing until needsDisplay_ is set.
 */
#include "ui/Window.h"

#include <functional>

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "kit/NotificationCenter.h"
#include "kit/PngCodec.h"
#include "kit/RunLoop.h"
#include "kit/UserDefaults.h"
#include "ui/Application.h"
#include "ui/Button.h"
#include "ui/Menu.h"
#include "ui/Sheet.h"
#include "ui/TextField.h"
#include "ui/TitleBarView.h"
#include "ui/ViewController.h"
#include "ui/WindowController.h"
#include "platform/Shortcut.h"
#include "platform/System.h"

namespace kit {

namespace {

// Width in points of the strips along the right edge and the bottom that start a resize drag.
constexpr double kResizeZone = 5;
// Largest magnitude any number in a stored frame descriptor may have.
constexpr double kMaxCoordinate = 1e7;

std::string autosaveKey(const std::string& name) { return "NSWindow Frame " + name; }

}  // namespace

Window::Window(Rect contentRect, unsigned styleMask, BackingStoreType, bool) : styleMask_(styleMask) {
    frame_ = frameRectForContentRect(contentRect, styleMask);
    unzoomedFrame_ = frame_;
    Application& app = Application::shared();
    // Without a started application and a window server there is no platform window;
    // renderedBitmap still works on request.
    if (app.isStarted() && app.platform()->windowServer) {
        platform::OwnWindowConfiguration c;
        c.frame = frame_;
        c.level = level_;
        c.alpha = alpha_;
        c.opaque = opaque_;
        c.hasShadow = hasShadow_;
        c.ignoresMouseEvents = ignoresMouseEvents_;
        c.title = title_;
        own_ = app.platform()->windowServer->createWindow(c);
        if (own_) {
            number_ = own_->number();
            // The handlers capture this; the destructor clears them before the platform window
            // closes.
            own_->setContentProvider([this] { return renderedBitmap(1); });
            // Moved by the server (its screen went away): the frame is taken
            // as if set here, and the delegate hears of the move.
            own_->setFrameHandler([this](const Rect& frame) { applyFrame(frame, true); });
        }
    }
    frameView_ = std::make_shared<View>(Rect{0, 0, frame_.width(), frame_.height()});
    frameView_->setWindowOfRoot(this);
    Rect content = contentRectForFrameRect(frame_, styleMask);
    // The content view sits at the content rect's offset within the frame; for a titled window
    // that is the lower part, with the bar strip at the top.
    contentView_ = std::make_shared<View>(Rect{content.minX() - frame_.minX(), content.minY() - frame_.minY(),
                                               content.width(), content.height()});
    contentView_->setAutoresizingMask(viewWidthSizable | viewHeightSizable);
    // Added before the title bar, so the bar is drawn over it and hit-tested first.
    frameView_->addSubview(contentView_);
    if (isTitled()) {
        titleBarHeight_ = titleBarHeight();
        auto bar = std::make_shared<TitleBarView>(
            Rect{0, frame_.height() - titleBarHeight_, frame_.width(), titleBarHeight_});
        bar->setUp(styleMask);
        // Each button reaches its window through its view tree, so it acts only while in one.
        bar->closeButton()->setAction("performClose:", [](Button& b) {
            if (auto w = b.window()) w->performClose();
        });
        bar->miniaturizeButton()->setAction("performMiniaturize:", [](Button& b) {
            if (auto w = b.window()) w->performMiniaturize();
        });
        bar->zoomButton()->setAction("performZoom:", [](Button& b) {
            if (auto w = b.window()) w->performZoom();
        });
        titleBar_ = bar;
        frameView_->addSubview(titleBar_);
    }
    app.registerWindow(this);
}

Window::~Window() {
    // Cleared first so the platform cannot call into a window being destroyed.
    if (own_) {
        own_->setContentProvider(nullptr);
        own_->setFrameHandler(nullptr);
        own_->close();
    }
    // Views held elsewhere then find no window through the frame view.
    frameView_->setWindowOfRoot(nullptr);
    Application::shared().unregisterWindow(this);
}

void Window::setTitle(std::string title) {
    if (title == title_) return;
    title_ = std::move(title);
    if (own_) own_->setTitle(title_);
    if (auto bar = std::dynamic_pointer_cast<TitleBarView>(titleBar_)) bar->layoutDocumentIcon();
    setViewsNeedDisplay(true);
    if (!closed_) Application::shared().changeWindowsItem(*this);
}

// Frame.

double Window::titleBarHeight() {
    auto& app = Application::shared();
    // Without a started application or a system interface, a fixed fallback height is used.
    if (!app.isStarted() || !app.platform()->system) return 27;
    return app.platform()->system->operatingSystemVersion().titleBarHeight();
}

void Window::followTitleBarHeight() {
    // Run before rendering and event handling, so a new system bar height relays out the bar and
    // the content view on next use.
    if (!titleBar_) return;
    const double height = titleBarHeight();
    if (height == titleBarHeight_) return;
    titleBarHeight_ = height;
    titleBar_->setFrame({0, frame_.height() - height, frame_.width(), height});
    if (contentView_) contentView_->setFrame(localContentRect());
    setViewsNeedDisplay(true);
}

// The content view's place in the frame view: contentRectForFrameRect() of
// the frame at the origin, so that a window that answers in its own
// coordinates (whatever frame it is given) gets the same place.
Rect Window::localContentRect() const {
    return contentRectForFrameRect(Rect{0, 0, frame_.width(), frame_.height()});
}

Rect Window::contentRectForFrameRect(const Rect& frame, unsigned styleMask) {
    // A titled frame 300 high with a 27-point bar gives content 273 high at the same minY; a frame
    // lower than the bar gives zero height.
    if (!(styleMask & windowStyleTitled) || (styleMask & windowStyleFullSizeContentView)) return frame;
    return {frame.minX(), frame.minY(), frame.width(), std::max(0.0, frame.height() - titleBarHeight())};
}

Rect Window::frameRectForContentRect(const Rect& content, unsigned styleMask) {
    if (!(styleMask & windowStyleTitled) || (styleMask & windowStyleFullSizeContentView)) return content;
    return {content.minX(), content.minY(), content.width(), content.height() + titleBarHeight()};
}

void Window::centreOnScreen() {
    // The screen overlapped most, else the first screen; none leaves the frame. Example: visible
    // area 0,0,1440,900 and a 400 by 300 frame give origin (520, 300).
    auto on = screen();
    if (!on) {
        const auto& platform = Application::shared().platform();
        if (!platform || !platform->screens) return;
        auto all = platform->screens->screens();
        if (all.empty()) return;
        on = all.front();
    }
    const Rect area = on->visibleFrame;
    const Rect f = frame();
    setFrameOrigin({area.minX() + (area.width() - f.width()) / 2, area.minY() + (area.height() - f.height()) / 2});
}

void Window::setStyleMask(unsigned styleMask) {
    // The titled bit keeps its old value, so the mask stays in step with the title bar the
    // constructor made or did not make.
    styleMask = (styleMask & ~unsigned(windowStyleTitled)) | (styleMask_ & windowStyleTitled);
    if (styleMask == styleMask_) return;
    styleMask_ = styleMask;
    if (auto bar = std::dynamic_pointer_cast<TitleBarView>(titleBar_)) {
        if (auto b = bar->closeButton()) b->setEnabled(styleMask & windowStyleClosable);
        if (auto b = bar->miniaturizeButton()) b->setEnabled(styleMask & windowStyleMiniaturizable);
        if (auto b = bar->zoomButton()) b->setEnabled(styleMask & windowStyleResizable);
    }
    setViewsNeedDisplay(true);
}

Rect Window::contentRectForFrameRect(const Rect& frame) const {
    // A sheet shows no title bar, so its frame and content rects are equal.
    if (presentedAsSheet_) return frame;
    return contentRectForFrameRect(frame, styleMask_);
}
Rect Window::frameRectForContentRect(const Rect& content) const {
    if (presentedAsSheet_) return content;
    return frameRectForContentRect(content, styleMask_);
}

void Window::setPresentedAsSheet(bool on) {
    if (!isTitled() || !titleBar_ || on == presentedAsSheet_) return;
    // The content keeps its place on screen: the frame loses (or gets back)
    // the title bar above it.
    const Rect content = contentRectForFrameRect(frame_);
    presentedAsSheet_ = on;
    titleBar_->setHidden(on);
    const Rect frame = frameRectForContentRect(content);
    std::shared_ptr<View> view = contentView_;
    // The mask is off while the frame changes so the frame view's resize neither moves nor
    // stretches the content; afterwards it is restored and the view placed directly. Example: a
    // frame 300 high with a 27-point bar becomes 273 high with the same origin, the content
    // staying put on screen.
    const unsigned mask = view ? view->autoresizingMask() : 0;
    if (view) view->setAutoresizingMask(viewNotSizable);
    applyFrame(frame, true);
    if (view) {
        view->setAutoresizingMask(mask);
        view->setFrame(localContentRect());
    }
    titleBar_->setFrame({0, frame_.height() - titleBarHeight_, frame_.width(), titleBarHeight_});
    setViewsNeedDisplay(true);
}

Rect Window::constrainFrameRect(const Rect& frame, const std::optional<platform::Screen>& screen) const {
    if (!isTitled() || !screen) return frame;
    Rect f = frame;
    double top = screen->visibleFrame.maxY();
    // A top above the visible area is pulled down: visible top 875, y 800 and height 200 give y
    // 675.
    if (f.maxY() > top) f.origin.y = top - f.height();
    // Wider than the screen, it keeps its left edge (its close button) on
    // the screen; the rest runs past the right edge.
    const Rect& visible = screen->visibleFrame;
    if (f.width() > visible.width() && f.minX() < visible.minX()) f.origin.x = visible.minX();
    return f;
}

double Window::animationResizeTime(const Rect&) const { return 0.2; }

// The display and animate flags are ignored; every call notifies.
void Window::setFrame(const Rect& frame, bool, bool) { applyFrame(frame, true); }

void Window::setFrameOrigin(Point origin) { setFrame({origin, frame_.size}, true, false); }

void Window::setFrameTopLeftPoint(Point topLeft) {
    setFrame({{topLeft.x, topLeft.y - frame_.height()}, frame_.size}, true, false);
}

void Window::setContentSize(Size size) {
    // The left and top edges stay. Example: frame y 100 height 300, content 100 high with a
    // 27-point bar gives height 127 at y 273.
    Rect content = contentRectForFrameRect(frame_);
    Rect f = frameRectForContentRect({content.origin, size});
    f.origin.x = frame_.minX();
    f.origin.y = frame_.maxY() - f.height();  // the top edge stays
    setFrame(f, true, false);
}

void Window::applyFrame(const Rect& frame, bool notifyChanges) {
    // An unchanged frame returns before any side effect or notification.
    if (frame == frame_) return;
    // Keeps a shared-owned window alive through callbacks that might release it.
    auto self = weak_from_this().lock();
    Rect old = frame_;
    frame_ = frame;
    if (own_) own_->setFrame(frame_);
    // The frame view's resize autoresizes the content view through its mask.
    frameView_->setFrameSize(frame_.size);
    followTitleBarHeight();
    if (auto bar = std::dynamic_pointer_cast<TitleBarView>(titleBar_)) bar->layoutDocumentIcon();
    setViewsNeedDisplay(true);
    if (!autosaveName_.empty()) saveFrameUsingName(autosaveName_);
    // Sheets go where their windows go.
    sheetWindowDidChangeFrame(*this);
    // Without notifyChanges only the delegate calls and notifications are skipped; resize is
    // reported before move.
    if (!notifyChanges) return;
    if (old.size != frame_.size) {
        withDelegate([&](WindowDelegate& d) { d.windowDidResize(*this); });
        notify(kWindowDidResizeNotification);
    }
    if (old.origin != frame_.origin) {
        withDelegate([&](WindowDelegate& d) { d.windowDidMove(*this); });
        notify(kWindowDidMoveNotification);
    }
}

std::optional<platform::Screen> Window::screen() const {
    auto& app = Application::shared();
    if (!app.isStarted() || !app.platform()->screens) return std::nullopt;
    std::optional<platform::Screen> best;
    // bestArea starts at zero, so a screen the frame only touches never wins, and a window off
    // every screen gets nullopt.
    double bestArea = 0;
    for (auto& s : app.platform()->screens->screens()) {
        Rect i = s.frame.intersection(frame_);
        double area = i.width() * i.height();
        if (area > bestArea) {
            bestArea = area;
            best = s;
        }
    }
    return best;
}

// Look.

void Window::setLevel(std::int32_t level) {
    level_ = level;
    if (own_) own_->setLevel(level);
}

void Window::setAlphaValue(double alpha) {
    alpha_ = std::clamp(alpha, 0.0, 1.0);
    if (own_) own_->setAlpha(alpha_);
}

void Window::setOpaque(bool opaque) {
    opaque_ = opaque;
    if (own_) own_->setOpaque(opaque);
}

void Window::setBackgroundColor(const Color& c) {
    backgroundColor_ = c;
    setViewsNeedDisplay(true);
}

void Window::setHasShadow(bool on) {
    hasShadow_ = on;
    if (own_) own_->setHasShadow(on);
}

void Window::setIgnoresMouseEvents(bool on) {
    ignoresMouseEvents_ = on;
    if (own_) own_->setIgnoresMouseEvents(on);
}

void Window::setExcludedFromWindowsMenu(bool on) {
    if (excludedFromWindowsMenu_ == on) return;
    excludedFromWindowsMenu_ = on;
    // Excluding removes the item at once; including adds it back only while visible.
    if (on) Application::shared().removeWindowsItem(*this);
    else if (isVisible()) Application::shared().addWindowsItem(*this);
}


// Views.

void Window::setContentView(std::shared_ptr<View> view) { installContentView(std::move(view)); }

void Window::installContentView(std::shared_ptr<View> view) {
    // The old view leaves first; null leaves the window without content.
    if (view == contentView_) return;
    if (contentView_) contentView_->removeFromSuperview();
    contentView_ = std::move(view);
    if (!contentView_) return;
    // Runs first so localContentRect uses the current bar height; without a title bar, ordering
    // below a null sibling puts the view at the bottom of the frame view.
    followTitleBarHeight();
    contentView_->setFrame(localContentRect());
    // A content view without autoresizing would not follow the window, so it gets flexible width
    // and height.
    if (contentView_->autoresizingMask() == viewNotSizable)
        contentView_->setAutoresizingMask(viewWidthSizable | viewHeightSizable);
    // Below the title bar.
    frameView_->addSubview(contentView_, WindowOrdering::below, titleBar_);
    setViewsNeedDisplay(true);
}

std::shared_ptr<View> Window::titleBarView() const { return titleBar_; }

std::shared_ptr<Button> Window::standardWindowButton(WindowButton which) const {
    auto bar = std::dynamic_pointer_cast<TitleBarView>(titleBar_);
    if (!bar) return nullptr;
    switch (which) {
        case WindowButton::close: return bar->closeButton();
        case WindowButton::miniaturize: return bar->miniaturizeButton();
        case WindowButton::zoom: return bar->zoomButton();
        case WindowButton::documentIcon: return bar->documentIconButton();
    }
    return nullptr;
}

bool Window::makeFirstResponder(const std::shared_ptr<View>& view) {
    // A view in another window, or in none, is refused; null clears the first responder.
    if (view && view->window().get() != this) return false;
    auto current = firstResponder_.lock();
    if (current == view) return true;
    // A responder that refuses to resign leaves everything as it was.
    if (current && !current->resignFirstResponder()) return false;
    firstResponder_.reset();
    if (current) current->setNeedsDisplay(true);
    ++focusTouches_;
    // A new view that refuses leaves no first responder, the old one having resigned, and false
    // comes back.
    if (view && !view->becomeFirstResponder()) return false;
    firstResponder_ = view;
    if (view) view->setNeedsDisplay(true);
    return true;
}

void Window::makeFirstResponderAfterDelay(const std::shared_ptr<View>& view, double delay) {
    if (!view) return;
    std::weak_ptr<Window> weakWindow = weak_from_this();
    std::weak_ptr<View> weakView = view;
    // A later left, right or other press, key press or focus change raises the counter and makes
    // this request stale.
    const std::uint64_t touches = focusTouches_;
    // A newer request for the same view replaces a pending one.
    RunLoop::main().cancelPreviousPerformRequests(view.get());
    RunLoop::main().performAfterDelay(view.get(), delay, [weakWindow, weakView, touches] {
        auto window = weakWindow.lock();
        auto target = weakView.lock();
        // The person put the focus (or typed or clicked) meanwhile: it stays
        // where it is.
        if (!window || !target || window->focusTouches_ != touches) return;
        // Also dropped when the window closed or is not visible, the view moved window, or it or
        // an ancestor is hidden.
        if (window->isClosed() || !window->isVisible() || target->window() != window) return;
        for (auto v = target; v; v = v->superview())
            if (v->isHidden()) return;
        window->makeFirstResponder(target);
    });
}

bool Window::endEditing() { return !firstResponder() || makeFirstResponder(nullptr); }

bool Window::editingMayEnd() {
    auto field = std::dynamic_pointer_cast<TextField>(firstResponder());
    // Only a TextField first responder can hold editing back.
    return !field || field->editingMayEnd();
}

void Window::putAwayEditing() {
    auto field = std::dynamic_pointer_cast<TextField>(firstResponder());
    if (!field || !field->isEditing()) return;
    // Holds the window, as ending the edit may close it; an edit that may not or did not end is
    // discarded.
    auto keep = shared_from_this();
    if (field->editingMayEnd() && endEditing()) return;
    field->discardEditing();
}

std::vector<std::shared_ptr<View>> Window::keyViewLoop() const {
    struct Entry {
        Rect frame;
        std::shared_ptr<View> view;
    };
    std::vector<Entry> found;
    // Depth-first from the content view, skipping hidden subtrees, so the title bar is never
    // walked; rects are in window coordinates.
    std::function<void(const std::shared_ptr<View>&)> walk = [&](const std::shared_ptr<View>& v) {
        if (!v || v->isHidden()) return;
        if (v->acceptsFirstResponder()) found.push_back({v->convertRectToView(v->bounds(), nullptr), v});
        for (const auto& child : v->subviews()) walk(child);
    };
    walk(contentView());
    // Top to bottom by top edge, greater maxY first in unflipped coordinates, then left to right;
    // stable, so ties keep tree order.
    std::stable_sort(found.begin(), found.end(), [](const Entry& a, const Entry& b) {
        if (a.frame.maxY() != b.frame.maxY()) return a.frame.maxY() > b.frame.maxY();
        return a.frame.minX() < b.frame.minX();
    });
    std::vector<std::shared_ptr<View>> loop;
    for (auto& e : found) loop.push_back(std::move(e.view));
    return loop;
}

std::shared_ptr<Button> Window::buttonWithKeyEquivalent(std::string_view key) const {
    if (key.empty()) return nullptr;
    std::function<std::shared_ptr<Button>(const std::shared_ptr<View>&)> find =
        [&](const std::shared_ptr<View>& v) -> std::shared_ptr<Button> {
        // Pre-order: a parent before its children, hidden subtrees skipped, the first enabled
        // matching Button wins.
        if (!v || v->isHidden()) return nullptr;
        if (auto b = std::dynamic_pointer_cast<Button>(v); b && b->isEnabled() && b->keyEquivalent() == key) return b;
        for (const auto& child : v->subviews())
            if (auto found = find(child)) return found;
        return nullptr;
    };
    return find(contentView());
}

bool Window::performKeyEquivalent(const Event& event) {
    using namespace platform;
    // Any command, option or control modifier leaves the key to others; only return, keypad enter
    // and escape are looked at.
    if (event.modifierFlags() & (EventFlags::command | EventFlags::option | EventFlags::control)) return false;
    const auto code = event.keyCode();
    constexpr std::uint16_t enterKey = 76;
    const bool isReturn = code == KeyCode::returnKey || code == enterKey;
    if (!isReturn && code != KeyCode::escape) return false;
    auto field = std::dynamic_pointer_cast<TextField>(firstResponder_.lock());
    // Plain Return in a multiline field being edited is left to the field through sendEvent; enter
    // still presses the default button.
    if (code == KeyCode::returnKey && field && field->isEditing() && field->isMultiline()) return false;
    auto button = buttonWithKeyEquivalent(isReturn ? Button::kReturnKeyEquivalent : Button::kEscapeKeyEquivalent);
    // With no button, escape answers with cancelOperation and return is not handled.
    if (!button) return !isReturn && cancelOperation();
    auto self = shared_from_this();
    if (isReturn && field && field->isEditing()) {
        // The text as typed goes in first; a field that refuses keeps it.
        if (!field->endEditing()) return true;
        // Ending the edit may have disabled the button (an invalid value),
        // or closed the window or taken the button out of it.
        if (!button->isEnabled() || closed_ || button->window().get() != this) return true;
    }
    button->performClick();
    return true;
}

void Window::selectNextKeyView() {
    auto loop = keyViewLoop();
    if (loop.empty()) return;
    auto current = firstResponder();
    auto at = std::find(loop.begin(), loop.end(), current);
    // Outside the loop starts at the first view; the last wraps: three views with the current at
    // index 2 give 0.
    std::size_t next = at == loop.end() ? 0 : (std::size_t(at - loop.begin()) + 1) % loop.size();
    makeFirstResponder(loop[next]);
}

void Window::selectPreviousKeyView() {
    auto loop = keyViewLoop();
    if (loop.empty()) return;
    auto current = firstResponder();
    auto at = std::find(loop.begin(), loop.end(), current);
    std::size_t index = at == loop.end() ? 0 : std::size_t(at - loop.begin());
    // Outside the loop counts as index 0, so the last view is taken: index 0 of three gives 2.
    makeFirstResponder(loop[(index + loop.size() - 1) % loop.size()]);
}

// Delegate.

void Window::setDelegate(const std::shared_ptr<WindowDelegate>& delegate) {
    // Held weakly; the caller keeps the delegate alive.
    delegate_ = delegate;
    selfDelegate_ = false;
}

void Window::setDelegateToSelf() {
    delegate_.reset();
    // Self-delegation holds only when a subclass is also a WindowDelegate.
    selfDelegate_ = dynamic_cast<WindowDelegate*>(this) != nullptr;
}

void Window::clearDelegate() {
    delegate_.reset();
    selfDelegate_ = false;
}

std::shared_ptr<WindowDelegate> Window::delegate() const {
    if (selfDelegate_) {
        auto* self = dynamic_cast<WindowDelegate*>(const_cast<Window*>(this));
        // The pointer shares ownership of the window, keeping a shared-owned window alive while a
        // delegate call runs.
        return std::shared_ptr<WindowDelegate>(weak_from_this().lock(), self);
    }
    return delegate_.lock();
}

template <class F>
void Window::withDelegate(F f) {
    if (auto d = delegate()) f(*d);
}

void Window::notify(const char* name) { NotificationCenter::defaultCenter().post(name, this); }

// Frame autosave.

std::string Window::frameDescriptor() const {
    // Eight numbers: the frame, then its screen's visible frame, zeros when on no screen; only the
    // first four are read back.
    Rect s = screen() ? screen()->visibleFrame : Rect{};
    return fmt::format("{} {} {} {} {} {} {} {}", frame_.minX(), frame_.minY(), frame_.width(), frame_.height(),
                       s.minX(), s.minY(), s.width(), s.height());
}

std::optional<Rect> Window::frameFromDescriptor(std::string_view text) {
    double v[8];
    int n = 0;
    std::size_t i = 0;
    // Up to eight space-separated numbers, each finite and within kMaxCoordinate; leading and
    // trailing spaces are allowed.
    while (i < text.size() && n < 8) {
        while (i < text.size() && text[i] == ' ') ++i;
        if (i >= text.size()) break;
        const char* begin = text.data() + i;
        const char* end = text.data() + text.size();
        auto r = std::from_chars(begin, end, v[n]);
        if (r.ec != std::errc() || !std::isfinite(v[n]) || std::abs(v[n]) > kMaxCoordinate) return std::nullopt;
        i += std::size_t(r.ptr - begin);
        // A number must end at a space or at the end: 10,20 fails.
        if (i < text.size() && text[i] != ' ') return std::nullopt;
        ++n;
    }
    while (i < text.size() && text[i] == ' ') ++i;
    // At least four numbers, nothing after the eighth, positive width and height. Example: 10 20
    // 300 200 gives that rect; 10 20 300 gives nullopt.
    if (n < 4 || i != text.size()) return std::nullopt;
    if (!(v[2] > 0) || !(v[3] > 0)) return std::nullopt;
    return Rect{v[0], v[1], v[2], v[3]};
}

void Window::saveFrameUsingName(const std::string& name) const {
    if (name.empty()) return;
    UserDefaults::standard().set(autosaveKey(name), frameDescriptor());
}

bool Window::setFrameUsingName(const std::string& name) {
    if (name.empty()) return false;
    auto text = UserDefaults::standard().stringForKey(autosaveKey(name));
    if (!text) return false;
    auto f = frameFromDescriptor(*text);
    if (!f) return false;
    // A window that cannot resize keeps its size and the stored top edge: stored y 100 height 400
    // with current height 300 gives y 200.
    if (!(styleMask_ & windowStyleResizable)) *f = {{f->minX(), f->maxY() - frame_.height()}, frame_.size};
    // Goes through setFrame, so the delegate hears of it and a set autosave name saves it again.
    setFrame(*f, true, false);
    return true;
}

bool Window::setFrameAutosaveName(const std::string& name) {
    if (name == autosaveName_) return true;
    // A name another registered window uses is refused; the current name succeeds without
    // reloading.
    if (!name.empty())
        for (auto& w : Application::shared().windows())
            if (w.get() != this && w->autosaveName_ == name) return false;
    autosaveName_.clear();  // restoring must not save over the stored frame
    // A valid stored frame is restored, else the current frame is stored; an empty name just
    // clears autosaving.
    if (!name.empty() && !setFrameUsingName(name)) saveFrameUsingName(name);
    autosaveName_ = name;
    return true;
}

// Rendering.

void Window::setViewsNeedDisplay(bool on) { needsDisplay_ = on; }

std::shared_ptr<const Bitmap> Window::renderedBitmap(double scale) {
    // Zero, negative and NaN scales become 1.
    if (!(scale > 0)) scale = 1;
    followTitleBarHeight();
    // A frame too large for a bitmap at this scale is drawn coarser.
    const auto pixels = Bitmap::fittingPixels(frame_.size, scale);
    const int w = pixels.width, h = pixels.height;
    // The cache is reused while nothing was marked and scale, pixel size and point size all match.
    if (rendered_ && !needsDisplay_ && renderedScale_ == scale && rendered_->width() == w &&
        rendered_->height() == h && rendered_->pointSize() == frame_.size)
        return rendered_;
    auto bitmap = std::make_shared<Bitmap>(w, h, frame_.size);
    {
        GraphicsContext g(*bitmap);
        CurrentContext current(g);
        g.clearRect({0, 0, frame_.width(), frame_.height()}, backgroundColor_);
        frameView_->drawHierarchy(g);
    }
    rendered_ = bitmap;
    renderedScale_ = scale;
    needsDisplay_ = false;
    return rendered_;
}

std::vector<std::uint8_t> Window::pngData(double scale) { return PngCodec::encode(*renderedBitmap(scale)); }

bool Window::writePNG(const std::filesystem::path& path, std::string* error, double scale) {
    return PngCodec::writeFile(*renderedBitmap(scale), path, error);
}

// Events.

bool Window::refusesUnderSheet(const Event& event) {
    using platform::EventType;
    const EventType t = event.type();
    const bool down = t == EventType::leftMouseDown || t == EventType::rightMouseDown || t == EventType::otherMouseDown;
    const bool up = t == EventType::leftMouseUp || t == EventType::rightMouseUp || t == EventType::otherMouseUp;
    // Only presses, releases and left drags are held back, and only while a sheet is attached.
    if (!(down || up || t == EventType::leftMouseDragged) || !attachedSheet(*this)) return false;
    // The window moved by its title bar goes on moving, its sheet with it.
    if (!down && drag_ == Drag::move) return false;
    // Any other case drops the drag and the pressed view, so a press begun before the sheet gets
    // no release.
    drag_ = Drag::none;
    mouseDownView_.reset();
    if (!down) return true;
    // A press on a control, or anywhere in the content, beeps; one on the
    // title bar's background passes quietly, and a drag from there moves the
    // window (nothing else of the title bar answers: no double-click).
    auto hit = frameView_->hitTest(event.locationInWindow());
    const bool onTitleBarBackground = titleBar_ && hit && hit->isDescendantOf(*titleBar_) && !std::dynamic_pointer_cast<Button>(hit);
    if (!onTitleBarBackground) {
        Application::shared().beep();
    } else if (t == EventType::leftMouseDown && movable_ && hit->mouseDownCanMoveWindow()) {
        // The same move drag sendEvent uses, so later drags pass the check above.
        drag_ = Drag::move;
        dragMoved_ = false;
        dragStartLocation_ = event.location();
        dragStartFrame_ = frame_;
    }
    return true;
}

void Window::sendEvent(const Event& event) {
    auto self = weak_from_this().lock();
    followTitleBarHeight();
    using platform::EventType;
    Point p = event.locationInWindow();
    if (refusesUnderSheet(event)) return;
    switch (event.type()) {
        case EventType::leftMouseDown: {
            // A left press is a focus touch and resets the drag state of the last gesture.
            ++focusTouches_;
            drag_ = Drag::none;
            dragMoved_ = false;
            mouseDownView_.reset();
            dragStartLocation_ = event.location();
            dragStartFrame_ = frame_;
            auto hit = frameView_->hitTest(p);
            bool inTitleBar = titleBar_ && hit && hit->isDescendantOf(*titleBar_);
            if (inTitleBar && commandClickInTitle(event)) return;
            bool onButton = hit && std::dynamic_pointer_cast<Button>(hit) != nullptr;
            // The right strip over the full height, or the bottom strip outside the title bar,
            // checked even where no view is hit: a window 400 wide starts resizing at x 395.
            if ((styleMask_ & windowStyleResizable) && !onButton &&
                (p.x >= frame_.width() - kResizeZone || (p.y < kResizeZone && !inTitleBar))) {
                drag_ = Drag::resize;
                return;
            }
            if (!hit) return;
            // A view that takes the keyboard on a click asks the one editing
            // now to end first; refused (a field whose text cannot be
            // committed), the click goes nowhere and the editing goes on.
            if (hit->acceptsFirstResponder()) {
                auto current = firstResponder_.lock();
                // A refused end of editing drops the click.
                if (current && current != hit && !makeFirstResponder(nullptr)) return;
            }
            mouseDownView_ = hit;
            // Moving needs a movable window and a view that allows it, from anywhere when movable
            // by background, else from the title bar; otherwise the view gets the drag.
            bool movesWindow = movable_ && hit->mouseDownCanMoveWindow() && (movableByBackground_ || inTitleBar);
            drag_ = movesWindow ? Drag::move : Drag::view;
            hit->mouseDown(event);
            return;
        }
        case EventType::leftMouseDragged: {
            if (drag_ == Drag::move) {
                // The offset from where the press began is applied to the frame at that time, then
                // kept on screen.
                Point d{event.location().x - dragStartLocation_.x, event.location().y - dragStartLocation_.y};
                Rect f{{dragStartFrame_.minX() + d.x, dragStartFrame_.minY() + d.y}, dragStartFrame_.size};
                f = constrainFrameRect(f, screen());
                if (f != frame_) {
                    dragMoved_ = true;
                    applyFrame(f, true);
                }
                return;
            }
            if (drag_ == Drag::resize) {
                // The edge comes from where the press began; at the bottom, height grows as the
                // pointer goes down: 20 points down gives 20 more height.
                bool right = dragStartLocation_.x - dragStartFrame_.minX() >= dragStartFrame_.width() - kResizeZone;
                bool bottom = dragStartLocation_.y - dragStartFrame_.minY() < kResizeZone;
                Size s = dragStartFrame_.size;
                if (right) s.width += event.location().x - dragStartLocation_.x;
                if (bottom) s.height -= event.location().y - dragStartLocation_.y;
                // Kept between the min and max sizes, each at least 1.
                s.width = std::clamp(s.width, std::max(1.0, minSize_.width), std::max(1.0, maxSize_.width));
                s.height = std::clamp(s.height, std::max(1.0, minSize_.height), std::max(1.0, maxSize_.height));
                // Live resize starts with the first real size change; until then nothing is
                // applied, and the delegate may adjust each size.
                if (!liveResize_ && s != frame_.size) {
                    liveResize_ = true;
                    withDelegate([&](WindowDelegate& dl) { dl.windowWillStartLiveResize(*this); });
                }
                if (!liveResize_) return;
                withDelegate([&](WindowDelegate& dl) { s = dl.windowWillResize(*this, s); });
                Rect f{{dragStartFrame_.minX(), dragStartFrame_.maxY() - s.height}, s};
                applyFrame(f, true);
                return;
            }
            if (auto v = mouseDownView_.lock()) v->mouseDragged(event);
            return;
        }
        case EventType::leftMouseUp: {
            Drag drag = drag_;
            drag_ = Drag::none;
            auto v = mouseDownView_.lock();
            mouseDownView_.reset();
            if (drag == Drag::resize) {
                if (liveResize_) {
                    liveResize_ = false;
                    withDelegate([&](WindowDelegate& d) { d.windowDidEndLiveResize(*this); });
                }
                return;
            }
            // A drag that moved the window used up the click.
            if (drag == Drag::move && dragMoved_) return;
            // A press that moved nothing, or a view drag, gets its release; no pressed view means
            // it goes nowhere.
            if (v) v->mouseUp(event);
            return;
        }
        case EventType::rightMouseDown:
            // Right and other presses are focus touches; these and their releases go to whatever
            // is under the pointer then, not to the pressed view.
            ++focusTouches_;
            if (auto hit = frameView_->hitTest(p)) hit->rightMouseDown(event);
            return;
        case EventType::rightMouseUp:
            if (auto hit = frameView_->hitTest(p)) hit->rightMouseUp(event);
            return;
        case EventType::otherMouseDown:
            ++focusTouches_;
            if (auto hit = frameView_->hitTest(p)) hit->otherMouseDown(event);
            return;
        case EventType::otherMouseUp:
            if (auto hit = frameView_->hitTest(p)) hit->otherMouseUp(event);
            return;
        case EventType::scrollWheel:
            if (auto hit = frameView_->hitTest(p)) hit->scrollWheel(event);
            return;
        case EventType::mouseMoved:
            if (acceptsMouseMovedEvents_)
                if (auto hit = frameView_->hitTest(p)) hit->mouseMoved(event);
            return;
        case EventType::keyDown:
        case EventType::keyUp: {
            // Key presses are focus touches and try key equivalents first; releases do neither.
            if (event.type() == EventType::keyDown) ++focusTouches_;
            if (event.type() == EventType::keyDown && performKeyEquivalent(event)) return;
            auto r = firstResponder_.lock();
            // With no first responder the content view gets the key.
            if (!r) r = contentView();
            if (!r) return;
            if (event.type() == EventType::keyDown) r->keyDown(event);
            else r->keyUp(event);
            return;
        }
        default:
            return;
    }
}


}  // namespace kit
