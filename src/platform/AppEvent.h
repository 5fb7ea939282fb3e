#pragma once
// An event as the application framework sees it (the platform's AppKit
// event): what global monitors receive, what the kit's event queue holds for
// our own windows, and what a tap's Event converts into
// (Input::applicationEvent).

#include <cstdint>
#include <string>

#include "kit/Geometry.h"
#include "platform/Event.h"
#include "platform/Identifiers.h"

namespace platform {

struct AppEvent {
    EventType type = EventType::null;
    // The window under the pointer when the event happened, whoever owns it
    // (kNullWindow for none); for key events the key window of the receiving
    // application.
    WindowNumber windowNumber = kNullWindow;
    // The same window when it is one of ours (registered through
    // WindowServer::createWindow); kNullWindow otherwise. For a drag or a
    // mouse-up after a mouse-down on one of our windows: that window, wherever
    // the pointer is.
    WindowNumber ownWindow = kNullWindow;
    // The flags word masked with EventFlags::deviceIndependentMask.
    std::uint64_t modifierFlags = 0;
    // Mouse events: 1 single, 2 double, 3 triple click ...; 0 for others.
    std::int64_t clickCount = 0;
    // Global bottom-left coordinates.
    kit::Point location;
    // In the coordinates of `ownWindow` (origin at its bottom-left corner)
    // when it is set; otherwise the same as `location`.
    kit::Point locationInWindow;
    // Key events.
    std::uint16_t keyCode = 0;
    std::string characters;
    std::string charactersIgnoringModifiers;
    bool isARepeat = false;
    // Application-defined events.
    std::int16_t subtype = 0;
    std::int64_t data1 = 0;
    std::int64_t data2 = 0;
    // Seconds on the process clock.
    double timestamp = 0;

    friend bool operator==(const AppEvent&, const AppEvent&) = default;
};

}  // namespace platform
