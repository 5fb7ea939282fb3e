/*
 * Handle to one of our windows in the simulated desktop's window table, found by its window
 * number. Every getter locks the weak desktop, takes its lock, looks the number up and returns a
 * fixed fallback if the desktop is gone or the entry removed. Every setter goes through a Desktop
 * call such as updateOwnWindow and does nothing in those cases. Frames are kept top-left in the
 * table and handed out bottom-left.
 */
#include "sim/SimOwnWindow.h"

#include "sim/Desktop.h"

#include <algorithm>
#include <utility>

namespace sim {

SimOwnWindow::SimOwnWindow(std::weak_ptr<Desktop> desktop, platform::WindowNumber number)
    : desktop_(std::move(desktop)), number_(number) {}

// Dropping the object leaves the window registered, as the platform does
// with a window that was not closed; the kit closes its windows.
SimOwnWindow::~SimOwnWindow() = default;

// Null once the desktop has been destroyed; each method checks this before touching it.
std::shared_ptr<Desktop> SimOwnWindow::live() const { return desktop_.lock(); }

kit::Rect SimOwnWindow::frame() const {
    auto d = live();
    // Gives an empty rect both when the desktop is gone and when the window has been closed.
    if (!d) return {};
    auto l = d->lock();
    auto* w = d->window(number_);
    return w ? d->toBottomLeft(w->frame) : kit::Rect{};
}

void SimOwnWindow::setFrame(const kit::Rect& frame) {
    // The callback runs with the lock held, so the raw conversion may be used.
    if (auto d = live()) d->updateOwnWindow(number_, [&](Window& w) { w.frame = d->toTopLeft(frame); });
}

std::int32_t SimOwnWindow::level() const {
    auto d = live();
    // A closed or orphaned window reports the normal level rather than failing.
    if (!d) return platform::kNormalWindowLevel;
    auto l = d->lock();
    auto* w = d->window(number_);
    return w ? w->level : platform::kNormalWindowLevel;
}

void SimOwnWindow::setLevel(std::int32_t level) {
    if (auto d = live()) d->updateOwnWindow(number_, [&](Window& w) { w.level = level; });
}

double SimOwnWindow::alpha() const {
    auto d = live();
    if (!d) return 0;
    auto l = d->lock();
    auto* w = d->window(number_);
    // Reads as fully transparent once the window is gone.
    return w ? w->alpha : 0;
}

void SimOwnWindow::setAlpha(double alpha) {
    // Out-of-range values are clamped, so 1.5 is stored as 1.0 and -0.2 as 0.0.
    if (auto d = live()) d->updateOwnWindow(number_, [&](Window& w) { w.alpha = std::clamp(alpha, 0.0, 1.0); });
}
void SimOwnWindow::setOpaque(bool opaque) {
    if (auto d = live()) d->updateOwnWindow(number_, [&](Window& w) { w.opaque = opaque; });
}
void SimOwnWindow::setHasShadow(bool hasShadow) {
    if (auto d = live()) d->updateOwnWindow(number_, [&](Window& w) { w.hasShadow = hasShadow; });
}
void SimOwnWindow::setIgnoresMouseEvents(bool ignores) {
    if (auto d = live()) d->updateOwnWindow(number_, [&](Window& w) { w.ignoresMouseEvents = ignores; });
}
void SimOwnWindow::setTitle(std::string title) {
    if (auto d = live()) d->updateOwnWindow(number_, [&](Window& w) { w.title = std::move(title); });
}

void SimOwnWindow::setFrameHandler(FrameHandler handler) {
    if (auto d = live()) d->updateOwnWindow(number_, [&](Window& w) { w.frameHandler = std::move(handler); });
}

void SimOwnWindow::order(platform::WindowOrderingMode mode, platform::WindowNumber relativeTo) {
    if (auto d = live()) d->orderOwnWindow(number_, mode, relativeTo);
}

bool SimOwnWindow::isOrderedIn() const {
    auto d = live();
    if (!d) return false;
    auto l = d->lock();
    auto* w = d->window(number_);
    return w && w->orderedIn;
}

bool SimOwnWindow::setParentWindow(platform::WindowNumber parent) {
    auto d = live();
    // Fails when the desktop is gone; otherwise the desktop decides.
    return d && d->setOwnWindowParent(number_, parent);
}

void SimOwnWindow::orderFrontOnItsSpace() {
    if (auto d = live()) d->orderOwnWindowOnItsSpace(number_);
}

bool SimOwnWindow::isOnScreen() const {
    auto d = live();
    if (!d) return false;
    auto l = d->lock();
    return d->isOnScreen(number_);
}

// The replaced content and provider are dropped after the lock is released:
// a provider may hold objects whose end calls back into the desktop.
void SimOwnWindow::setContent(std::shared_ptr<const kit::Bitmap> content) {
    ContentProvider oldProvider;
    std::shared_ptr<const kit::Bitmap> oldContent;
    if (auto d = live())
        d->updateOwnWindow(number_, [&](Window& w) {
            // Content and provider exclude each other: setting a bitmap clears the provider, and
            // setContentProvider below clears the bitmap.
            oldContent = std::exchange(w.content, std::move(content));
            oldProvider = std::exchange(w.contentProvider, nullptr);
        });
}

void SimOwnWindow::setContentProvider(ContentProvider provider) {
    ContentProvider oldProvider;
    std::shared_ptr<const kit::Bitmap> oldContent;
    if (auto d = live())
        d->updateOwnWindow(number_, [&](Window& w) {
            oldProvider = std::exchange(w.contentProvider, std::move(provider));
            oldContent = std::exchange(w.content, nullptr);
        });
}

void SimOwnWindow::close() {
    // Removes the table entry; afterwards isClosed is true and every getter gives its fallback.
    if (auto d = live()) d->removeOwnWindow(number_);
}

bool SimOwnWindow::isClosed() const {
    auto d = live();
    // A window whose desktop has gone counts as closed.
    if (!d) return true;
    auto l = d->lock();
    return d->window(number_) == nullptr;
}

}  // namespace sim
