// Every platform header compiles on its own and together; the value types with
// behaviour do what the services' users rely on.

#include "kit/Bitmap.h"
#include "kit/Geometry.h"
#include "platform/AXElement.h"
#include "platform/AXError.h"
#include "platform/AXNames.h"
#include "platform/AXResult.h"
#include "platform/AXValue.h"
#include "platform/Accessibility.h"
#include "platform/AppEvent.h"
#include "platform/Audio.h"
#include "platform/Event.h"
#include "platform/EventTaps.h"
#include "platform/HotKeyMonitor.h"
#include "platform/Identifiers.h"
#include "platform/Input.h"
#include "platform/OwnWindow.h"
#include "platform/Platform.h"
#include "platform/Result.h"
#include "platform/Screens.h"
#include "platform/ScriptBridge.h"
#include "platform/Shortcut.h"
#include "platform/System.h"
#include "platform/SystemInfo.h"
#include "platform/UIElement.h"
#include "platform/WindowInfo.h"
#include "platform/WindowServer.h"
#include "platform/Workspace.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

using kit::Point;
using kit::Rect;
using ::testing::_;
using ::testing::Return;

// ---- Geometry -------------------------------------------------------------

TEST(GeometryTest, FlipTurnsBetweenBottomLeftAndTopLeftAgainstScreenZero) {
    // Screen 0 is 1440 x 900 at the origin; a second screen's frame serves as
    // the reference when it is not at the origin.
    Rect screen0{0, 0, 1440, 900};
    // The expected values all fit reference.y + reference.height - y: on screen 0, 0 + 900 - 0 =
    // 900; on the second frame, 200 + 1080 - 100 = 1180. The reference frame's own origin
    // therefore takes part, not only its height.
    EXPECT_EQ(kit::flipY(0, screen0), 900);
    EXPECT_EQ(kit::flipY(900, screen0), 0);
    // Flipping twice against the same frame gives back the input, a fractional value included, so
    // the conversion is its own inverse and loses nothing for values like 123.5.
    EXPECT_EQ(kit::flipY(kit::flipY(123.5, screen0), screen0), 123.5);
    EXPECT_EQ(kit::flipY(100, Rect{-1920, 200, 1920, 1080}), 1180);

    // A window whose top-left corner is at (100, 50) top-left, 400 x 300:
    // in bottom-left coordinates its origin is at y = 900 - (50 + 300).
    EXPECT_EQ(kit::flipRect(Rect{100, 50, 400, 300}, screen0), (Rect{100, 550, 400, 300}));
    // flipRect is its own inverse as well: (7, 8, 9, 10) flips to y = 900 - (8 + 10) = 882 and
    // back to 8, with x, width and height never changed.
    EXPECT_EQ(kit::flipRect(kit::flipRect(Rect{7, 8, 9, 10}, screen0), screen0), (Rect{7, 8, 9, 10}));
    // A point flips only its y: x stays 3 and y = 0 becomes 900, the same as flipY on its own.
    EXPECT_EQ(kit::flipPoint(Point{3, 0}, screen0), (Point{3, 900}));
}

// Rect::contains is half-open: a point counts when minX <= x < maxX and minY <= y < maxY. The
// right and top edges themselves lie outside.
TEST(GeometryTest, ContainmentCountsMinimumEdgesOnly) {
    Rect r{0, 0, 100, 50};
    EXPECT_TRUE(r.contains({0, 0}));
    EXPECT_TRUE(r.contains({99.5, 49.5}));
    EXPECT_FALSE(r.contains({100, 10}));  // right edge
    EXPECT_FALSE(r.contains({10, 50}));   // top edge
    // A zero-width rectangle contains nothing, not even its own origin, because no x satisfies 0
    // <= x < 0.
    EXPECT_FALSE((Rect{0, 0, 0, 10}).contains({0, 0}));
}

