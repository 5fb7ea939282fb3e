// Arbitrary bytes through the desktop-file loader: the size and nesting
// bounds, the JSON parse and every check of the values. Whatever loads must
// make a desktop whose window table, stack and parts hold together.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "sim/Desktop.h"
#include "sim/DesktopLoader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto result = sim::DesktopLoader::loadText(text, "fuzz.json");
    if (!result.ok()) {
        // A failure always says why.
        if (result.error.reason.empty()) std::abort();
        return 0;
    }
    auto windowCount = result.description->windows.size();
    sim::Desktop desktop(std::move(*result.description));
    auto lock = desktop.lock();
    if (desktop.stack().size() != windowCount || desktop.windows().size() != windowCount) std::abort();
    if (desktop.screens().empty()) std::abort();
    for (auto n : desktop.stack()) {
        auto* w = desktop.window(n);
        if (!w) std::abort();
        auto parts = desktop.parts(*w);
        if (!parts.titleBar.isEmpty() && parts.titleBar.minY() != w->frame.minY()) std::abort();
        desktop.hitTest({w->frame.midX(), w->frame.midY()});
    }
    return 0;
}
