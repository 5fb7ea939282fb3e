/*
 * Serves screen and space queries by reading the shared Desktop under its lock. Observers are
 * stored in the desktop's screenHandlers list, which add and remove reach without taking the lock.
 */
#include "sim/SimScreens.h"

#include "sim/Desktop.h"

namespace sim {

SimScreens::SimScreens(std::shared_ptr<Desktop> desktop) : desktop_(std::move(desktop)) {}

std::vector<platform::Screen> SimScreens::screens() const {
    auto l = desktop_->lock();
    // Returns a vector copied while the lock is held, so the caller keeps it after the lock is
    // released.
    return desktop_->screens();
}

platform::ObserverId SimScreens::addScreenParametersObserver(std::function<void()> handler) {
    return desktop_->screenHandlers.add(std::move(handler));
}

void SimScreens::removeScreenParametersObserver(platform::ObserverId id) { desktop_->screenHandlers.remove(id); }

std::vector<platform::Space> SimScreens::spaces() const {
    auto l = desktop_->lock();
    return desktop_->spaces();
}

platform::SpaceId SimScreens::currentSpace() const {
    auto l = desktop_->lock();
    return desktop_->currentSpace();
}

std::optional<platform::SpaceId> SimScreens::spaceOfWindow(platform::WindowNumber window) const {
    auto l = desktop_->lock();
    auto* w = desktop_->window(window);
    // An unknown window number gives nullopt rather than a default space.
    if (!w) return std::nullopt;
    return w->space;
}

}  // namespace sim
