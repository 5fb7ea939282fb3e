#pragma once
// Reads the text of a rich-text (RTF) document, as the About box's credits
// are stored: the plain text with paragraph and line breaks as line feeds,
// tabs as tabs, escaped characters (\'hh as Windows-1252, \uN with its
// fallback skipped) as UTF-8; the tables (fonts, colours, styles), the
// document information and every "\*" destination are left out. The
// character styles come with the text as runs: bold (\b, \b0), italic (\i,
// \i0), underline (\ul, \ul0, \ulnone) and the point size (\fsN, in half
// points), each kept within its group and reset by \plain. Colours and font
// families are not kept: whoever shows the text gives it the colour of the
// appearance and its own font.
//
// Input is untrusted: at most 1 MiB and 100 nested groups. A document that
// does not start with "{\rtf", whose groups do not balance, or that breaks a
// limit is an error with a description of what is wrong.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/TextLayout.h"

namespace tuckaway {

struct RichTextLimits {
    static constexpr std::size_t maxBytes = 1u << 20;
    static constexpr int maxDepth = 100;
};

struct RichText {
    std::string text;
    // Only the stretches that carry a style, in order, not overlapping.
    std::vector<kit::TextRun> runs;
};

// The text with its runs, or nothing with `error` (when given) set to a
// description.
std::optional<RichText> readAttributedRichText(std::string_view document, std::string* error = nullptr);
// The text alone.
std::optional<std::string> readRichText(std::string_view document, std::string* error = nullptr);

}  // namespace tuckaway
