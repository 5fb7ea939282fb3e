#pragma once
// The readable text of an HTML page, taken with libxml2's HTML parser: the
// body's text with paragraphs, headings, list items and table rows on lines
// of their own (blank lines between paragraphs), list items bulleted, white
// space collapsed outside <pre>; scripts, styles and the head left out.
// Links become their text; nothing is fetched. Bounded input (4 MiB); the
// text is valid UTF-8 whatever the page holds. Any thread.

#include <string>
#include <string_view>

namespace tuckaway {

struct HtmlText {
    std::string title;  // the <title>, trimmed
    std::string text;
};

HtmlText textFromHtml(std::string_view html);

}  // namespace tuckaway
