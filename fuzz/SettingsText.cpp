// Arbitrary property lists through the settings text: whatever the settings
// file holds, each entry becomes exactly one line "key: value".

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "kit/PropertyList.h"
#include "support/FileController.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto parsed = kit::parsePropertyList(std::span<const std::uint8_t>(data, size), nullptr);
    if (!parsed) return 0;
    const auto* dictionary = parsed->asDictionary();
    if (!dictionary) return 0;
    const std::string text = tuckaway::FileController::shared().keyValueText(*dictionary);
    std::size_t lines = 0;
    for (char c : text) lines += c == '\n';
    if (lines != dictionary->size()) std::abort();
    if (!text.empty() && text.back() != '\n') std::abort();
    return 0;
}
