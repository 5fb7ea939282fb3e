#pragma once
// Parses lines of the command language (docs/commands.md) into commands.
// Scripts, the REPL and the tour all go through here. A line is outside
// input: it is checked (length, UTF-8, control characters) and every number
// is bounded; a failure says why, and the caller adds where.

#include <optional>
#include <string>
#include <string_view>

#include "driver/Command.h"
#include "platform/Result.h"

namespace driver {

// Bounds of numbers in commands.
inline constexpr double kMaxCoordinate = 1.0e6;  // |x|, |y|, width, height
inline constexpr double kMaxWaitSeconds = 1.0e6;
inline constexpr std::size_t kMaxScreenIndex = 63;
inline constexpr int kMaxWindowNumber = 9999;  // App#N
inline constexpr std::size_t kMaxNameLength = 1024;  // names, titles, keys, file names

class CommandParser {
public:
    // The command of a line; absent for a blank line or a comment (first
    // non-blank character '#').
    static platform::Result<std::optional<Command>> parse(std::string_view line);

    // The summary printed by `help`.
    static std::string helpText();
};

}  // namespace driver
