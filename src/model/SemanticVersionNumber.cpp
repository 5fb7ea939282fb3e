/*
 * Turns a version text into three integers and back into a dotted text. fromString splits the text
 * at full stops into non-empty pieces, parses each piece it has in base 10, and fills any missing
 * piece with 0.
 */
#include "model/SemanticVersionNumber.h"

#include <vector>

#include <fmt/format.h>

#include "model/IntFromString.h"

namespace tuckaway {

std::optional<SemanticVersionNumber> SemanticVersionNumber::fromString(std::string_view text) {
    std::vector<std::string_view> pieces;
    // The loop stops at three pieces, so "1.2.3.x" gives 1.2.3 without ever parsing "x". "5..3"
    // skips its empty piece and gives 5.3.0.
    while (!text.empty() && pieces.size() < 3) {
        const auto stop = text.find('.');
        const auto piece = text.substr(0, stop);
        if (!piece.empty()) pieces.push_back(piece);
        if (stop == std::string_view::npos) break;
        text.remove_prefix(stop + 1);
    }
    if (pieces.empty()) return std::nullopt;
    auto part = [&](std::size_t i) { return i < pieces.size() ? intFromString(pieces[i], 10) : std::optional<std::int64_t>(0); };
    auto major = part(0), minor = part(1), patch = part(2);
    if (!major || !minor || !patch) return std::nullopt;
    return SemanticVersionNumber{*major, *minor, *patch};
}

std::string SemanticVersionNumber::description() const { return fmt::format("{}.{}.{}", major, minor, patch); }

}  // namespace tuckaway
