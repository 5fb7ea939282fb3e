#pragma once
// A pixel image: window images, screen captures, icons and the contents of our
// own windows. Pixels are 32-bit words in native byte order holding
// premultiplied alpha, red, green and blue, alpha in the top byte (the layout
// of Cairo's CAIRO_FORMAT_ARGB32), rows `stride` bytes apart, top row first.
// A cairo image surface can be made over data() with the same width, height
// and stride.
//
// The point size says how large the image is drawn: a capture at a backing
// scale of 2 has twice as many pixels as points in each direction.
//
// Every bitmap is bounded: at most kMaxSide pixels a side and kMaxBytes of
// pixels. (The drawing library's images hold 32767 pixels a side, but one
// that wide draws nothing when it is drawn from: its pixel positions pass
// the library's fixed-point numbers. Hence 32766.) Making a larger bitmap
// throws BitmapSizeError, whose text names the size asked for and the
// bound; code that sizes a picture from a frame it was given asks fits()
// or fittingPixels() first.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "kit/Geometry.h"

namespace kit {

// A bitmap past the bound was asked for.
class BitmapSizeError : public std::length_error {
public:
    using std::length_error::length_error;
};

class Bitmap {
public:
    static constexpr int kMaxSide = 32766;
    static constexpr std::size_t kMaxBytes = std::size_t(128) << 20;

    Bitmap() = default;

    // A fully transparent image of width x height pixels whose point size is
    // its pixel size. Negative sizes count as 0. Past the bound: BitmapSizeError.
    Bitmap(int width, int height) : Bitmap(width, height, Size{double(clamp(width)), double(clamp(height))}) {}

    Bitmap(int width, int height, Size pointSize)
        : width_(checked(width, height)),
          height_(clamp(height)),
          stride_(width_ * 4),
          pointSize_(pointSize),
          data_(std::size_t(stride_) * std::size_t(height_), 0) {}

    // Whether a bitmap of width x height pixels (counted up to whole pixels;
    // negative counts as 0, NaN never fits) is within the bound.
    static bool fits(double width, double height);

    struct PixelSize {
        int width = 0;
        int height = 0;
        friend bool operator==(const PixelSize&, const PixelSize&) = default;
    };
    // The pixels of a picture of `points` wanted at `scale` pixels per point:
    // ceil(points * scale) when that fits the bound; else each side cut to
    // the side limit (a long band keeps its height), then both sides reduced
    // alike until the pixels fit. A side of more than nothing keeps at least
    // one pixel. Nothing for a scale or size that is not a positive number.
    static PixelSize fittingPixels(Size points, double scale);
    // "a picture of W × H pixels is larger than …": the error past the bound.
    static std::string sizeError(double width, double height);

    int width() const { return width_; }
    int height() const { return height_; }
    // Bytes from the start of one row to the start of the next.
    int stride() const { return stride_; }
    Size pointSize() const { return pointSize_; }
    void setPointSize(Size s) { pointSize_ = s; }
    bool isEmpty() const { return width_ == 0 || height_ == 0; }

    std::uint8_t* data() { return data_.data(); }
    const std::uint8_t* data() const { return data_.data(); }
    std::size_t byteCount() const { return data_.size(); }

    // The pixel at column x, row y (row 0 at the top); 0 (transparent) outside.
    std::uint32_t pixel(int x, int y) const {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return 0;
        std::uint32_t v;
        std::memcpy(&v, data_.data() + std::size_t(y) * std::size_t(stride_) + std::size_t(x) * 4, 4);
        return v;
    }
    // Ignored outside the image.
    void setPixel(int x, int y, std::uint32_t argb) {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
        std::memcpy(data_.data() + std::size_t(y) * std::size_t(stride_) + std::size_t(x) * 4, &argb, 4);
    }
    void fill(std::uint32_t argb) {
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) setPixel(x, y, argb);
    }

    // A premultiplied pixel from straight components (0..255 each).
    static std::uint32_t premultiplied(std::uint8_t a, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        auto pm = [a](std::uint8_t c) { return std::uint32_t((c * a + 127) / 255); };
        return (std::uint32_t(a) << 24) | (pm(r) << 16) | (pm(g) << 8) | pm(b);
    }
    static std::uint8_t alphaOf(std::uint32_t argb) { return std::uint8_t(argb >> 24); }

    friend bool operator==(const Bitmap&, const Bitmap&) = default;

private:
    static int clamp(int v) { return v < 0 ? 0 : v; }
    // The width, once the size is known to be within the bound.
    static int checked(int width, int height);

    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
    Size pointSize_;
    std::vector<std::uint8_t> data_;
};

}  // namespace kit
