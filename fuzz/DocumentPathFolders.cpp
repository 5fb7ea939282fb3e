// Arbitrary text as the path a window represents (another application's
// document path): the path menu lists it and then each folder that holds it,
// every entry absolute and holding the next, ending at "/".

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "ui/Window.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view path(reinterpret_cast<const char*>(data), size);
    const auto paths = kit::Window::documentPathAndFolders(path);
    if (paths.empty()) return 0;
    if (size > kit::Window::kMaxPathLength || path.front() != '/') std::abort();
    if (paths.back() != "/") std::abort();
    if (paths.size() > size) std::abort();  // at most one entry per "/"
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& p = paths[i];
        if (p.empty() || p.front() != '/') std::abort();
        if (p.size() > 1 && p.back() == '/') std::abort();
        if (i + 1 < paths.size()) {
            const std::string& folder = paths[i + 1];
            if (p.size() <= folder.size() || p.compare(0, folder.size(), folder) != 0) std::abort();
        }
    }
    return 0;
}
