#pragma once
// The answer of an accessibility read: a value, no value, or a failure.
//
// - A value: the attribute has one.
// - No value: the read worked but the element has no value for the attribute
//   (the platform's kAXErrorNoValue and kAXErrorAttributeUnsupported are
//   reported this way; so is a value of another type than a typed read asks
//   for). error() is AXError::success.
// - A failure: error() is the failing code; there is no value.
//
//     AXResult<std::string> title = window.stringAttribute(kAXTitleAttribute);
//     if (title.failed()) log("Error: " + axErrorName(title.error()));
//     else if (!title) log("No .title attribute");
//     else use(*title);
//
// It converts to std::optional<T> where only the value matters:
//     std::optional<std::string> title = window.stringAttribute(kAXTitleAttribute);
//
// As with std::optional<bool>, `if (r)` on an AXResult<bool> asks whether there
// is a value, not what it is: write r.valueOr(false) for "is it true".

#include <optional>
#include <utility>

#include "platform/AXError.h"

namespace platform {

template <class T>
class AXResult {
public:
    // No value.
    AXResult() = default;
    AXResult(T value) : value_(std::move(value)) {}
    static AXResult fromOptional(std::optional<T> value) {
        AXResult r;
        r.value_ = std::move(value);
        return r;
    }
    // A failure; success, noValue and attributeUnsupported give "no value".
    AXResult(AXError error)
        : error_(error == AXError::noValue || error == AXError::attributeUnsupported ? AXError::success : error) {}

    bool failed() const { return error_ != AXError::success; }
    AXError error() const { return error_; }
    bool hasValue() const { return value_.has_value(); }
    explicit operator bool() const { return hasValue(); }

    // Only when hasValue().
    const T& operator*() const& { return *value_; }
    T&& operator*() && { return std::move(*value_); }
    const T* operator->() const { return &*value_; }

    const std::optional<T>& optional() const& { return value_; }
    std::optional<T> optional() && { return std::move(value_); }
    operator std::optional<T>() const& { return value_; }
    operator std::optional<T>() && { return std::move(value_); }

    T valueOr(T fallback) const { return value_ ? *value_ : std::move(fallback); }

    // The same outcome with the value (if any) turned by f.
    template <class F>
    auto map(F&& f) const -> AXResult<decltype(f(std::declval<const T&>()))> {
        using U = decltype(f(std::declval<const T&>()));
        if (failed()) return AXResult<U>(error_);
        if (!value_) return AXResult<U>();
        return AXResult<U>(f(*value_));
    }

private:
    std::optional<T> value_;
    AXError error_ = AXError::success;
};

}  // namespace platform
