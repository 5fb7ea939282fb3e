#pragma once
// Reads the text of a rich-text (RTF) document, as the About box's credits
// are stored: the plain text with paragraph and line breaks as line feeds,
// tabs as tabs, escaped characters (\'hh as Windows-1252, \uN with its
// fallback skipped) as UTF-8; the tables (fonts, colours, styles), the
// document information and every "\*" destination are left out. Colours and
// fonts are not kept: whoever shows the text gives it the colour of the
// appearance.
//
// Input is untrusted: at most 1 MiB and 100 nested groups. A document that
// does not start with "{\rtf", whose groups do not balance, or that breaks a
// limit is an error with a description of what is wrong.
#include <optional>
#include <string>
#include <string_view>

namespace tuckaway {

struct RichTextLimits {
    static constexpr std::size_t maxBytes = 1u << 20;
    static constexpr int maxDepth = 100;
};

// The text, or nothing with `error` (when given) set to a description.
std::optional<std::string> readRichText(std::string_view document, std::string* error = nullptr);

}  // namespace tuckaway