// mouseInRect with the last argument false reads y the other way round from contains. For the band
// y in 100..122, the expectations admit 100 < y <= 122, so the row at 122 is inside and the row at
// 100 is outside. x stays half-open, 10 <= x < 310.
TEST(GeometryTest, MouseInRectUnflippedKeepsTopEdgeRowAndDropsBottomEdge) {
    // The title-bar band of a window whose top edge is at y = 100 (top-left
    // coordinates) and which is 22 high: compared unflipped, the row of the top
    // edge is outside and the row 22 points below it inside.
    Rect band{10, 100, 300, 22};
    // In unflipped comparison, the top-left y of the window's top edge (100) falls outside the
    // band.
    EXPECT_FALSE(kit::mouseInRect({50, 100}, band, false));
    // In unflipped comparison, the row 22 points below the top edge, y = 122 = minY + height, is
    // inside.
    EXPECT_TRUE(kit::mouseInRect({50, 122}, band, false));
    EXPECT_TRUE(kit::mouseInRect({10, 110}, band, false));
    EXPECT_FALSE(kit::mouseInRect({310, 110}, band, false));
    // With the flag true the comparison is the ordinary half-open one, so 100 is inside and 122
    // outside, the reverse of the two lines above.
    EXPECT_TRUE(kit::mouseInRect({50, 100}, band, true));
    EXPECT_FALSE(kit::mouseInRect({50, 122}, band, true));
}

// Rect a spans 0..100 on both axes, b spans 50..150, and c spans 100..110 by 0..10. c only touches
// a's right edge.
TEST(GeometryTest, IntersectionUnionInsetAndText) {
    Rect a{0, 0, 100, 100}, b{50, 50, 100, 100}, c{100, 0, 10, 10};
    EXPECT_TRUE(a.intersects(b));
    // Touching at x = 100 shares no area, because a's maxX equals c's minX and both ends are
    // compared strictly.
    EXPECT_FALSE(a.intersects(c));  // touching edges only
    EXPECT_EQ(a.intersection(b), (Rect{50, 50, 50, 50}));
    // Rectangles that do not overlap give an all-zero Rect rather than a rectangle with negative
    // size.
    EXPECT_EQ(a.intersection(c), Rect{});
    EXPECT_EQ(a.unionWith(c), (Rect{0, 0, 110, 100}));
    // A union with the empty Rect{} returns the other rectangle unchanged. The empty rectangle is
    // not treated as a point at the origin, which would have stretched the result to (0, 0, 110,
    // 10).
    EXPECT_EQ(Rect{}.unionWith(c), c);
    // insetBy takes dx and dy from each side: 100 - 2 * 10 = 80 wide and 100 - 2 * 20 = 60 high,
    // with the origin moved to (10, 20).
    EXPECT_EQ(a.insetBy(10, 20), (Rect{10, 20, 80, 60}));
    EXPECT_EQ(a.midX(), 50);
    EXPECT_EQ(b.maxY(), 150);
    // toString writes whole numbers without a fractional part and keeps 22.01 as given, nested as
    // {{x, y}, {width, height}}.
    EXPECT_EQ(kit::toString(Rect{10, 20, 300, 22.01}), "{{10, 20}, {300, 22.01}}");
}

// ---- Bitmap ---------------------------------------------------------------

TEST(BitmapTest, PremultipliedArgbPixelsInRowsOfStrideBytes) {
    // A bitmap 3 pixels wide and 2 high, whose point size (1.5 x 1) is recorded separately from
    // its pixel dimensions.
    kit::Bitmap bm(3, 2, kit::Size{1.5, 1});
    // Four bytes per pixel give a stride of 3 * 4 = 12 and a buffer of 12 * 2 = 24 bytes, with no
    // row padding.
    EXPECT_EQ(bm.stride(), 12);
    EXPECT_EQ(bm.byteCount(), 24u);
    EXPECT_EQ(bm.pointSize(), (kit::Size{1.5, 1}));
    EXPECT_EQ(bm.pixel(2, 1), 0u);  // transparent at creation

    // Premultiplying scales each colour by alpha / 255: red 255 * 128 / 255 = 128. Alpha 0x80 in
    // the top byte and red 0x80 in the next byte give 0x80800000.
    std::uint32_t halfRed = kit::Bitmap::premultiplied(128, 255, 0, 0);
    EXPECT_EQ(halfRed, 0x80800000u);
    bm.setPixel(2, 1, halfRed);
    EXPECT_EQ(bm.pixel(2, 1), halfRed);
    EXPECT_EQ(kit::Bitmap::alphaOf(bm.pixel(2, 1)), 128);
    // The word sits at row * stride + column * 4, in native byte order.
    std::uint32_t word;
    // Pixel (2, 1) lives at byte 1 * 12 + 2 * 4 = 20, read as one native-order word, so the stored
    // word matches what pixel() returned.
    std::memcpy(&word, bm.data() + 1 * bm.stride() + 2 * 4, 4);
    EXPECT_EQ(word, halfRed);

    // Column 3 equals the width and is out of range. setPixel ignores it, and pixel() reads 0 for
    // any coordinate outside the bitmap, negative ones included.
    bm.setPixel(3, 0, 1);  // outside: ignored
    EXPECT_EQ(bm.pixel(3, 0), 0u);
    EXPECT_EQ(bm.pixel(-1, 0), 0u);
    // A bitmap with zero width counts as empty whatever its height.
    EXPECT_TRUE(kit::Bitmap(0, 5).isEmpty());
}

