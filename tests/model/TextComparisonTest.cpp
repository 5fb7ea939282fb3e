#include "model/TextComparison.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tuckaway::composedSortKey;
using tuckaway::containsIgnoringCaseAndDiacritics;
using tuckaway::equalsIgnoringCaseAndDiacritics;

TEST(TextComparisonTest, SortKeysAreComposedAndOptionallyLowerCased) {
    const std::string decomposed = "e\xCC\x81t\xC3\xA9";  // e + combining acute, then precomposed é
    EXPECT_EQ(composedSortKey(decomposed, false), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(composedSortKey("\xC3\x89T\xC3\x89", true), "\xC3\xA9t\xC3\xA9");
    EXPECT_EQ(composedSortKey("Zed", false), "Zed");
    // Scalar-value order, no locale: capitals before small letters, "é"
    // (U+00E9) after "z".
    EXPECT_LT(composedSortKey("Zed", false), composedSortKey("alpha", false));
    EXPECT_LT(composedSortKey("zebra", true), composedSortKey("\xC3\xA9t\xC3\xA9", true));
    EXPECT_LT(composedSortKey("app", true), composedSortKey("apple", true));
    // A character beyond the Basic Multilingual Plane sorts by its scalar
    // value (after U+FFFD), not by UTF-16 units.
    EXPECT_LT(composedSortKey("\xEF\xBF\xBD", false), composedSortKey("\xF0\x9F\x98\x80", false));
}

TEST(TextComparisonTest, SearchIgnoresCaseAndDiacritics) {
    struct Case {
        const char* text;
        const char* part;
        bool contains;
    };
    const std::vector<Case> cases{
        {"Mail", "mail", true},           {"MailMate", "MAIL", true},     {"Caf\xC3\xA9", "cafe", true},
        {"Cafe", "caf\xC3\xA9", true},    {"Cafe\xCC\x81", "CAF\xC3\x89", true}, {"Notes", "mail", false},
        {"Stra\xC3\x9F" "e", "STRASSE", true}, {"Mail", "", true},         {"", "x", false},
    };
    for (auto& c : cases)
        EXPECT_EQ(containsIgnoringCaseAndDiacritics(c.text, c.part), c.contains) << c.text << " / " << c.part;
    EXPECT_TRUE(equalsIgnoringCaseAndDiacritics("R\xC3\xA9sum\xC3\xA9", "resume"));
    EXPECT_FALSE(equalsIgnoringCaseAndDiacritics("Mail", "MailMate"));
    EXPECT_FALSE(equalsIgnoringCaseAndDiacritics("Mail\xFF", "Mail"));  // invalid UTF-8 is no wildcard
}

}  // namespace
