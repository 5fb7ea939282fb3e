// Sound files from the bundle and the sound folders, decoded from memory:
// any bytes give a duration or a reason, and libsndfile's reads and seeks
// through the memory stay inside the data.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "sim/SimAudio.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto duration = sim::SimAudio::decodeDurationOfData(bytes, "fuzz.wav");
    if (duration) {
        if (!(*duration >= 0)) __builtin_trap();
    } else if (duration.error().empty()) {
        __builtin_trap();
    }
    return 0;
}
