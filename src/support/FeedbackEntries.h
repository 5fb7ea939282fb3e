#pragma once
// The checks of what a person types into the feedback form: the name, the
// e-mail address and the message. Each runs in time linear in the text's
// length with no recursion, so any text (the fields bound what typing can put
// in them, but a check never relies on that) is answered without harm.
//
// - A name is acceptable when it is empty or has 3 to 32 user-perceived
//   characters (grapheme clusters: "e" with a combining accent, or a flag
//   made of two regional indicators, is one character).
// - An address is acceptable when it is empty or matches, as a whole,
//   [A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,} (ASCII letters and digits
//   only; any other byte makes it unacceptable).
//
// Any thread.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tuckaway {

// What typing may put into the form's fields (code points).
inline constexpr std::size_t kFeedbackNameMaxLength = 64;
inline constexpr std::size_t kFeedbackEmailMaxLength = 254;  // the longest a mail path allows
inline constexpr std::size_t kFeedbackMessageMaxLength = 20000;

// User-perceived characters of UTF-8 text (malformed bytes count one each),
// counted up to `atMost` (a check of a least length reads only the start of
// a long text).
std::size_t feedbackCharacterCount(std::string_view text, std::size_t atMost = SIZE_MAX);
bool isAcceptableFeedbackName(std::string_view name);
bool isAcceptableFeedbackEmail(std::string_view email);

}  // namespace tuckaway
