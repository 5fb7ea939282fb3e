// The overlays: one per screen, a still image of the screen with hidden
// animations, a spinner that steps once per item, and screens that come and go.

#include "engine/EngineFixture.h"
#include "engine/OverlayWindow.h"
#include "kit/Clock.h"
#include "kit/Color.h"
#include "ui/ImageView.h"

namespace enginetest {
namespace {

using tuckaway::OverlayWindow;

// The fixture's desktop has two screens, so a shown overlay set has two windows.
class OverlayWindowTest : public EngineFixture {
protected:
    // The two flags alone decide whether showOverlay puts up a still image, a spinner, both or
    // nothing.
    static std::shared_ptr<tuckaway::ActionRuleItem> makeRule(bool hideAnimations, bool showProgress) {
        auto r = tuckaway::ActionRuleItem::create();
        r->setHideAnimations(hideAnimations);
        r->setShowProgress(showProgress);
        return r;
    }
    // The class-wide array. Hiding keeps the windows in it, which is why the tests can inspect
    // them after hideAllOverlays.
    static std::vector<std::shared_ptr<OverlayWindow>>& overlays() { return OverlayWindow::overlayWindowArray(); }
};

TEST_F(OverlayWindowTest, ARuleWithoutHiddenAnimationsOrProgressShowsNothingAndDoesNotWait) {
    launch();
    const double before = kit::now();
    OverlayWindow::showOverlay(*makeRule(false, false), platform::kNullWindow, 3);
    // The test clock did not move, so showOverlay returned without waiting.
    EXPECT_EQ(kit::now(), before);
    EXPECT_TRUE(overlays().empty());
    OverlayWindow::hideAllOverlays(false);
    // hideAllOverlays works on an empty array too, and logs a count of 0.
    EXPECT_TRUE(logged("Hiding 0 existing overlay windows"));
}

TEST_F(OverlayWindowTest, EachScreenIsCoveredByAStillImageOfItselfUntilHidden) {
    launch();
    const double before = kit::now();
    OverlayWindow::showOverlay(*makeRule(true, false), platform::kNullWindow, 1);
    // With hidden animations, showOverlay waits 0.05 s of test time before it returns.
    EXPECT_NEAR(kit::now() - before, 0.05, 1e-9);
    ASSERT_EQ(overlays().size(), 2u);
    const auto screens = platformObject->screens->screens();
    for (std::size_t i = 0; i < 2; ++i) {
        auto& overlay = *overlays()[i];
        EXPECT_EQ(overlay.frame(), screens[i].frame);
        EXPECT_TRUE(overlay.isVisible());
        // They sit at level 15 and ignore the mouse. The image fills each screen at its own size,
        // and there is no spinner because showProgress is off.
        EXPECT_EQ(overlay.level(), 15);
        EXPECT_TRUE(overlay.ignoresMouseEvents());
        auto view = std::dynamic_pointer_cast<kit::ImageView>(overlay.contentView());
        ASSERT_TRUE(view);
        ASSERT_TRUE(view->image());
        EXPECT_EQ(view->image()->size(), screens[i].frame.size);
        EXPECT_FALSE(overlay.m_pi());
    }
    EXPECT_TRUE(logged("Final count: 2 Animations: Hidden, Progress Bar: No"));

    // Clicks reach the windows below.
    const kit::Point middle{screens[0].frame.midX(), screens[0].frame.midY()};
    // Because the overlay ignores mouse events, a hit test at the middle of the screen finds a
    // window beneath it instead.
    EXPECT_NE(platformObject->windowServer->windowNumberAt(middle, platform::kNullWindow),
              overlays()[0]->windowNumber());

    // Hiding orders each overlay out and drops its content view, but keeps the window in the array
    // for reuse.
    OverlayWindow::hideAllOverlays(false);
    for (auto& overlay : overlays()) {
        EXPECT_FALSE(overlay->isVisible());
        EXPECT_FALSE(overlay->contentView());
    }
}

TEST_F(OverlayWindowTest, TheDebugTintReddensTheScreenImage) {
    launch();
    // Shows the overlays, samples the pixel at (700, 300) of the first one's image, and hides them
    // again, so that both calls start from the same state.
    auto pixelOf = [&] {
        OverlayWindow::showOverlay(*makeRule(true, false), platform::kNullWindow, 1);
        auto view = std::dynamic_pointer_cast<kit::ImageView>(overlays()[0]->contentView());
        auto color = kit::Color::fromPixel(view->image()->bitmap()->pixel(700, 300));
        OverlayWindow::hideAllOverlays(false);
        return color;
    };
    const auto plain = pixelOf();
    defaults().set("colorizeOverlay", true);
    const auto tinted = pixelOf();
    // With colorizeOverlay on, red minus blue must rise by more than 0.3 over the plain image.
    EXPECT_GT(tinted.red - tinted.blue, plain.red - plain.blue + 0.3);
}

TEST_F(OverlayWindowTest, TheSpinnerStepsByAnEvenShareOfAHundredPerItem) {
    launch();
    auto rule = makeRule(false, true);
    OverlayWindow::showOverlay(*rule, platform::kNullWindow, 3);
    ASSERT_EQ(overlays().size(), 2u);
    auto spinner = overlays()[0]->m_pi();
    ASSERT_TRUE(spinner);
    EXPECT_EQ(spinner->style(), kit::ProgressIndicatorStyle::spinning);
    EXPECT_FALSE(spinner->isIndeterminate());
    // The increment is 100 divided by the item count with the fraction dropped: for 3 items, 100/3
    // gives 33. The maximum is the increment times the count, 33 × 3 = 99, so the last step
    // exactly fills the spinner.
    EXPECT_EQ(overlays()[0]->m_increment(), 33);
    EXPECT_EQ(spinner->maxValue(), 99);
    OverlayWindow::advanceProgress();
    OverlayWindow::advanceProgress();
    // Each advanceProgress adds one increment: 2 × 33 = 66.
    EXPECT_EQ(spinner->doubleValue(), 66);

    struct Case {
        int items;
        double increment, maximum;
    };
    // Worked cases: 7 items give 14 and 98. For 150 items, 100/150 truncates to 0, so both values
    // are 0.
    for (auto c : {Case{4, 25, 100}, Case{7, 14, 98}, Case{150, 0, 0}}) {
        OverlayWindow::startProgress(*rule, c.items);
        EXPECT_EQ(overlays()[1]->m_increment(), c.increment) << c.items;
        EXPECT_EQ(overlays()[1]->m_pi()->maxValue(), c.maximum) << c.items;
    }
    // No items: the steps stay as they were.
    OverlayWindow::startProgress(*rule, 0);
    // This is the 0 left by the 150-item case.
    EXPECT_EQ(overlays()[1]->m_increment(), 0);
    OverlayWindow::hideAllOverlays(false);
    // Hiding removes the spinner along with the image.
    EXPECT_FALSE(overlays()[0]->m_pi());
}

// An overlay that was ordered out joins the current space when it is shown
// again, so that it covers the screens of whichever space is in use.
TEST_F(OverlayWindowTest, TheOverlaysShowOnTheSpaceInUse) {
    launch();
    OverlayWindow::showOverlay(*makeRule(true, true), platform::kNullWindow, 1);
    ASSERT_EQ(overlays().size(), 2u);
    // On the first show, the overlays are on space 1, the space in use at launch.
    for (auto& overlay : overlays()) EXPECT_EQ(window(overlay->windowNumber()).space, 1);
    OverlayWindow::hideAllOverlays(false);

    ASSERT_TRUE(desktop->switchSpace(2));
    time.settle();
    OverlayWindow::showOverlay(*makeRule(true, true), platform::kNullWindow, 1);
    for (auto& overlay : overlays()) {
        // Shown again after the switch, the reused overlays moved to space 2, and are on screen
        // with both image and spinner.
        EXPECT_EQ(window(overlay->windowNumber()).space, 2);
        EXPECT_TRUE(onScreen(overlay->windowNumber()));
        EXPECT_TRUE(std::dynamic_pointer_cast<kit::ImageView>(overlay->contentView()));
        EXPECT_TRUE(overlay->m_pi());
    }
    // The window list of the space has them in front of the other windows.
    const auto numbers = platformObject->windowServer->windowNumbers(0);
    ASSERT_GE(numbers.size(), 2u);
    EXPECT_TRUE(numbers[0] == overlays()[0]->windowNumber() || numbers[0] == overlays()[1]->windowNumber());
    OverlayWindow::hideAllOverlays(false);
    for (auto& overlay : overlays()) EXPECT_FALSE(onScreen(overlay->windowNumber()));
}

TEST_F(OverlayWindowTest, TheOverlaysFollowTheScreens) {
    launch();
    OverlayWindow::showOverlay(*makeRule(true, true), platform::kNullWindow, 1);
    OverlayWindow::hideAllOverlays(false);
    ASSERT_EQ(overlays().size(), 2u);
    // With as many overlays as screens, the update reports no change.
    EXPECT_FALSE(OverlayWindow::updateOverlayWindowArray());

    desktop->addScreen({-1280, 0, 1280, 800});
    time.settle();
    // A third screen adds a third overlay, which stays hidden until the next show. Calling the
    // update a second time changes nothing.
    EXPECT_TRUE(OverlayWindow::updateOverlayWindowArray());
    EXPECT_EQ(overlays().size(), 3u);
    EXPECT_FALSE(overlays()[2]->isVisible());
    EXPECT_FALSE(OverlayWindow::updateOverlayWindowArray());

    ASSERT_TRUE(desktop->removeScreen(1));
    time.settle();
    // Removing a screen shrinks the array back to 2 and reports a change.
    EXPECT_TRUE(OverlayWindow::updateOverlayWindowArray());
    EXPECT_EQ(overlays().size(), 2u);
}

}  // namespace
}  // namespace enginetest
