/*
 * Turns scripted input (clicks, drags and key combinations) into sequences of low-level events
 * posted through platform::Input. Key combinations are parsed from text such as "cmd+shift+s" into
 * a KeyCombo using the layout tables below. UserInput tracks the modifiers it holds in held_ and
 * the pointer position in pointer_. Each press is preceded by flagsChanged events for newly
 * pressed modifiers and followed by their release in reverse order. A ClickCounter supplies click
 * states by counting successive presses of one button that are close in time and place.
 */
#include "sim/UserInput.h"

#include <array>
#include <cctype>
#include <cmath>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "kit/Clock.h"
#include "kit/RunLoop.h"
#include "platform/Shortcut.h"
#include "sim/Desktop.h"

namespace sim {

namespace EventFlags = platform::EventFlags;
using platform::EventType;
using platform::MouseButton;

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Printable keys of the ANSI layout: key code, unshifted and shifted text.
struct PrintableKey {
    std::uint16_t code;
    char plain;
    char shifted;
};
// Searched linearly by parseKeyCombo, charactersForKey and isLetterKey; each search stops at the
// first match.
constexpr std::array<PrintableKey, 47> kPrintable{{
    {0, 'a', 'A'},   {1, 's', 'S'},   {2, 'd', 'D'},   {3, 'f', 'F'},   {4, 'h', 'H'},   {5, 'g', 'G'},
    {6, 'z', 'Z'},   {7, 'x', 'X'},   {8, 'c', 'C'},   {9, 'v', 'V'},   {11, 'b', 'B'},  {12, 'q', 'Q'},
    {13, 'w', 'W'},  {14, 'e', 'E'},  {15, 'r', 'R'},  {16, 'y', 'Y'},  {17, 't', 'T'},  {18, '1', '!'},
    {19, '2', '@'},  {20, '3', '#'},  {21, '4', '$'},  {22, '6', '^'},  {23, '5', '%'},  {24, '=', '+'},
    {25, '9', '('},  {26, '7', '&'},  {27, '-', '_'},  {28, '8', '*'},  {29, '0', ')'},  {30, ']', '}'},
    {31, 'o', 'O'},  {32, 'u', 'U'},  {33, '[', '{'},  {34, 'i', 'I'},  {35, 'p', 'P'},  {37, 'l', 'L'},
    {38, 'j', 'J'},  {39, '\'', '"'}, {40, 'k', 'K'},  {41, ';', ':'},  {42, '\\', '|'}, {43, ',', '<'},
    {44, '/', '?'},  {45, 'n', 'N'},  {46, 'm', 'M'},  {47, '.', '>'},  {50, '`', '~'},
}};

// Named keys: name, key code, the text they type (UTF-8; arrows and function
// keys type the platform's private-use function-key characters).
struct NamedKey {
    std::string_view name;
    std::uint16_t code;
    std::string_view text;
};
// Looked up by lowercase name in parseKeyCombo and by key code in charactersForKey. "esc" and
// "escape" share one code and one text.
constexpr std::array<NamedKey, 26> kNamed{{
    {"return", 36, "\r"},          {"enter", 76, "\x03"},          {"tab", 48, "\t"},
    {"space", 49, " "},            {"delete", 51, "\x7f"},         {"escape", 53, "\x1b"},
    {"esc", 53, "\x1b"},           {"comma", 43, ","},             {"period", 47, "."},
    {"up", 126, "\xEF\x9C\x80"},   {"down", 125, "\xEF\x9C\x81"},  {"left", 123, "\xEF\x9C\x82"},
    {"right", 124, "\xEF\x9C\x83"}, {"f1", 122, "\xEF\x9C\x84"},   {"f2", 120, "\xEF\x9C\x85"},
    {"f3", 99, "\xEF\x9C\x86"},    {"f4", 118, "\xEF\x9C\x87"},    {"f5", 96, "\xEF\x9C\x88"},
    {"f6", 97, "\xEF\x9C\x89"},    {"f7", 98, "\xEF\x9C\x8A"},     {"f8", 100, "\xEF\x9C\x8B"},
    {"f9", 101, "\xEF\x9C\x8C"},   {"f10", 109, "\xEF\x9C\x8D"},   {"f11", 103, "\xEF\x9C\x8E"},
    {"f12", 111, "\xEF\x9C\x8F"},  {"plus", 24, "+"},
}};

// The modifier keys in the order a person presses them.
struct ModifierKey {
    std::uint64_t flag;
    std::uint64_t deviceBit;
    std::uint16_t keyCode;
};
// pressModifiers walks this table front to back and releaseModifiers back to front, so keys come
// up in the reverse of the order they went down. Caps lock has no device bit, so only its flag is
// set.
constexpr std::array<ModifierKey, 5> kModifierKeys{{
    {EventFlags::control, DeviceFlags::leftControl, ModifierKeyCode::control},
    {EventFlags::option, DeviceFlags::leftOption, ModifierKeyCode::option},
    {EventFlags::shift, DeviceFlags::leftShift, ModifierKeyCode::shift},
    {EventFlags::command, DeviceFlags::leftCommand, ModifierKeyCode::command},
    {EventFlags::alphaShift, 0, ModifierKeyCode::capsLock},
}};

// Masks away any other bits that callers pass as modifiers.
constexpr std::uint64_t kModifierBits =
    EventFlags::control | EventFlags::option | EventFlags::shift | EventFlags::command | EventFlags::alphaShift;

// True only for codes in kPrintable whose unshifted character is a letter; named keys and unknown
// codes give false.
bool isLetterKey(std::uint16_t code) {
    for (auto& k : kPrintable)
        if (k.code == code) return std::isalpha(static_cast<unsigned char>(k.plain)) != 0;
    return false;
}

}  // namespace

