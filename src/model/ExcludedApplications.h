#pragma once
// The applications that never get a record: a fixed list of bundle identifiers.

#include <array>
#include <string_view>

namespace tuckaway {

inline constexpr std::array<std::string_view, 1> excludedApplications = {"com.apple.Stickies"};

inline bool isExcludedApplication(std::string_view bundleIdentifier) {
    for (auto id : excludedApplications)
        if (id == bundleIdentifier) return true;
    return false;
}

}  // namespace tuckaway
