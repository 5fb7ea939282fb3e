#pragma once
// A version of the program as three numbers, major.minor.patch, made from a
// version text ("5.3.0", "5.3", "5"): the text is split at every full stop,
// empty pieces dropped; a missing minor or patch reads as 0 and pieces after
// the third are ignored; there is no version when no piece is left or when
// one of the three pieces is no decimal integer (intFromString), so "5.3b1",
// "5.x" and "..." give none.
//
// Versions compare by their numbers (5.10.0 is greater than 5.9.9); the text
// form is the three numbers joined by full stops.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tuckaway {

struct SemanticVersionNumber {
    std::int64_t major = 0;
    std::int64_t minor = 0;
    std::int64_t patch = 0;

    static std::optional<SemanticVersionNumber> fromString(std::string_view text);

    std::string description() const;

    friend auto operator<=>(const SemanticVersionNumber&, const SemanticVersionNumber&) = default;
};

}  // namespace tuckaway
