// Arbitrary bytes through the command-language parser, line by line: the
// line checks, the words, every command's grammar, value paths and JSON
// values. A line that parses must come back from its canonical form as the
// same command, and its canonical form must be stable.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "driver/CommandParser.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    while (!input.empty()) {
        auto end = input.find('\n');
        auto line = input.substr(0, end);
        input = end == std::string_view::npos ? std::string_view{} : input.substr(end + 1);

        auto parsed = driver::CommandParser::parse(line);
        if (!parsed) {
            if (parsed.error().empty()) std::abort();
            continue;
        }
        if (!*parsed) continue;
        const auto canonical = driver::formatCommand(**parsed);
        auto again = driver::CommandParser::parse(canonical);
        if (!again || !*again) std::abort();
        if (!(**again == **parsed)) std::abort();
        if (driver::formatCommand(**again) != canonical) std::abort();
    }
    return 0;
}