platform::Result<std::uint64_t> parseModifier(std::string_view name) {
    // Case-insensitive: "CMD" and "Cmd" both give command.
    const auto n = lower(name);
    if (n == "cmd" || n == "command") return EventFlags::command;
    if (n == "opt" || n == "option" || n == "alt") return EventFlags::option;
    if (n == "ctrl" || n == "control") return EventFlags::control;
    if (n == "shift") return EventFlags::shift;
    if (n == "caps" || n == "capslock") return EventFlags::alphaShift;
    return platform::Result<std::uint64_t>::failure(
        fmt::format("unknown modifier \"{}\" (use cmd, opt, ctrl, shift or caps)", name));
}

// Printable keys give one character, chosen by shifted. Named keys ignore shifted, and an unknown
// code gives an empty string.
std::string charactersForKey(std::uint16_t keyCode, bool shifted) {
    for (auto& k : kPrintable)
        if (k.code == keyCode) return std::string(1, shifted ? k.shifted : k.plain);
    for (auto& k : kNamed)
        if (k.code == keyCode && k.name != "plus") return std::string(k.text);
    return "";
}

platform::Result<KeyCombo> parseKeyCombo(std::string_view text) {
    using R = platform::Result<KeyCombo>;
    if (text.empty()) return R::failure("empty key combination");
    // Longer text is refused before splitting.
    if (text.size() > 64) return R::failure("key combination too long");
    // Split on '+'; a '+' right after a separator (or alone) is the key itself.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    // A '+' splits only when the current part is nonempty. So "cmd++" splits into "cmd" and "+",
    // while "cmd+" leaves an empty last part and fails below.
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+' && i > start) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(text.substr(start));
    if (parts.back().empty()) return R::failure(fmt::format("\"{}\" has no key after the last '+'", text));

    KeyCombo combo;
    // Every part but the last must be a modifier; a repeated modifier just sets the same bit
    // again.
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        auto m = parseModifier(parts[i]);
        if (!m) return R::failure(fmt::format("{} in \"{}\"", m.error(), text));
        combo.modifiers |= *m;
    }
    // The key name is lowered first, so "cmd+A" is the a key without Shift. "cmd+?" instead
    // matches a shifted character and gains Shift.
    const auto keyName = lower(parts.back());
    bool found = false;
    if (keyName.size() == 1) {
        for (auto& k : kPrintable)
            if (k.plain == keyName[0] || k.shifted == keyName[0]) {
                combo.keyCode = k.code;
                // A shifted character ("cmd+?") means its key with Shift.
                if (k.plain != keyName[0] && !std::isalpha(static_cast<unsigned char>(k.plain)))
                    combo.modifiers |= EventFlags::shift;
                found = true;
                break;
            }
    }
    if (!found) {
        for (auto& k : kNamed)
            if (k.name == keyName) {
                combo.keyCode = k.code;
                // plus is the key that types '+' only with Shift.
                if (k.name == "plus") combo.modifiers |= EventFlags::shift;
                found = true;
                break;
            }
    }
    if (!found) return R::failure(fmt::format("unknown key \"{}\" in \"{}\"", parts.back(), text));

    const bool shift = (combo.modifiers & EventFlags::shift) != 0;
    const bool caps = (combo.modifiers & EventFlags::alphaShift) != 0;
    combo.charactersIgnoringModifiers = charactersForKey(combo.keyCode, shift);
    // charactersIgnoringModifiers follows Shift alone, while characters also follows caps lock for
    // letter keys. So "caps+a" gives characters "A" but charactersIgnoringModifiers "a", and
    // "caps+1" gives "1" in both.
    combo.characters = charactersForKey(combo.keyCode, shift || (caps && isLetterKey(combo.keyCode)));
    return combo;
}

