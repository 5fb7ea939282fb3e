// Version texts (the stored "CurrentVersionNumber", the bundle's short
// version string) through the version parser and the integer reader: a
// parsed version prints as three numbers that parse back to the same version.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/IntFromString.h"
#include "model/SemanticVersionNumber.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)tuckaway::intFromString(text, 10);
    auto version = tuckaway::SemanticVersionNumber::fromString(text);
    if (!version) return 0;
    auto again = tuckaway::SemanticVersionNumber::fromString(version->description());
    if (!again || *again != *version) std::abort();
    return 0;
}
