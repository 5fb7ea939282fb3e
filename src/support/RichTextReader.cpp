#include "support/RichTextReader.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

namespace tuckaway {

namespace {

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
    if (b >= 0x80 && b < 0xA0) return upper[b - 0x80];
    return b;
}

bool richTextIsDestination(std::string_view word) {
    static constexpr std::string_view skipped[] = {"fonttbl", "colortbl", "stylesheet", "info", "pict",
                                                   "header", "footer", "headerl", "headerr", "footerl",
                                                   "footerr", "object", "listtable", "listoverridetable",
                                                   "expandedcolortbl", "themedata", "xmlnstbl"};
    for (auto s : skipped)
        if (s == word) return true;
    return false;
}

int richTextHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

struct RichTextGroup {
    bool skipping = false;
    int unicodeSkip = 1;  // \ucN: characters that stand in for each \uN
};

}  // namespace

std::optional<std::string> readRichText(std::string_view doc, std::string* error) {
    auto fail = [&](std::string message) -> std::optional<std::string> {
        if (error) *error = std::move(message);
        return std::nullopt;
    };
    if (doc.size() > RichTextLimits::maxBytes) return fail("the document is larger than 1 MiB");
    std::size_t i = 0;
    while (i < doc.size() && std::isspace(static_cast<unsigned char>(doc[i]))) ++i;
    if (doc.substr(i, 5) != "{\\rtf") return fail("the document does not start with {\\rtf");

    std::string out;
    std::vector<RichTextGroup> groups;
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
            if (groups.empty()) ended = true;
            continue;
        }
        if (groups.empty()) return fail("text outside the document's group (byte " + std::to_string(i) + ")");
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
            out += c;
            continue;
        }
        // A control word or symbol.
        ++i;
        if (i >= doc.size()) return fail("the document ends inside a control word");
        const char s = doc[i];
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
                richTextAppendUtf8(out, richTextCp1252(static_cast<unsigned char>(hi * 16 + lo)));
                continue;
            }
            if (skipping) continue;
            if (s == '\\' || s == '{' || s == '}') out += s;
            else if (s == '~') richTextAppendUtf8(out, 0xA0);
            else if (s == '_') richTextAppendUtf8(out, 0x2011);
            else if (s == '\n' || s == '\r') out += '\n';
            continue;
        }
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
        if (richTextIsDestination(word)) groups.back().skipping = true;
        if (groups.back().skipping) continue;
        if (word == "par" || word == "line" || word == "sect" || word == "page") {
            out += '\n';
        } else if (word == "tab") {
            out += '\t';
        } else if (word == "uc" && param) {
            groups.back().unicodeSkip = static_cast<int>(std::clamp(*param, 0L, 8L));
        } else if (word == "u" && param) {
            long code = *param;
            if (code < 0) code += 65536;
            richTextAppendUtf8(out, static_cast<std::uint32_t>(std::clamp(code, 0L, 0x10FFFFL)));
            pendingSkip = groups.back().unicodeSkip;
        } else if (word == "emdash") {
            richTextAppendUtf8(out, 0x2014);
        } else if (word == "endash") {
            richTextAppendUtf8(out, 0x2013);
        } else if (word == "bullet") {
            richTextAppendUtf8(out, 0x2022);
        } else if (word == "lquote" || word == "rquote") {
            richTextAppendUtf8(out, word == "lquote" ? 0x2018 : 0x2019);
        } else if (word == "ldblquote" || word == "rdblquote") {
            richTextAppendUtf8(out, word == "ldblquote" ? 0x201C : 0x201D);
        }
    }
    if (!groups.empty()) return fail("the document ends with " + std::to_string(groups.size()) + " group(s) open");
    // One line feed at the end at most.
    while (out.size() > 1 && out.back() == '\n' && out[out.size() - 2] == '\n') out.pop_back();
    return out;
}

}  // namespace tuckaway
