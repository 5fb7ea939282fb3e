#pragma once
// An accessibility failure thrown by an initialiser that passes the failing
// read's error on (an application record whose title cannot be read).

#include <exception>
#include <string>

#include "platform/AXError.h"

namespace tuckaway {

class AccessibilityError : public std::exception {
public:
    explicit AccessibilityError(platform::AXError error) : error_(error), text_(platform::axErrorName(error)) {}
    platform::AXError error() const noexcept { return error_; }
    // The platform's name of the code ("kAXErrorCannotComplete").
    const std::string& description() const noexcept { return text_; }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    platform::AXError error_;
    std::string text_;
};

}  // namespace tuckaway
