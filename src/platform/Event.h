#pragma once
// A low-level input event as the window server passes it through event taps
// and posts it (the platform's Quartz event): a type with the platform's raw
// number, integer fields by number, a flags word, a location and a time stamp.

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kit/Geometry.h"

namespace platform {

// Event types, with the platform's raw numbers. The application-level event
// (AppEvent) uses the same numbers.
enum class EventType : std::uint32_t {
    null = 0,
    leftMouseDown = 1,
    leftMouseUp = 2,
    rightMouseDown = 3,
    rightMouseUp = 4,
    mouseMoved = 5,
    leftMouseDragged = 6,
    rightMouseDragged = 7,
    keyDown = 10,
    keyUp = 11,
    flagsChanged = 12,
    applicationDefined = 15,  // application-level only; never seen by taps
    scrollWheel = 22,
    otherMouseDown = 25,
    otherMouseUp = 26,
    otherMouseDragged = 27,
    // Sent to a tap's callback when the system has disabled the tap.
    tapDisabledByTimeout = 0xFFFFFFFE,
    tapDisabledByUserInput = 0xFFFFFFFF,
};

// A set of event types, bit n for type n (types above 63 have no bit).
using EventMask = std::uint64_t;
inline constexpr EventMask eventMaskBit(EventType t) {
    auto n = static_cast<std::uint32_t>(t);
    return n < 64 ? (EventMask{1} << n) : 0;
}
inline constexpr bool maskContains(EventMask mask, EventType t) { return (mask & eventMaskBit(t)) != 0; }

// Integer fields, with the platform's numbers.
enum class EventField : std::uint32_t {
    mouseEventNumber = 0,
    mouseEventClickState = 1,  // 1 single click, 2 double click, 3 triple ...
    mouseEventPressure = 2,
    mouseEventButtonNumber = 3,
    mouseEventDeltaX = 4,
    mouseEventDeltaY = 5,
    mouseEventSubtype = 7,
    keyboardEventAutorepeat = 8,  // non-zero for a held key's repeats
    keyboardEventKeycode = 9,     // the virtual key code
    keyboardEventKeyboardType = 10,
    eventTargetUnixProcessID = 40,  // the process the event is going to
    eventSourceUnixProcessID = 41,  // the process that posted it (0 for hardware)
    eventSourceUserData = 42,
};

// Bits of the flags word. The four modifier keys and Caps Lock are
// device-independent (upper half); the lower 16 bits are device-dependent
// (which of the two Shift keys ...) and vary with the keyboard.
namespace EventFlags {
inline constexpr std::uint64_t alphaShift = 0x10000;  // Caps Lock
inline constexpr std::uint64_t shift = 0x20000;
inline constexpr std::uint64_t control = 0x40000;
inline constexpr std::uint64_t option = 0x80000;  // "alternate"
inline constexpr std::uint64_t command = 0x100000;
inline constexpr std::uint64_t numericPad = 0x200000;
inline constexpr std::uint64_t help = 0x400000;
inline constexpr std::uint64_t secondaryFn = 0x800000;
inline constexpr std::uint64_t nonCoalesced = 0x100;
// The four modifier keys of a keyboard shortcut.
inline constexpr std::uint64_t modifierKeys = shift | control | option | command;
// What the application-level event keeps of a flags word.
inline constexpr std::uint64_t deviceIndependentMask = 0xFFFF0000;
}  // namespace EventFlags

enum class MouseButton : std::uint32_t { left = 0, right = 1, center = 2 };

class Event {
public:
    Event() = default;
    explicit Event(EventType type) : type_(type) {}

    EventType type() const { return type_; }
    void setType(EventType t) { type_ = t; }

    // Integer fields; a field never set reads 0.
    std::int64_t integerValue(EventField field) const {
        for (auto& [f, v] : fields_)
            if (f == field) return v;
        return 0;
    }
    void setIntegerValue(EventField field, std::int64_t value) {
        for (auto& [f, v] : fields_)
            if (f == field) {
                v = value;
                return;
            }
        fields_.emplace_back(field, value);
    }

    std::uint64_t flags() const { return flags_; }
    void setFlags(std::uint64_t f) { flags_ = f; }

    // Location in global top-left coordinates.
    kit::Point location() const { return location_; }
    // Location in global bottom-left coordinates ("unflipped").
    kit::Point unflippedLocation() const { return unflippedLocation_; }
    // Both at once: the creator knows screen 0 and passes both forms.
    void setLocation(kit::Point topLeft, kit::Point bottomLeft) {
        location_ = topLeft;
        unflippedLocation_ = bottomLeft;
    }

    // Seconds on the process clock (kit::now()) when the event happened.
    double timestamp() const { return timestamp_; }
    void setTimestamp(double t) { timestamp_ = t; }

    // The text a key event types, UTF-8 ("" for other events).
    const std::string& characters() const { return characters_; }
    void setCharacters(std::string s) { characters_ = std::move(s); }

    friend bool operator==(const Event& a, const Event& b) {
        // Fields compare by what integerValue() reads: a field set to 0 equals
        // one never set.
        auto sorted = [](auto v) {
            v.erase(std::remove_if(v.begin(), v.end(), [](auto& p) { return p.second == 0; }), v.end());
            std::sort(v.begin(), v.end());
            return v;
        };
        return a.type_ == b.type_ && a.flags_ == b.flags_ && a.location_ == b.location_ &&
               a.unflippedLocation_ == b.unflippedLocation_ && a.timestamp_ == b.timestamp_ &&
               a.characters_ == b.characters_ && sorted(a.fields_) == sorted(b.fields_);
    }

private:
    EventType type_ = EventType::null;
    std::vector<std::pair<EventField, std::int64_t>> fields_;
    std::uint64_t flags_ = 0;
    kit::Point location_;
    kit::Point unflippedLocation_;
    double timestamp_ = 0;
    std::string characters_;
};

}  // namespace platform
