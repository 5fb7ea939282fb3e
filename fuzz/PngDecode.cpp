// PNG data from bundles and files: decoding must refuse bad data with a reason
// and never read or allocate out of bounds.
#include <cstddef>
#include <cstdint>

#include "kit/PngCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string why;
    auto bitmap = kit::PngCodec::decode(data, size, &why);
    if (bitmap) {
        // A decoded image encodes again.
        auto again = kit::PngCodec::encode(*bitmap);
        if (again.empty()) __builtin_trap();
    } else if (why.empty()) {
        __builtin_trap();
    }
    return 0;
}
