// Our own windows, as the window server registers, orders and removes them.
#include "sim/Desktop.h"

#include <algorithm>
#include <utility>

namespace sim {

WindowNumber Desktop::addOwnWindow(const platform::OwnWindowConfiguration& c) {
    auto l = lock();
    Window w;
    w.number = newWindowNumber();
    w.pid = config_.ourPid;
    w.own = true;
    w.orderedIn = false;
    w.frame = toTopLeft(c.frame);
    w.level = c.level;
    w.alpha = c.alpha;
    w.opaque = c.opaque;
    w.hasShadow = c.hasShadow;
    w.ignoresMouseEvents = c.ignoresMouseEvents;
    w.title = c.title;
    w.sharingState = c.sharingState;
    w.closeButton.present = w.minimizeButton.present = w.zoomButton.present = w.fullScreenButton.present = false;
    auto n = w.number;
    windows_.emplace(n, std::move(w));
    restack(n, true);
    if (auto* a = app(config_.ourPid)) a->windows.push_back(n);
    return n;
}

void Desktop::orderOwnWindow(WindowNumber n, platform::WindowOrderingMode mode, WindowNumber relativeTo) {
    auto l = lock();
    auto* w = window(n);
    if (!w || !w->own) return;
    if (mode == platform::WindowOrderingMode::out) {
        w->orderedIn = false;
        return;
    }
    // Ordered in from off the screen (the first time or after an order-out):
    // the window joins the current space.
    if (!w->everOrderedIn || !w->orderedIn) {
        w->everOrderedIn = true;
        // A child joins its parent where that shows.
        auto* parent = window(w->parent);
        w->space = parent && parent->orderedIn ? parent->space : currentSpace_;
    }
    w->orderedIn = true;
    insertInStack(n, mode, relativeTo);
}

void Desktop::removeOwnWindow(WindowNumber n) {
    // The provider goes after the lock: what it holds may call back into us.
    std::function<std::shared_ptr<const kit::Bitmap>()> provider;
    std::function<void(const kit::Rect&)> frameHandler;
    auto l = lock();
    auto* w = window(n);
    if (!w || !w->own) return;
    provider = std::move(w->contentProvider);
    frameHandler = std::move(w->frameHandler);
    // Its children stay where they stand, free; it leaves its parent.
    for (auto child : w->children)
        if (auto* c = window(child)) c->parent = platform::kNullWindow;
    if (auto* parent = window(w->parent)) std::erase(parent->children, n);
    removeFromStack(n);
    if (auto* a = app(config_.ourPid)) std::erase(a->windows, n);
    windows_.erase(n);
    l.unlock();
}

void Desktop::updateOwnWindow(WindowNumber n, const std::function<void(Window&)>& change) {
    auto l = lock();
    auto* w = window(n);
    if (!w || !w->own) return;
    auto level = w->level;
    change(*w);
    // A child stands at its parent's level wherever its own is.
    if (w->level != level && w->parent == platform::kNullWindow) restack(n, true);
}

bool Desktop::setOwnWindowParent(WindowNumber n, WindowNumber parent) {
    auto l = lock();
    auto* w = window(n);
    if (!w || !w->own) return false;
    if (w->parent == parent) return true;
    auto* p = window(parent);
    if (parent != platform::kNullWindow) {
        // Only one of ours, and never one that goes with this window already.
        if (!p || !p->own) return false;
        auto* m = p;
        for (std::size_t depth = 0; m && depth <= windows_.size(); ++depth, m = window(m->parent))
            if (m->number == n) return false;
    }
    if (auto* old = window(w->parent)) std::erase(old->children, n);
    w->parent = parent;
    if (!p) return true;  // freed: it keeps its place
    p->children.insert(p->children.begin(), n);
    if (w->orderedIn && p->orderedIn) w->space = p->space;
    // The group stands where its root stands, the new child in front of its parent.
    const WindowNumber root = stackRoot(parent);
    const auto group = stackGroup(root);
    for (auto m : group)
        if (m != root) removeFromStack(m);
    auto at = std::find(stack_.begin(), stack_.end(), root);
    stack_.insert(at, group.begin(), group.end() - 1);
    return true;
}

}  // namespace sim
