// Windows as sheets of other windows: placement, one sheet per window, the
// response handed to the completion, and sheets that went away otherwise.

#include <gtest/gtest.h>

#include <vector>

#include "UiFixture.h"
#include "ui/Sheet.h"

namespace {

using kit::Rect;

class SheetAttachmentTest : public uitest::UiFixture {};

TEST_F(SheetAttachmentTest, ASheetHangsFromTheTopOfItsParentAndEndsWithItsResponse) {
    auto parent = makeWindow(Rect{200, 100, 800, 440}, kit::windowStyleTitled | kit::windowStyleClosable);
    parent->makeKeyAndOrderFront();
    auto sheet = makeWindow(Rect{0, 0, 520, 420}, kit::windowStyleTitled);
    auto other = makeWindow(Rect{0, 0, 300, 200}, kit::windowStyleTitled);
    std::vector<long> responses;

    kit::beginSheet(parent, sheet, [&](long r) { responses.push_back(r); });
    const Rect content = parent->contentRectForFrameRect(parent->frame());
    // Centred on the content (200 + (800 - 520) / 2 = 340), its top at the content's top.
    EXPECT_DOUBLE_EQ(sheet->frame().minX(), 340);
    EXPECT_DOUBLE_EQ(sheet->frame().maxY(), content.maxY());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->isKeyWindow());
    EXPECT_EQ(kit::sheetParent(*sheet), parent);
    EXPECT_EQ(kit::attachedSheet(*parent), sheet);

    // One sheet per window, and a sheet is not a sheet twice.
    kit::beginSheet(parent, other, [&](long r) { responses.push_back(100 + r); });
    EXPECT_FALSE(other->isVisible());
    EXPECT_FALSE(kit::sheetParent(*other));

    kit::endSheet(sheet, 1);
    EXPECT_EQ(responses, std::vector<long>{1});
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(kit::attachedSheet(*parent));
    EXPECT_TRUE(parent->isKeyWindow());
    // Ending again, or ending a window that is no sheet, does nothing.
    kit::endSheet(sheet, 2);
    kit::endSheet(other, 3);
    EXPECT_EQ(responses, std::vector<long>{1});
}

TEST_F(SheetAttachmentTest, ASheetOrderedOutByOtherMeansIsNoLongerAttached) {
    auto parent = makeWindow(Rect{200, 100, 800, 440}, kit::windowStyleTitled);
    parent->orderFront();
    auto sheet = makeWindow(Rect{0, 0, 300, 200}, kit::windowStyleTitled);
    bool completed = false;
    kit::beginSheet(parent, sheet, [&](long) { completed = true; });
    sheet->orderOut();
    EXPECT_FALSE(kit::attachedSheet(*parent));
    // The parent takes a new sheet; the old completion never runs.
    auto next = makeWindow(Rect{0, 0, 300, 200}, kit::windowStyleTitled);
    kit::beginSheet(parent, next, [](long) {});
    EXPECT_EQ(kit::attachedSheet(*parent), next);
    kit::endSheet(sheet, 1);
    EXPECT_FALSE(completed);
}

}  // namespace
