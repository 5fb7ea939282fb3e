#pragma once
// A pop-up bound to a ranged setting (model/RangedSettings.h) shows the item
// the code reads, whatever the settings file holds: a stored 7 in
// "eventHandlingDefault" reads, and shows, as the first item. The binding's
// value goes through this transformer, registered by name as
// "RangedSetting:" followed by the key; choosing an item stores its index.
//
// Main thread (bindings).

#include <string>
#include <string_view>

#include "kit/ValueTransformer.h"

namespace tuckaway {

class RangedSettingTransformer : public kit::ValueTransformer {
public:
    explicit RangedSettingTransformer(std::string key) : key_(std::move(key)) {}
    std::any transformedValue(const std::any& value) const override;
    std::any reverseTransformedValue(const std::any& value) const override;

    // The name of the transformer of a key.
    static std::string name(std::string_view key);
    // Registers one transformer for every ranged setting.
    static void registerAll();

private:
    std::string key_;
};

}  // namespace tuckaway
