/*
 * Checks UTF-8 sequences against the ranges of well-formed encodings and uses that check to clean
 * outside text. `utf8Repaired` and `utf8Excerpt` both walk the text with `utf8CharacterLength`: a
 * valid sequence is copied whole, and each byte that starts no valid sequence becomes one U+FFFD
 * while the walk moves on by one byte. `singleCodePoint` decodes a one-character text from its
 * lead-byte pattern alone.
 */
#include "kit/Utf8Text.h"

namespace kit {

std::size_t utf8CharacterLength(std::string_view s, std::size_t at) {
    if (at >= s.size()) return 0;
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
    const unsigned char c = b(at);
    if (c < 0x80) return 1;
    std::size_t n = 0;
    // `low` and `high` bound the second byte. They narrow for E0 and F0 to refuse overlong forms,
    // for ED to refuse surrogates, and for F4 to refuse code points above U+10FFFF. For example,
    // E0 80 80 fails because after E0 the second byte must be at least A0.
    unsigned char low = 0x80, high = 0xbf;
    if (c >= 0xc2 && c <= 0xdf) n = 2;
    else if (c == 0xe0) n = 3, low = 0xa0;
    else if (c >= 0xe1 && c <= 0xec) n = 3;
    else if (c == 0xed) n = 3, high = 0x9f;
    else if (c >= 0xee && c <= 0xef) n = 3;
    else if (c == 0xf0) n = 4, low = 0x90;
    else if (c >= 0xf1 && c <= 0xf3) n = 4;
    else if (c == 0xf4) n = 4, high = 0x8f;
    else return 0;
    // A sequence cut short by the end of the text yields 0 instead of reading past it.
    if (at + n > s.size()) return 0;
    if (b(at + 1) < low || b(at + 1) > high) return 0;
    for (std::size_t i = 2; i < n; ++i)
        if (b(at + i) < 0x80 || b(at + i) > 0xbf) return 0;
    return n;
}

std::string utf8Repaired(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = utf8CharacterLength(bytes, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so E2 82 'A' becomes U+FFFD U+FFFD 'A': the third byte
            // fails at E2, then 82 is a stray continuation byte.
            ++i;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string utf8Excerpt(std::string_view bytes, std::size_t maxCharacters) {
    std::string out;
    std::size_t characters = 0;
    bool space = false;  // a space is owed before the next character
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t n = utf8CharacterLength(bytes, i);
        std::string_view piece = n ? bytes.substr(i, n) : std::string_view("\xEF\xBF\xBD");
        i += n ? n : 1;
        const unsigned char c = static_cast<unsigned char>(piece[0]);
        // C0 controls, DEL, and the C1 controls (U+0080…U+009F).
        const bool control = c < 0x20 || c == 0x7f ||
                             (c == 0xc2 && piece.size() == 2 && static_cast<unsigned char>(piece[1]) < 0xa0);
        if (control || c == ' ') {
            // The owed space is recorded only after a kept character, so leading spaces vanish.
            // Trailing ones never appear, because the space is written only before a next
            // character.
            space = characters > 0;
            continue;
        }
        // The owed space counts toward the limit. With a limit of 5, "abcdef" reaches 'f' with 5
        // kept, drops 'e' and gives "abcd…". "abcd ef" reaches 'e' with 4 kept plus the space,
        // adds nothing and also gives "abcd…".
        if (characters + (space ? 1 : 0) >= maxCharacters) {
            // Cut: the last character kept makes room for the ellipsis.
            if (maxCharacters == 0) return out;
            if (characters >= maxCharacters) {
                while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
                if (!out.empty()) out.pop_back();
                while (!out.empty() && out.back() == ' ') out.pop_back();
            }
            out += "\u2026";
            return out;
        }
        if (space) {
            out += ' ';
            ++characters;
            space = false;
        }
        out.append(piece);
        ++characters;
    }
    return out;
}

long singleCodePoint(std::string_view s) {
    const auto* b = reinterpret_cast<const unsigned char*>(s.data());
    // Any four-byte character gives -1. "é" (C3 A9) gives (0x03 << 6) | 0x29 = 233.
    if (s.size() == 1 && b[0] < 0x80) return b[0];
    if (s.size() == 2 && (b[0] & 0xE0) == 0xC0) return long(b[0] & 0x1F) << 6 | (b[1] & 0x3F);
    if (s.size() == 3 && (b[0] & 0xF0) == 0xE0) return long(b[0] & 0x0F) << 12 | long(b[1] & 0x3F) << 6 | (b[2] & 0x3F);
    return -1;
}

}  // namespace kit