// ---- Shortcut -------------------------------------------------------------

TEST(ShortcutTest, EqualityCountsKeyCodeAndTheFourModifierKeysOnly) {
    // The reference shortcut: the q key code with only the command bit set.
    platform::Shortcut quit(platform::KeyCode::q, platform::EventFlags::command);
    // A key event's flags carry Caps Lock, the function key and device bits.
    std::uint64_t eventFlags =
        platform::EventFlags::command | platform::EventFlags::alphaShift | platform::EventFlags::secondaryFn | 0x108;
    // Building a shortcut from a key event's flags keeps only the control, option, shift and
    // command bits. Caps Lock, the function key and the device bits in 0x108 are dropped, so the
    // result equals the command-only shortcut.
    EXPECT_EQ(platform::Shortcut(platform::KeyCode::q, eventFlags), quit);
    // The hash must follow the same masking as equality, or equal shortcuts would land in
    // different buckets of an unordered container.
    EXPECT_EQ(std::hash<platform::Shortcut>{}(platform::Shortcut(platform::KeyCode::q, eventFlags)),
              std::hash<platform::Shortcut>{}(quit));
    EXPECT_NE(platform::Shortcut(platform::KeyCode::w, platform::EventFlags::command), quit);
    EXPECT_NE(platform::Shortcut(platform::KeyCode::q, platform::EventFlags::command | platform::EventFlags::option),
              quit);
    // With no modifier at all the shortcut differs from the command one, so a bare key never
    // matches a modified one.
    EXPECT_NE(platform::Shortcut(platform::KeyCode::q, 0), quit);
    // modifierFlags() returns the masked value, here the command bit alone.
    EXPECT_EQ(quit.modifierFlags(), 0x100000u);
}

TEST(ShortcutTest, TextAndDescription) {
    // With 0x180000 the expected text shows option and command, so 0x80000 reads as option and
    // 0x100000 as command.
    platform::Shortcut s(platform::KeyCode::m, 0x180000);
    EXPECT_EQ(s.keyCodeString(), "M");
    // The modifier symbols follow a fixed order, control, option, shift, command, whatever the bit
    // values. 0x1E0000 below yields all four in that order.
    EXPECT_EQ(s.modifierFlagsString(), "⌥⌘");
    EXPECT_EQ(s.description(), "⌥⌘M");
    EXPECT_EQ(platform::Shortcut(platform::KeyCode::comma, 0x100000).description(), "⌘,");
    EXPECT_EQ(platform::Shortcut(platform::KeyCode::grave, 0x1E0000).description(), "⌃⌥⇧⌘`");
    EXPECT_EQ(platform::Shortcut(platform::KeyCode::returnKey, 0).keyCodeString(), "↩");
    // A key code without a known name yields an empty string rather than a number or a
    // placeholder.
    EXPECT_EQ(platform::Shortcut(200, 0).keyCodeString(), "");
}

