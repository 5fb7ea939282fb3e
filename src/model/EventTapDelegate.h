#pragma once
// The receiver of a tap's events, and the process-wide slot of the mouse-tap
// receiver that every application record gives its tap (the engine's
// MouseEventTap, set when the engine starts).

#include <memory>
#include <optional>

#include "platform/Event.h"

namespace tuckaway {

class EventTapDelegate {
public:
    virtual ~EventTapDelegate() = default;
    // Called on the tap's thread with the tapped event and its type. Answers
    // the event to hand on in its place, or nothing to hand it on unchanged.
    virtual std::optional<platform::Event> handle(const platform::Event& cgEvent, platform::EventType ofType) = 0;
};

void setMouseEventTapDelegate(std::shared_ptr<EventTapDelegate> delegate);
// Null until the engine has set it.
std::shared_ptr<EventTapDelegate> mouseEventTapDelegate();

}  // namespace tuckaway
