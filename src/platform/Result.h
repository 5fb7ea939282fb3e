#pragma once
// The outcome of a platform call that either gives a value or fails with a
// readable reason (launching an application, opening a sound file, reading a
// system value). Accessibility calls have their own result type, AXResult.

#include <optional>
#include <string>
#include <utility>

namespace platform {

template <class T>
class Result {
public:
    Result(T value) : value_(std::move(value)) {}
    // A failure; an empty reason is replaced by "failed" so that a failure
    // always has something to log.
    static Result failure(std::string error) {
        if (error.empty()) error = "failed";
        return Result(std::nullopt, std::move(error));
    }

    bool ok() const { return value_.has_value(); }
    explicit operator bool() const { return ok(); }

    // Only when ok().
    const T& value() const& { return *value_; }
    T& value() & { return *value_; }
    T&& value() && { return std::move(*value_); }
    const T& operator*() const& { return *value_; }
    const T* operator->() const { return &*value_; }

    // The reason of a failure; empty when ok().
    const std::string& error() const { return error_; }

private:
    Result(std::nullopt_t, std::string error) : error_(std::move(error)) {}
    std::optional<T> value_;
    std::string error_;
};

}  // namespace platform