TEST(ShortcutTest, DictionaryFormRoundTripsAndRejectsIllTypedEntries) {
    // The shortcut carries the Caps Lock bit. The dictionary written from it holds only the masked
    // flags, 0x140000, and key code 11 for b.
    platform::Shortcut s(platform::KeyCode::b, 0x140000 | platform::EventFlags::alphaShift);
    kit::Dictionary d = s.dictionary();
    EXPECT_EQ(d, (kit::Dictionary{{"keyCode", 11}, {"modifierFlags", 0x140000}}));
    // The read-back shortcut lacks Caps Lock, yet it compares equal because equality ignores that
    // bit.
    EXPECT_EQ(platform::Shortcut::fromDictionary(d), s);

    struct Case {
        const char* what;
        kit::Dictionary dict;
    };
    // fromDictionary rejects each of these: a missing entry, a key code that is not an integer, a
    // real number for the flags even when it equals 1048576 (0x100000), a negative value, and a
    // key code of 70000.
    const Case bad[] = {
        {"empty (no shortcut)", {}},
        {"no modifierFlags", {{"keyCode", 12}}},
        {"no keyCode", {{"modifierFlags", 0x100000}}},
        {"keyCode as text", {{"keyCode", "12"}, {"modifierFlags", 0x100000}}},
        {"flags as real", {{"keyCode", 12}, {"modifierFlags", 1048576.0}}},
        {"negative keyCode", {{"keyCode", -1}, {"modifierFlags", 0}}},
        {"keyCode too large", {{"keyCode", 70000}, {"modifierFlags", 0}}},
        {"negative flags", {{"keyCode", 12}, {"modifierFlags", -5}}},
    };
    // The case label is streamed into the failure message, so a failing entry names itself.
    for (auto& c : bad) EXPECT_EQ(platform::Shortcut::fromDictionary(c.dict), std::nullopt) << c.what;
}

// ---- Event ----------------------------------------------------------------

TEST(EventTest, IntegerFieldsByNumberReadZeroUntilSet) {
    // A fresh event reads 0 from any integer field until that field is set.
    platform::Event e(platform::EventType::leftMouseUp);
    EXPECT_EQ(e.integerValue(platform::EventField::mouseEventClickState), 0);
    e.setIntegerValue(platform::EventField::mouseEventClickState, 2);
    e.setIntegerValue(platform::EventField::eventTargetUnixProcessID, 812);
    // Setting a field a second time replaces its value rather than adding a second entry.
    e.setIntegerValue(platform::EventField::mouseEventClickState, 3);
    EXPECT_EQ(e.integerValue(platform::EventField::mouseEventClickState), 3);
    EXPECT_EQ(e.integerValue(platform::EventField::eventTargetUnixProcessID), 812);
    // The enumerators carry the raw field numbers that the test pins, so they can be passed
    // through to the system unchanged.
    EXPECT_EQ(static_cast<std::uint32_t>(platform::EventField::eventTargetUnixProcessID), 40u);
    EXPECT_EQ(static_cast<std::uint32_t>(platform::EventField::keyboardEventKeycode), 9u);

    // Equality follows what the fields read: a field set to 0 equals one never
    // set, and the order of setting does not matter.
    platform::Event f(platform::EventType::leftMouseUp);
    f.setIntegerValue(platform::EventField::eventTargetUnixProcessID, 812);
    f.setIntegerValue(platform::EventField::mouseEventClickState, 3);
    f.setIntegerValue(platform::EventField::keyboardEventAutorepeat, 0);
    // The events are equal because the comparison goes by the values the fields read, and an unset
    // field reads 0.
    EXPECT_EQ(e, f);
    // The flags take part in equality, so setting Caps Lock alone makes the events differ.
    f.setFlags(platform::EventFlags::alphaShift);
    EXPECT_NE(e, f);
}

TEST(EventTest, MasksAndRawTypeNumbers) {
    // The expected masks fit one bit per type, 1 shifted left by the type's number: the two
    // left-button types give bits 2 and 4, which together make 6.
    EXPECT_EQ(platform::eventMaskBit(platform::EventType::leftMouseDown) |
                  platform::eventMaskBit(platform::EventType::leftMouseUp),
              6u);
    EXPECT_EQ(platform::eventMaskBit(platform::EventType::keyDown), 0x400u);
    // The tap-disabled types have numbers near 2^32, far past a 64-bit shift. They get no mask bit
    // at all rather than a shift of that size.
    EXPECT_EQ(platform::eventMaskBit(platform::EventType::tapDisabledByTimeout), 0u);
    // maskContains tests the type's own bit, so 6 holds left-button-up but not right-button-down.
    EXPECT_TRUE(platform::maskContains(6, platform::EventType::leftMouseUp));
    EXPECT_FALSE(platform::maskContains(6, platform::EventType::rightMouseDown));
    EXPECT_EQ(static_cast<std::uint32_t>(platform::EventType::tapDisabledByTimeout), 0xFFFFFFFEu);
    EXPECT_EQ(static_cast<std::uint32_t>(platform::EventType::tapDisabledByUserInput), 0xFFFFFFFFu);
    EXPECT_EQ(static_cast<std::uint32_t>(platform::EventType::applicationDefined), 15u);
}

