#pragma once
// Splits one line of the command language into words. A word runs to the
// next blank outside double quotes; quoted parts may hold blanks and the
// escapes \" \\ \n \t, and may stand next to unquoted parts
// (TextEdit/"Read Me" is one word). Each word keeps which of its characters
// were quoted, so that '/' and '#' in window references and keywords like
// `at` count only when unquoted.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Result.h"

namespace driver {

struct Token {
    std::string text;    // with quotes removed and escapes resolved
    std::string quoted;  // one char per char of text: 'q' quoted, ' ' not
    std::size_t begin = 0, end = 0;  // the word's bytes in the line

    bool anyQuoted() const { return quoted.find('q') != std::string::npos; }
    // An unquoted word equal to `word`.
    bool isKeyword(std::string_view word) const { return !anyQuoted() && text == word; }
    bool isQuotedAt(std::size_t i) const { return i < quoted.size() && quoted[i] == 'q'; }
};

// Longest line accepted, in bytes.
inline constexpr std::size_t kMaxLineLength = 64 * 1024;

class CommandLexer {
public:
    // Checks the line (length, valid UTF-8, no control characters but tab).
    static platform::Result<bool> checkLine(std::string_view line);

    // The next word from byte `from` on (absent at the end of the line);
    // fails on an unterminated quote or an unknown escape. Words are read one
    // at a time because some commands take the rest of the line as it stands
    // (echo, JSON values).
    static platform::Result<std::optional<Token>> next(std::string_view line, std::size_t from);

    // All words of a line.
    static platform::Result<std::vector<Token>> split(std::string_view line);

    // A word as the lexer reads it back: the text as it stands when it needs
    // no quotes, else in double quotes with escapes. `quoteAlso` lists
    // characters that must be quoted too.
    static std::string quote(std::string_view text, std::string_view quoteAlso = "");
};

}  // namespace driver
