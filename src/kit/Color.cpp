/*
 * Converts colours to and from the premultiplied ARGB32 pixel layout and formats them as text.
 * Channels are clamped to 0..1 and rounded to bytes before packing.
 */
#include "kit/Color.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

namespace kit {

namespace {
std::uint8_t byte(double v) { return std::uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }
}  // namespace

std::uint32_t Color::premultipliedPixel() const {
    std::uint8_t a = byte(alpha);
    auto pm = [a](double c) { return std::uint32_t((byte(c) * a + 127) / 255); };
    return (std::uint32_t(a) << 24) | (pm(red) << 16) | (pm(green) << 8) | pm(blue);
}

Color Color::fromPixel(std::uint32_t argb) {
    double a = double(argb >> 24) / 255.0;
    if (a == 0) return clear();
    // Dividing by alpha undoes premultiplication, capped at 1. Example: 0x80400000 gives alpha
    // 128/255 and red 64/128 = 0.5. A zero alpha returns clear instead.
    auto c = [&](int shift) { return std::min(1.0, double((argb >> shift) & 0xFF) / 255.0 / a); };
    return {c(16), c(8), c(0), a};
}

std::string Color::description() const {
    return fmt::format("rgba({}, {}, {}, {})", std::lround(red * 255), std::lround(green * 255),
                       std::lround(blue * 255), alpha);
}

}  // namespace kit