// ---- Accessibility values ---------------------------------------------------

TEST(AXErrorTest, NamesOfEveryCodeAndOfUnknownOnes) {
    // Each error code is checked against its raw number and against the symbolic name the name
    // function returns.
    struct Case {
        platform::AXError e;
        std::int32_t raw;
        const char* name;
    };
    const Case cases[] = {
        {platform::AXError::success, 0, "kAXErrorSuccess"},
        {platform::AXError::failure, -25200, "kAXErrorFailure"},
        {platform::AXError::illegalArgument, -25201, "kAXErrorIllegalArgument"},
        {platform::AXError::invalidUIElement, -25202, "kAXErrorInvalidUIElement"},
        {platform::AXError::invalidUIElementObserver, -25203, "kAXErrorInvalidUIElementObserver"},
        {platform::AXError::cannotComplete, -25204, "kAXErrorCannotComplete"},
        {platform::AXError::attributeUnsupported, -25205, "kAXErrorAttributeUnsupported"},
        {platform::AXError::actionUnsupported, -25206, "kAXErrorActionUnsupported"},
        {platform::AXError::notificationUnsupported, -25207, "kAXErrorNotificationUnsupported"},
        {platform::AXError::notImplemented, -25208, "kAXErrorNotImplemented"},
        {platform::AXError::notificationAlreadyRegistered, -25209, "kAXErrorNotificationAlreadyRegistered"},
        {platform::AXError::notificationNotRegistered, -25210, "kAXErrorNotificationNotRegistered"},
        {platform::AXError::apiDisabled, -25211, "kAXErrorAPIDisabled"},
        {platform::AXError::noValue, -25212, "kAXErrorNoValue"},
        {platform::AXError::parameterizedAttributeUnsupported, -25213, "kAXErrorParameterizedAttributeUnsupported"},
        {platform::AXError::notEnoughPrecision, -25214, "kAXErrorNotEnoughPrecision"},
    };
    for (auto& c : cases) {
        // The cast checks that the enumerator's value is the raw system code, so an error can be
        // passed through or compared without a table.
        EXPECT_EQ(static_cast<std::int32_t>(c.e), c.raw) << c.name;
        EXPECT_EQ(platform::axErrorName(c.e), c.name);
    }
    // A code with no name is printed with its number in parentheses instead of failing or
    // returning an empty string.
    EXPECT_EQ(platform::axErrorName(static_cast<platform::AXError>(-1)), "kAXError(-1)");
}

// AXResult holds a value, no value, or a failure. Only the last counts as failed.
TEST(AXResultTest, NoValueIsNotAFailure) {
    platform::AXResult<std::string> value(std::string("Untitled"));
    EXPECT_TRUE(value.hasValue());
    EXPECT_FALSE(value.failed());
    EXPECT_EQ(*value, "Untitled");

    // success, noValue and attributeUnsupported all collapse to "no value". error() then reports
    // success, so callers can treat a missing or unsupported attribute as absent rather than
    // broken.
    for (auto e : {platform::AXError::success, platform::AXError::noValue, platform::AXError::attributeUnsupported}) {
        platform::AXResult<std::string> none(e);
        EXPECT_FALSE(none.hasValue()) << platform::axErrorName(e);
        EXPECT_FALSE(none.failed()) << platform::axErrorName(e);
        EXPECT_EQ(none.error(), platform::AXError::success);
    }
    // Any other error, such as cannotComplete, is a failure and is kept as given.
    platform::AXResult<std::string> failed(platform::AXError::cannotComplete);
    EXPECT_TRUE(failed.failed());
    EXPECT_FALSE(failed.hasValue());
    EXPECT_EQ(failed.error(), platform::AXError::cannotComplete);
    // valueOr returns the fallback whenever no value is held, whether the result failed or is
    // merely empty.
    EXPECT_EQ(failed.valueOr("x"), "x");

    // Conversion to std::optional keeps the value and turns failure into nullopt, so the error is
    // lost on that path.
    std::optional<std::string> asOptional = value;
    EXPECT_EQ(asOptional, "Untitled");
    std::optional<std::string> fromFailure = failed;
    EXPECT_EQ(fromFailure, std::nullopt);

    // map applies the function only to a held value: "Untitled" gives 8. On a failure the original
    // error passes through untouched.
    auto length = value.map([](const std::string& s) { return s.size(); });
    EXPECT_EQ(*length, 8u);
    EXPECT_EQ(failed.map([](const std::string& s) { return s.size(); }).error(), platform::AXError::cannotComplete);
}

