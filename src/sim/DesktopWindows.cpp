// Applications' windows: what shows, their parts and hit-testing, the one
// stack, and what a window does when it is minimised, moved, zoomed, closed,
// opened or its buttons pressed.
#include "sim/Desktop.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "kit/UserDefaults.h"
#include "platform/AXNames.h"
#include "sim/DesktopNames.h"

namespace sim {

namespace {

// Standard here means another application's window that is not closed; only these get an entry in
// a window menu.
bool isStandardWindow(const Window& w) { return !w.own && !w.closed; }

}  // namespace

// A window shows only when it is ordered in, neither closed nor minimised, its application (when
// known) neither hidden nor terminated, and on every space or the current one; a window whose pid
// has no application can still show.
bool Desktop::isOnScreen(const Window& w) const {
    if (w.closed || !w.orderedIn || w.minimized) return false;
    auto* a = app(w.pid);
    if (a && (a->hidden || a->terminated)) return false;
    return w.space == platform::kAllSpaces || w.space == currentSpace_;
}

bool Desktop::isOnScreen(WindowNumber n) const {
    auto* w = window(n);
    return w && isOnScreen(*w);
}

// Our own windows are all content. Others get a title bar at the top, clipped to the frame's
// height, 12-point buttons at fixed offsets, a centred title, an optional toolbar and the rest as
// content, all in top-left coordinates with y growing downward.
WindowParts Desktop::parts(const Window& w) const {
    WindowParts p;
    const auto& f = w.frame;
    if (w.own) {
        p.content = f;
        return p;
    }
    double h = std::min(titleBarHeight(), std::max(0.0, f.height()));
    p.titleBar = {f.minX(), f.minY(), f.width(), h};
    // Buttons are centred in the title bar: with a bar height h of 22 they start 5 points below
    // the top.
    double by = f.minY() + (h - 12) / 2;
    if (w.closeButton.present) p.closeButton = {f.minX() + 8, by, 12, 12};
    if (w.minimizeButton.present) p.minimizeButton = {f.minX() + 28, by, 12, 12};
    if (w.zoomButton.present) p.zoomButton = {f.minX() + 48, by, 12, 12};
    if (w.fullScreenButton.present) p.fullScreenButton = {f.maxX() - 20, by, 12, 12};
    if (w.title && !w.title->empty()) {
        // Roughly 7 points per character, between the buttons and the right edge.
        double room = std::max(0.0, f.width() - 2 * 68);
        // Example: a 20-character title in a 400-wide frame takes min(400 - 136, 140) = 140
        // points, centred on the frame's middle.
        double width = std::min(room, 7.0 * double(w.title->size()));
        double th = std::min(16.0, h);
        p.titleText = {f.midX() - width / 2, f.minY() + (h - th) / 2, width, th};
    }
    double top = f.minY() + h;
    if (w.toolbarHeight > 0) {
        // The toolbar is clipped to what is left below the title bar, so a short frame can leave
        // content of zero height.
        double th = std::min(w.toolbarHeight, std::max(0.0, f.maxY() - top));
        p.toolbar = {f.minX(), top, f.width(), th};
        top += th;
    }
    p.content = {f.minX(), top, f.width(), std::max(0.0, f.maxY() - top)};
    return p;
}

// Walks the stack front to back, highest level first, and returns the first showing window that
// contains the point. With `below` set, only windows after it are tried, so repeated calls step
// down through overlapping windows; a `below` not in the stack finds nothing.
WindowNumber Desktop::hitTest(kit::Point topLeft, WindowNumber below) const {
    bool counting = below == platform::kNullWindow;
    for (auto n : stack_) {
        if (!counting) {
            if (n == below) counting = true;
            continue;
        }
        auto* w = window(n);
        if (!w || !isOnScreen(*w)) continue;
        // Our own windows can let clicks through; other applications' windows always take them.
        if (w->own && w->ignoresMouseEvents) continue;
        if (w->frame.contains(topLeft)) return n;
    }
    return platform::kNullWindow;
}

WindowNumber Desktop::focusedWindowOf(const Application& a) const {
    // A hidden application keeps its focused window; a minimised window or
    // one on another space is never focused.
    auto focusable = [&](WindowNumber n) {
        auto* w = window(n);
        return w && !w->own && !w->closed && !w->minimized && w->orderedIn &&
               (w->space == platform::kAllSpaces || w->space == currentSpace_);
    };
    // The remembered focused window wins while it can take focus; otherwise the first focusable
    // one in the application's list, which bringToFrontLocked and openWindow keep front-most
    // first.
    if (a.focusedWindow && focusable(*a.focusedWindow)) return *a.focusedWindow;
    for (auto n : a.windows)
        if (focusable(n)) return n;
    return platform::kNullWindow;
}

// --- Stack ---------------------------------------------------------------

void Desktop::removeFromStack(WindowNumber n) { std::erase(stack_, n); }

WindowNumber Desktop::stackRoot(WindowNumber n) const {
    // Parents are set without cycles; the bound only guards against a
    // table changed behind our back.
    for (std::size_t depth = 0; depth <= windows_.size(); ++depth) {
        auto* w = window(n);
        // A parent number missing from the table ends the walk at the child.
        if (!w || w->parent == platform::kNullWindow || !window(w->parent)) return n;
        n = w->parent;
    }
    return n;
}

std::vector<WindowNumber> Desktop::stackGroup(WindowNumber root) const {
    std::vector<WindowNumber> group;
    // Depth first, each child's own children before it; a window met twice
    // (a table changed behind our back) is taken once.
    std::vector<std::pair<WindowNumber, bool>> pending{{root, false}};
    // Example: root R with children [A, B], A having child C, gives [C, A, B, R]. Read front to
    // back, each child stands before its parent and the root comes last, which insertInStack and
    // setOwnWindowParent rely on.
    while (!pending.empty() && group.size() <= windows_.size()) {
        auto [n, expanded] = pending.back();
        pending.pop_back();
        auto* w = window(n);
        if (!w || std::find(group.begin(), group.end(), n) != group.end()) continue;
        if (expanded || w->children.empty()) {
            group.push_back(n);
            continue;
        }
        pending.push_back({n, true});
        for (auto it = w->children.rbegin(); it != w->children.rend(); ++it) pending.push_back({*it, false});
    }
    return group;
}

// A window stacks at its root's level; an unknown window counts as normal level.
std::int32_t Desktop::stackLevel(WindowNumber n) const {
    auto* w = window(stackRoot(n));
    return w ? w->level : platform::kNormalWindowLevel;
}

// The window's whole group is taken out and put back in one piece. By level alone, `above` puts it
// before the first window at its level or lower, the front of its level's run, and `below` before
// the first lower window, the back of that run.
void Desktop::insertInStack(WindowNumber n, platform::WindowOrderingMode mode, WindowNumber relativeTo) {
    // A window no longer in the table is only taken out of the stack.
    if (!window(n)) {
        removeFromStack(n);
        return;
    }
    // A child goes where its parent goes: the whole group moves.
    const WindowNumber root = stackRoot(n);
    const auto group = stackGroup(root);
    for (auto m : group) removeFromStack(m);
    const std::int32_t level = window(root)->level;
    auto at = stack_.end();
    bool placed = false;
    // A relativeTo inside the group itself is ignored and the level rule applies.
    if (relativeTo != platform::kNullWindow && std::find(group.begin(), group.end(), relativeTo) == group.end()) {
        // Next to another window's group: above its children, below its parent.
        const WindowNumber otherRoot = stackRoot(relativeTo);
        auto* r = window(relativeTo);
        auto* o = window(otherRoot);
        // The other group is used only when its root has the same level and relativeTo shows;
        // otherwise the level rule applies.
        if (r && o && o->level == level && isOnScreen(*r)) {
            const auto other = stackGroup(otherRoot);
            // Below: under its root; above: over the front-most of its group.
            const auto found = mode == platform::WindowOrderingMode::below
                                   ? std::find(stack_.begin(), stack_.end(), otherRoot)
                                   : std::find_first_of(stack_.begin(), stack_.end(), other.begin(), other.end());
            if (found != stack_.end()) {
                at = mode == platform::WindowOrderingMode::below ? std::next(found) : found;
                placed = true;
            }
        }
    }
    if (!placed)
        at = std::find_if(stack_.begin(), stack_.end(), [&](WindowNumber o) {
            const std::int32_t ol = stackLevel(o);
            return mode == platform::WindowOrderingMode::below ? ol < level : ol <= level;
        });
    stack_.insert(at, group.begin(), group.end());
}

void Desktop::bringApplicationForwardLocked(pid_t pid) {
    // The stack runs from the highest level down; within each level's run
    // the application's windows go in front, each keeping its place among
    // the others (a child stays directly above its parent).
    auto begin = stack_.begin();
    while (begin != stack_.end()) {
        const std::int32_t level = stackLevel(*begin);
        auto end = std::find_if(begin, stack_.end(), [&](WindowNumber n) { return stackLevel(n) != level; });
        // Both sides keep their order, so other applications' windows keep theirs; this relies on
        // the stack already being sorted by level, since each run ends at the first change of root
        // level.
        std::stable_partition(begin, end, [&](WindowNumber n) {
            auto* w = window(n);
            return w && w->pid == pid && isOnScreen(*w);
        });
        begin = end;
    }
}

// Front or back of the window's level, next to no window in particular.
void Desktop::restack(WindowNumber n, bool front) {
    insertInStack(n, front ? platform::WindowOrderingMode::above : platform::WindowOrderingMode::below,
                  platform::kNullWindow);
}

// The window also moves to the front of its application's list, and a remembered focus on another
// window is dropped, so focusedWindowOf falls back to this one while it can take focus.
void Desktop::bringToFrontLocked(Window& w) {
    if (auto* a = app(w.pid)) {
        std::erase(a->windows, w.number);
        a->windows.insert(a->windows.begin(), w.number);
        if (a->focusedWindow && *a->focusedWindow != w.number) a->focusedWindow.reset();
    }
    restack(w.number, true);
}

// Each window-listing menu keeps everything up to its last separator and rebuilds what follows:
// one item per titled standard window, in the application's order, with command "window:" and the
// number. A menu with no separator gets one appended first, so the next call finds it.
void Desktop::syncWindowMenus(Application& a) {
    for (auto& menu : a.menuBar) {
        if (!menu.listsWindows) continue;
        auto lastSep = std::find_if(menu.items.rbegin(), menu.items.rend(), [](auto& i) { return i.separator; });
        if (lastSep == menu.items.rend()) {
            MenuItem sep;
            sep.separator = true;
            menu.items.push_back(sep);
        } else {
            // base() points just past the separator, so the separator itself stays.
            menu.items.erase(lastSep.base(), menu.items.end());
        }
        for (auto n : a.windows) {
            auto* w = window(n);
            if (!w || !isStandardWindow(*w) || !w->title) continue;
            MenuItem item;
            item.title = *w->title;
            item.command = "window:" + std::to_string(n);
            menu.items.push_back(std::move(item));
        }
    }
}

kit::Rect Desktop::cascadeFrame(const Application& a) const {
    auto visible = screens_.empty() ? kit::Rect{0, 0, 800, 600} : screens_.front().visibleFrame;
    auto tl = toTopLeft(visible);
    // Each window steps 22 points right and down, wrapping after ten: with 3 windows the frame is
    // 600 by 400 at (126, 106) from the top-left of screen 0's visible frame.
    double offset = 22.0 * double(a.windows.size() % 10);
    return {tl.minX() + 60 + offset, tl.minY() + 40 + offset, 600, 400};
}

// --- Window actions ------------------------------------------------------------

bool Desktop::minimizeWindow(WindowNumber n) {
    auto l = lock();
    auto* w = window(n);
    // A minimised window loses the remembered focus, so focusedWindowOf picks another.
    if (!w || w->own || w->closed || w->minimized) return false;
    w->minimized = true;
    if (auto* a = app(w->pid); a && a->focusedWindow == n) a->focusedWindow.reset();
    postAX(w->pid, n, platform::kAXWindowMiniaturizedNotification);
    return true;
}

// Restoring brings the window to the front of its level and its application; activates also makes
// its application active.
bool Desktop::deminiaturizeLocked(Window& w, bool activates) {
    if (!w.minimized) return false;
    w.minimized = false;
    bringToFrontLocked(w);
    if (activates) activateLocked(w.pid, 0, true);
    postAX(w.pid, w.number, platform::kAXWindowDeminiaturizedNotification);
    return true;
}

bool Desktop::deminiaturizeWindow(WindowNumber n, bool activates) {
    auto l = lock();
    auto* w = window(n);
    if (!w || w->own) return false;
    return deminiaturizeLocked(*w, activates);
}

bool Desktop::raiseWindow(WindowNumber n) {
    auto l = lock();
    auto* w = window(n);
    if (!w || w->own) return false;
    if (w->minimized) return deminiaturizeLocked(*w, false);
    bringToFrontLocked(*w);
    return true;
}

bool Desktop::focusWindow(WindowNumber n) {
    auto l = lock();
    auto* w = window(n);
    if (!w || w->own) return false;
    if (w->minimized) {
        deminiaturizeLocked(*w, false);
    } else {
        bringToFrontLocked(*w);
    }
    // Only the focused-window change is posted, naming no window; the application is not made
    // active here.
    postAX(w->pid, platform::kNullWindow, platform::kAXFocusedWindowChangedNotification);
    return true;
}

// The window leaves the stack and its application's list before syncWindowMenus, so it is no
// longer listed; the table entry goes last, once nothing reads `w`.
void Desktop::removeWindowLocked(WindowNumber n, bool post) {
    auto* w = window(n);
    if (!w) return;
    pid_t pid = w->pid;
    removeFromStack(n);
    if (auto* a = app(pid)) {
        std::erase(a->windows, n);
        if (a->focusedWindow == n) a->focusedWindow.reset();
        syncWindowMenus(*a);
    }
    if (post) postAX(pid, n, platform::kAXUIElementDestroyedNotification);
    windows_.erase(n);
}

bool Desktop::closeWindow(WindowNumber n) {
    auto l = lock();
    auto* w = window(n);
    if (!w || w->own) return false;
    removeWindowLocked(n, true);
    return true;
}

bool Desktop::moveWindow(WindowNumber n, kit::Point topLeft) {
    auto l = lock();
    auto* w = window(n);
    if (!w || w->own) return false;
    // An unchanged origin posts nothing.
    if (w->frame.origin == topLeft) return true;
    w->frame.origin = topLeft;
    postAX(w->pid, n, platform::kAXWindowMovedNotification);
    return true;
}

bool Desktop::resizeWindow(WindowNumber n, kit::Size size) {
    auto l = lock();
    auto* w = window(n);
    if (!w || w->own) return false;
    // The size is clamped to the minimum and maximum; a maximum below the minimum counts as the
    // minimum. Example: min 200, max 100, asked 50 gives 200.
    size.width = std::clamp(size.width, w->minSize.width, std::max(w->minSize.width, w->maxSize.width));
    size.height = std::clamp(size.height, w->minSize.height, std::max(w->minSize.height, w->maxSize.height));
    if (w->frame.size == size) return true;
    w->frame.size = size;
    postAX(w->pid, n, platform::kAXWindowResizedNotification);
    return true;
}

bool Desktop::zoomWindow(WindowNumber n) {
    auto l = lock();
    auto* w = window(n);
    if (!w || w->own || w->minimized || !w->zoomButton.enabled) return false;
    // Zoom toggles: a stored unzoomed frame is put back and cleared; otherwise the current frame
    // is stored and the window fills a visible frame.
    if (w->unzoomedFrame) {
        w->frame = *w->unzoomedFrame;
        w->unzoomedFrame.reset();
    } else {
        // The visible frame of the screen that holds the window's centre.
        kit::Rect target = screens_.empty() ? w->frame : toTopLeft(screens_.front().visibleFrame);
        kit::Point centre{w->frame.midX(), w->frame.midY()};
        for (auto& s : screens_) {
            auto tl = toTopLeft(s.frame);
            // Where screens overlap the centre the last one listed wins; a centre on no screen
            // uses screen 0's visible frame.
            if (tl.contains(centre)) target = toTopLeft(s.visibleFrame);
        }
        w->unzoomedFrame = w->frame;
        w->frame = target;
    }
    // Both notifications go out even when the frame did not change.
    postAX(w->pid, n, platform::kAXWindowMovedNotification);
    postAX(w->pid, n, platform::kAXWindowResizedNotification);
    return true;
}

// Refused for our own process and for unknown or terminated applications. The new window joins the
// current space, the front of its application's list and of its level, and the remembered focus is
// cleared so it is the one focused while it can be.
WindowNumber Desktop::openWindow(pid_t pid, std::optional<std::string> title, kit::Rect topLeftFrame) {
    auto l = lock();
    auto* a = app(pid);
    if (!a || a->terminated || pid == config_.ourPid) return platform::kNullWindow;
    Window w;
    w.number = newWindowNumber();
    w.pid = pid;
    w.title = std::move(title);
    w.frame = topLeftFrame.isEmpty() ? cascadeFrame(*a) : topLeftFrame;
    w.space = currentSpace_;
    w.everOrderedIn = true;
    auto n = w.number;
    windows_.emplace(n, std::move(w));
    a->windows.insert(a->windows.begin(), n);
    a->focusedWindow.reset();
    restack(n, true);
    syncWindowMenus(*a);
    postAX(pid, n, platform::kAXWindowCreatedNotification);
    return n;
}

bool Desktop::retitleWindow(WindowNumber n, std::optional<std::string> title) {
    auto l = lock();
    auto* w = window(n);
    if (!w || w->own) return false;
    w->title = std::move(title);
    if (auto* a = app(w->pid)) syncWindowMenus(*a);
    postAX(w->pid, n, platform::kAXTitleChangedNotification);
    return true;
}

// The action is read from the standard global domain, with no lock taken here; with none set the
// window zooms, and a value other than Minimize or Maximize does nothing.
void Desktop::titleBarDoubleClicked(WindowNumber n) {
    std::string action = "Maximize";
    if (auto global = kit::UserDefaults::standard().persistentDomain(kit::UserDefaults::globalDomainName))
        if (auto* s = kit::stringIn(*global, names::kDoubleClickActionKey)) action = *s;
    if (action == "Minimize")
        minimizeWindow(n);
    else if (action == "Maximize")
        zoomWindow(n);
}

// The button is checked under the lock, which is released before acting, since each action method
// takes the lock itself.
bool Desktop::pressButton(WindowNumber n, ButtonKind kind) {
    {
        auto l = lock();
        auto* w = window(n);
        if (!w || w->own) return false;
        const Button& b = kind == ButtonKind::close      ? w->closeButton
                          : kind == ButtonKind::minimize ? w->minimizeButton
                          : kind == ButtonKind::zoom     ? w->zoomButton
                                                         : w->fullScreenButton;
        if (!b.present || !b.enabled) return false;
        // With this fault set, pressing minimise reports success and changes nothing.
        if (kind == ButtonKind::minimize && w->faults.minimizeButtonDoesNothing) return true;
    }
    switch (kind) {
        case ButtonKind::close: return closeWindow(n);
        case ButtonKind::minimize: return minimizeWindow(n);
        case ButtonKind::zoom: return zoomWindow(n);
        case ButtonKind::fullScreen: return true;  // full screen is not modelled
    }
    // Reached only for a kind outside the four named ones.
    return false;
}

}  // namespace sim
