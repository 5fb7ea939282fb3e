/*
 * Reads the main bundle's build number from its information dictionary, giving "" when it is
 * missing or not text.
 */
#include "model/BundleInfo.h"

#include "kit/Bundle.h"

namespace tuckaway {

std::string bundleVersion() {
    const kit::Value* value = kit::Bundle::main().objectForInfoDictionaryKey("CFBundleVersion");
    if (value == nullptr) return {};
    const std::string* text = value->asString();
    return text != nullptr ? *text : std::string{};
}

}  // namespace tuckaway
