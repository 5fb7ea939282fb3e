#pragma once
// The two small error types shared by the whole application: MyError, an error
// carrying a message, and CustomError, the application's general error cases.
// Both can be thrown; what() answers the description.

#include <cstddef>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace tuckaway {

class MyError : public std::exception {
public:
    explicit MyError(std::string msg);

    const std::string& msg() const noexcept { return msg_; }
    // The message looked up in the main bundle's localised strings (the
    // message itself when there is no entry).
    std::string description() const;
    const char* what() const noexcept override { return what_.c_str(); }

    friend bool operator==(const MyError& a, const MyError& b) noexcept { return a.msg_ == b.msg_; }

private:
    std::string msg_;
    std::string what_;  // the description when the error was made
};

class CustomError : public std::exception {
public:
    enum Code { noError, eventTapFailure };

    CustomError(Code code) noexcept : code_(code) {}

    Code code() const noexcept { return code_; }
    // "There was no error", "An EventTap error has occured"; not localised.
    std::string_view description() const noexcept;
    const char* what() const noexcept override { return description().data(); }

    friend bool operator==(const CustomError& a, const CustomError& b) noexcept {
        return a.code_ == b.code_;
    }

private:
    Code code_;
};

}  // namespace tuckaway

template <>
struct std::hash<tuckaway::CustomError> {
    std::size_t operator()(const tuckaway::CustomError& e) const noexcept {
        return std::hash<int>{}(static_cast<int>(e.code()));
    }
};
