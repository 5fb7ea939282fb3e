/*
 * Carries one Code as an exception. what() and description() map each code to a fixed text.
 * Equality compares only the codes, and the std::hash specialisation below hashes the code as an
 * int so errors can key unordered containers.
 */
#pragma once
// The errors of making an application record (and of the records and engine
// steps that need one).

#include <cstddef>
#include <exception>
#include <functional>
#include <string_view>

namespace tuckaway {

class AppInfoError : public std::exception {
public:
    enum Code {
        appInfoCreationFailure,
        axApplicationCreationFailure,
        axObserverCreationFailure,
        axMinimizeButtonExistsFailure,
        axFocusedWindowExistsFailure,
        nsRunningApplicationFailure,
    };

    // Not explicit, so a bare Code converts to an error wherever one is expected.
    AppInfoError(Code code) noexcept : code_(code) {}
    Code code() const noexcept { return code_; }
    std::string_view description() const noexcept {
        switch (code_) {
            case appInfoCreationFailure: return "Could not create an AppInfo object";
            case axApplicationCreationFailure: return "Could not create an Application element";
            case axObserverCreationFailure: return "Could not create an AX observer";
            case axMinimizeButtonExistsFailure: return "Window does not have minimize button";
            case axFocusedWindowExistsFailure: return "Unable to get .focusedWindow attribute";
            case nsRunningApplicationFailure: return "No running app for process id";
        }
        // Reached only for a value outside the declared cases.
        return "";
    }
    // Every text is a string literal, so data() is null-terminated and stays valid for the
    // program's life.
    const char* what() const noexcept override { return description().data(); }
    friend bool operator==(const AppInfoError& a, const AppInfoError& b) noexcept { return a.code_ == b.code_; }

private:
    Code code_;
};

}  // namespace tuckaway

template <>
struct std::hash<tuckaway::AppInfoError> {
    std::size_t operator()(const tuckaway::AppInfoError& e) const noexcept { return std::hash<int>{}(e.code()); }
};
