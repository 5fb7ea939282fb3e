// Windows shown as sheets: hung from the top of the parent's content and
// centred on it, one per parent, ended with a return code that reaches the
// completion handler.

#include <gtest/gtest.h>

#include "ui/UiFixture.h"
#include "ui/Sheet.h"

namespace uitest {
namespace {

class WindowSheetTest : public UiFixture {};

TEST_F(WindowSheetTest, ASheetHangsFromItsParentUntilItIsEndedWithItsReturnCode) {
    auto parent = makeWindow(kit::Rect{100, 100, 500, 400}, kit::windowStyleTitled | kit::windowStyleClosable);
    parent->orderFront();
    auto sheet = makeWindow(kit::Rect{0, 0, 300, 200}, kit::windowStyleTitled);
    auto other = makeWindow(kit::Rect{0, 0, 300, 200}, kit::windowStyleTitled);
    std::vector<long> codes;
    ASSERT_TRUE(kit::beginSheet(parent, sheet, [&](long code) { codes.push_back(code); }));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(kit::sheetParent(*sheet), parent);
    EXPECT_EQ(kit::attachedSheet(*parent), sheet);
    // Centred across the parent, its top at the top of the parent's content.
    const kit::Rect content = parent->contentRectForFrameRect(parent->frame());
    EXPECT_EQ(sheet->frame().midX(), content.midX());
    EXPECT_EQ(sheet->frame().maxY(), content.maxY());

    // One sheet per parent; a sheet is attached to one parent only.
    EXPECT_FALSE(kit::beginSheet(parent, other));
    EXPECT_FALSE(kit::beginSheet(other, sheet));
    kit::endSheet(other, 1);  // no sheet: nothing
    EXPECT_TRUE(codes.empty());

    kit::endSheet(sheet, 1);
    EXPECT_EQ(codes, std::vector<long>{1});
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(kit::sheetParent(*sheet));
    EXPECT_FALSE(kit::attachedSheet(*parent));
    kit::endSheet(sheet, 1);  // ended once only
    EXPECT_EQ(codes.size(), 1u);
}

}  // namespace
}  // namespace uitest
