/*
 * Answers window-server queries by reading the desktop's single front-to-back window stack under
 * its lock. selectWindows turns list options into window numbers, and windowList fills in each
 * window's details for those numbers. windowNumbers applies its own visibility filters. Images are
 * delegated to the desktop's imageMaker, and our own windows are registered with the desktop and
 * wrapped in SimOwnWindow.
 */
#include "sim/SimWindowServer.h"

#include <algorithm>

#include "sim/Desktop.h"
#include "sim/SimOwnWindow.h"

namespace sim {

using platform::WindowNumber;

std::vector<WindowNumber> selectWindows(const Desktop& d, std::uint32_t options, WindowNumber relativeTo) {
    const auto& stack = d.stack();
    const bool onScreenOnly = options & platform::kWindowListOptionOnScreenOnly;
    const bool above = options & platform::kWindowListOptionOnScreenAboveWindow;
    const bool below = options & platform::kWindowListOptionOnScreenBelowWindow;
    const bool including = options & platform::kWindowListOptionIncludingWindow;
    const bool excludeDesktop = options & platform::kWindowListExcludeDesktopElements;

    // A window is kept when the desktop knows it and, if desktop elements are excluded, its level
    // is above kMaximumDesktopElementLevel.
    auto keep = [&](WindowNumber n) {
        auto* w = d.window(n);
        return w && !(excludeDesktop && w->level <= platform::kMaximumDesktopElementLevel);
    };

    std::vector<WindowNumber> out;
    if (above || below) {
        // On-screen windows in front of / behind the relative one (every
        // on-screen window when it is 0), with it when asked.
        auto rel = std::find(stack.begin(), stack.end(), relativeTo);
        // A nonzero relative window that is not in the stack selects nothing.
        if (relativeTo != platform::kNullWindow && rel == stack.end()) return out;
        for (auto it = stack.begin(); it != stack.end(); ++it) {
            // With relativeTo 0, no window is the relative one and every window is in range.
            // Otherwise, for stack 5, 7, 9 and relativeTo 7: above gives 5, below gives 9, and
            // including adds 7 in its stack place.
            bool isRel = relativeTo != platform::kNullWindow && it == rel;
            bool inRange = relativeTo == platform::kNullWindow || (above && it < rel) || (below && it > rel);
            if (isRel) {
                // The relative window skips the on-screen check that the other windows must pass.
                if (including && keep(*it)) out.push_back(*it);
                continue;
            }
            if (inRange && d.isOnScreen(*it) && keep(*it)) out.push_back(*it);
        }
        return out;
    }
    // Including without above or below selects just the relative window, if it is known and kept.
    if (including) {
        if (relativeTo != platform::kNullWindow && d.window(relativeTo) && keep(relativeTo)) out.push_back(relativeTo);
        return out;
    }
    // Everything (or on-screen only): on-screen windows first, then the rest,
    // in one pass that looks each window up once.
    std::vector<WindowNumber> offScreen;
    for (auto n : stack) {
        const Window* w = d.window(n);
        if (!w || (excludeDesktop && w->level <= platform::kMaximumDesktopElementLevel)) continue;
        if (d.isOnScreen(*w))
            out.push_back(n);
        else if (!onScreenOnly)
            offScreen.push_back(n);
    }
    // Off-screen windows follow the on-screen ones, each group in stack order. With onScreenOnly
    // the second group stays empty.
    out.insert(out.end(), offScreen.begin(), offScreen.end());
    return out;
}

SimWindowServer::SimWindowServer(std::shared_ptr<Desktop> desktop) : desktop_(std::move(desktop)) {}

std::vector<platform::WindowInfo> SimWindowServer::windowList(std::uint32_t options, WindowNumber relativeTo) const {
    auto l = desktop_->lock();
    auto numbers = selectWindows(*desktop_, options, relativeTo);
    std::vector<platform::WindowInfo> out;
    out.reserve(numbers.size());
    for (auto n : numbers) {
        // Dereferenced unchecked because every path in selectWindows returns only numbers the
        // desktop knows, and the lock is still held.
        auto& w = *desktop_->window(n);
        platform::WindowInfo info;
        info.number = n;
        info.ownerPid = w.pid;
        if (auto* a = desktop_->app(w.pid); a && a->name) info.ownerName = *a->name;
        info.name = w.title;
        info.layer = w.level;
        info.bounds = w.frame;
        info.alpha = w.alpha;
        info.isOnScreen = desktop_->isOnScreen(w);
        info.sharingState = w.sharingState;
        // Estimated at four bytes per point plus 1024, with negative sizes counted as zero: a 100
        // by 50 frame gives 21024.
        info.memoryUsage = std::int64_t(std::max(0.0, w.frame.width()) * std::max(0.0, w.frame.height()) * 4) + 1024;
        info.space = w.space;
        out.push_back(std::move(info));
    }
    return out;
}

std::vector<WindowNumber> SimWindowServer::windowNumbers(std::uint32_t options) const {
    const bool allSpaces = options & platform::kWindowNumberListAllSpaces;
    const bool allApps = options & platform::kWindowNumberListAllApplications;
    auto l = desktop_->lock();
    std::vector<WindowNumber> out;
    for (auto n : desktop_->stack()) {
        auto& w = *desktop_->window(n);
        // Without allApplications only our windows count. Closed, not-ordered-in and minimized
        // windows, and windows of hidden or terminated applications, are always left out.
        if (!allApps && w.pid != desktop_->ourPid()) continue;
        if (w.closed || !w.orderedIn || w.minimized) continue;
        auto* a = desktop_->app(w.pid);
        if (a && (a->hidden || a->terminated)) continue;
        // Windows on kAllSpaces count as being on the current space.
        bool onCurrent = w.space == platform::kAllSpaces || w.space == desktop_->currentSpace();
        if (!allSpaces && !onCurrent) continue;
        out.push_back(n);
    }
    return out;
}

std::shared_ptr<const kit::Bitmap> SimWindowServer::createImage(std::optional<kit::Rect> screenBounds,
                                                                std::uint32_t listOptions, WindowNumber relativeTo,
                                                                std::uint32_t imageOptions) {
    // Without an imageMaker no image is made.
    if (!desktop_->imageMaker) return nullptr;
    return desktop_->imageMaker(screenBounds, listOptions, relativeTo, imageOptions, std::nullopt);
}

std::shared_ptr<const kit::Bitmap> SimWindowServer::createImageAtScale(std::optional<kit::Rect> screenBounds,
                                                                       std::uint32_t listOptions,
                                                                       WindowNumber relativeTo,
                                                                       double pixelsPerPoint) {
    if (!desktop_->imageMaker) return nullptr;
    return desktop_->imageMaker(screenBounds, listOptions, relativeTo, platform::kWindowImageDefault,
                                pixelsPerPoint);
}

WindowNumber SimWindowServer::windowNumberAt(kit::Point point, WindowNumber belowWindow) const {
    auto l = desktop_->lock();
    // The point is converted to top-left coordinates before the desktop's hit test.
    return desktop_->hitTest(desktop_->toTopLeft(point), belowWindow);
}

std::shared_ptr<platform::OwnWindow> SimWindowServer::createWindow(
    const platform::OwnWindowConfiguration& configuration) {
    // The desktop registers the window first; the returned object refers to it by number and
    // shares the desktop.
    auto n = desktop_->addOwnWindow(configuration);
    return std::make_shared<SimOwnWindow>(desktop_, n);
}

}  // namespace sim
