/*
 * Parses signed 64-bit integers by accumulating digits as a negative value, then negating it
 * unless a minus sign was read.
 */
#include "model/IntFromString.h"

#include <limits>

namespace tuckaway {

namespace {

int digitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    // 99 is above every allowed radix, so any other character fails the digit test.
    return 99;
}

}  // namespace

std::optional<std::int64_t> intFromString(std::string_view text, int radix) {
    if (radix < 2 || radix > 36 || text.empty()) return std::nullopt;
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty()) return std::nullopt;
    // Accumulate as a negative number: its range holds the most negative value.
    constexpr std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    for (char c : text) {
        const int digit = digitValue(c);
        if (digit >= radix) return std::nullopt;
        // Stops before value * radix - digit could fall below the minimum; dividing a negative
        // number rounds toward zero, which gives the exact bound.
        if (value < (lowest + digit) / radix) return std::nullopt;
        value = value * radix - digit;
    }
    if (negative) return value;
    // The minimum has no positive counterpart, so "9223372036854775808" without a minus sign gives
    // no value.
    if (value == lowest) return std::nullopt;
    return -value;
}

}  // namespace tuckaway
