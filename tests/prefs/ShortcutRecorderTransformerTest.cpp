// The transformer between a stored shortcut dictionary and a shortcut
// recorder's value, and the Applications pane's pure rules: the title-bar
// height check and the path a row shows.

#include <gtest/gtest.h>

#include <any>
#include <string>

#include "kit/Value.h"
#include "prefs/PrefsAppsViewController.h"
#include "prefs/ShortcutRecorderTransformer.h"
#include "ui/TextField.h"

namespace {

using kit::Dictionary;
using kit::Value;
using tuckaway::PrefsAppsViewController;
using tuckaway::ShortcutRecorderTransformer;

// Builds the dictionary a stored shortcut has, with exactly a key code and modifier flags.
Dictionary shortcut(std::int64_t keyCode, std::int64_t flags) {
    return Dictionary{{"keyCode", keyCode}, {"modifierFlags", flags}};
}

TEST(ShortcutRecorderTransformerTest, StoredValuesThatAreNoShortcutGiveNone) {
    ShortcutRecorderTransformer t;
    struct Case {
        const char* what;
        std::any stored;
    };
    // Each case must be refused: something that is no Value, a value that is no dictionary, a
    // dictionary lacking one of the two entries, an entry of the wrong kind, or a negative number.
    const Case cases[] = {
        {"nothing", std::any()},
        {"null", std::any(Value())},
        {"a text", std::any(Value(std::string("cmd+q")))},
        {"a number", std::any(Value(std::int64_t(12)))},
        {"an array", std::any(Value(kit::Array{std::int64_t(12), std::int64_t(0x100000)}))},
        {"an empty dictionary", std::any(Dictionary{})},
        {"no flags", std::any(Dictionary{{"keyCode", std::int64_t(12)}})},
        {"no key code", std::any(Dictionary{{"modifierFlags", std::int64_t(0x100000)}})},
        {"a key code as text", std::any(Dictionary{{"keyCode", std::string("12")}, {"modifierFlags", std::int64_t(0)}})},
        {"negative flags", std::any(shortcut(12, -1))},
        {"a negative key code", std::any(shortcut(-3, 0x100000))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A refused value gives an empty std::any, not an empty dictionary.
        EXPECT_FALSE(t.transformedValue(c.stored).has_value());
    }
}

// Forward and back again: the extra entry is dropped on the way in, and the reverse gives a
// dictionary of just keyCode and modifierFlags with the same numbers.
TEST(ShortcutRecorderTransformerTest, AShortcutGoesBothWaysAsExactlyItsTwoEntries) {
    ShortcutRecorderTransformer t;
    // Option-Command-R, stored as a Value with an extra entry that is dropped.
    Dictionary stored = shortcut(15, 0x180000);
    stored["extra"] = Value(true);
    auto shown = kit::valueFromAny(t.transformedValue(std::any(Value(stored))));
    EXPECT_EQ(shown, Value(shortcut(15, 0x180000)));

    auto back = kit::valueFromAny(t.reverseTransformedValue(std::any(shown)));
    EXPECT_EQ(back, Value(shortcut(15, 0x180000)));
    ASSERT_TRUE(back.asDictionary());
    EXPECT_EQ(back.asDictionary()->size(), 2u);
}

TEST(ShortcutRecorderTransformerTest, NoShortcutIsStoredAsAnEmptyDictionary) {
    ShortcutRecorderTransformer t;
    EXPECT_TRUE(t.allowsReverseTransformation());
    // Anything that is not a shortcut, whether nothing, null, a text or an empty dictionary, is
    // turned back into an empty dictionary rather than null.
    for (const std::any& none : {std::any(), std::any(Value()), std::any(Value(std::string("x"))), std::any(Dictionary{})}) {
        auto back = kit::valueFromAny(t.reverseTransformedValue(none));
        EXPECT_EQ(back, Value(Dictionary{}));
    }
}

TEST(AppsPaneRulesTest, TheTitleBarHeightFieldTakesWholeNumbersFrom10To100) {
    struct Case {
        const char* text;
        bool valid;
    };
    // Only whole numbers from 10 through 100 pass, with 9 and 101 testing both ends. Empty text,
    // letters, a fraction, a negative number and a twenty-digit number beyond a 64-bit integer all
    // fail.
    const Case cases[] = {{"10", true}, {"100", true}, {"27", true},   {"9", false},  {"101", false},
                          {"", false},  {"1a", false}, {"12.5", false}, {"-20", false}, {"99999999999999999999", false}};
    // A refused entry turns the field this translucent red, and an accepted one leaves it the
    // control background colour.
    const kit::Color red(1.0, 0, 0, 0.2);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        kit::TextField field({0, 0, 60, 22}, c.text);
        // The check goes by the field's tag, so the title-bar tag is set before calling it.
        field.setTag(PrefsAppsViewController::kTitlebarHeightTag);
        EXPECT_EQ(PrefsAppsViewController::checkTitlebarHeight(field), c.valid);
        EXPECT_EQ(field.backgroundColor(), c.valid ? kit::Color::controlBackground() : red);
    }
    // Another field is never valid, and never red.
    kit::TextField other({0, 0, 60, 22}, "20");
    other.setTag(7);
    EXPECT_FALSE(PrefsAppsViewController::checkTitlebarHeight(other));
    EXPECT_EQ(other.backgroundColor(), kit::Color::controlBackground());
}

TEST(AppsPaneRulesTest, ARowShowsThePathWithoutItsExtension) {
    const std::pair<const char*, const char*> cases[] = {
        {"/Applications/TextEdit.app", "/Applications/TextEdit"},
        {"/Applications/Tuck.away.app", "/Applications/Tuck.away"},
        {"/Applications/Tools", "/Applications/Tools"},
        {"/Volumes/a.b/Tools", "/Volumes/a.b/Tools"},
        {"", "<Unknown>"},
    };
    // Only a final .app is dropped; dots elsewhere in a file or folder name stay, and an empty
    // path shows <Unknown>.
    for (const auto& [path, shown] : cases) EXPECT_EQ(PrefsAppsViewController::displayPath(path), shown) << path;
}

}  // namespace
