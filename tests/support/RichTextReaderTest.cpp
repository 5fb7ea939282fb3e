// Reading the credits' rich text: the text without its tables and hidden
// destinations, escapes decoded; damaged documents refused with a reason.

#include <gtest/gtest.h>

#include "support/RichTextReader.h"

namespace supporttest {
namespace {

using tuckaway::readRichText;

TEST(RichTextReaderTest, TheTextComesWithoutTablesAndWithItsEscapesDecoded) {
    struct Case {
        const char* document;
        const char* text;
    };
    const Case cases[] = {
        {R"({\rtf1\ansi Hello})", "Hello"},
        {R"({\rtf1{\fonttbl\f0 Helvetica;}{\colortbl;\red255\green0\blue0;}\cf1 Red\par Blue})", "Red\nBlue"},
        {R"({\rtf1{\*\expandedcolortbl;;}A\tab B\line C})", "A\tB\nC"},
        {R"({\rtf1 \{braces\} and a \\ backslash})", "{braces} and a \\ backslash"},
        // Windows-1252: 0x96 is an en dash, 0xE9 an e with acute.
        {R"({\rtf1 ideas \'96 caf\'e9})", "ideas \u2013 caf\u00e9"},
        // \uN with one fallback character skipped; negative N counts from 65536.
        {R"({\rtf1 a\u8212?b \u-3913?c})", "a\u2014b \uf0b7c"},
        {R"({\rtf1\uc2 x\u233 XXy})", "x\u00e9y"},
        {"{\\rtf1 one\\\ntwo}", "one\ntwo"},
        {"{\\rtf1 line\r\nbreaks in the source}", "linebreaks in the source"},
    };
    for (const auto& c : cases) {
        std::string error;
        auto text = readRichText(c.document, &error);
        ASSERT_TRUE(text) << c.document << ": " << error;
        EXPECT_EQ(*text, c.text) << c.document;
    }
}

// Character styles come as runs over the bytes of the text: switched on and
// off by their words, kept within their group, reset by \plain; the default
// twelve points is no size of its own.
TEST(RichTextReaderTest, CharacterStylesComeAsRunsOverTheText) {
    using Run = kit::TextRun;
    struct Case {
        const char* document;
        const char* text;
        std::vector<Run> runs;
    };
    const Case cases[] = {
        {R"({\rtf1 plain})", "plain", {}},
        {R"({\rtf1\b Bold\b0  then plain})", "Bold then plain", {{0, 4, true}}},
        {R"({\rtf1 a{\i italic}b})", "aitalicb", {{1, 6, false, true}}},
        {R"({\rtf1\ul under\ulnone  x\ul0 y})", "under xy", {{0, 5, false, false, true}}},
        {R"({\rtf1\fs36 Big\fs24  normal})", "Big normal", {{0, 3, false, false, false, 18.0}}},
        {R"({\rtf1\b\i both\plain  none})", "both none", {{0, 4, true, true}}},
        // A style spans escapes: "caf", then the two bytes of the e with acute.
        {R"({\rtf1\b caf\'e9\b0 !})", "caf\u00e9!", {{0, 5, true}}},
        // Only trailing empty lines go; a run into them is cut.
        {"{\\rtf1\\b Title\\par\\par\\par}", "Title\n", {{0, 6, true}}},
    };
    for (const auto& c : cases) {
        std::string error;
        auto read = tuckaway::readAttributedRichText(c.document, &error);
        ASSERT_TRUE(read) << c.document << ": " << error;
        EXPECT_EQ(read->text, c.text) << c.document;
        EXPECT_EQ(read->runs, c.runs) << c.document;
    }

    // Credits as they are written: the heading is bold, the line under it not.
    const char* credits = "{\\rtf1\\ansi{\\fonttbl\\f0\\fswiss Helvetica;\\f1\\fswiss Helvetica-Bold;}"
                          "\\f1\\b\\fs24 \\cf2 Design and Engineering\\\n\\f0\\b0 \\cf3 The team\\\n}";
    auto read = tuckaway::readAttributedRichText(credits);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->text, "Design and Engineering\nThe team\n");
    EXPECT_EQ(read->runs, (std::vector<Run>{{0, 23, true}}));
}

TEST(RichTextReaderTest, DamagedDocumentsAreRefusedWithTheReason) {
    struct Case {
        std::string document;
        const char* reason;
    };
    const Case cases[] = {
        {"Just plain text", "does not start with {\\rtf"},
        {"", "does not start with {\\rtf"},
        {"{\\rtf1 open {group", "2 group(s) open"},
        {"{\\rtf1 closed}}", ""},  // text after the document's group is not read
        {"{\\rtf1 x\\'9", "ends inside a \\' escape"},
        {"{\\rtf1 x\\'zz}", "without two hexadecimal digits"},
        {"{\\rtf1 x\\", "ends inside a control word"},
        {"{\\rtf1 " + std::string(200, '{') + std::string(200, '}') + "}", "nested deeper than 100"},
        {"{\\rtf1 " + std::string((1u << 20) + 1, 'a') + "}", "larger than 1 MiB"},
    };
    for (const auto& c : cases) {
        std::string error;
        auto text = readRichText(c.document, &error);
        if (std::string(c.reason).empty()) {
            EXPECT_TRUE(text) << error;
            continue;
        }
        EXPECT_FALSE(text) << c.document.substr(0, 40);
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace supporttest
