/*
 * Reads pointer and modifier state from the shared Desktop under its lock and builds synthetic
 * mouse and keyboard events stamped with our pid and the process clock. Posting and app-event
 * conversion go to EventDelivery. Global monitors and the application handler are stored on the
 * Desktop.
 */
#include "sim/SimInput.h"

#include <utility>

#include "kit/Clock.h"
#include "sim/Desktop.h"
#include "sim/EventDelivery.h"
#include "sim/UserInput.h"

namespace sim {

using platform::Event;
using platform::EventField;
namespace EventFlags = platform::EventFlags;
using platform::EventType;

SimInput::SimInput(std::shared_ptr<Desktop> desktop, std::shared_ptr<EventDelivery> delivery)
    : desktop_(std::move(desktop)), delivery_(std::move(delivery)) {}

kit::Point SimInput::pointerLocation() const {
    auto l = desktop_->lock();
    // The pointer is returned as the desktop stores it, the form makeKeyboardEvent passes as the
    // event's second (bottom-left) location.
    return desktop_->pointer();
}

std::uint64_t SimInput::modifierFlags() const {
    auto l = desktop_->lock();
    // Only device-independent bits are reported here; the made events carry the desktop's full
    // flags.
    return desktop_->modifierFlags() & EventFlags::deviceIndependentMask;
}

Event SimInput::makeMouseEvent(EventType type, kit::Point topLeft, platform::MouseButton button) const {
    Event e(type);
    std::uint64_t flags;
    pid_t us;
    {
        auto l = desktop_->lock();
        e.setLocation(topLeft, desktop_->toBottomLeft(topLeft));
        flags = desktop_->modifierFlags();
        us = desktop_->ourPid();
    }
    e.setFlags(flags);
    e.setTimestamp(kit::now());
    e.setIntegerValue(EventField::mouseEventButtonNumber, std::int64_t(button));
    const bool press = type == EventType::leftMouseDown || type == EventType::leftMouseUp ||
                       type == EventType::rightMouseDown || type == EventType::rightMouseUp ||
                       type == EventType::otherMouseDown || type == EventType::otherMouseUp;
    // Every press or release counts as a single click: a second click soon after still gets 1.
    if (press) e.setIntegerValue(EventField::mouseEventClickState, 1);
    e.setIntegerValue(EventField::eventSourceUnixProcessID, us);
    return e;
}

Event SimInput::makeKeyboardEvent(std::uint16_t keyCode, bool keyDown) const {
    Event e(keyDown ? EventType::keyDown : EventType::keyUp);
    pid_t us;
    {
        auto l = desktop_->lock();
        const auto p = desktop_->pointer();
        // Key events carry the pointer's position in both location forms.
        e.setLocation(desktop_->toTopLeft(p), p);
        e.setFlags(desktop_->modifierFlags());
        us = desktop_->ourPid();
    }
    e.setTimestamp(kit::now());
    e.setIntegerValue(EventField::keyboardEventKeycode, keyCode);
    // The unshifted characters are used even while shift is held.
    e.setCharacters(charactersForKey(keyCode, false));
    e.setIntegerValue(EventField::eventSourceUnixProcessID, us);
    return e;
}

void SimInput::post(const Event& event) { delivery_->post(event); }

std::optional<platform::AppEvent> SimInput::applicationEvent(const Event& event) const {
    return delivery_->applicationEvent(event);
}

platform::ObserverId SimInput::addGlobalMonitor(platform::EventMask mask, AppEventHandler handler) {
    return desktop_->globalMonitors.add(Desktop::GlobalMonitor{mask, std::move(handler)});
}

void SimInput::removeGlobalMonitor(platform::ObserverId id) { desktop_->globalMonitors.remove(id); }

void SimInput::setApplicationEventHandler(AppEventHandler handler) {
    desktop_->setApplicationEventHandler(std::move(handler));
}

}  // namespace sim
