// What a title-bar strip shows: our own window's title bar at the running
// system's height over the whole strip, none of the real window's picture
// below it.

#include "collapsed/CollapsedFixture.h"
#include "ui/View.h"

namespace collapsedtest {
namespace {

struct TitleBarCase {
    platform::OperatingSystemVersion version;
    int titleBar;  // points
};

class TitleBarStripTest : public CollapsedFixture, public ::testing::WithParamInterface<TitleBarCase> {};

TEST_P(TitleBarStripTest, ShowsOnlyItsTitleBarAtTheSystemsHeight) {
    const auto [version, bar] = GetParam();
    description.osVersion = version;
    auto& real = addWindow(kTextEdit, "Notes", {100, 50, 600, 400});
    const kit::Color content = kit::Color::rgb255(32, 64, 224);
    real.contentColor = 0xFF2040E0;
    const auto n = real.number;
    start();
    auto cw = tuck(n, 0);
    ASSERT_TRUE(cw);
    ASSERT_TRUE(cw->titleBarView());
    EXPECT_EQ(cw->titleBarView()->frame().height(), bar);
    EXPECT_NEAR(cw->frame().height(), bar, 0.02);

    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        auto bitmap = cw->renderedBitmap(scale);
        ASSERT_GE(bitmap->height(), int(bar * scale));
        // Right of the title, the title bar's colour from the top down to the
        // line along its bottom edge.
        const int x = int(500 * scale);
        const auto barColor = bitmap->pixel(x, 2);
        for (int y = 2; y < int((bar - 1) * scale); ++y) ASSERT_EQ(bitmap->pixel(x, y), barColor) << "row " << y;
        // Nowhere the real window's content.
        for (int y = 0; y < bitmap->height(); ++y)
            for (int x2 = 0; x2 < bitmap->width(); x2 += 7)
                ASSERT_FALSE(near(kit::Color::fromPixel(bitmap->pixel(x2, y)), content, 40)) << x2 << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P(Systems, TitleBarStripTest,
                         ::testing::Values(TitleBarCase{{12, 6, 0}, 27}, TitleBarCase{{10, 15, 7}, 22},
                                           TitleBarCase{{10, 13, 6}, 22}),
                         [](const auto& info) {
                             auto name = info.param.version.toString();
                             for (auto& c : name)
                                 if (c == '.') c = '_';
                             return "OS" + name;
                         });

}  // namespace
}  // namespace collapsedtest