std::uint64_t hardwareFlags(std::uint64_t modifiers) {
    // Every result carries nonCoalesced, plus each modifier's event flag and left-key device bit;
    // for example, shift gives nonCoalesced | shift | leftShift.
    std::uint64_t flags = DeviceFlags::nonCoalesced;
    for (auto& m : kModifierKeys)
        if (modifiers & m.flag) flags |= m.flag | m.deviceBit;
    return flags;
}

// ---------------------------------------------------------------- ClickCounter

int ClickCounter::press(double time, kit::Point location, MouseButton button) {
    // A press continues the run only if there was a previous press with the same button, it comes
    // no earlier than that press and within the interval, and it lies within the distance. With
    // interval 0.5, presses at 1.0 and 1.3 at one point count 1 then 2; a later press at 2.0
    // restarts at 1.
    const double dx = location.x - lastLocation_.x, dy = location.y - lastLocation_.y;
    const bool continues = count_ > 0 && button == lastButton_ && time - lastTime_ <= interval_ &&
                           time >= lastTime_ && std::sqrt(dx * dx + dy * dy) <= distance_;
    count_ = continues ? count_ + 1 : 1;
    // The press is recorded even when it starts a new run.
    lastTime_ = time;
    lastLocation_ = location;
    lastButton_ = button;
    return count_;
}

// ---------------------------------------------------------------- UserInput

UserInput::UserInput(std::shared_ptr<Desktop> desktop, std::shared_ptr<platform::Input> input)
    : desktop_(std::move(desktop)),
      input_(std::move(input)),
      clicks_(desktop_->doubleClickInterval(), desktop_->doubleClickDistance()),
      pointer_(kit::flipPoint(input_->pointerLocation(), desktop_->screen0Frame())) {}

kit::Rect UserInput::screen0() const { return desktop_->screen0Frame(); }

// Keyboard events carry the pointer position but do not move it; every other event updates
// pointer_ to its location.
void UserInput::post(platform::Event event) {
    if (event.type() != EventType::flagsChanged && event.type() != EventType::keyDown &&
        event.type() != EventType::keyUp)
        pointer_ = event.location();
    input_->post(event);
}

platform::Event UserInput::mouseEvent(EventType type, kit::Point topLeft, MouseButton button, std::uint64_t flags,
                                      std::int64_t clickState) const {
    platform::Event e(type);
    // The event gets both the top-left point and its flip against screen 0's frame.
    e.setLocation(topLeft, kit::flipPoint(topLeft, screen0()));
    e.setFlags(flags);
    e.setTimestamp(kit::now());
    e.setIntegerValue(platform::EventField::mouseEventButtonNumber, std::int64_t(button));
    e.setIntegerValue(platform::EventField::mouseEventClickState, clickState);
    // Moves carry no pressure; downs, ups and drags carry 1.
    if (type != EventType::mouseMoved) e.setIntegerValue(platform::EventField::mouseEventPressure, 1);
    return e;
}

std::uint64_t UserInput::pressModifiers(std::uint64_t modifiers) {
    for (auto& m : kModifierKeys) {
        // Only modifiers not already held produce an event, and each event carries the flags of
        // every key held so far. For example, cmd+shift posts shift down with shift flags, then
        // command down with both.
        if (!(modifiers & m.flag) || (held_ & m.flag)) continue;
        held_ |= m.flag | m.deviceBit;
        platform::Event e(EventType::flagsChanged);
        e.setLocation(pointer_, kit::flipPoint(pointer_, screen0()));
        e.setFlags(held_ | DeviceFlags::nonCoalesced);
        e.setTimestamp(kit::now());
        e.setIntegerValue(platform::EventField::keyboardEventKeycode, m.keyCode);
        post(e);
    }
    // The returned flags, which include modifiers held from before, are used for the mouse or key
    // events that follow.
    return held_ | DeviceFlags::nonCoalesced;
}

void UserInput::releaseModifiers(std::uint64_t modifiers) {
    for (auto it = kModifierKeys.rbegin(); it != kModifierKeys.rend(); ++it) {
        auto& m = *it;
        // Each release event carries the flags still held after that key comes up, so the last
        // event has no modifier flags when nothing else was held.
        if (!(modifiers & m.flag) || !(held_ & m.flag)) continue;
        held_ &= ~(m.flag | m.deviceBit);
        platform::Event e(EventType::flagsChanged);
        e.setLocation(pointer_, kit::flipPoint(pointer_, screen0()));
        e.setFlags(held_ | DeviceFlags::nonCoalesced);
        e.setTimestamp(kit::now());
        e.setIntegerValue(platform::EventField::keyboardEventKeycode, m.keyCode);
        post(e);
    }
}

