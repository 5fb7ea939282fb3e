#pragma once
// A keyboard shortcut: a virtual key code and the modifier keys held with it.
//
// Only the four modifier keys count (Shift 0x20000, Control 0x40000, Option
// 0x80000, Command 0x100000): the constructor drops every other bit of the
// flags word (Caps Lock, the device-dependent bits), so a shortcut made from a
// key event equals the stored one whatever else the event's flags carry.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "kit/Value.h"
#include "platform/Event.h"

namespace platform {

// Virtual key codes of the keys the application names (ANSI layout).
namespace KeyCode {
inline constexpr std::uint16_t a = 0, s = 1, d = 2, f = 3, h = 4, g = 5, z = 6, x = 7, c = 8, v = 9, b = 11,
                               q = 12, w = 13, e = 14, r = 15, y = 16, t = 17, o = 31, u = 32, i = 34, p = 35,
                               l = 37, j = 38, k = 40, n = 45, m = 46;
inline constexpr std::uint16_t comma = 43, period = 47, grave = 50, tab = 48, space = 49, returnKey = 36,
                               deleteKey = 51, escape = 53, leftArrow = 123, rightArrow = 124, downArrow = 125,
                               upArrow = 126;
}  // namespace KeyCode

class Shortcut {
public:
    Shortcut(std::uint16_t keyCode, std::uint64_t modifierFlags)
        : keyCode_(keyCode), modifierFlags_(modifierFlags & EventFlags::modifierKeys) {}

    std::uint16_t keyCode() const { return keyCode_; }
    // The four modifier-key bits.
    std::uint64_t modifierFlags() const { return modifierFlags_; }

    // The modifier keys as symbols, in the platform's order: "⌃⌥⇧⌘".
    std::string modifierFlagsString() const {
        std::string s;
        if (modifierFlags_ & EventFlags::control) s += "\u2303";
        if (modifierFlags_ & EventFlags::option) s += "\u2325";
        if (modifierFlags_ & EventFlags::shift) s += "\u21E7";
        if (modifierFlags_ & EventFlags::command) s += "\u2318";
        return s;
    }

    // The key's text: "M" for a letter key, "," for the comma key, "F5",
    // "↩", "⇥", "Space", ... ; "" for a key code without a name.
    std::string keyCodeString() const { return keyText(keyCode_); }

    // Modifiers then key: "⌥⌘M".
    std::string description() const { return modifierFlagsString() + keyCodeString(); }

    // The stored form: {"keyCode": int, "modifierFlags": int}.
    kit::Dictionary dictionary() const {
        return kit::Dictionary{{"keyCode", std::int64_t(keyCode_)}, {"modifierFlags", std::int64_t(modifierFlags_)}};
    }
    // The shortcut of a stored dictionary; absent unless "keyCode" and
    // "modifierFlags" are both integers, the key code within 0...65535 and the
    // flags not negative. (An empty dictionary stands for "no shortcut".)
    static std::optional<Shortcut> fromDictionary(const kit::Dictionary& d) {
        auto kc = d.find("keyCode");
        auto mf = d.find("modifierFlags");
        if (kc == d.end() || mf == d.end() || !kc->second.asInteger() || !mf->second.asInteger())
            return std::nullopt;
        std::int64_t code = *kc->second.asInteger(), flags = *mf->second.asInteger();
        if (code < 0 || code > 0xFFFF || flags < 0) return std::nullopt;
        return Shortcut(std::uint16_t(code), std::uint64_t(flags));
    }

    friend bool operator==(const Shortcut&, const Shortcut&) = default;

    static std::string keyText(std::uint16_t code) {
        switch (code) {
            case 0: return "A"; case 1: return "S"; case 2: return "D"; case 3: return "F";
            case 4: return "H"; case 5: return "G"; case 6: return "Z"; case 7: return "X";
            case 8: return "C"; case 9: return "V"; case 11: return "B"; case 12: return "Q";
            case 13: return "W"; case 14: return "E"; case 15: return "R"; case 16: return "Y";
            case 17: return "T"; case 18: return "1"; case 19: return "2"; case 20: return "3";
            case 21: return "4"; case 22: return "6"; case 23: return "5"; case 24: return "=";
            case 25: return "9"; case 26: return "7"; case 27: return "-"; case 28: return "8";
            case 29: return "0"; case 30: return "]"; case 31: return "O"; case 32: return "U";
            case 33: return "["; case 34: return "I"; case 35: return "P"; case 36: return "\u21A9";
            case 37: return "L"; case 38: return "J"; case 39: return "'"; case 40: return "K";
            case 41: return ";"; case 42: return "\\"; case 43: return ","; case 44: return "/";
            case 45: return "N"; case 46: return "M"; case 47: return "."; case 48: return "\u21E5";
            case 49: return "Space"; case 50: return "`"; case 51: return "\u232B"; case 53: return "\u238B";
            case 96: return "F5"; case 97: return "F6"; case 98: return "F7"; case 99: return "F3";
            case 100: return "F8"; case 101: return "F9"; case 103: return "F11"; case 109: return "F10";
            case 111: return "F12"; case 115: return "\u2196"; case 116: return "\u21DE";
            case 117: return "\u2326"; case 118: return "F4"; case 119: return "\u2198"; case 120: return "F2";
            case 121: return "\u21DF"; case 122: return "F1"; case 123: return "\u2190"; case 124: return "\u2192";
            case 125: return "\u2193"; case 126: return "\u2191";
            default: return "";
        }
    }

private:
    std::uint16_t keyCode_;
    std::uint64_t modifierFlags_;
};

}  // namespace platform

template <>
struct std::hash<platform::Shortcut> {
    std::size_t operator()(const platform::Shortcut& s) const noexcept {
        return std::hash<std::uint64_t>{}((s.modifierFlags() << 16) | s.keyCode());
    }
};
