#pragma once
// Screens and spaces of the simulated desktop. Screen changes (Desktop's
// addScreen, removeScreen, moveScreen) reach the observers later on the main
// run loop.

#include <memory>

#include "platform/Screens.h"

namespace sim {

class Desktop;

class SimScreens final : public platform::Screens {
public:
    explicit SimScreens(std::shared_ptr<Desktop> desktop);

    std::vector<platform::Screen> screens() const override;
    platform::ObserverId addScreenParametersObserver(std::function<void()> handler) override;
    void removeScreenParametersObserver(platform::ObserverId id) override;
    std::vector<platform::Space> spaces() const override;
    platform::SpaceId currentSpace() const override;
    std::optional<platform::SpaceId> spaceOfWindow(platform::WindowNumber window) const override;

private:
    std::shared_ptr<Desktop> desktop_;
};

}  // namespace sim