TEST(AXValueTest, TypesStayDistinctAndArraysYieldTheirElements) {
    // AXValue keeps its type in equality, so true, 1 and 1.0 are three different values even
    // though they would compare equal in C++.
    EXPECT_NE(platform::AXValue(true), platform::AXValue(1));
    EXPECT_NE(platform::AXValue(1), platform::AXValue(1.0));
    EXPECT_EQ(platform::AXValue(kit::Point{1, 2}).type(), platform::AXValue::Type::point);
    EXPECT_EQ(platform::AXValue().type(), platform::AXValue::Type::none);
    EXPECT_EQ(platform::AXValue("AXWindow").asString()[0], "AXWindow");

    platform::AXElement a{7}, b{9};
    // elements() keeps only the element entries of a mixed array and drops the string between
    // them.
    platform::AXValue list(platform::AXArray{a, "not an element", b});
    EXPECT_EQ(list.elements(), (std::vector<platform::AXElement>{a, b}));
    EXPECT_EQ(platform::AXValue(std::vector<platform::AXElement>{b}).elements(), std::vector<platform::AXElement>{b});
    // A single element that is not wrapped in an array yields no elements, not a list of one.
    EXPECT_TRUE(platform::AXValue(a).elements().empty());

    // Elements hash and compare by their number, so the second AXElement{7} collapses into a.
    std::unordered_set<platform::AXElement> set{a, b, platform::AXElement{7}};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(a.description(), "AXElement#7");
    // A default-constructed element is null.
    EXPECT_TRUE(platform::AXElement{}.isNull());
}

// ---- The typed element wrapper ------------------------------------------------

class MockAccessibility : public platform::Accessibility {
public:
    // These mocks stand in for the accessibility service that UIElement calls.
    MOCK_METHOD(bool, isProcessTrusted, (bool), (override));
    MOCK_METHOD(std::optional<platform::AXElement>, applicationElement, (pid_t), (override));
    MOCK_METHOD(platform::AXElement, systemWideElement, (), (override));
    MOCK_METHOD(platform::AXResult<platform::AXValue>, attributeValue, (const platform::AXElement&, std::string_view),
                (override));
    MOCK_METHOD(platform::AXResult<platform::AXAttributeMap>, attributeValues,
                (const platform::AXElement&, const std::vector<std::string>&), (override));
    MOCK_METHOD(platform::AXResult<std::vector<std::string>>, attributeNames, (const platform::AXElement&),
                (override));
    MOCK_METHOD(platform::AXResult<bool>, isAttributeSettable, (const platform::AXElement&, std::string_view),
                (override));
    MOCK_METHOD(platform::AXError, setAttributeValue,
                (const platform::AXElement&, std::string_view, const platform::AXValue&), (override));
    MOCK_METHOD(platform::AXResult<std::vector<std::string>>, actionNames, (const platform::AXElement&), (override));
    MOCK_METHOD(platform::AXError, performAction, (const platform::AXElement&, std::string_view), (override));
    MOCK_METHOD(platform::AXResult<platform::AXElement>, elementAtPosition, (const platform::AXElement&, float, float),
                (override));
    MOCK_METHOD(platform::AXResult<pid_t>, pid, (const platform::AXElement&), (override));
    MOCK_METHOD(platform::AXResult<std::shared_ptr<platform::AXObserver>>, createObserver,
                (pid_t, platform::AXObserverCallback), (override));
};

class UIElementTest : public ::testing::Test {
protected:
    // The service is shared, so wrappers made from this element, such as a focused window, point
    // at the same mock.
    std::shared_ptr<MockAccessibility> ax = std::make_shared<MockAccessibility>();
    // The element under test wraps reference 42 over the mock.
    platform::UIElement window{ax, platform::AXElement{42}};

    // answer() fixes what reading one attribute of element 42 returns. WillRepeatedly allows any
    // number of reads, including none.
    void answer(std::string_view attribute, platform::AXResult<platform::AXValue> result) {
        EXPECT_CALL(*ax, attributeValue(platform::AXElement{42}, attribute)).WillRepeatedly(Return(result));
    }
};