void UserInput::moveTo(kit::Point topLeft) {
    post(mouseEvent(EventType::mouseMoved, topLeft, MouseButton::left, held_ | DeviceFlags::nonCoalesced, 0));
}

void UserInput::pressButton(kit::Point topLeft, MouseButton button, std::uint64_t modifiers,
                            std::optional<int> clickCount) {
    // Bits other than the modifier flags, such as device bits, are dropped.
    modifiers &= kModifierBits;
    // Moves first so that the press happens where the pointer is; a mouseMoved is posted only when
    // needed.
    if (pointer_ != topLeft) moveTo(topLeft);
    const auto flags = pressModifiers(modifiers);
    // The counter is always advanced. A given clickCount overrides the state for this click and
    // becomes the counter's last count, so the next nearby press continues from it.
    int count = clicks_.press(kit::now(), topLeft, button);
    if (clickCount) {
        count = *clickCount;
        clicks_.setLastCount(count);
    }
    const bool right = button == MouseButton::right;
    // Down and up are posted at one location with the same flags and click state.
    post(mouseEvent(right ? EventType::rightMouseDown : EventType::leftMouseDown, topLeft, button, flags, count));
    post(mouseEvent(right ? EventType::rightMouseUp : EventType::leftMouseUp, topLeft, button, flags, count));
    releaseModifiers(modifiers);
}

void UserInput::click(kit::Point topLeft, std::uint64_t modifiers, std::optional<int> clickCount) {
    pressButton(topLeft, MouseButton::left, modifiers, clickCount);
}

void UserInput::doubleClick(kit::Point topLeft, std::uint64_t modifiers) {
    // Reset so that the first click counts 1 regardless of earlier clicks.
    clicks_.reset();
    click(topLeft, modifiers);
    // Runs the main run loop for doubleClickGap so the first click's events can be handled before
    // the second click. The second click counts 2 when the gap lies within the desktop's
    // double-click interval and distance.
    kit::RunLoop::main().runUntil(kit::now() + doubleClickGap);
    click(topLeft, modifiers);
}

void UserInput::rightClick(kit::Point topLeft, std::uint64_t modifiers) {
    pressButton(topLeft, MouseButton::right, modifiers, std::nullopt);
}

void UserInput::drag(kit::Point from, kit::Point to, std::uint64_t modifiers) {
    modifiers &= kModifierBits;
    if (pointer_ != from) moveTo(from);
    const auto flags = pressModifiers(modifiers);
    const int count = clicks_.press(kit::now(), from, MouseButton::left);
    post(mouseEvent(EventType::leftMouseDown, from, MouseButton::left, flags, count));
    kit::Point last = from;
    // Points are spaced evenly and the last one is exactly to. With dragSteps 4, a drag from (0,0)
    // to (20,8) passes (5,2), (10,4), (15,6) and (20,8), each step with deltas 5 and 2.
    for (int i = 1; i <= dragSteps; ++i) {
        const kit::Point p{from.x + (to.x - from.x) * i / dragSteps, from.y + (to.y - from.y) * i / dragSteps};
        auto e = mouseEvent(EventType::leftMouseDragged, p, MouseButton::left, flags, count);
        e.setIntegerValue(platform::EventField::mouseEventDeltaX, std::int64_t(std::lround(p.x - last.x)));
        e.setIntegerValue(platform::EventField::mouseEventDeltaY, std::int64_t(std::lround(p.y - last.y)));
        post(e);
        last = p;
    }
    // The up is posted at to, with the click state of the down.
    post(mouseEvent(EventType::leftMouseUp, to, MouseButton::left, flags, count));
    releaseModifiers(modifiers);
    // A drag is not the first click of a double click.
    clicks_.reset();
}

void UserInput::key(const KeyCombo& combo) {
    const auto modifiers = combo.modifiers & kModifierBits;
    const auto flags = pressModifiers(modifiers);
    // Down then up, both with the same flags and with the characters that take caps lock into
    // account.
    for (bool down : {true, false}) {
        platform::Event e(down ? EventType::keyDown : EventType::keyUp);
        e.setLocation(pointer_, kit::flipPoint(pointer_, screen0()));
        e.setFlags(flags);
        e.setTimestamp(kit::now());
        e.setIntegerValue(platform::EventField::keyboardEventKeycode, combo.keyCode);
        e.setCharacters(combo.characters);
        post(e);
    }
    releaseModifiers(modifiers);
}

platform::Result<bool> UserInput::key(std::string_view combo) {
    auto parsed = parseKeyCombo(combo);
    // A parse failure is returned with the parser's message, and nothing is posted.
    if (!parsed) return platform::Result<bool>::failure(parsed.error());
    key(*parsed);
    return true;
}

}  // namespace sim
