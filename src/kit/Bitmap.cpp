/*
 * Enforces the bound on bitmap sizes. fits tests a size, fittingPixels shrinks a wanted size into
 * the bound, sizeError words the failure, and checked combines the test with a throw for the
 * constructor. Sizes are rounded up to whole pixels, and the pixel limit is the byte bound at four
 * bytes a pixel.
 */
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
    // NaN must be refused here, because wholePixels turns it into 0, which would otherwise fit.
    if (std::isnan(width) || std::isnan(height)) return false;
    const double w = wholePixels(width), h = wholePixels(height);
    return w <= kMaxSide && h <= kMaxSide && w * h <= kMaxPixels;
}

Bitmap::PixelSize Bitmap::fittingPixels(Size points, double scale) {
    if (!(scale > 0)) return {};
    // Non-positive and NaN sides count as nothing.
    double w = points.width > 0 ? points.width * scale : 0, h = points.height > 0 ? points.height * scale : 0;
    if (fits(w, h)) return {int(wholePixels(w)), int(wholePixels(h))};
    w = std::min(w, double(kMaxSide));
    h = std::min(h, double(kMaxSide));
    if (fits(w, h)) return {int(wholePixels(w)), int(wholePixels(h))};
    // Scaling both sides by this factor keeps the aspect ratio, and floor keeps the product under
    // the bound. Example: 20000 × 20000 gives k ≈ 0.2896, so 5792 × 5792.
    const double k = std::sqrt(kMaxPixels / (w * h));
    return {std::max(1, int(std::floor(w * k))), std::max(1, int(std::floor(h * k)))};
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
