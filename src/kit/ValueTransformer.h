#pragma once
// Value transformers: objects that turn a value into another form and,
// usually, back. They are registered by name so that bindings can name them.
//
// Built in (registered before any lookup, replaceable): "NSNegateBoolean"
// (the boolean of a value, negated; Null reads as false, so it gives true;
// reversible), "NSIsNil" and "NSIsNotNil" (whether the value is Null; one
// way). They take and give kit::Value (see valueFromAny).

#include <any>
#include <memory>
#include <string>
#include <string_view>

#include "kit/Value.h"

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

// A kit::Value from a std::any holding a Value or one of the types a Value
// is made from (bool, int, std::int64_t, double, std::string, const char*,
// Array, Dictionary, Date, Data); Null for anything else or nothing.
Value valueFromAny(const std::any& value);

}  // namespace kit
