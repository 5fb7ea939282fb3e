#pragma once
// Text from outside (a tool's output, a server's reply or page) made fit to
// show: only valid UTF-8 reaches the text engine.

#include <cstddef>
#include <string>
#include <string_view>

namespace kit {

// The length of the UTF-8 sequence at `at` (1 to 4), or 0 when the bytes
// there are not one (a stray continuation byte, an overlong form, a
// surrogate, a code point above U+10FFFF, a sequence cut short).
std::size_t utf8CharacterLength(std::string_view bytes, std::size_t at);

// Replaces each byte sequence that is not UTF-8 with U+FFFD.
std::string utf8Repaired(std::string_view bytes);

// The code point of a text that holds exactly one character of one to three
// bytes (a key's character), or -1.
long singleCodePoint(std::string_view s);

// A short excerpt for a person, of a text that may be long or hostile:
// valid UTF-8 (U+FFFD for what is not); line breaks, tabs and the other
// control characters become spaces, a run of spaces one space, and none
// lead or trail; at most `maxCharacters` characters (code points), the last
// of them "…" when the text was cut. Reads no more of the text than it keeps.
std::string utf8Excerpt(std::string_view bytes, std::size_t maxCharacters);

}  // namespace kit
