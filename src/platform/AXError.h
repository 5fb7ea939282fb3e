#pragma once
// Error codes of the accessibility interface, with the platform's raw values.

#include <cstdint>
#include <string>

namespace platform {

enum class AXError : std::int32_t {
    success = 0,
    failure = -25200,
    illegalArgument = -25201,
    invalidUIElement = -25202,  // the element has gone (its window closed, its process quit)
    invalidUIElementObserver = -25203,
    cannotComplete = -25204,  // the application did not answer
    attributeUnsupported = -25205,
    actionUnsupported = -25206,
    notificationUnsupported = -25207,
    notImplemented = -25208,
    notificationAlreadyRegistered = -25209,
    notificationNotRegistered = -25210,
    apiDisabled = -25211,  // this process is not trusted
    noValue = -25212,
    parameterizedAttributeUnsupported = -25213,
    notEnoughPrecision = -25214,
};

// The platform's name of a code ("kAXErrorCannotComplete"); for a value
// outside the list "kAXError(<number>)".
inline std::string axErrorName(AXError e) {
    switch (e) {
        case AXError::success: return "kAXErrorSuccess";
        case AXError::failure: return "kAXErrorFailure";
        case AXError::illegalArgument: return "kAXErrorIllegalArgument";
        case AXError::invalidUIElement: return "kAXErrorInvalidUIElement";
        case AXError::invalidUIElementObserver: return "kAXErrorInvalidUIElementObserver";
        case AXError::cannotComplete: return "kAXErrorCannotComplete";
        case AXError::attributeUnsupported: return "kAXErrorAttributeUnsupported";
        case AXError::actionUnsupported: return "kAXErrorActionUnsupported";
        case AXError::notificationUnsupported: return "kAXErrorNotificationUnsupported";
        case AXError::notImplemented: return "kAXErrorNotImplemented";
        case AXError::notificationAlreadyRegistered: return "kAXErrorNotificationAlreadyRegistered";
        case AXError::notificationNotRegistered: return "kAXErrorNotificationNotRegistered";
        case AXError::apiDisabled: return "kAXErrorAPIDisabled";
        case AXError::noValue: return "kAXErrorNoValue";
        case AXError::parameterizedAttributeUnsupported: return "kAXErrorParameterizedAttributeUnsupported";
        case AXError::notEnoughPrecision: return "kAXErrorNotEnoughPrecision";
    }
    return "kAXError(" + std::to_string(static_cast<std::int32_t>(e)) + ")";
}

}  // namespace platform
