// The Title Bar and Thumbnails panes where a script cannot reach: a sheet
// saved while a field holds text that is no whole number (typing cannot leave
// it so, since such a field disables Save), and the layout of thumbnails on
// screen when the grid is off.

#include <gtest/gtest.h>

#include <algorithm>

#include "collapsed/ScreenGridController.h"
#include "driver/AppLauncher.h"
#include "driver/ControlFinder.h"
#include "driver/DriverFixture.h"
#include "kit/UserDefaults.h"
#include "ui/TextField.h"

namespace apptest {
namespace {

class WindowThumbnailPanesTest : public drivertest::DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        driver::AppLauncher::install(*session_);
    }
    // Puts text into a field of one of our windows as code would, without
    // the checks that typing runs.
    void setFieldText(const std::string& window, const std::string& field, const std::string& text) {
        auto w = driver::findOwnWindow(window);
        ASSERT_TRUE(w.ok()) << w.error();
        auto found = driver::findControl(**w, field);
        ASSERT_TRUE(found.ok()) << found.error();
        auto textField = std::dynamic_pointer_cast<kit::TextField>(found->control);
        ASSERT_TRUE(textField) << field;
        textField->setStringValue(text);
    }
    static kit::UserDefaults& defaults() { return kit::UserDefaults::standard(); }
};

struct SavedField {
    const char* field;
    const char* text;
    const char* key;
    std::int64_t stored;  // after Save
};

TEST_F(WindowThumbnailPanesTest, FinderSheetSaveLeavesAKeyWhoseFieldHoldsNoWholeNumberAndClampsTheRest) {
    runOk("launch\nwait 1\ndock click Tuckaway\nmenu Tuckaway/Preferences…\n"
          "click Actions control \"Title Bar\"\nclick \"Title Bar\" control \"Change...\"");
    // Stored before: 400, 300, 60, 60, 22, 22.
    const std::vector<SavedField> cases{
        {"finderWindowWidthText", "abc", "finderWindowWidth", 400},
        {"finderWindowHeightText", "", "finderWindowHeight", 300},
        {"finderWindowPositionXText", "1e3", "finderWindowPositionX", 60},
        {"finderWindowPositionYText", " 5", "finderWindowPositionY", 60},
        {"finderWindowStackingHorizText", "+7", "finderWindowOffsetHoriz", 7},
        {"finderWindowStackingVertText", "-3", "finderWindowOffsetVert", 0},
    };
    for (const auto& c : cases) setFieldText("Finder Window Options", c.field, c.text);
    runOk("click \"Finder Window Options\" control Save");
    for (const auto& c : cases) {
        EXPECT_EQ(defaults().integerForKey(c.key), c.stored) << c.field << " \"" << c.text << "\"";
    }
    EXPECT_EQ(at("ownWindows[title=\"Finder Window Options\"].visible"), false);
}

TEST_F(WindowThumbnailPanesTest, MarginsSheetSaveLeavesAKeyWhoseFieldHoldsNoWholeNumberAndClampsTheRest) {
    runOk("launch\nwait 1\ndock click Tuckaway\nmenu Tuckaway/Preferences…\n"
          "click Actions control Thumbnails\nclick Thumbnails control \"Margins and Spacing...\"");
    // Stored before: margins 80, spacings 40.
    const std::vector<SavedField> cases{
        {"marginsLeftText", "x", "thumbnailScreenMarginLeft", 80},
        {"marginsRightText", "500", "thumbnailScreenMarginRight", 300},
        {"marginsTopText", "-1", "thumbnailScreenMarginTop", 0},
        {"marginsBottomText", "99999999999999999999", "thumbnailScreenMarginBottom", 80},
        {"marginsSpacingHorizText", "5", "thumbnailWindowSpacingHoriz", 10},
        {"marginsSpacingVertText", "1000", "thumbnailWindowSpacingVert", 100},
    };
    for (const auto& c : cases) setFieldText("Margins and Spacing", c.field, c.text);
    runOk("click \"Margins and Spacing\" control Save");
    for (const auto& c : cases) {
        EXPECT_EQ(defaults().integerForKey(c.key), c.stored) << c.field << " \"" << c.text << "\"";
    }
}

TEST_F(WindowThumbnailPanesTest, WithoutTheGridAThumbnailKeepsItsTopLeftCornerAndTheGridsAreNotRebuilt) {
    runOk("launch\nwait 1\ndouble-click TextEdit/Notes.txt with cmd\nwait 0.5\n"
          "dock click Tuckaway\nmenu Tuckaway/Preferences…\nclick Actions control Thumbnails\n"
          "untick Thumbnails control thumbnailArrangeCheckbox\n"
          "untick Thumbnails control thumbnailShowIconCheckbox");
    ASSERT_FALSE(defaults().boolForKey("thumbnailArrange"));
    ASSERT_FALSE(defaults().boolForKey("thumbnailShowIcon"));
    const auto before = at("tuckaway.collapsedWindows[title=\"Notes.txt\"].frame");
    const auto grids = tuckaway::ScreenGridController::shared().screenGridArray();
    ASSERT_FALSE(grids.empty());

    runOk("slide Thumbnails control thumbnailSizeSlider to 9");
    ASSERT_EQ(defaults().doubleForKey("thumbnailSize"), 9.0);
    const auto after = at("tuckaway.collapsedWindows[title=\"Notes.txt\"].frame");
    // Larger, with the same left and top edges -- unless keeping the top
    // edge takes the bottom lower than the visible frame's bottom edge: then
    // it grows upward instead, by no more than the 14-point title strip, and
    // ends no lower than the top edge kept would have put it.
    EXPECT_GT(after[2].get<double>(), before[2].get<double>());
    EXPECT_GT(after[3].get<double>(), before[3].get<double>());
    EXPECT_DOUBLE_EQ(after[0].get<double>(), before[0].get<double>());
    const double keptTop = before[1].get<double>() + before[3].get<double>();
    const double visibleBottom = at("screens[0].visibleFrame")[1].get<double>();
    const double top = after[1].get<double>() + after[3].get<double>();
    if (keptTop - after[3].get<double>() >= visibleBottom) {
        EXPECT_DOUBLE_EQ(top, keptTop);
    } else {
        EXPECT_GE(after[1].get<double>(), keptTop - after[3].get<double>());
        EXPECT_GE(top, keptTop);
        EXPECT_LE(top, keptTop + 14);
    }
    // The same grid objects: none was made again.
    EXPECT_EQ(tuckaway::ScreenGridController::shared().screenGridArray(), grids);

    // With the grid on again, a change makes the grids anew.
    runOk("tick Thumbnails control thumbnailArrangeCheckbox");
    EXPECT_NE(tuckaway::ScreenGridController::shared().screenGridArray(), grids);
}

}  // namespace
}  // namespace apptest
