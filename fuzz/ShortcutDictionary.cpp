// A settings file's bytes through the shortcut recorder transformer: every
// stored value (any key, any type) is read as a shortcut or as none; a
// shortcut goes back as exactly its two entries and reads again as the same
// shortcut; none goes back as an empty dictionary.

#include <any>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "kit/PropertyList.h"
#include "prefs/ShortcutRecorderTransformer.h"

namespace {

void shortcutDictionaryCheck(const kit::Value& stored) {
    tuckaway::ShortcutRecorderTransformer t;
    auto shown = t.transformedValue(std::any(stored));
    auto back = kit::valueFromAny(t.reverseTransformedValue(shown));
    const auto* dictionary = back.asDictionary();
    if (!dictionary) std::abort();
    if (!shown.has_value()) {
        if (!dictionary->empty()) std::abort();
        return;
    }
    if (dictionary->size() != 2) std::abort();
    if (kit::valueFromAny(t.transformedValue(std::any(back))) != kit::valueFromAny(shown)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string error;
    auto settings = kit::parseSettingsDictionary(std::span<const std::uint8_t>(data, size), &error);
    if (!settings) return 0;
    for (const auto& [key, value] : *settings) {
        shortcutDictionaryCheck(value);
        if (const auto* array = value.asArray())
            for (const auto& element : *array) shortcutDictionaryCheck(element);
    }
    return 0;
}
