// Bitmaps are bounded: at most 32766 pixels a side and 128 MiB of pixels;
// pictures sized from a frame are made with the pixels that fit.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kit/Bitmap.h"
#include "kit/Color.h"
#include "kit/GraphicsContext.h"
#include "kit/Image.h"

namespace {

using kit::Bitmap;
using kit::Size;

struct FitCase {
    const char* name;
    double width, height;
    bool fits;
};

TEST(BitmapBoundTest, FitsUpToTheSideAndByteLimits) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const FitCase cases[] = {
        {"longest side", 32766, 1, true},
        {"one pixel longer", 32767, 1, false},
        {"tallest", 1, 32766, true},
        {"one pixel taller", 1, 32767, false},
        // 8192 x 4096 pixels of 4 bytes are exactly 128 MiB.
        {"all the bytes", 8192, 4096, true},
        {"one row more", 8192, 4097, false},
        {"a fraction counts as a whole pixel", 8192, 4096.01, false},
        {"negative counts as nothing", -5e9, 10, true},
        {"not a number", nan, 10, false},
        {"infinite", std::numeric_limits<double>::infinity(), 1, false},
    };
    for (const auto& c : cases) EXPECT_EQ(Bitmap::fits(c.width, c.height), c.fits) << c.name;
}

TEST(BitmapBoundTest, LargerBitmapsAreRefusedWithTheirSize) {
    EXPECT_NO_THROW(Bitmap(32766, 1));
    try {
        Bitmap b(40000, 300);
        FAIL() << "a bitmap of 40000 x 300 was made";
    } catch (const kit::BitmapSizeError& e) {
        EXPECT_NE(std::string(e.what()).find("40000 × 300 pixels"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("32766"), std::string::npos) << e.what();
    }
    EXPECT_THROW(Bitmap(20000, 20000, Size{20000, 20000}), kit::BitmapSizeError);
}

struct PixelCase {
    const char* name;
    Size points;
    double scale;
    Bitmap::PixelSize pixels;
};

TEST(BitmapBoundTest, FittingPixelsKeepWhatFitsAndCutWhatDoesNot) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const PixelCase cases[] = {
        // A screen at its backing scale fits as it is, a fraction rounded up.
        {"fits", {1440, 900}, 2, {2880, 1800}},
        {"fraction", {10.2, 3}, 1, {11, 3}},
        // A band too long: cut to the side limit, its height kept.
        {"too wide", {1000000, 100}, 2, {32766, 200}},
        {"too tall", {50, 1000000}, 1, {50, 32766}},
        // Too many pixels even within the side limit: 32766 x 32766 both
        // reduced alike to sqrt(33554432) = 5792.6 pixels, whole pixels down.
        {"too many pixels", {1000000, 1000000}, 1, {5792, 5792}},
        // Nothing to draw.
        {"empty", {0, 0}, 3, {0, 0}},
        {"no scale", {100, 100}, 0, {0, 0}},
        {"scale not a number", {100, 100}, nan, {0, 0}},
        {"negative side", {-100, 100}, 1, {0, 100}},
    };
    for (const auto& c : cases) {
        const auto pixels = Bitmap::fittingPixels(c.points, c.scale);
        EXPECT_EQ(pixels.width, c.pixels.width) << c.name;
        EXPECT_EQ(pixels.height, c.pixels.height) << c.name;
        EXPECT_TRUE(Bitmap::fits(pixels.width, pixels.height)) << c.name;
    }
}

TEST(BitmapBoundTest, ImagesDrawnAtAnySizeStayWithinTheBound) {
    // A 2000000 x 10 points image at 2 pixels per point: the side limit
    // across, 20 pixels down.
    int calls = 0;
    auto image = kit::Image::drawn(
        Size{2000000, 10},
        [&](kit::GraphicsContext& g) {
            ++calls;
            g.setFillColor(kit::Color::black());
            g.fillRect({0, 0, 2000000, 10});
        },
        2);
    ASSERT_TRUE(image.bitmap());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(image.bitmap()->width(), 32766);
    EXPECT_EQ(image.bitmap()->height(), 20);
    EXPECT_EQ(image.size(), (Size{2000000, 10}));
    EXPECT_EQ(Bitmap::alphaOf(image.bitmap()->pixel(16000, 10)), 255) << "drawn, coarser";
}

// A bitmap as wide (or as tall) as the bound is drawn from like any other.
TEST(BitmapBoundTest, ABitmapAtTheBoundIsDrawnFrom) {
    for (const auto& [width, height] : {std::pair{Bitmap::kMaxSide, 2}, std::pair{2, Bitmap::kMaxSide}}) {
        Bitmap source(width, height);
        source.fill(Bitmap::premultiplied(255, 0, 0, 255));
        Bitmap target(10, 10);
        {
            kit::GraphicsContext g(target);
            g.drawBitmap(source, {0, 0, double(width), double(height)});
        }
        EXPECT_EQ(target.pixel(1, 9), Bitmap::premultiplied(255, 0, 0, 255)) << width << " x " << height;
    }
}

}  // namespace
