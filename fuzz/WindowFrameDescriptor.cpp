// Stored window frames come from the settings file: the parser must answer a
// sane frame or nothing, whatever the text.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ui/Window.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto frame = kit::Window::frameFromDescriptor(text)) {
        if (!(frame->width() > 0) || !(frame->height() > 0) || !std::isfinite(frame->minX()) ||
            !std::isfinite(frame->minY()))
            __builtin_trap();
    }
    return 0;
}
