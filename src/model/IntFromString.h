#pragma once
// Whole numbers from text, strictly: an optional "+" or "-" followed by
// digits of the radix and nothing else (no blanks, no prefix), within the
// signed 64-bit range. Anything else (the empty text, a lone sign, another
// character, a value out of range, a radix outside 2...36) gives no value.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tuckaway {

std::optional<std::int64_t> intFromString(std::string_view text, int radix = 10);

}  // namespace tuckaway
