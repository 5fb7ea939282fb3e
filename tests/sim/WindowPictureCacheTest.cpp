#include "sim/WindowPictureCache.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "sim/Renderer.h"

namespace {

using kit::Appearance;

sim::Window window(platform::WindowNumber number, std::string title = "Notes.txt") {
    sim::Window w;
    w.number = number;
    w.pid = 200;
    w.title = std::move(title);
    w.frame = {10, 20, 100, 50};  // 20,000 bytes of pixels
    return w;
}

// The parts of a window on a current system: a 27-point title bar, the rest content.
sim::WindowParts partsOf(const sim::Window& w) {
    sim::WindowParts p;
    const auto& f = w.frame;
    p.titleBar = {f.minX(), f.minY(), f.width(), 27};
    p.closeButton = {f.minX() + 8, f.minY() + 7.5, 12, 12};
    p.content = {f.minX(), f.minY() + 27, f.width(), f.height() - 27};
    return p;
}

constexpr std::size_t kPicture = 100 * 50 * 4;

TEST(WindowPictureCacheTest, KeepsPicturesAsDrawnUntilTheyChange) {
    sim::WindowPictureCache cache;
    auto w = window(1);
    auto active = cache.picture(w, partsOf(w), true, Appearance::light);
    ASSERT_TRUE(active);
    EXPECT_EQ(*active, sim::Renderer::drawApplicationWindow(w, partsOf(w), true, Appearance::light));
    EXPECT_EQ(cache.picture(w, partsOf(w), true, Appearance::light), active);
    // Each thing that changes the pixels is another picture.
    EXPECT_NE(cache.picture(w, partsOf(w), false, Appearance::light), active);
    EXPECT_NE(cache.picture(w, partsOf(w), true, Appearance::dark), active);
    auto twice = cache.picture(w, partsOf(w), true, Appearance::light, 2);
    EXPECT_EQ(twice->width(), 200);
    EXPECT_EQ(*twice, sim::Renderer::drawApplicationWindow(w, partsOf(w), true, Appearance::light, 2));
    auto retitled = window(1, "Notes 2.txt");
    EXPECT_EQ(*cache.picture(retitled, partsOf(retitled), true, Appearance::light),
              sim::Renderer::drawApplicationWindow(retitled, partsOf(retitled), true, Appearance::light));
    // What was handed out stays as it was.
    EXPECT_EQ(*active, sim::Renderer::drawApplicationWindow(w, partsOf(w), true, Appearance::light));
    // An empty frame: an empty picture.
    auto empty = window(2);
    empty.frame.size = {0, 40};
    EXPECT_TRUE(cache.picture(empty, partsOf(empty), true, Appearance::light)->isEmpty());
}

TEST(WindowPictureCacheTest, StaysWithinItsLimitsDroppingTheLeastRecentlyUsed) {
    sim::WindowPictureCache cache({/*maxBytes*/ 3 * kPicture, /*maxEntries*/ 100, /*variantsPerWindow*/ 2});
    auto a = window(1), b = window(2), c = window(3), d = window(4);
    auto pa = cache.picture(a, partsOf(a), true, Appearance::light);
    auto pb = cache.picture(b, partsOf(b), true, Appearance::light);
    auto pc = cache.picture(c, partsOf(c), true, Appearance::light);
    EXPECT_EQ(cache.picture(a, partsOf(a), true, Appearance::light), pa);  // a used again
    cache.picture(d, partsOf(d), true, Appearance::light);                 // b goes
    EXPECT_EQ(cache.size(), 3u);
    EXPECT_EQ(cache.byteCount(), 3 * kPicture);
    EXPECT_EQ(cache.picture(a, partsOf(a), true, Appearance::light), pa);
    EXPECT_EQ(cache.picture(c, partsOf(c), true, Appearance::light), pc);
    EXPECT_NE(cache.picture(b, partsOf(b), true, Appearance::light), pb);

    // Two variants per window: a third takes the place of the older one.
    sim::WindowPictureCache variants({100 * kPicture, 100, 2});
    auto v1 = variants.picture(a, partsOf(a), true, Appearance::light);
    auto v2 = variants.picture(a, partsOf(a), false, Appearance::light);
    EXPECT_EQ(variants.picture(a, partsOf(a), true, Appearance::light), v1);
    variants.picture(a, partsOf(a), true, Appearance::dark);
    EXPECT_EQ(variants.size(), 2u);
    EXPECT_EQ(variants.picture(a, partsOf(a), true, Appearance::light), v1);
    EXPECT_NE(variants.picture(a, partsOf(a), false, Appearance::light), v2);

    // At most so many pictures.
    sim::WindowPictureCache few({100 * kPicture, 2, 2});
    for (auto* w : {&a, &b, &c, &d}) few.picture(*w, partsOf(*w), true, Appearance::light);
    EXPECT_EQ(few.size(), 2u);

    // A picture larger than the whole budget is drawn but not kept.
    sim::WindowPictureCache small({kPicture - 1, 100, 2});
    auto big = small.picture(a, partsOf(a), true, Appearance::light);
    EXPECT_EQ(*big, sim::Renderer::drawApplicationWindow(a, partsOf(a), true, Appearance::light));
    EXPECT_EQ(small.size(), 0u);
    EXPECT_EQ(small.byteCount(), 0u);
}

// A dropped picture that nobody holds lends its pixels to the next one of its
// size, which is drawn on clean pixels; a picture still held is left alone.
TEST(WindowPictureCacheTest, ReusesPixelsOnlyOfPicturesNobodyHolds) {
    sim::WindowPictureCache cache({kPicture, 100, 1});
    auto w = window(1);
    w.contentColor = 0xFF000000;
    const kit::Bitmap* first = cache.picture(w, partsOf(w), true, Appearance::dark).get();
    auto lighter = window(1, "");
    auto drawn = cache.picture(lighter, partsOf(lighter), false, Appearance::light);
    EXPECT_EQ(drawn.get(), first);
    EXPECT_EQ(*drawn, sim::Renderer::drawApplicationWindow(lighter, partsOf(lighter), false, Appearance::light));

    const kit::Bitmap kept = *drawn;
    auto other = window(1, "Other");
    auto next = cache.picture(other, partsOf(other), true, Appearance::light);
    EXPECT_NE(next.get(), drawn.get());
    EXPECT_EQ(*drawn, kept);
    EXPECT_EQ(*next, sim::Renderer::drawApplicationWindow(other, partsOf(other), true, Appearance::light));
}

}  // namespace
