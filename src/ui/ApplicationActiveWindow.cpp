// The active window and its succession: the key, main and active windows of
// ours, who takes over when the active window goes, and the keys kept on the
// current space (Application.h, docs/ui.md).

#include <memory>
#include <optional>
#include <utility>

#include "platform/Screens.h"
#include "ui/Application.h"
#include "ui/Sheet.h"
#include "ui/SystemMenus.h"
#include "ui/Window.h"

namespace kit {

void Application::setKeyWindow(Window* window) {
    auto old = keyWindow_.lock();
    auto next = window ? window->weak_from_this().lock() : nullptr;
    // The keys go only to a window that shows on the current space (or to
    // one not on screen yet, a sheet hanging next, say): one left on another
    // space takes none.
    if (next && next->isVisible() && !next->isOnActiveSpace()) return;
    const std::uint64_t change = ++keyChanges_;
    if (old != next) {
        keyWindow_ = next;
        if (old) old->resignKeyWindow();
        if (next) next->becomeKeyWindow();
        // Someone told of the change made another window key meanwhile:
        // that change stands, and this one goes no further.
        if (keyChanges_ != change) return;
    }
    if (!next || next->isClosed()) return;
    // A panel run modally (an alert, the open panel: at the modal-panel
    // level or above, hanging from no window) has the keys for a while: the
    // active window stays so, and has them back when the panel goes.
    auto owner = sheetParent(*next);
    if (!owner && next->level() >= platform::kModalPanelWindowLevel) return;
    // The window that takes the keys is the main and the active window (its
    // parent for a sheet): no other of ours stays drawn active beside it.
    Window& unit = owner ? *owner : *next;
    setMainWindow(unit.canBecomeMainWindow() ? &unit : nullptr);
    if (keyChanges_ != change) return;
    setActiveWindow(&unit);
}

std::shared_ptr<Window> Application::activeWindow() const {
    auto w = activeWindow_.lock();
    return w && !w->isClosed() ? w : nullptr;
}

void Application::setActiveWindow(Window* window) {
    auto old = activeWindow_.lock();
    if (old.get() == window) return;
    auto next = window ? window->weak_from_this().lock() : nullptr;
    activeWindow_ = next;
    const std::uint64_t change = ++activeChanges_;
    // Told also when it went by closing: what spoke for it stops.
    if (old) old->resignActiveWindow();
    if (activeChanges_ != change) return;
    if (next) next->becomeActiveWindow();
    // What the menus offer follows the window they act on.
    SystemMenus::shared().activeWindowDidChange();
}

bool Application::holdsKeysForAWhile(const Window& window) {
    return !sheetParent(window) && window.level() >= platform::kModalPanelWindowLevel;
}

void Application::makeWindowActive(Window& window) {
    if (window.isClosed()) return;
    // Left on another space, it can be neither key nor active: the person
    // goes there first when asking for it (Window::orderFrontOnItsSpace).
    if (window.isVisible() && !window.isOnActiveSpace()) return;
    auto keep = window.weak_from_this().lock();
    if (window.canBecomeKeyWindow()) {
        // While a panel holds the keys, the window becomes the active (and
        // main) one and has them when the panel goes.
        if (auto key = keyWindow(); key && key.get() != &window && holdsKeysForAWhile(*key) && key->isVisible()) {
            setMainWindow(window.canBecomeMainWindow() ? &window : nullptr);
            setActiveWindow(&window);
            return;
        }
        window.makeKeyWindow();
        return;
    }
    // Active without the keys: the windows that had them give them up.
    setKeyWindow(nullptr);
    setMainWindow(nullptr);
    setActiveWindow(&window);
}

bool Application::canTakeOverHere(const Window& window) {
    // A sheet speaks for its window, which stands directly behind it.
    return !window.isClosed() && window.isVisible() && window.isOnActiveSpace() && !sheetParent(window) &&
           window.canBecomeActiveWindow();
}

std::shared_ptr<Window> Application::frontWindowThatCanBeActive(const Window* leaving) const {
    // The normal level first: a window above it (a floating strip or
    // thumbnail) stands in front of every other, but nobody chose it, so it
    // takes over only when no window at the normal level can.
    std::shared_ptr<Window> above;
    for (auto& w : orderedWindows()) {
        if (w.get() == leaving || !canTakeOverHere(*w)) continue;
        if (w->level() <= platform::kNormalWindowLevel) return w;
        if (!above) above = w;
    }
    return above;
}

void Application::setSuccessor(Window& leaving, const std::shared_ptr<Window>& next) {
    successor_ = {leaving.weak_from_this(), next};
}

void Application::takeOverFrom(const Window* leaving) {
    // The window the leaving one's own code chose to come next, when it can;
    // else the one in front here.
    auto chosen = std::exchange(successor_, {});
    auto next = leaving && chosen.leaving.lock().get() == leaving ? chosen.next.lock() : nullptr;
    if (!next || next.get() == leaving || !canTakeOverHere(*next)) next = frontWindowThatCanBeActive(leaving);
    if (next) {
        makeWindowActive(*next);
        return;
    }
    // None of ours can take over here.
    leaveNothingActive(leaving);
}

void Application::leaveNothingActive(const Window* leaving) {
    // Nothing of ours is active, and no window keeps the keys (a panel
    // holding them for a while keeps them).
    auto key = keyWindow();
    if (key && (key.get() == leaving || !holdsKeysForAWhile(*key) || !key->isVisible())) setKeyWindow(nullptr);
    setMainWindow(nullptr);
    setActiveWindow(nullptr);
}

void Application::redrawWindows() {
    for (auto& w : windows()) w->setViewsNeedDisplay(true);
}

void Application::setMainWindow(Window* window) {
    auto old = mainWindow_.lock();
    if (old.get() == window) return;
    auto next = window ? window->weak_from_this().lock() : nullptr;
    mainWindow_ = next;
    if (old) old->resignMainWindow();
    if (next) next->becomeMainWindow();
}

void Application::windowLeaves(Window* leaving) {
    auto active = activeWindow_.lock();
    const bool wasKey = keyWindow_.lock().get() == leaving;
    const bool wasMain = mainWindow_.lock().get() == leaving;
    if (active.get() == leaving) {
        // The active window went: the window of ours in front on the current
        // space that can be active takes over, as the platform makes the
        // next window key; with none, nothing of ours is active.
        takeOverFrom(leaving);
    } else if (wasKey) {
        // A sheet or a panel that held the keys went: they go back to the
        // active window (to its sheet while one hangs) when it shows here;
        // else the window in front takes over.
        if (active && !active->isClosed() && active->isVisible() && active->isOnActiveSpace()) {
            auto sheet = attachedSheet(*active);
            if (sheet && sheet.get() != leaving && sheet->isVisible()) setKeyWindow(sheet.get());
            else if (active->canBecomeKeyWindow()) setKeyWindow(active.get());
            else makeWindowActive(*active);
        } else {
            takeOverFrom(leaving);
        }
    }
    if (wasKey && keyWindow_.lock().get() == leaving) setKeyWindow(nullptr);
    if (wasMain && mainWindow_.lock().get() == leaving) setMainWindow(nullptr);
    if (activeWindow_.lock().get() == leaving) setActiveWindow(nullptr);
}

void Application::keepActiveWindowHere() {
    // Away with us (hidden, deactivated) our windows keep their places.
    if (hidden_) return;
    auto active = activeWindow();
    // One away for a while (with us, or minimised) keeps its place.
    if (active && !active->isVisible()) return;
    if (!active || !active->isOnActiveSpace()) {
        // None, or one left on another space: the window of ours in front
        // here takes over (none: nothing of ours is active or key).
        takeOverFrom(active.get());
        return;
    }
    // The keys stay on this space.
    if (auto key = keyWindow(); key && key->isVisible() && !key->isOnActiveSpace()) makeWindowActive(*active);
}

void Application::activeSpaceDidChange() {
    auto screens = platform_ ? platform_->screens : nullptr;
    auto spaceOf = [&](const Window& w) -> std::optional<platform::SpaceId> {
        if (!screens) return std::nullopt;
        return screens->spaceOfWindow(w.windowNumber());
    };
    // The active window left on the space the person left is the one to
    // come back to there, and there only.
    if (auto active = activeWindow(); active && active->isVisible() && !active->isOnActiveSpace()) {
        std::erase_if(leftOnOtherSpaces_, [&](const LeftOnSpace& left) { return left.window.lock() == active; });
        if (auto space = spaceOf(*active)) leftOnOtherSpaces_.push_back({active, *space});
    }
    // Coming back to a space: the window of ours that was active here when
    // the person left takes the active state and the keys again (its field
    // its caret), unless one of ours here is active already. A window left
    // on one space that shows on another now (put away and shown again
    // there) was left active on none.
    const std::optional<platform::SpaceId> current =
        screens ? std::optional<platform::SpaceId>(screens->currentSpace()) : std::nullopt;
    std::shared_ptr<Window> back;
    std::erase_if(leftOnOtherSpaces_, [&](const LeftOnSpace& left) {
        auto w = left.window.lock();
        if (!w || w->isClosed()) return true;
        // Away for a while (hidden, with us or with its application): it is
        // judged when it shows again.
        if (!w->isVisible()) return false;
        if (spaceOf(*w) != left.space) return true;
        if (current != left.space || !w->isOnActiveSpace()) return false;
        back = w;  // the one left last wins
        return true;
    });
    auto active = activeWindow();
    if (!hidden_ && back && canTakeOverHere(*back) && (!active || !active->isOnActiveSpace()))
        makeWindowActive(*back);
    // The active application keeps one window of ours active here: without
    // one given back, the one in front takes over.
    if (hidden_ || isActive()) {
        keepActiveWindowHere();
        return;
    }
    // Behind another application nothing of ours becomes active that was
    // not left active here (a space there and back leaves things as they
    // were): one left on the other space gives way to none.
    active = activeWindow();
    if (active && active->isVisible() && !active->isOnActiveSpace()) leaveNothingActive(active.get());
}

}  // namespace kit
