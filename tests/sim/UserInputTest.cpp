/*
 * Table-driven tests of the pure input helpers, none of which needs the desktop fixture. They
 * cover parsing "modifier+key" text into a key code, modifier flags and two character strings, and
 * the error text for bad combinations. They also cover the device bits that are added to modifier
 * flags, and the click counter that decides whether a press is single, double or triple.
 */
#include "sim/UserInput.h"

#include <gtest/gtest.h>

#include <string>

namespace {

namespace EventFlags = platform::EventFlags;
using platform::MouseButton;
using sim::ClickCounter;
using sim::parseKeyCombo;

// One expected parse: the input text, followed by the four fields the parsed combo must carry.
struct ComboCase {
    std::string text;
    std::uint16_t keyCode;
    std::uint64_t modifiers;
    std::string characters;
    std::string ignoringModifiers;
};

TEST(UserInputTest, KeyCombinationsParse) {
    // Names match case-insensitively and have aliases (opt/option/alt, cmd/command, comma). A lone
    // "+" or a trailing "++" is the plus key, and it brings shift with it, as "?" does. "shift+1"
    // yields "!" in both strings, while caps lock changes only letters.
    const ComboCase cases[] = {
        {"cmd+opt+m", 46, EventFlags::command | EventFlags::option, "m", "m"},
        {"CMD+Option+M", 46, EventFlags::command | EventFlags::option, "m", "m"},
        {"ctrl+alt+shift+command+q", 12,
         EventFlags::control | EventFlags::option | EventFlags::shift | EventFlags::command, "Q", "Q"},
        // Caps Lock types capitals but leaves the unmodified text alone.
        {"caps+a", 0, EventFlags::alphaShift, "A", "a"},
        {"caps+1", 18, EventFlags::alphaShift, "1", "1"},
        {"shift+1", 18, EventFlags::shift, "!", "!"},
        {"cmd+,", 43, EventFlags::command, ",", ","},
        {"cmd+comma", 43, EventFlags::command, ",", ","},
        {"cmd+?", 44, EventFlags::command | EventFlags::shift, "?", "?"},
        {"cmd++", 24, EventFlags::command | EventFlags::shift, "+", "+"},
        {"+", 24, EventFlags::shift, "+", "+"},
        {"cmd+tab", 48, EventFlags::command, "\t", "\t"},
        {"escape", 53, 0, "\x1b", "\x1b"},
        {"f5", 96, 0, "\xEF\x9C\x88", "\xEF\x9C\x88"},
        {"opt+left", 123, EventFlags::option, "\xEF\x9C\x82", "\xEF\x9C\x82"},
        {"space", 49, 0, " ", " "},
    };
    for (const auto& c : cases) {
        auto combo = parseKeyCombo(c.text);
        // ASSERT stops the loop at the first failing text, because combo cannot be dereferenced
        // after a failed parse.
        ASSERT_TRUE(combo) << c.text << ": " << combo.error();
        EXPECT_EQ(combo->keyCode, c.keyCode) << c.text;
        EXPECT_EQ(combo->modifiers, c.modifiers) << c.text;
        EXPECT_EQ(combo->characters, c.characters) << c.text;
        EXPECT_EQ(combo->charactersIgnoringModifiers, c.ignoringModifiers) << c.text;
    }
}

TEST(UserInputTest, BadKeyCombinationsSayWhatIsWrong) {
    // Each pair is an input and a substring that the error message must contain; a non-ASCII key
    // and a 100-character string are also rejected.
    const std::pair<std::string, std::string> cases[] = {
        {"", "empty"},
        {"cmd+", "no key after"},
        {"hyper+m", "unknown modifier \"hyper\""},
        {"cmd+opt+mm", "unknown key \"mm\""},
        {"cmd+\xC3\xA9", "unknown key"},
        {std::string(100, 'a'), "too long"},
    };
    for (const auto& [text, reason] : cases) {
        auto combo = parseKeyCombo(text);
        ASSERT_FALSE(combo) << text;
        EXPECT_NE(combo.error().find(reason), std::string::npos) << text << ": " << combo.error();
    }
}

TEST(UserInputTest, HardwareFlagsCarryDeviceBits) {
    // The device-independent bits pass through unchanged, and the low 16 bits gain a left-command
    // bit and the non-coalesced bit. Caps lock adds no device bit of its own.
    const auto flags = sim::hardwareFlags(EventFlags::command | EventFlags::alphaShift);
    EXPECT_EQ(flags & EventFlags::deviceIndependentMask, EventFlags::command | EventFlags::alphaShift);
    EXPECT_EQ(flags & 0xFFFF, sim::DeviceFlags::leftCommand | sim::DeviceFlags::nonCoalesced);
}

TEST(UserInputTest, ClickCounting) {
    struct Press {
        double time;
        kit::Point at;
        MouseButton button;
        int expected;
    };
    // Interval 0.5 s, distance 4 points.
    const Press presses[] = {
        {0.0, {10, 10}, MouseButton::left, 1},
        {0.3, {12, 13}, MouseButton::left, 2},   // within time and distance (3.6 points)
        {0.75, {12, 13}, MouseButton::left, 3},  // a third press within the interval of the second
        {1.4, {12, 13}, MouseButton::left, 1},   // too late (0.65 s)
        {1.5, {17, 13}, MouseButton::left, 1},   // too far
        {1.6, {17, 13}, MouseButton::right, 1},  // another button
        {1.7, {17, 13}, MouseButton::right, 2},
        {1.8, {17, 13}, MouseButton::left, 1},
    };
    // Each press is compared only with the press before it. The third press comes 0.75 s after the
    // first but 0.45 s after the second, so it reaches 3. A change of button restarts at 1 even at
    // the same point, as the switch back to left at 1.8 s shows.
    ClickCounter counter(0.5, 4);
    for (const auto& p : presses)
        EXPECT_EQ(counter.press(p.time, p.at, p.button), p.expected) << "press at " << p.time;
    // reset forgets the last press, so a press 0.1 s later at the same point and with the same
    // button still counts as 1.
    counter.reset();
    EXPECT_EQ(counter.press(1.9, {17, 13}, MouseButton::left), 1);
}

}  // namespace
