// Bitmaps are bounded: at most 32767 pixels a side and 128 MiB of pixels;
// pictures sized from a frame are made at the largest scale that fits.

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
        {"longest side", 32767, 1, true},
        {"one pixel longer", 32768, 1, false},
        {"tallest", 1, 32767, true},
        {"one pixel taller", 1, 32768, false},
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
    EXPECT_NO_THROW(Bitmap(32767, 1));
    try {
        Bitmap b(40000, 300);
        FAIL() << "a bitmap of 40000 x 300 was made";
    } catch (const kit::BitmapSizeError& e) {
        EXPECT_NE(std::string(e.what()).find("40000 × 300 pixels"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("32767"), std::string::npos) << e.what();
    }
    EXPECT_THROW(Bitmap(20000, 20000, Size{20000, 20000}), kit::BitmapSizeError);
}

struct ScaleCase {
    const char* name;
    Size points;
    double wanted;
    int width, height;  // the pixels at the fitting scale
};

TEST(BitmapBoundTest, FittingScaleKeepsTheScaleThatFitsAndShrinksTheOneThatDoesNot) {
    const ScaleCase cases[] = {
        // A screen at its backing scale fits as it is.
        {"fits", {1440, 900}, 2, 2880, 1800},
        // Too wide: the side limit, 32767 / 1000000 pixels per point; the
        // 100 points high band is then 3.2767, so 4 pixels.
        {"too wide", {1000000, 100}, 2, 32767, 4},
        // Too many pixels: sqrt(33554432) = 5792.6 pixels a side, and the
        // whole pixels of 5793 x 5793 would pass the bound.
        {"too many pixels", {1000000, 1000000}, 1, 5792, 5792},
        // Nothing to draw keeps the scale.
        {"empty", {0, 0}, 3, 0, 0},
    };
    for (const auto& c : cases) {
        const double s = Bitmap::fittingScale(c.points, c.wanted);
        EXPECT_LE(s, c.wanted) << c.name;
        EXPECT_EQ(Bitmap::pixelsFor(c.points.width, s), c.width) << c.name;
        EXPECT_EQ(Bitmap::pixelsFor(c.points.height, s), c.height) << c.name;
        EXPECT_TRUE(Bitmap::fits(c.width, c.height)) << c.name;
    }
}

TEST(BitmapBoundTest, ImagesDrawnAtAnySizeStayWithinTheBound) {
    // A 2000000 x 10 points image at 2 pixels per point: the side limit.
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
    EXPECT_EQ(image.bitmap()->width(), 32767);
    EXPECT_EQ(image.bitmap()->height(), 1);
    EXPECT_EQ(image.size(), (Size{2000000, 10}));
    EXPECT_EQ(Bitmap::alphaOf(image.bitmap()->pixel(16000, 0)), 255) << "drawn, coarser";
}

}  // namespace
