// Text is measured and drawn from several threads at once (the renderer may
// draw off the main thread): every thread gets the same figures.

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "kit/Font.h"
#include "kit/GraphicsContext.h"
#include "kit/TextLayout.h"

namespace {

TEST(TextThreadTest, MeasuringAndDrawingFromManyThreadsAgree) {
    const double expected = kit::Font::systemFont(11).widthOfText("Window title");
    std::vector<double> widths(8);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &widths] {
            kit::Bitmap b(80, 20);
            kit::GraphicsContext g(b);
            for (int i = 0; i < 20; ++i) kit::drawText(g, "Window title", {0, 0, 80, 20}, {kit::Font::systemFont(11)});
            widths[std::size_t(t)] = kit::Font::systemFont(11).widthOfText("Window title");
        });
    for (auto& th : threads) th.join();
    for (double w : widths) EXPECT_EQ(w, expected);
}

}  // namespace
