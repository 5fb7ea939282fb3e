#include "kit/Bitmap.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kit {

namespace {

constexpr double kMaxPixels = double(Bitmap::kMaxBytes / 4);

// A pixel count up to the whole pixel; negative (and NaN) counts as 0.
double wholePixels(double v) { return v > 0 ? std::ceil(v) : 0; }

}  // namespace

bool Bitmap::fits(double width, double height) {
    if (std::isnan(width) || std::isnan(height)) return false;
    const double w = wholePixels(width), h = wholePixels(height);
    return w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
}

double Bitmap::fittingScale(Size points, double scale) {
    if (!(scale > 0)) return scale;
    const double w = points.width > 0 ? points.width : 0, h = points.height > 0 ? points.height : 0;
    if (fits(w * scale, h * scale)) return scale;
    if (!std::isfinite(w) || !std::isfinite(h)) return 0;
    // The largest scale within each limit, then a little less until the
    // whole pixels fit too: the cut doubles from a rounding error up to what
    // the rounding up of each side can need.
    double s = scale;
    if (w > 0) s = std::min(s, kMaxSide / w);
    if (h > 0) s = std::min(s, kMaxSide / h);
    if (w > 0 && h > 0) s = std::min(s, std::sqrt(kMaxPixels / (w * h)));
    if (fits(w * s, h * s)) return s;
    for (double cut = 1e-15; cut < 1; cut *= 2) {
        const double fitted = s * (1 - cut);
        if (fits(w * fitted, h * fitted)) return fitted;
    }
    return 0;
}

int Bitmap::pixelsFor(double points, double scale) {
    const double v = wholePixels(points * scale);
    return v >= double(std::numeric_limits<int>::max()) ? std::numeric_limits<int>::max() : int(v);
}

std::string Bitmap::sizeError(double width, double height) {
    return fmt::format("a picture of {} × {} pixels is larger than a picture may be ({} pixels a side, {} MiB)",
                       wholePixels(width), wholePixels(height), kMaxSide, kMaxBytes >> 20);
}

int Bitmap::checked(int width, int height) {
    if (!fits(width, height)) throw BitmapSizeError(sizeError(width, height));
    return clamp(width);
}

}  // namespace kit
