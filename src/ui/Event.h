#pragma once
// An event as windows and views receive it: the platform's application event
// plus the window it belongs to (one of ours, or none) and, for mouse-entered,
// mouse-exited and tracking mouse-moved events, the tracking area concerned.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kit/Geometry.h"
#include "platform/AppEvent.h"

namespace kit {

class Window;
class TrackingArea;

// Event types the kit makes itself, beyond the platform's numbers.
inline constexpr platform::EventType kMouseEnteredEvent = platform::EventType(8);
inline constexpr platform::EventType kMouseExitedEvent = platform::EventType(9);

class Event {
public:
    Event() = default;
    explicit Event(platform::AppEvent e, std::shared_ptr<Window> window = nullptr)
        : event_(std::move(e)), window_(std::move(window)) {}

    // An application-defined event (to wake the main loop, or for the
    // application's own use).
    static Event applicationDefined(std::int16_t subtype, std::int64_t data1 = 0, std::int64_t data2 = 0,
                                    double timestamp = 0) {
        platform::AppEvent e;
        e.type = platform::EventType::applicationDefined;
        e.subtype = subtype;
        e.data1 = data1;
        e.data2 = data2;
        e.timestamp = timestamp;
        return Event(e);
    }

    platform::EventType type() const { return event_.type; }
    const platform::AppEvent& appEvent() const { return event_; }

    // The window of the event, when it is one of ours and still open.
    std::shared_ptr<Window> window() const { return window_.lock(); }
    // The number of the window under the pointer (any process's), or 0.
    platform::WindowNumber windowNumber() const { return event_.windowNumber; }
    // Global bottom-left coordinates.
    Point location() const { return event_.location; }
    // In the window's coordinates (origin at its bottom-left corner).
    Point locationInWindow() const { return event_.locationInWindow; }
    std::uint64_t modifierFlags() const { return event_.modifierFlags; }
    std::int64_t clickCount() const { return event_.clickCount; }
    std::uint16_t keyCode() const { return event_.keyCode; }
    const std::string& characters() const { return event_.characters; }
    const std::string& charactersIgnoringModifiers() const { return event_.charactersIgnoringModifiers; }
    bool isARepeat() const { return event_.isARepeat; }
    std::int16_t subtype() const { return event_.subtype; }
    std::int64_t data1() const { return event_.data1; }
    std::int64_t data2() const { return event_.data2; }
    double timestamp() const { return event_.timestamp; }

    // Mouse-entered/-exited/-moved events of a tracking area: the area.
    std::shared_ptr<TrackingArea> trackingArea() const { return trackingArea_.lock(); }

    // For the kit's own dispatch.
    void setWindow(const std::shared_ptr<Window>& w) { window_ = w; }
    void setType(platform::EventType t) { event_.type = t; }
    void setLocationInWindow(Point p) { event_.locationInWindow = p; }
    void setTrackingArea(const std::shared_ptr<TrackingArea>& a) { trackingArea_ = a; }

private:
    platform::AppEvent event_;
    std::weak_ptr<Window> window_;
    std::weak_ptr<TrackingArea> trackingArea_;
};

}  // namespace kit