TEST_F(UIElementTest, TypedReadsTellValueNoValueAndFailureApart) {
    answer(platform::kAXTitleAttribute, platform::AXValue("Report.txt"));
    // The minimized attribute is answered with the integer 1, to check how typed reads treat a
    // value of the wrong type.
    answer(platform::kAXMinimizedAttribute, platform::AXValue(1));  // an integer, not a boolean
    answer(platform::kAXSubroleAttribute, platform::AXError::noValue);
    answer(platform::kAXPositionAttribute, platform::AXError::cannotComplete);
    answer(platform::kAXFocusedWindowAttribute, platform::AXValue(platform::AXElement{43}));
    answer(platform::kAXWindowsAttribute, platform::AXValue(platform::AXArray{platform::AXElement{42}, 5}));

    std::optional<std::string> title = window.stringAttribute(platform::kAXTitleAttribute);
    EXPECT_EQ(title, "Report.txt");

    // Reading a boolean from an integer value yields "no value" and not a failure, so a wrong type
    // is treated like a missing attribute.
    auto minimized = window.boolAttribute(platform::kAXMinimizedAttribute);
    EXPECT_FALSE(minimized.hasValue());
    EXPECT_FALSE(minimized.failed());
    // The same integer reads as 1 through integerAttribute and as 1.0 through numberAttribute, so
    // numeric reads accept an integer.
    EXPECT_EQ(window.integerAttribute(platform::kAXMinimizedAttribute).valueOr(0), 1);
    EXPECT_EQ(window.numberAttribute(platform::kAXMinimizedAttribute).valueOr(0), 1.0);

    auto subrole = window.subrole();
    EXPECT_FALSE(subrole.hasValue());
    EXPECT_FALSE(subrole.failed());

    // cannotComplete from the service surfaces as a failure carrying that exact error.
    auto position = window.pointAttribute(platform::kAXPositionAttribute);
    EXPECT_TRUE(position.failed());
    EXPECT_EQ(position.error(), platform::AXError::cannotComplete);

    // An element attribute comes back wrapped as a UIElement on the same service as the window.
    auto focused = window.elementAttribute(platform::kAXFocusedWindowAttribute);
    ASSERT_TRUE(focused.hasValue());
    EXPECT_EQ(focused->ref(), platform::AXElement{43});
    EXPECT_EQ(focused->accessibility(), window.accessibility());

    // The array holds element 42 and the integer 5. The integer is dropped, and the element left
    // over equals the window itself.
    auto windows = window.elementsAttribute(platform::kAXWindowsAttribute);
    ASSERT_TRUE(windows.hasValue());
    ASSERT_EQ(windows->size(), 1u);
    EXPECT_EQ((*windows)[0], window);
}

// Equality and hash go by the element reference alone. A wrapper with a null service still equals
// the window, and wrapping element 43 gives a different one.
TEST_F(UIElementTest, EqualityAndHashFollowTheReference) {
    platform::UIElement same(nullptr, platform::AXElement{42});
    EXPECT_EQ(window, same);
    EXPECT_EQ(std::hash<platform::UIElement>{}(window), std::hash<platform::UIElement>{}(same));
    EXPECT_NE(window, window.wrap(platform::AXElement{43}));
}

TEST_F(UIElementTest, NullWrapperFailsWithoutCallingTheService) {
    // A default UIElement has no element. Reads, actions and pid all answer invalidUIElement.
    platform::UIElement none;
    EXPECT_TRUE(none.isNull());
    EXPECT_EQ(none.title().error(), platform::AXError::invalidUIElement);
    EXPECT_EQ(none.performAction(platform::kAXRaiseAction), platform::AXError::invalidUIElement);
    EXPECT_EQ(none.pid().error(), platform::AXError::invalidUIElement);
}

TEST_F(UIElementTest, ApplicationCreationCanFail) {
    EXPECT_CALL(*ax, applicationElement(812)).WillOnce(Return(platform::AXElement{5}));
    EXPECT_CALL(*ax, applicationElement(999)).WillOnce(Return(std::nullopt));
    auto app = platform::UIElement::application(ax, 812);
    ASSERT_TRUE(app.has_value());
    EXPECT_EQ(app->ref(), platform::AXElement{5});
    EXPECT_FALSE(platform::UIElement::application(ax, 999).has_value());
    // A null service gives nullopt rather than a wrapper that would fail on every call.
    EXPECT_FALSE(platform::UIElement::application(nullptr, 812).has_value());
}

