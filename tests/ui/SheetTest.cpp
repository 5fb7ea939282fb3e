// Sheets of our own windows: hung from the top of the parent's content, in
// front and key, ended once with the code the completion receives, and
// usable again afterwards.

#include <gtest/gtest.h>

#include <vector>

#include "ui/Sheet.h"
#include "ui/UiFixture.h"

namespace uitest {
namespace {

class SheetTest : public UiFixture {};

TEST_F(SheetTest, ASheetHangsFromItsParentAndEndsOnceWithItsCode) {
    auto parent = makeWindow(kit::Rect{100, 200, 600, 400}, unsigned(kit::windowStyleTitled));
    parent->makeKeyAndOrderFront();
    auto sheet = makeWindow<kit::SheetWindow>(kit::Rect{0, 0, 300, 120});
    EXPECT_EQ(sheet->styleMask(), unsigned(kit::windowStyleBorderless));
    EXPECT_FALSE(sheet->isVisible());

    std::vector<long> codes;
    ASSERT_TRUE(kit::beginSheet(parent, sheet, [&](long code) { codes.push_back(code); }));
    // Centred on the content's top edge: content 100..700 wide, top at 600.
    EXPECT_EQ(sheet->frame(), kit::Rect(250, 480, 300, 120));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->isKeyWindow());
    EXPECT_EQ(kit::sheetParent(*sheet), parent);
    // Not attached twice; a window is no sheet of itself.
    EXPECT_FALSE(kit::beginSheet(parent, sheet, [&](long code) { codes.push_back(100 + code); }));
    EXPECT_FALSE(kit::beginSheet(parent, parent, {}));

    kit::endSheet(sheet, 1);
    EXPECT_EQ(codes, std::vector<long>{1});
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(sheet->isClosed());
    EXPECT_TRUE(parent->isKeyWindow());
    EXPECT_EQ(kit::sheetParent(*sheet), nullptr);
    kit::endSheet(sheet, 0);  // no longer attached: nothing
    EXPECT_EQ(codes, std::vector<long>{1});

    // The same sheet again, cancelled.
    ASSERT_TRUE(kit::beginSheet(parent, sheet, [&](long code) { codes.push_back(code); }));
    kit::endSheet(sheet, 0);
    EXPECT_EQ(codes, (std::vector<long>{1, 0}));
}

TEST_F(SheetTest, AWindowDoesNotCloseUnderItsSheet) {
    auto parent = makeWindow(kit::Rect{100, 200, 600, 400},
                             unsigned(kit::windowStyleTitled | kit::windowStyleClosable));
    parent->makeKeyAndOrderFront();
    auto sheet = makeWindow<kit::SheetWindow>(kit::Rect{0, 0, 300, 120});
    ASSERT_TRUE(kit::beginSheet(parent, sheet, {}));
    parent->performClose();
    EXPECT_FALSE(parent->isClosed());
    EXPECT_TRUE(parent->isVisible());
    EXPECT_TRUE(sheet->isVisible());
    // Once the sheet has ended, the window closes.
    kit::endSheet(sheet, 0);
    parent->performClose();
    EXPECT_TRUE(parent->isClosed());
}

}  // namespace
}  // namespace uitest
