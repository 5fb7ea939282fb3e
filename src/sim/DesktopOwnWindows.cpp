// Our own windows, as the window server registers, orders and removes them.
#include "sim/Desktop.h"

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
        w->space = currentSpace_;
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
    if (w->level != level) restack(n, true);
}

}  // namespace sim
