#pragma once
// Value transformers: objects that turn a value into another form and,
// usually, back. They are registered by name so that bindings can name them.

#include <any>
#include <memory>
#include <string>
#include <string_view>

namespace kit {

class ValueTransformer {
public:
    virtual ~ValueTransformer() = default;
    virtual std::any transformedValue(const std::any& value) const = 0;
    virtual std::any reverseTransformedValue(const std::any& value) const;  // default: empty any
    virtual bool allowsReverseTransformation() const { return true; }

    // Registers t under name, replacing an earlier one; a null t removes the name.
    static void setValueTransformer(std::shared_ptr<ValueTransformer> t, std::string name);
    // nullptr when none is registered under name.
    static std::shared_ptr<ValueTransformer> valueTransformer(std::string_view name);
};

}  // namespace kit
