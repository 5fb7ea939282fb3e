// Screens and spaces: screen 0's coordinates, visible frames, adding, moving
// and removing screens, switching spaces.
#include "sim/Desktop.h"

#include <algorithm>
#include <string>

#include "platform/AXNames.h"
#include "sim/SimMenuBar.h"

namespace sim {

kit::Rect Desktop::mainScreenFrame() const { return screens_.empty() ? kit::Rect{} : screens_.front().frame; }

kit::Point Desktop::toTopLeft(kit::Point p) const { return kit::flipPoint(p, mainScreenFrame()); }
kit::Point Desktop::toBottomLeft(kit::Point p) const { return kit::flipPoint(p, mainScreenFrame()); }
kit::Rect Desktop::toTopLeft(const kit::Rect& r) const { return kit::flipRect(r, mainScreenFrame()); }
kit::Rect Desktop::toBottomLeft(const kit::Rect& r) const { return kit::flipRect(r, mainScreenFrame()); }

void Desktop::recomputeVisibleFrames() {
    const bool hasDock = dockPid() != 0;
    for (std::size_t i = 0; i < screens_.size(); ++i) {
        auto& s = screens_[i];
        if (!s.visibleFrame.isEmpty()) continue;
        kit::Rect v = s.frame;
        if (i == 0) v.size.height -= kMenuBarHeight;
        if (i == 0 && hasDock) {
            const auto& o = config_.dockOrientation;
            if (o == "left") {
                v.origin.x += kDockThickness;
                v.size.width -= kDockThickness;
            } else if (o == "right") {
                v.size.width -= kDockThickness;
            } else {
                v.origin.y += kDockThickness;
                v.size.height -= kDockThickness;
            }
        }
        s.visibleFrame = v;
        if (s.localizedName.empty()) s.localizedName = "Display " + std::to_string(s.number);
    }
}

void Desktop::leaveSpaceLocked(SpaceId to) {
    currentSpace_ = to;
    postWorkspace(platform::kActiveSpaceDidChangeNotification, 0);
}

bool Desktop::showsWindowOnCurrentSpaceLocked(pid_t pid) const {
    for (const auto& [n, w] : windows_)
        if (w.pid == pid && !w.ignoresMouseEvents && isOnScreen(w)) return true;
    return false;
}

bool Desktop::switchSpace(SpaceId id) {
    auto l = lock();
    auto it = std::find_if(spaces_.begin(), spaces_.end(), [&](auto& s) { return s.id == id; });
    if (it == spaces_.end()) return false;
    if (currentSpace_ == id) return true;
    leaveSpaceLocked(id);
    // The desktop's own choice comes forward: the front-most window it went
    // by in front, focused (ours hears that it became active and brings its
    // own windows forward itself). With none, the active application stays,
    // and is now the one last active here.
    auto choice = chooseApplicationLocked(0);
    if (choice.pid == 0) {
        noteActiveOnCurrentSpaceLocked();
        return true;
    }
    if (auto* w = window(choice.window); w && !w->own) bringToFrontLocked(*w);
    activateLocked(choice.pid, 0, true);
    return true;
}

void Desktop::orderOwnWindowOnItsSpace(WindowNumber n) {
    {
        auto l = lock();
        auto* w = window(n);
        if (!w || !w->own) return;
        if (w->orderedIn && w->space != platform::kAllSpaces && w->space != currentSpace_) {
            leaveSpaceLocked(w->space);
            noteActiveOnCurrentSpaceLocked();
        }
    }
    orderOwnWindow(n, platform::WindowOrderingMode::above, platform::kNullWindow);
}

std::size_t Desktop::addScreen(kit::Rect bottomLeftFrame) {
    auto l = lock();
    platform::Screen s;
    s.number = nextScreenNumber_++;
    s.frame = bottomLeftFrame;
    screens_.push_back(s);
    recomputeVisibleFrames();
    postScreens();
    return screens_.size() - 1;
}

bool Desktop::removeScreen(std::size_t index) {
    auto l = lock();
    // Screen 0 holds the menu bar and stays.
    if (index == 0 || index >= screens_.size()) return false;
    screens_.erase(screens_.begin() + std::ptrdiff_t(index));
    // Windows left on no screen move to screen 0, ours as well as the other
    // applications': we hear of our windows' new frames before the change of
    // the screens.
    for (auto& [n, w] : windows_) {
        bool seen = false;
        for (auto& s : screens_)
            if (toTopLeft(s.frame).intersects(w.frame)) seen = true;
        if (seen || screens_.empty()) continue;
        auto v = toTopLeft(screens_.front().visibleFrame);
        w.frame.origin = {v.minX() + 20, v.minY() + 20};
        if (!w.own) {
            postAX(w.pid, n, platform::kAXWindowMovedNotification);
            continue;
        }
        later(config_.notificationDelay, [this, n = n] {
            std::function<void(const kit::Rect&)> handler;
            kit::Rect frame;
            {
                auto l = lock();
                auto* own = window(n);
                if (!own || !own->own) return;
                handler = own->frameHandler;
                frame = toBottomLeft(own->frame);
            }
            if (handler) handler(frame);
        });
    }
    // A menu shown on that screen goes with it.
    closeMenuOffTheScreensLocked(*this);
    postScreens();
    return true;
}

bool Desktop::moveScreen(std::size_t index, kit::Rect bottomLeftFrame) {
    auto l = lock();
    if (index == 0 || index >= screens_.size()) return false;
    screens_[index].frame = bottomLeftFrame;
    screens_[index].visibleFrame = {};
    recomputeVisibleFrames();
    closeMenuOffTheScreensLocked(*this);
    postScreens();
    return true;
}

}  // namespace sim
