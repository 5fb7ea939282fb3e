#pragma once
// Input of the simulated desktop: the pointer and the held modifier keys (the
// desktop's), events made and posted as hardware input (delivered by
// EventDelivery on the window server's thread), the conversion to the
// application event, global monitors and our application's event handler.

#include <memory>

#include "platform/Input.h"

namespace sim {

class Desktop;
class EventDelivery;

class SimInput final : public platform::Input {
public:
    SimInput(std::shared_ptr<Desktop> desktop, std::shared_ptr<EventDelivery> delivery);

    kit::Point pointerLocation() const override;
    std::uint64_t modifierFlags() const override;
    // Both location forms against screen 0; the click state of a button
    // event is 1 (a single click), the source is our pid.
    platform::Event makeMouseEvent(platform::EventType type, kit::Point topLeft,
                                   platform::MouseButton button) const override;
    // The key's characters (unshifted) and our pid as source; flags are the
    // modifier keys held now.
    platform::Event makeKeyboardEvent(std::uint16_t keyCode, bool keyDown) const override;
    void post(const platform::Event& event) override;
    std::optional<platform::AppEvent> applicationEvent(const platform::Event& event) const override;
    platform::ObserverId addGlobalMonitor(platform::EventMask mask, AppEventHandler handler) override;
    void removeGlobalMonitor(platform::ObserverId id) override;
    void setApplicationEventHandler(AppEventHandler handler) override;

    const std::shared_ptr<EventDelivery>& delivery() const { return delivery_; }

private:
    std::shared_ptr<Desktop> desktop_;
    std::shared_ptr<EventDelivery> delivery_;
};

}  // namespace sim
