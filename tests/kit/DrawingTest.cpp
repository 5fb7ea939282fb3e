// The drawing layer: context coordinates, fills and strokes, compositing,
// bitmaps scaled with alpha, text measurement and alignment, PNG and images.

#include "kit/ResourcesDir.h"
#include <gtest/gtest.h>

#include <cmath>

#include "TempFolder.h"
#include "kit/Bundle.h"
#include "kit/Color.h"
#include "kit/Font.h"
#include "kit/GraphicsContext.h"
#include "kit/Image.h"
#include "kit/PngCodec.h"
#include "kit/TextLayout.h"

namespace {

using kit::Bitmap;
using kit::Color;
using kit::CompositingOperation;
using kit::GraphicsContext;
using kit::Rect;

// The premultiplied pixel value a Color writes into a Bitmap, used for comparing against
// Bitmap::pixel.
std::uint32_t px(const Color& c) { return c.premultipliedPixel(); }

// The columns of row y that hold any ink (alpha > 0): first and last, or -1.
std::pair<int, int> inkColumns(const Bitmap& b, int y) {
    // -1 in both means the row holds no ink.
    int first = -1, last = -1;
    for (int x = 0; x < b.width(); ++x)
        if (Bitmap::alphaOf(b.pixel(x, y)) > 0) {
            if (first < 0) first = x;
            last = x;
        }
    return {first, last};
}

// Ink columns over all rows.
std::pair<int, int> inkColumns(const Bitmap& b) {
    // first starts at the width and last at -1, so any inked row moves them; a blank bitmap
    // returns {width, -1}.
    int first = b.width(), last = -1;
    for (int y = 0; y < b.height(); ++y) {
        auto [f, l] = inkColumns(b, y);
        if (f >= 0) {
            first = std::min(first, f);
            last = std::max(last, l);
        }
    }
    return {first, last};
}

// Bitmap::pixel counts rows from the top, while the context's y runs upward unless it is flipped.
// A 10x5 fill at the origin therefore lands in columns 0-9, rows 15-19.
TEST(GraphicsContextTest, OriginIsBottomLeftUnlessFlipped) {
    Bitmap b(20, 20);
    {
        GraphicsContext g(b);
        g.setFillColor(Color::black());
        g.fillRect({0, 0, 10, 5});
    }
    // y up: the rectangle covers the bottom five pixel rows.
    EXPECT_EQ(b.pixel(0, 19), px(Color::black()));
    EXPECT_EQ(b.pixel(9, 15), px(Color::black()));
    EXPECT_EQ(b.pixel(0, 14), 0u);
    EXPECT_EQ(b.pixel(10, 19), 0u);

    Bitmap f(20, 20);
    {
        GraphicsContext g(f, /*flipped=*/true);
        EXPECT_TRUE(g.isFlipped());
        g.setFillColor(Color::black());
        g.fillRect({0, 0, 10, 5});
    }
    // Flipped, the same rectangle covers rows 0-4 instead.
    EXPECT_EQ(f.pixel(0, 0), px(Color::black()));
    EXPECT_EQ(f.pixel(0, 5), 0u);
}

TEST(GraphicsContextTest, PointSizeGivesTheScale) {
    // 40x40 pixels for 20x20 points gives a scale of 2.
    Bitmap b(40, 40, {20, 20});  // two pixels per point
    {
        GraphicsContext g(b);
        EXPECT_EQ(g.scale(), 2);
        g.setFillColor(Color::white());
        // Points 10-20 map to pixels 20-39 across and, with y up, to rows 0-19.
        g.fillRect({10, 10, 10, 10});  // the top-right quarter in points
    }
    EXPECT_EQ(b.pixel(39, 0), px(Color::white()));
    EXPECT_EQ(b.pixel(20, 19), px(Color::white()));
    EXPECT_EQ(b.pixel(19, 20), 0u);
}

TEST(GraphicsContextTest, SaveAndRestoreBringBackColoursAndTransform) {
    Bitmap b(10, 10);
    GraphicsContext g(b);
    g.setFillColor(Color::black());
    g.setCompositingOperation(CompositingOperation::copy);
    // The save captures fill colour, compositing operation and transform. The restore drops the
    // white, the sourceAtop and the translation, so the 1x1 fill lands black at the bottom-left
    // pixel (0, 9).
    g.saveGraphicsState();
    g.setFillColor(Color::white());
    g.setCompositingOperation(CompositingOperation::sourceAtop);
    g.translate(5, 5);
    g.restoreGraphicsState();
    EXPECT_EQ(g.fillColor(), Color::black());
    EXPECT_EQ(g.compositingOperation(), CompositingOperation::copy);
    g.fillRect({0, 0, 1, 1});
    // The context is still in scope, so flush() comes before the pixels are read; the other tests
    // close a block instead.
    g.flush();
    EXPECT_EQ(b.pixel(0, 9), px(Color::black()));
}

TEST(GraphicsContextTest, CompositingOperations) {
    // A 10x10 canvas whose left half holds opaque red.
    auto canvas = [] {
        Bitmap b(10, 10);
        GraphicsContext g(b);
        g.setFillColor(Color(1, 0, 0));
        g.fillRect({0, 0, 5, 10});
        return b;
    };
    struct Case {
        CompositingOperation op;
        std::uint32_t left;   // pixel in the red half
        std::uint32_t right;  // pixel in the empty half
        std::uint32_t outside;  // red pixel outside the filled rectangle
    };
    const std::uint32_t red = px(Color(1, 0, 0)), blue = px(Color(0, 0, 1));
    const Case cases[] = {
        {CompositingOperation::sourceOver, blue, blue, red},
        {CompositingOperation::sourceAtop, blue, 0, red},  // only where there is something
        {CompositingOperation::destinationOver, red, blue, red},
        {CompositingOperation::copy, blue, blue, red},
        {CompositingOperation::clear, 0, 0, red},
        {CompositingOperation::sourceIn, blue, 0, red},  // bounded: outside the shape stays
        {CompositingOperation::destinationOut, 0, 0, red},
    };
    for (const Case& c : cases) {
        Bitmap b = canvas();
        {
            GraphicsContext g(b);
            g.setFillColor(Color(0, 0, 1));
            g.setCompositingOperation(c.op);
            // The bottom half is rows 5-9. (2, 8) is where blue meets red, (7, 8) is blue over
            // nothing, and (2, 2) is red above the fill.
            g.fillRect({0, 0, 10, 5});  // the bottom half
        }
        // Failures are labeled with the operation's numeric value.
        SCOPED_TRACE(int(c.op));
        EXPECT_EQ(b.pixel(2, 8), c.left);
        EXPECT_EQ(b.pixel(7, 8), c.right);
        EXPECT_EQ(b.pixel(2, 2), c.outside);
    }
}

TEST(GraphicsContextTest, StrokesOvalsAndLines) {
    Bitmap b(20, 20);
    {
        GraphicsContext g(b);
        // Antialiasing is off so edge pixels are fully in or out, which allows exact comparisons.
        g.setShouldAntialias(false);
        g.setFillColor(Color::black());
        g.fillOval({0, 0, 20, 20});
    }
    EXPECT_EQ(b.pixel(10, 10), px(Color::black()));
    EXPECT_EQ(b.pixel(0, 0), 0u);  // corners are outside a circle
    EXPECT_EQ(b.pixel(19, 19), 0u);

    Bitmap l(20, 20);
    {
        GraphicsContext g(l);
        g.setShouldAntialias(false);
        g.setStrokeColor(Color::black());
        g.setLineWidth(2);
        g.strokeLine({0, 10}, {20, 10});
    }
    EXPECT_EQ(l.pixel(5, 9), px(Color::black()));
    EXPECT_EQ(l.pixel(5, 5), 0u);
}

TEST(GraphicsContextTest, BitmapsAreScaledIntoTheRectangleWithAlpha) {
    Bitmap green(2, 2);
    green.fill(px(Color(0, 1, 0)));
    Bitmap b(10, 10);
    {
        GraphicsContext g(b);
        // The 2x2 source is stretched over the bottom-left 8x8 square, rows 2-9 and columns 0-7.
        // The second draw covers the top-right 2x2 at opacity 0.5, so alpha 255 * 0.5 = 127.5
        // rounds to 128.
        g.drawBitmap(green, {0, 0, 8, 8});
        g.drawBitmap(green, {8, 8, 2, 2}, std::nullopt, CompositingOperation::sourceOver, 0.5);
    }
    for (int y = 2; y < 10; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(b.pixel(x, y), px(Color(0, 1, 0))) << x << "," << y;
    // (8, 2) lies right of the large square and below the small one, so it stays empty.
    EXPECT_EQ(b.pixel(8, 2), 0u);
    EXPECT_EQ(Bitmap::alphaOf(b.pixel(9, 0)), 128);
}

TEST(GraphicsContextTest, SourceRectangleCountsFromTheBottomLeft) {
    // Top row red, bottom row blue.
    Bitmap src(1, 2);
    // setPixel, like pixel, counts rows from the top.
    src.setPixel(0, 0, px(Color(1, 0, 0)));
    src.setPixel(0, 1, px(Color(0, 0, 1)));
    Bitmap b(4, 4);
    {
        GraphicsContext g(b);
        // In the bitmap's own y-up space, the source rect {0, 0, 1, 1} is its bottom pixel, row 1,
        // and it is stretched over the whole 4x4 target.
        g.drawBitmap(src, {0, 0, 4, 4}, Rect{0, 0, 1, 1});  // the bottom pixel only
    }
    EXPECT_EQ(b.pixel(0, 0), px(Color(0, 0, 1)));
    EXPECT_EQ(b.pixel(3, 3), px(Color(0, 0, 1)));

    // Drawn the right way up in a flipped context too.
    Bitmap f(1, 2);
    {
        // A flipped context does not turn the image upside down: the top source pixel still lands
        // in row 0.
        GraphicsContext g(f, true);
        g.drawBitmap(src, {0, 0, 1, 2});
    }
    EXPECT_EQ(f.pixel(0, 0), px(Color(1, 0, 0)));
    EXPECT_EQ(f.pixel(0, 1), px(Color(0, 0, 1)));
}

TEST(ColorTest, NamedColoursHaveFixedValues) {
    // These colours are fixed values. rgb255(222, 222, 222) packs to 0xFFDEDEDE, with alpha in the
    // top byte.
    EXPECT_EQ(Color::titleBar(true), Color::rgb255(222, 222, 222));
    EXPECT_EQ(Color::titleBar(false, kit::Appearance::dark), Color::rgb255(43, 45, 48));
    EXPECT_EQ(Color::rgb255(222, 222, 222).premultipliedPixel(), 0xFFDEDEDEu);
    // Alpha 0.5 becomes 0x80, and the black channels stay 0 after premultiplying.
    EXPECT_EQ(Color(0, 0, 0, 0.5).premultipliedPixel(), 0x80000000u);
    EXPECT_EQ(Color::fromPixel(0xFFDEDEDEu), Color::rgb255(222, 222, 222));
    EXPECT_NE(Color::windowBackground(kit::Appearance::light), Color::windowBackground(kit::Appearance::dark));
}

TEST(TextTest, MeasurementIsTheSameOnEveryRunAndInEveryContext) {
    kit::Font f = kit::Font::systemFont(9);
    // Measured before any drawing, so the later comparison shows that drawing at scale 2 leaves
    // the measure unchanged.
    kit::Size first = f.sizeOfText("Untitled Document — TextEdit");
    // Drawing in contexts of other scales does not change the measure.
    Bitmap big(400, 100, {200, 50});
    {
        GraphicsContext g(big);
        kit::drawText(g, "Untitled Document — TextEdit", {0, 0, 200, 20}, {f, Color::black()});
    }
    EXPECT_EQ(f.sizeOfText("Untitled Document — TextEdit"), first);
    // Fixed figures of DejaVu Sans laid out without hinting at 72 units per inch.
    EXPECT_NEAR(f.widthOfText("Hello"), 22.81, 0.01);
    EXPECT_NEAR(f.lineHeight(), 10.5, 0.6);
    // Widths scale linearly with point size: 18 points measures twice 9 points.
    EXPECT_NEAR(kit::Font::systemFont(18).widthOfText("Hello"), 2 * f.widthOfText("Hello"), 0.01);
    EXPECT_GT(kit::Font::boldSystemFont(9).widthOfText("Hello"), f.widthOfText("Hello"));
}

TEST(TextTest, AlignmentPlacesTheInk) {
    // A single short line must be placed the same way under wrapping and under clipping.
    for (auto mode : {kit::LineBreakMode::wordWrapping, kit::LineBreakMode::clipping}) {
        double width = kit::Font::systemFont(12).widthOfText("Mid");
        std::pair<int, int> ink[3];
        int i = 0;
        for (auto a : {kit::TextAlignment::left, kit::TextAlignment::center, kit::TextAlignment::right}) {
            Bitmap b(200, 20);
            {
                GraphicsContext g(b);
                kit::drawText(g, "Mid", {0, 0, 200, 20}, {kit::Font::systemFont(12), Color::black(), a, mode});
            }
            ink[i++] = inkColumns(b);
        }
        SCOPED_TRACE(int(mode));
        // Left-aligned ink starts within 3 pixels of the edge. Centred ink has its midpoint within
        // 3 of column 100. Right-aligned ink ends past column 196 and spans the measured width
        // within 4.
        EXPECT_LT(ink[0].first, 3);
        EXPECT_NEAR((ink[1].first + ink[1].second) / 2.0, 100, 3);
        EXPECT_GT(ink[2].second, 196);
        EXPECT_NEAR(ink[2].second - ink[2].first, width, 4);
    }
}

TEST(TextTest, TextStartsAtTheTopOfItsRectangle) {
    Bitmap b(100, 100);
    {
        GraphicsContext g(b);
        kit::drawText(g, "Top", {0, 0, 100, 100}, {kit::Font::systemFont(12), Color::black()});
    }
    int firstRow = -1, lastRow = -1;
    // Rows are counted from the top, where the text rectangle begins, so 12-point text must end
    // within the first 16 rows.
    for (int y = 0; y < 100; ++y)
        if (inkColumns(b, y).first >= 0) {
            if (firstRow < 0) firstRow = y;
            lastRow = y;
        }
    EXPECT_GE(firstRow, 0);
    EXPECT_LT(lastRow, 16);
}

TEST(TextTest, WrappingAndTruncation) {
    kit::TextAttributes a{kit::Font::systemFont(10), Color::black()};
    std::string longText = "a rather long window title that will not fit in a narrow strip";
    double natural = a.font.widthOfText(longText);
    // Laid out in a width of 100, the text wraps; its height is the line count times the line
    // height, within 1.
    kit::TextLayout wrapped(longText, a, 100.0);
    EXPECT_GT(wrapped.lineCount(), 1);
    EXPECT_LE(wrapped.size().width, 100.0);
    EXPECT_NEAR(wrapped.size().height, wrapped.lineCount() * a.font.lineHeight(), 1.0);

    a.lineBreakMode = kit::LineBreakMode::truncatingTail;
    // truncatingTail keeps a single line, shortened to fit the width and so narrower than the full
    // text.
    kit::TextLayout cut(longText, a, 100.0);
    EXPECT_EQ(cut.lineCount(), 1);
    EXPECT_LE(cut.size().width, 100.0);
    EXPECT_LT(cut.size().width, natural);

    // Clipped text is drawn within its rectangle only.
    Bitmap b(200, 20);
    {
        GraphicsContext g(b);
        a.lineBreakMode = kit::LineBreakMode::clipping;
        // The rectangle spans x 10-60, so ink must stay in columns 10-59 although the text is far
        // wider.
        kit::drawText(g, longText, {10, 0, 50, 20}, a);
    }
    auto [first, last] = inkColumns(b);
    EXPECT_GE(first, 10);
    EXPECT_LT(last, 60);
}

TEST(PngCodecTest, RoundTripKeepsThePixels) {
    Bitmap b(3, 2);
    b.setPixel(0, 0, px(Color(1, 0, 0)));
    b.setPixel(1, 0, px(Color(0, 1, 0)));
    b.setPixel(2, 1, px(Color::rgb255(222, 222, 222)));
    auto bytes = kit::PngCodec::encode(b);
    ASSERT_FALSE(bytes.empty());
    auto back = kit::PngCodec::decode(bytes.data(), bytes.size());
    ASSERT_TRUE(back);
    // Bitmap equality compares every pixel, so encoding and decoding must return these opaque and
    // empty pixels exactly.
    EXPECT_EQ(*back, b);

    kittest::TempFolder tmp;
    auto path = tmp.path() / "b.png";
    ASSERT_TRUE(kit::PngCodec::writeFile(b, path));
    auto read = kit::PngCodec::readFile(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, b);
}

TEST(PngCodecTest, BadDataIsRefusedWithAReason) {
    Bitmap b(4, 4);
    b.fill(px(Color::black()));
    auto good = kit::PngCodec::encode(b);

    std::string why;
    // 100 bytes of 7 do not start with the PNG signature.
    std::vector<std::uint8_t> garbage(100, 7);
    EXPECT_FALSE(kit::PngCodec::decode(garbage.data(), garbage.size(), &why));
    EXPECT_NE(why.find("signature"), std::string::npos);

    auto huge = good;  // claims 100000 x 4 pixels
    // In a PNG the header's width sits big-endian in bytes 16-19; past the side limit, the reason
    // must mention 'limit'.
    huge[16] = 0, huge[17] = 1, huge[18] = 0x86, huge[19] = 0xA0;
    EXPECT_FALSE(kit::PngCodec::decode(huge.data(), huge.size(), &why));
    EXPECT_NE(why.find("limit"), std::string::npos);

    auto large = good;  // claims 16000 x 16000 pixels: within the side limit, not the bytes of a bitmap
    // Width and height are both rewritten. 16000 * 16000 * 4 bytes is about 1.02 GB, well over the
    // 128 MiB pixel budget, and the reason must quote the size.
    large[16] = 0, large[17] = 0, large[18] = 0x3E, large[19] = 0x80;
    large[20] = 0, large[21] = 0, large[22] = 0x3E, large[23] = 0x80;
    EXPECT_FALSE(kit::PngCodec::decode(large.data(), large.size(), &why));
    EXPECT_NE(why.find("16000 × 16000 pixels is larger"), std::string::npos) << why;

    auto cut = good;
    // With half the bytes the header survives but the data is cut off, so decoding fails later and
    // says so.
    cut.resize(good.size() / 2);
    EXPECT_FALSE(kit::PngCodec::decode(cut.data(), cut.size(), &why));
    EXPECT_NE(why.find("cannot be decoded"), std::string::npos);

    // For a missing file, the reason names the path.
    EXPECT_FALSE(kit::PngCodec::readFile("/nonexistent/x.png", &why));
    EXPECT_NE(why.find("/nonexistent/x.png"), std::string::npos);
}

TEST(ImageTest, NamedImagesComeFromTheBundleThenTheSystem) {
    kittest::TempFolder tmp;
    kittest::writeFile(tmp.path() / "Info.plist", "<plist><dict><key>CFBundleIdentifier</key><string>t.img</string></dict></plist>");
    Bitmap red(4, 2);
    red.fill(px(Color(1, 0, 0)));
    ASSERT_TRUE(kit::PngCodec::writeFile(red, tmp.path() / "AirDrop.png"));
    // The main bundle is pointed at the temp folder and the named cache is cleared, so lookups see
    // only these files. Both are restored at the end for the other tests.
    kit::Bundle::configureMain(tmp.path());
    kit::Image::clearNamedCache();

    // The same stem is enough: the .icns name finds the PNG, and its size in points equals its 4x2
    // pixels.
    auto airDrop = kit::Image::named("AirDrop.icns");  // the PNG of the same stem
    ASSERT_TRUE(airDrop);
    EXPECT_EQ(airDrop->size(), (kit::Size{4, 2}));
    EXPECT_EQ(airDrop->bitmap()->pixel(0, 0), px(Color(1, 0, 0)));
    // A second lookup returns the same bitmap pointer, so the image was stored rather than read
    // again.
    EXPECT_EQ(kit::Image::named("AirDrop.icns")->bitmap(), airDrop->bitmap());  // read once
    EXPECT_TRUE(kit::Image::named("AirDrop"));

    // This name is not in the bundle, so it comes from the system images at 32x32.
    auto computer = kit::Image::named(kit::kImageNameComputer);
    ASSERT_TRUE(computer);
    EXPECT_EQ(computer->size(), (kit::Size{32, 32}));
    EXPECT_FALSE(kit::Image::named("no such image"));
    // A name reaching above the bundle folder finds nothing.
    EXPECT_FALSE(kit::Image::named("../Info.plist"));

    kit::Bundle::configureMain(TK_RESOURCES_DIR);
    kit::Image::clearNamedCache();
}

TEST(ImageTest, SizeScaledCopiesAndTinting) {
    kit::Image img = kit::Image::drawn({10, 10}, [](GraphicsContext& g) {
        g.setFillColor(Color::black());
        g.fillRect({0, 0, 5, 10});  // left half
    });
    // A 4x4-point copy at 2 pixels per point has 8x8 pixels. Its black left half reaches (0, 0),
    // while (7, 7) on the right stays empty.
    kit::Image small = img.scaledCopy({4, 4}, 2);
    EXPECT_EQ(small.size(), (kit::Size{4, 4}));
    EXPECT_EQ(small.bitmap()->width(), 8);
    EXPECT_EQ(small.bitmap()->pixel(0, 0), px(Color::black()));
    EXPECT_EQ(small.bitmap()->pixel(7, 7), 0u);

    // sourceAtop tints only where the image has ink: the black left half turns red and the empty
    // right half stays clear.
    kit::Image red = img.tinted(Color(1, 0, 0, 1), CompositingOperation::sourceAtop);
    EXPECT_EQ(red.bitmap()->pixel(0, 0), px(Color(1, 0, 0)));
    EXPECT_EQ(red.bitmap()->pixel(9, 0), 0u);

    // Drawn at a set size.
    img.setSize({20, 20});
    Bitmap b(20, 20);
    {
        GraphicsContext g(b);
        // After setSize, the 10x10 image is drawn over 20x20 points, so its black half covers
        // columns 0-9.
        img.draw(g, kit::Point{0, 0});
    }
    EXPECT_EQ(b.pixel(5, 10), px(Color::black()));
    EXPECT_EQ(b.pixel(15, 10), 0u);
}

}  // namespace
