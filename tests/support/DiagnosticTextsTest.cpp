// The display texts of the diagnostic tables (the boolean and activation-
// policy formatters, points and sizes of the accessibility data) and the
// window list's queries for each state of its check boxes.

#include <gtest/gtest.h>

#include "support/DiagnosticFormatters.h"
#include "support/WindowListViewController.h"

namespace supporttest {
namespace {

using tuckaway::BoolBoldFormatter;
using tuckaway::BoolFormatter;
using tuckaway::PolicyFormatter;

// An empty Value gives nullopt, not text. The policy formatter names 0, 1 and 2 and turns any
// other number, negative ones too, into "-"; a double 1.0 reads the same as the integer 1.
TEST(DiagnosticFormattersTest, BooleansAndPoliciesReadAsWordsAndNoValueAsNoText) {
    struct Case {
        const char* what;
        // A plain function pointer to each static stringForObjectValue lets one table cover all
        // three formatters.
        std::optional<std::string> (*format)(const kit::Value&);
        kit::Value value;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {"bool true", BoolFormatter::stringForObjectValue, true, "Yes"},
        {"bool false", BoolFormatter::stringForObjectValue, false, "No"},
        {"bool none", BoolFormatter::stringForObjectValue, kit::Value(), std::nullopt},
        {"bold true", BoolBoldFormatter::stringForObjectValue, true, "Yes"},
        {"bold false", BoolBoldFormatter::stringForObjectValue, false, "No"},
        {"bold none", BoolBoldFormatter::stringForObjectValue, kit::Value(), std::nullopt},
        {"policy 0", PolicyFormatter::stringForObjectValue, 0, "regular"},
        {"policy 1", PolicyFormatter::stringForObjectValue, 1, "accessory"},
        {"policy 2", PolicyFormatter::stringForObjectValue, 2, "prohibited"},
        {"policy 7", PolicyFormatter::stringForObjectValue, 7, "-"},
        {"policy -1", PolicyFormatter::stringForObjectValue, -1, "-"},
        {"policy 1.0", PolicyFormatter::stringForObjectValue, 1.0, "accessory"},
        {"policy none", PolicyFormatter::stringForObjectValue, kit::Value(), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(c.format(c.value), c.text) << c.what;
}

// Both coordinates are wrapped in parentheses. A whole number gains ".0"; any other value uses the
// shortest text that reads back the same, and 1e21 comes out in exponent form with no ".0" added.
TEST(DiagnosticFormattersTest, PointsAndSizesWriteWholeNumbersWithOneZeroAfterThePoint) {
    EXPECT_EQ(tuckaway::pointText({10, 20.5}), "(10.0, 20.5)");
    EXPECT_EQ(tuckaway::sizeText({640, 480}), "(640.0, 480.0)");
    EXPECT_EQ(tuckaway::sizeText({-3, 0.1}), "(-3.0, 0.1)");
    // The shortest text that reads back to the same double.
    EXPECT_EQ(tuckaway::coordinateText(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(tuckaway::coordinateText(1e21), "1e+21");
}

// The option comes only from the first two boxes: onscreen alone gives 1, desktop alone 16, and
// both give their sum, 17. The format comes from the last two: the layer clause comes before the
// owner clause, joined by &&, and it is TRUEPREDICATE when neither is set.
TEST(WindowListFilterTest, TheCheckBoxesChooseTheOptionSetAndThePredicate) {
    struct Case {
        bool onscreen, desktop, own, layer;
        std::uint32_t option;
        const char* format;
    };
    const Case cases[] = {
        {false, false, false, false, 0, "TRUEPREDICATE"},
        {true, false, false, false, 1, "TRUEPREDICATE"},
        {false, true, false, false, 16, "TRUEPREDICATE"},
        {true, true, false, false, 17, "TRUEPREDICATE"},
        {false, false, true, false, 0, "(kCGWindowOwnerPID != 1000)"},
        {false, false, false, true, 0, "(kCGWindowLayer <= 0)"},
        {true, true, true, true, 17, "(kCGWindowLayer <= 0 && kCGWindowOwnerPID != 1000)"},
    };
    for (const auto& c : cases) {
        // The last argument is the process id taken as our own; it appears in the owner clause.
        auto filter = tuckaway::WindowListFilter::make(c.onscreen, c.desktop, c.own, c.layer, 1000);
        EXPECT_EQ(filter.option, c.option) << c.format;
        EXPECT_EQ(filter.format, c.format);
    }

    // ours is left out by the owner test, and theirsAbove is left out by the layer test, since 3
    // is above 0.
    platform::WindowInfo ours, theirs, theirsAbove;
    ours.ownerPid = 1000;
    theirs.ownerPid = 101;
    theirsAbove.ownerPid = 101;
    theirsAbove.layer = 3;
    ours.layer = theirs.layer = 0;
    // The predicate must agree with the format text: with both clauses, a window passes only if
    // both hold.
    auto combined = tuckaway::WindowListFilter::make(false, false, true, true, 1000).predicate;
    EXPECT_FALSE(combined(ours));
    EXPECT_TRUE(combined(theirs));
    EXPECT_FALSE(combined(theirsAbove));
    auto ownOnly = tuckaway::WindowListFilter::make(false, false, true, false, 1000).predicate;
    EXPECT_TRUE(ownOnly(theirsAbove));
    EXPECT_FALSE(ownOnly(ours));
    auto layerOnly = tuckaway::WindowListFilter::make(false, false, false, true, 1000).predicate;
    EXPECT_TRUE(layerOnly(ours));
    EXPECT_FALSE(layerOnly(theirsAbove));
}

}  // namespace
}  // namespace supporttest
