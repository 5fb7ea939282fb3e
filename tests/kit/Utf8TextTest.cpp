/*
 * Tests two kit text helpers. utf8Repaired swaps each invalid UTF-8 sequence for a replacement
 * sequence. utf8Excerpt turns arbitrary bytes into one short, valid line that ends in an ellipsis
 * when it is cut.
 */
#include "kit/Utf8Text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8Text, RepairedReplacesEachBadSequence) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"caf\xC3\xA9", "caf\xC3\xA9"},
        {"a\xFF" "b", "a\xEF\xBF\xBD" "b"},
        {"\xC3", "\xEF\xBF\xBD"},                           // cut short
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},           // overlong
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // a surrogate
        {"\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
    };
    // One replacement is written per rejected byte: the overlong pair gives two, the surrogate
    // three and the value above U+10FFFF four. The cut-short lead byte gives one.
    for (const auto& c : cases) EXPECT_EQ(kit::utf8Repaired(c.in), c.out) << c.in;
}

TEST(Utf8Text, ExcerptIsShortValidAndOnOneLine) {
    const struct {
        std::string in;
        std::size_t max;
        std::string out;
    } cases[] = {
        {"554 No service", 20, "554 No service"},
        {"  250-one\r\n250 two\r\n", 40, "250-one 250 two"},
        {"a\tb\x07\x7F" "c", 10, "a b c"},
        {"abcdefghij", 10, "abcdefghij"},
        {"abcdefghijk", 10, "abcdefghi\u2026"},
        {"abcd efghijk", 5, "abcd\u2026"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\u2026"},
        {"x\xFFy", 5, "x\xEF\xBF\xBDy"},
        {"\xC2\x85next", 10, "next"},  // a C1 control (NEL)
        {"", 5, ""},
    };
    // Runs of spaces, line breaks and control characters collapse to one space and both ends are
    // trimmed. The limit counts characters, not bytes, and the ellipsis takes one of them, so
    // eleven letters at a maximum of 10 keep nine.
    for (const auto& c : cases) EXPECT_EQ(kit::utf8Excerpt(c.in, c.max), c.out) << c.in;

    // A reply of ten million bytes gives a line of at most 120 characters.
    const std::string huge(10'000'000, 'x');
    const std::string excerpt = kit::utf8Excerpt(huge, 120);
    EXPECT_EQ(excerpt, std::string(119, 'x') + "\u2026");
}

}  // namespace
