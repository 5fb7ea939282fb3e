/*
 * Gives the error types their texts: MyError's come from the main bundle's localised strings, and
 * CustomError's are fixed.
 */
#include "model/Errors.h"

#include "kit/Bundle.h"

namespace tuckaway {

// The description is built once here because what() is noexcept and must return a pointer that
// lasts.
MyError::MyError(std::string msg) : msg_(std::move(msg)), what_(description()) {}

std::string MyError::description() const { return kit::Bundle::main().localizedString(msg_, ""); }

std::string_view CustomError::description() const noexcept {
    switch (code_) {
    case noError: return "There was no error";
    case eventTapFailure: return "An EventTap error has occured";
    }
    return "There was no error";
}

}  // namespace tuckaway
