/*
 * An exception for failures in making a real-window record. It carries a fixed text for each code
 * and compares and hashes by code, so it can be used as a key in hashed containers.
 */
#pragma once
// The errors of making a real-window record.

#include <cstddef>
#include <exception>
#include <functional>
#include <string_view>

namespace tuckaway {

class AxWindowDataError : public std::exception {
public:
    enum Code { axWindowDataCreationFailure, axObserverCreationFailure, axProcessIdFailure };

    AxWindowDataError(Code code) noexcept : code_(code) {}
    Code code() const noexcept { return code_; }
    // Each case returns a string literal, so the view is NUL-terminated and what() can hand out
    // its data. A value outside the three codes gives "".
    std::string_view description() const noexcept {
        switch (code_) {
            case axWindowDataCreationFailure: return "Could not create an Application element";
            case axObserverCreationFailure: return "Could not create an AX observer";
            case axProcessIdFailure: return "Could not obtain PID from UIElement";
        }
        return "";
    }
    const char* what() const noexcept override { return description().data(); }
    friend bool operator==(const AxWindowDataError& a, const AxWindowDataError& b) noexcept {
        return a.code_ == b.code_;
    }

private:
    Code code_;
};

}  // namespace tuckaway

template <>
struct std::hash<tuckaway::AxWindowDataError> {
    std::size_t operator()(const tuckaway::AxWindowDataError& e) const noexcept {
        return std::hash<int>{}(e.code());
    }
};