// Several attributes are read in one call. The names go to the service as given, and its map comes
// back as is.
TEST_F(UIElementTest, MultipleReadPassesTheNamesAndTheAnswer) {
    platform::AXAttributeMap answerMap{{platform::kAXSizeAttribute, kit::Size{400, 300}}};
    std::vector<std::string> names{platform::kAXPositionAttribute, platform::kAXSizeAttribute};
    EXPECT_CALL(*ax, attributeValues(platform::AXElement{42}, names)).WillOnce(Return(answerMap));
    auto got = window.attributes(names);
    ASSERT_TRUE(got.hasValue());
    // An attribute the service left out of the map is simply absent from the result; the read as a
    // whole still succeeds.
    EXPECT_EQ(got->count(platform::kAXPositionAttribute), 0u);  // missing, not an error
    EXPECT_EQ(*got->at(platform::kAXSizeAttribute).asSize(), (kit::Size{400, 300}));
}

// ---- Other value types ------------------------------------------------------

TEST(WindowInfoTest, DictionaryHasTheListKeysAndANameOnlyWhenThereIsOne) {
    platform::WindowInfo w;
    w.number = 77;
    w.ownerPid = 812;
    w.ownerName = "TextEdit";
    w.layer = 0;
    w.bounds = Rect{10, 20, 300, 200};
    w.isOnScreen = true;
    // The name was never set, so the dictionary has no name key at all.
    kit::Dictionary d = w.dictionary();
    EXPECT_EQ(d.count("kCGWindowName"), 0u);
    EXPECT_EQ(*d.at("kCGWindowNumber").asInteger(), 77);
    EXPECT_EQ(*d.at("kCGWindowOwnerPID").asInteger(), 812);
    EXPECT_EQ(*d.at("kCGWindowIsOnscreen").asBool(), true);
    // The bounds are stored as a nested dictionary of X, Y, Width and Height, each as a double.
    EXPECT_EQ(d.at("kCGWindowBounds"),
              kit::Value(kit::Dictionary{{"X", 10.0}, {"Y", 20.0}, {"Width", 300.0}, {"Height", 200.0}}));
    // Setting the name, even to an empty string, makes the key appear. An empty name is
    // distinguished from no name.
    w.name = "";
    EXPECT_EQ(*w.dictionary().at("kCGWindowName").asString(), "");
}

TEST(ValueTypesTest, VersionsResultsAndScreens) {
    platform::OperatingSystemVersion v{10, 15, 7};
    // isAtLeast compares major and then minor version: 10.15 qualifies and 10.16 does not.
    EXPECT_TRUE(v.isAtLeast(10, 15));
    EXPECT_FALSE(v.isAtLeast(10, 16));
    EXPECT_LT(v, (platform::OperatingSystemVersion{11, 0, 0}));
    EXPECT_EQ(v.toString(), "10.15.7");

    auto ok = platform::Result<int>(3);
    EXPECT_TRUE(ok.ok());
    EXPECT_EQ(*ok, 3);
    // A successful Result reports an empty error string.
    EXPECT_TRUE(ok.error().empty());
    // A failure created with an empty message still reports "failed", so a failure never shows an
    // empty error.
    auto bad = platform::Result<int>::failure("");
    EXPECT_FALSE(bad);
    EXPECT_EQ(bad.error(), "failed");

    // The screen's number is also exposed through deviceDescription under NSScreenNumber.
    platform::Screen s{69732800, Rect{0, 0, 1440, 900}, Rect{0, 0, 1440, 877}, 2, "Built-in"};
    EXPECT_EQ(*s.deviceDescription().at("NSScreenNumber").asInteger(), 69732800);

    // The bundle's name entry holds an integer, not text.
    platform::AppBundle bundle{"/Applications/TextEdit.app", {{"CFBundleIdentifier", "com.example.TextEdit"},
                                                              {"CFBundleName", 5}}};
    EXPECT_EQ(bundle.bundleIdentifier(), "com.example.TextEdit");
    // stringValue yields nullopt for an entry that holds something other than a string.
    EXPECT_EQ(bundle.stringValue("CFBundleName"), std::nullopt);

    platform::Platform p;
    // A default-constructed Platform is not complete.
    EXPECT_FALSE(p.isComplete());
}

}  // namespace
