/*
 * Reads text entries of the main bundle's information dictionary by key suffix, and formats three
 * version numbers. Each lookup goes through infoDictionaryString, which builds the full key and
 * turns a missing or non-text value into the empty text.
 */
#include "app/BundleTexts.h"

#include <fmt/format.h>

#include "kit/Bundle.h"

namespace tuckaway {

std::string infoDictionaryString(std::string_view forBundleKeySuffix) {
    const auto key = "CFBundle" + std::string(forBundleKeySuffix);
    const auto* value = kit::Bundle::main().objectForInfoDictionaryKey(key);
    if (!value) return {};
    const auto* text = value->asString();
    return text ? *text : std::string();
}

std::string bundleName() { return infoDictionaryString("Name"); }
std::string bundleShortVersion() { return infoDictionaryString("ShortVersionString"); }

std::string versionText(std::int64_t major, std::int64_t minor, std::int64_t patch, std::string_view separator) {
    return fmt::format("{}{}{}{}{}", major, separator, minor, separator, patch);
}

}  // namespace tuckaway
