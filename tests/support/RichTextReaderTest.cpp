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
