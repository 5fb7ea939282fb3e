/*
 * Reads one line of the command language. checkLine() rejects the line as a whole on length,
 * control characters or bad UTF-8. next() then cuts one blank-separated token at a time, handling
 * quotes and escapes, and split() chains it over the line. quote() works the other way: it writes
 * text so that next() reads it back as a single token with the same text.
 */
#include "driver/CommandLexer.h"

namespace driver {

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Length of the UTF-8 sequence starting at text[i], 0 when it is malformed
// (overlong forms, surrogates and values beyond U+10FFFF included).
std::size_t utf8Length(std::string_view text, std::size_t i) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    // Bytes below 0x80 are ASCII and one byte long. A lead byte of the wrong form, such as a stray
    // continuation byte, returns 0.
    unsigned char c = byte(i);
    if (c < 0x80) return 1;
    std::size_t n;
    std::uint32_t cp;
    if ((c & 0xE0) == 0xC0) n = 2, cp = c & 0x1F;
    else if ((c & 0xF0) == 0xE0) n = 3, cp = c & 0x0F;
    else if ((c & 0xF8) == 0xF0) n = 4, cp = c & 0x07;
    else return 0;
    // A sequence cut off by the end of the line is malformed.
    if (i + n > text.size()) return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (byte(i + k) & 0x3F);
    }
    // This holds the smallest code point allowed for each length, so shorter forms are rejected.
    // For example, C3 A9 builds cp 0xE9, which is at least 0x80, so the length is 2. C0 80 builds
    // 0, so it returns 0.
    static constexpr std::uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return n;
}

}  // namespace

platform::Result<bool> CommandLexer::checkLine(std::string_view line) {
    using R = platform::Result<bool>;
    // Columns in the messages count bytes from 1, not characters.
    if (line.size() > kMaxLineLength)
        return R::failure("line too long (more than " + std::to_string(kMaxLineLength) + " bytes)");
    for (std::size_t i = 0; i < line.size();) {
        auto c = static_cast<unsigned char>(line[i]);
        // Tab is the only control character allowed, because the lexer treats it as a blank.
        if (c < 0x20 && c != '\t') return R::failure("control character at column " + std::to_string(i + 1));
        if (c == 0x7F) return R::failure("control character at column " + std::to_string(i + 1));
        auto n = utf8Length(line, i);
        if (n == 0) return R::failure("invalid UTF-8 at column " + std::to_string(i + 1));
        i += n;
    }
    return true;
}

platform::Result<std::optional<Token>> CommandLexer::next(std::string_view line, std::size_t from) {
    using R = platform::Result<std::optional<Token>>;
    // Leading blanks are skipped. A line that holds nothing more gives an empty optional, not a
    // failure.
    std::size_t i = from;
    while (i < line.size() && isBlank(line[i])) ++i;
    if (i >= line.size()) return std::optional<Token>();
    Token token;
    token.begin = i;
    bool inQuotes = false;
    std::size_t quoteStart = 0;
    // A token ends only at an unquoted blank. Quotes toggle anywhere, so a"b c"d is one token with
    // the text ab cd.
    while (i < line.size() && (inQuotes || !isBlank(line[i]))) {
        char c = line[i];
        if (c == '"') {
            inQuotes = !inQuotes;
            // This records the latest quote. When a quote is left unterminated, the last toggle
            // was the one that opened it, so that is the column reported.
            quoteStart = i;
            ++i;
            continue;
        }
        // Escapes are read only inside quotes. A trailing backslash inside quotes is reported as
        // an unterminated quote.
        if (inQuotes && c == '\\') {
            if (i + 1 >= line.size()) return R::failure("unterminated quote at column " + std::to_string(quoteStart + 1));
            char e = line[i + 1];
            char out;
            switch (e) {
            case '"': out = '"'; break;
            case '\\': out = '\\'; break;
            case 'n': out = '\n'; break;
            case 't': out = '\t'; break;
            default:
                // A non-ASCII or blank escape character is left out of the message, which avoids
                // printing part of a UTF-8 sequence or an invisible blank.
                if (static_cast<unsigned char>(e) >= 0x80 || e == ' ')
                    return R::failure("unknown escape at column " + std::to_string(i + 1) + " (use \\\" \\\\ \\n or \\t)");
                return R::failure(std::string("unknown escape \\") + e + " at column " + std::to_string(i + 1) +
                                  " (use \\\" \\\\ \\n or \\t)");
            }
            token.text += out;
            // quoted runs in parallel with text, one mark per output character. 'q' marks
            // characters from inside quotes, escapes included, so a parser can tell a quoted
            // keyword from a bare one.
            token.quoted += 'q';
            i += 2;
            continue;
        }
        token.text += c;
        token.quoted += inQuotes ? 'q' : ' ';
        ++i;
    }
    if (inQuotes) return R::failure("unterminated quote at column " + std::to_string(quoteStart + 1));
    token.end = i;
    return std::optional<Token>(std::move(token));
}

platform::Result<std::vector<Token>> CommandLexer::split(std::string_view line) {
    using R = platform::Result<std::vector<Token>>;
    std::vector<Token> tokens;
    std::size_t at = 0;
    while (true) {
        auto token = next(line, at);
        if (!token) return R::failure(token.error());
        // An empty optional means the line is used up. Each next call starts where the previous
        // token ended.
        if (!*token) return tokens;
        at = (*token)->end;
        tokens.push_back(std::move(**token));
    }
}

std::string CommandLexer::quote(std::string_view text, std::string_view quoteAlso) {
    // Empty text is always quoted, giving "", because a bare empty word would vanish.
    bool needs = text.empty();
    for (char c : text) {
        // quoteAlso adds separators that the caller's grammar needs, such as "/#" for window
        // references.
        if (isBlank(c) || c == '"' || c == '\\' || c == '\n' || quoteAlso.find(c) != std::string_view::npos) {
            needs = true;
            break;
        }
    }
    if (!needs) return std::string(text);
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default: out += c;
        }
    }
    out += '"';
    return out;
}

}  // namespace driver
