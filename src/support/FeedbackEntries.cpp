/*
 * Implements the form's checks without regular expressions. feedbackCharacterCount counts grapheme
 * clusters with an ICU character break iterator run over the UTF-8 text. When ICU cannot open, it
 * falls back to counting bytes that are not continuation bytes. The name and address checks build
 * on it and on hand-written character classes, each scanned once from left to right.
 */
#include "support/FeedbackEntries.h"

#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <memory>

namespace tuckaway {

namespace {

bool feedbackEntriesAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool feedbackEntriesAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// [A-Z0-9a-z._%+-]
bool feedbackEntriesLocalCharacter(char c) {
    return feedbackEntriesAsciiLetter(c) || feedbackEntriesAsciiDigit(c) || c == '.' || c == '_' || c == '%' ||
           c == '+' || c == '-';
}
// [A-Za-z0-9.-]
bool feedbackEntriesDomainCharacter(char c) {
    return feedbackEntriesAsciiLetter(c) || feedbackEntriesAsciiDigit(c) || c == '.' || c == '-';
}

struct FeedbackEntriesBreakClose {
    void operator()(UBreakIterator* b) const { ubrk_close(b); }
};
struct FeedbackEntriesTextClose {
    void operator()(UText* t) const { utext_close(t); }
};

}  // namespace

std::size_t feedbackCharacterCount(std::string_view text, std::size_t atMost) {
    if (text.empty()) return 0;
    UErrorCode status = U_ZERO_ERROR;
    // The deleters close the UText and the break iterator on every return path, the fallback
    // included.
    std::unique_ptr<UText, FeedbackEntriesTextClose> utext(
        utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status));
    std::unique_ptr<UBreakIterator, FeedbackEntriesBreakClose> breaks(
        U_SUCCESS(status) ? ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status) : nullptr);
    if (U_SUCCESS(status) && breaks) ubrk_setUText(breaks.get(), utext.get(), &status);
    if (U_FAILURE(status) || !breaks) {
        // Without the break rules: code points.
        std::size_t n = 0;
        // Counts each byte that is not a UTF-8 continuation byte (10xxxxxx): "é" stored as C3 A9
        // counts once.
        for (char c : text)
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++n >= atMost) break;
        return n;
    }
    std::size_t count = 0;
    // ubrk_next returns each boundary after the start, so "abc" gives 1, 2 and 3, a count of 3;
    // the loop stops at atMost, so a long text is read only that far.
    for (int32_t at = ubrk_next(breaks.get()); at != UBRK_DONE && count < atMost; at = ubrk_next(breaks.get()))
        ++count;
    return count;
}

bool isAcceptableFeedbackName(std::string_view name) {
    if (name.empty()) return true;
    const std::size_t n = feedbackCharacterCount(name);
    // For example "Al" has 2 characters and fails, while "Ana" passes.
    return n >= 3 && n <= 32;
}

bool isAcceptableFeedbackEmail(std::string_view email) {
    if (email.empty()) return true;
    // Neither side may hold "@", so the address splits at its only one.
    const auto at = email.find('@');
    // A leading "@" would leave the local part empty.
    if (at == std::string_view::npos || at == 0) return false;
    for (std::size_t i = 0; i < at; ++i)
        if (!feedbackEntriesLocalCharacter(email[i])) return false;
    const std::string_view domain = email.substr(at + 1);
    for (char c : domain)
        if (!feedbackEntriesDomainCharacter(c)) return false;
    // The top-level part is letters only, so it follows the domain's last
    // full stop: two letters or more after it, and something before it.
    const auto dot = domain.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    const std::string_view top = domain.substr(dot + 1);
    if (top.size() < 2) return false;
    for (char c : top)
        if (!feedbackEntriesAsciiLetter(c)) return false;
    return true;
}

}  // namespace tuckaway
