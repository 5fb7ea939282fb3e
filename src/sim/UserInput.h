#pragma once
// A person at the simulated desktop: gestures (clicks, double-clicks,
// right-clicks, drags, key combinations, pointer moves) turned into the
// low-level events a keyboard and a mouse would make, posted through
// platform::Input::post as hardware input. Tests and the tuckaway program's
// command language drive the desktop with it.
//
// Points are global top-left coordinates (the coordinates of window frames,
// window parts and posted events). Every gesture posts its events at the
// current time of the process clock; a gesture that needs time to pass (the
// two clicks of a double-click) runs the main run loop for a few virtual
// milliseconds in between, so the main thread must call it. The last events
// of a gesture are delivered once the caller runs the main loop (a wait or
// runUntilQuiet).
//
// Modifier keys are pressed before a gesture and released after it, each with
// its flagsChanged event, so platform::Input::modifierFlags() follows them.
// Like a real keyboard, every flags word also carries device-dependent bits
// (which of the two keys is held) that consumers must ignore.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kit/Geometry.h"
#include "platform/Event.h"
#include "platform/Input.h"
#include "platform/Result.h"

namespace sim {

class Desktop;

// Device-dependent flag bits of the left-hand modifier keys (the lower 16 bits
// of the flags word) and the bit every hardware event carries.
namespace DeviceFlags {
inline constexpr std::uint64_t leftControl = 0x01;
inline constexpr std::uint64_t leftShift = 0x02;
inline constexpr std::uint64_t leftCommand = 0x08;
inline constexpr std::uint64_t leftOption = 0x20;
inline constexpr std::uint64_t nonCoalesced = platform::EventFlags::nonCoalesced;
}  // namespace DeviceFlags

// Virtual key codes of the modifier keys (their flagsChanged events carry them).
namespace ModifierKeyCode {
inline constexpr std::uint16_t command = 55, shift = 56, capsLock = 57, option = 58, control = 59;
}

// A key with the modifier keys held for it, as a person types it.
struct KeyCombo {
    std::uint16_t keyCode = 0;
    // Device-independent modifier bits (EventFlags: shift, control, option,
    // command, alphaShift for Caps Lock).
    std::uint64_t modifiers = 0;
    // The text the key types with these modifiers ("M" with Shift or Caps
    // Lock, "m" without), and without any modifier but Shift.
    std::string characters;
    std::string charactersIgnoringModifiers;

    friend bool operator==(const KeyCombo&, const KeyCombo&) = default;
};

// One modifier name: "cmd"/"command", "opt"/"option"/"alt", "ctrl"/"control",
// "shift", "caps"/"capslock" (case-insensitive). Its EventFlags bit, or a
// failure naming the word.
platform::Result<std::uint64_t> parseModifier(std::string_view name);

// A combination such as "cmd+opt+m", "shift+tab", "cmd+,", "f5", "escape":
// modifiers then one key, joined by '+'. Keys: letters, digits, the
// punctuation keys of the ANSI layout, and the names return, enter, tab,
// space, delete, escape/esc, left, right, up, down, comma, period, plus
// f1...f12. Case-insensitive. A failure says which part is wrong.
platform::Result<KeyCombo> parseKeyCombo(std::string_view text);

// The text a key code types (lower case, or upper case / shifted punctuation
// with `shifted`); "" for keys that type nothing printable.
std::string charactersForKey(std::uint16_t keyCode, bool shifted);

// The window system's click counting: a press of the same button within the
// double-click interval and distance of the previous press continues its
// count (2 for a double click, 3 for a triple ...); anything else starts
// again at 1.
class ClickCounter {
public:
    ClickCounter(double interval, double distance) : interval_(interval), distance_(distance) {}

    // Counts a press at `time` (process clock seconds) and `location`.
    int press(double time, kit::Point location, platform::MouseButton button);
    // The next press starts a new count.
    void reset() { count_ = 0; }
    // Sets the count of the last press (an explicit click count).
    void setLastCount(int count) { count_ = count; }

private:
    double interval_;
    double distance_;
    int count_ = 0;
    double lastTime_ = 0;
    kit::Point lastLocation_;
    platform::MouseButton lastButton_ = platform::MouseButton::left;
};

class UserInput {
public:
    // Click counting follows the desktop's double-click interval and distance.
    UserInput(std::shared_ptr<Desktop> desktop, std::shared_ptr<platform::Input> input);

    // Moves the pointer to a point (one mouse-moved event).
    void moveTo(kit::Point topLeft);

    // A left click: the pointer moves there if it is elsewhere, then a press
    // and a release with the counted click state, or with `clickCount` when
    // given. `modifiers` are EventFlags bits held during the click.
    void click(kit::Point topLeft, std::uint64_t modifiers = 0, std::optional<int> clickCount = std::nullopt);
    // Two clicks a few virtual milliseconds apart, with click states 1 and 2
    // (whatever came before). Runs the main loop between the clicks.
    void doubleClick(kit::Point topLeft, std::uint64_t modifiers = 0);
    void rightClick(kit::Point topLeft, std::uint64_t modifiers = 0);
    // Press at `from`, dragged events along the way, release at `to`.
    void drag(kit::Point from, kit::Point to, std::uint64_t modifiers = 0);

    // Presses and releases a key with its modifiers.
    void key(const KeyCombo& combo);
    // Parses and presses a combination ("cmd+opt+m"); a failure posts nothing.
    platform::Result<bool> key(std::string_view combo);

    // Seconds between the clicks of doubleClick().
    static constexpr double doubleClickGap = 0.05;
    // Dragged events between press and release of drag().
    static constexpr int dragSteps = 4;

private:
    kit::Rect screen0() const;
    void post(platform::Event event);
    platform::Event mouseEvent(platform::EventType type, kit::Point topLeft, platform::MouseButton button,
                               std::uint64_t flags, std::int64_t clickState) const;
    // Posts flagsChanged events pressing (or releasing) each modifier key in
    // `modifiers`, and answers the flags word held afterwards.
    std::uint64_t pressModifiers(std::uint64_t modifiers);
    void releaseModifiers(std::uint64_t modifiers);
    void pressButton(kit::Point topLeft, platform::MouseButton button, std::uint64_t modifiers,
                     std::optional<int> clickCount);

    std::shared_ptr<Desktop> desktop_;
    std::shared_ptr<platform::Input> input_;
    ClickCounter clicks_;
    // The flags word of the modifier keys held now (device bits included).
    std::uint64_t held_ = 0;
    // Where the pointer is once the events posted so far are delivered
    // (global top-left): the desktop's pointer moves only then.
    kit::Point pointer_;
};

// The flags word (device-independent and device-dependent bits) for the
// modifier keys in `modifiers`.
std::uint64_t hardwareFlags(std::uint64_t modifiers);

}  // namespace sim
