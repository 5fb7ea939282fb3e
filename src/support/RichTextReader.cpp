#include "support/RichTextReader.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

namespace tuckaway {

namespace {

// Encodes one code point as one to four UTF-8 bytes; values above the Unicode range and surrogate
// halves become U+FFFD first. For example 0xE9 is below 0x800, so it takes the two-byte form 0xC3
// 0xA9.
void richTextAppendUtf8(std::string& out, std::uint32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Windows-1252 bytes 0x80 to 0x9F; the rest of the upper half is Latin-1.
std::uint32_t richTextCp1252(unsigned char b) {
    static constexpr std::uint16_t upper[32] = {
        0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
        0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
        0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};
    // The table index is the byte minus 0x80; every byte below 0x80 or from 0xA0 up is returned as
    // its own code point.
    if (b >= 0x80 && b < 0xA0) return upper[b - 0x80];
    return b;
}

// The match is exact, so a longer or shorter word is not treated as a destination.
bool richTextIsDestination(std::string_view word) {
    static constexpr std::string_view skipped[] = {"fonttbl", "colortbl", "stylesheet", "info", "pict",
                                                   "header", "footer", "headerl", "headerr", "footerl",
                                                   "footerr", "object", "listtable", "listoverridetable",
                                                   "expandedcolortbl", "themedata", "xmlnstbl"};
    for (auto s : skipped)
        if (s == word) return true;
    return false;
}

// Returns -1 for a non-digit so the \' escape can report it.
int richTextHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// plain() means the text needs no run, which keeps text in the default style out of the run list.
struct RichTextStyle {
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::optional<double> pointSize;
    bool plain() const { return !bold && !italic && !underline && !pointSize; }
    friend bool operator==(const RichTextStyle&, const RichTextStyle&) = default;
};

// One entry per open brace; children copy skipping, so it covers every group nested inside.
struct RichTextGroup {
    bool skipping = false;
    int unicodeSkip = 1;  // \ucN: characters that stand in for each \uN
    RichTextStyle style;
};

// The text being read and its runs: whatever is appended takes the style in
// force, a run growing while the style stays.
class RichTextOutput {
public:
    std::string text;
    std::vector<kit::TextRun> runs;

    // Empty pieces change nothing. A styled piece extends the last run only when that run ends
    // exactly where the piece starts and has the same style: bold "ab" at 0 then bold "c" at 2
    // gives one run {0, 3}, while plain text between them starts a new run.
    void append(const RichTextStyle& style, const std::string& piece) {
        if (piece.empty()) return;
        const std::size_t at = text.size();
        text += piece;
        if (style.plain()) return;
        if (!runs.empty() && runs.back().start + runs.back().length == at && sameStyle(runs.back(), style)) {
            runs.back().length += piece.size();
            return;
        }
        runs.push_back({at, piece.size(), style.bold, style.italic, style.underline, style.pointSize});
    }
    // Cuts the text (and its runs) to `size` bytes.
    void truncate(std::size_t size) {
        // Runs that start at or past the new end are dropped and the last remaining one is
        // clipped, so runs stay inside the text.
        text.resize(size);
        while (!runs.empty() && runs.back().start >= size) runs.pop_back();
        if (!runs.empty()) runs.back().length = std::min(runs.back().length, size - runs.back().start);
    }

private:
    static bool sameStyle(const kit::TextRun& run, const RichTextStyle& style) {
        return run.bold == style.bold && run.italic == style.italic && run.underline == style.underline &&
               run.pointSize == style.pointSize;
    }
};

std::string richTextUtf8(std::uint32_t c) {
    std::string out;
    richTextAppendUtf8(out, c);
    return out;
}

}  // namespace

// The runs are discarded; failure and its message come unchanged from the attributed reader.
std::optional<std::string> readRichText(std::string_view document, std::string* error) {
    auto read = readAttributedRichText(document, error);
    if (!read) return std::nullopt;
    return std::move(read->text);
}

std::optional<RichText> readAttributedRichText(std::string_view doc, std::string* error) {
    auto fail = [&](std::string message) -> std::optional<RichText> {
        if (error) *error = std::move(message);
        return std::nullopt;
    };
    // The size limit is checked before any parsing; leading whitespace is then allowed before the
    // required "{\rtf".
    if (doc.size() > RichTextLimits::maxBytes) return fail("the document is larger than 1 MiB");
    std::size_t i = 0;
    while (i < doc.size() && std::isspace(static_cast<unsigned char>(doc[i]))) ++i;
    if (doc.substr(i, 5) != "{\\rtf") return fail("the document does not start with {\\rtf");

    RichTextOutput out;
    std::vector<RichTextGroup> groups;
    auto style = [&groups]() -> const RichTextStyle& { return groups.back().style; };
    int pendingSkip = 0;  // fallback characters still to skip after \uN
    bool ended = false;
    while (i < doc.size() && !ended) {
        const char c = doc[i];
        const bool skipping = !groups.empty() && groups.back().skipping;
        if (c == '{') {
            if (static_cast<int>(groups.size()) >= RichTextLimits::maxDepth)
                return fail("groups are nested deeper than " + std::to_string(RichTextLimits::maxDepth));
            groups.push_back(groups.empty() ? RichTextGroup{} : groups.back());
            pendingSkip = 0;
            ++i;
            // A "\*" destination, or a known one, is skipped whole.
            if (doc.substr(i, 2) == "\\*") groups.back().skipping = true;
            continue;
        }
        if (c == '}') {
            if (groups.empty()) return fail("a group closes that was not opened (byte " + std::to_string(i) + ")");
            groups.pop_back();
            pendingSkip = 0;
            ++i;
            // Closing the outermost group stops reading; bytes after it are ignored, not reported.
            if (groups.empty()) ended = true;
            continue;
        }
        if (groups.empty()) return fail("text outside the document's group (byte " + std::to_string(i) + ")");
        // Raw line breaks are source formatting only; text line feeds come from \par and the like.
        if (c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        if (c != '\\') {
            ++i;
            if (skipping) continue;
            if (pendingSkip > 0) {
                --pendingSkip;
                continue;
            }
            out.append(style(), std::string(1, c));
            continue;
        }
        // A control word or symbol.
        ++i;
        if (i >= doc.size()) return fail("the document ends inside a control word");
        const char s = doc[i];
        // A non-letter after the backslash is a control symbol; symbols other than \', escaped
        // braces and backslash, \~, \_ and an escaped line break are consumed and produce nothing.
        if (!std::isalpha(static_cast<unsigned char>(s))) {
            ++i;
            if (s == '\'') {
                if (i + 2 > doc.size()) return fail("the document ends inside a \\' escape");
                const int hi = richTextHex(doc[i]), lo = richTextHex(doc[i + 1]);
                if (hi < 0 || lo < 0) return fail("a \\' escape without two hexadecimal digits (byte " + std::to_string(i) + ")");
                i += 2;
                if (skipping) continue;
                if (pendingSkip > 0) {
                    --pendingSkip;
                    continue;
                }
                out.append(style(), richTextUtf8(richTextCp1252(static_cast<unsigned char>(hi * 16 + lo))));
                continue;
            }
            if (skipping) continue;
            if (s == '\\' || s == '{' || s == '}') out.append(style(), std::string(1, s));
            else if (s == '~') out.append(style(), richTextUtf8(0xA0));
            else if (s == '_') out.append(style(), richTextUtf8(0x2011));
            else if (s == '\n' || s == '\r') out.append(style(), "\n");
            continue;
        }
        // A word is at most 32 letters; an optional parameter of up to ten digits, with a leading
        // minus, follows it.
        const std::size_t wordStart = i;
        while (i < doc.size() && std::isalpha(static_cast<unsigned char>(doc[i])) && i - wordStart < 32) ++i;
        const std::string_view word = doc.substr(wordStart, i - wordStart);
        std::optional<long> param;
        if (i < doc.size() && (doc[i] == '-' || std::isdigit(static_cast<unsigned char>(doc[i])))) {
            const bool negative = doc[i] == '-';
            if (negative) ++i;
            long value = 0;
            std::size_t digits = 0;
            while (i < doc.size() && std::isdigit(static_cast<unsigned char>(doc[i])) && digits < 10) {
                value = value * 10 + (doc[i] - '0');
                ++i;
                ++digits;
            }
            param = negative ? -value : value;
        }
        if (i < doc.size() && doc[i] == ' ') ++i;  // the delimiter belongs to the word
        // A known destination name turns skipping on for the rest of its group wherever in the
        // group it appears.
        if (richTextIsDestination(word)) groups.back().skipping = true;
        if (groups.back().skipping) continue;
        auto& current = groups.back().style;
        // Break words each become one line feed. Style words change only the current group's
        // style; a word without a parameter, such as \b, turns the style on and \b0 turns it off.
        if (word == "par" || word == "line" || word == "sect" || word == "page") {
            out.append(style(), "\n");
        } else if (word == "tab") {
            out.append(style(), "\t");
        } else if (word == "b") {
            current.bold = param.value_or(1) != 0;
        } else if (word == "i") {
            current.italic = param.value_or(1) != 0;
        } else if (word == "ul") {
            current.underline = param.value_or(1) != 0;
        } else if (word == "ulnone") {
            current.underline = false;
        } else if (word == "fs") {
            // Half points; the default size (24, twelve points) is no style.
            const long half = param.value_or(24);
            // Example: \fs28 gives 14 points; 24, zero, negative or above 2000 leaves the text
            // with no size.
            if (half == 24 || half <= 0 || half > 2000) current.pointSize.reset();
            else current.pointSize = static_cast<double>(half) / 2;
        } else if (word == "plain") {
            current = RichTextStyle{};
        } else if (word == "uc" && param) {
            groups.back().unicodeSkip = static_cast<int>(std::clamp(*param, 0L, 8L));
        } else if (word == "u" && param) {
            long code = *param;
            if (code < 0) code += 65536;
            out.append(style(), richTextUtf8(static_cast<std::uint32_t>(std::clamp(code, 0L, 0x10FFFFL))));
            pendingSkip = groups.back().unicodeSkip;
        } else if (word == "emdash") {
            out.append(style(), richTextUtf8(0x2014));
        } else if (word == "endash") {
            out.append(style(), richTextUtf8(0x2013));
        } else if (word == "bullet") {
            out.append(style(), richTextUtf8(0x2022));
        } else if (word == "lquote" || word == "rquote") {
            out.append(style(), richTextUtf8(word == "lquote" ? 0x2018 : 0x2019));
        } else if (word == "ldblquote" || word == "rdblquote") {
            out.append(style(), richTextUtf8(word == "ldblquote" ? 0x201C : 0x201D));
        }
    }
    // Unbalanced braces at the end are an error even when text was read.
    if (!groups.empty()) return fail("the document ends with " + std::to_string(groups.size()) + " group(s) open");
    // One line feed at the end at most.
    std::size_t size = out.text.size();
    while (size > 1 && out.text[size - 1] == '\n' && out.text[size - 2] == '\n') --size;
    // For example "ab\n\n\n" ends at size 3, keeping "ab\n", and truncate clips the runs to match.
    out.truncate(size);
    return RichText{std::move(out.text), std::move(out.runs)};
}

}  // namespace tuckaway
