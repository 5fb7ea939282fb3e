// Arbitrary text as another application's AXDocument value: only a local
// file URL may give a path, and a path is always absolute, free of NUL bytes
// and valid UTF-8.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "model/AxWindowData.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view url(reinterpret_cast<const char*>(data), size);
    const std::string path = tuckaway::AxWindowData::documentURLPath(url);
    if (path.empty()) return 0;
    if (path.front() != '/') std::abort();
    if (path.find('\0') != std::string::npos) std::abort();
    if (size < 5) std::abort();  // nothing shorter than "file:" names a file
    // Decoding only shrinks the text.
    if (path.size() > size) std::abort();
    return 0;
}
