#pragma once
// The error of starting an event tap.

#include <exception>
#include <string_view>

namespace tuckaway {

class EventTapError : public std::exception {
public:
    enum Code { eventTapCreationFailure, runLoopSourceCreationFailure };

    EventTapError(Code code) noexcept : code_(code) {}
    Code code() const noexcept { return code_; }
    // "Event tap creation failed: Is Accessibility enabled?",
    // "Runloop source creation failed".
    std::string_view description() const noexcept {
        return code_ == eventTapCreationFailure ? "Event tap creation failed: Is Accessibility enabled?"
                                                : "Runloop source creation failed";
    }
    const char* what() const noexcept override { return description().data(); }
    friend bool operator==(const EventTapError& a, const EventTapError& b) noexcept { return a.code_ == b.code_; }

private:
    Code code_;
};

}  // namespace tuckaway
