// Names found in a folder of ours (a spool's entries, which a person may
// have put there) through the kept-copy readers, with the suffix the
// callers give (".bad"): the input is a name and the name of the file,
// separated by a newline. A number read from a name is one keptCopyPath
// writes back as that very name, and such a name is a kept copy's.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kit/KeptCopy.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto next = [&text] {
        const auto end = text.find('\n');
        const std::string_view part = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        return part;
    };
    constexpr std::string_view suffix = ".bad";
    const std::string_view name = next();
    const std::string_view of = text;
    const bool kept = kit::isKeptCopyName(name, suffix);
    const auto number = kit::keptCopyNumber(name, of, suffix);
    if (!number) return 0;
    if (*number < 1 || *number > kit::kMaxKeptCopies) std::abort();
    if (kit::keptCopyPath(std::string(of), suffix, *number).string() != name) std::abort();
    if (!kept) std::abort();
    return 0;
}
