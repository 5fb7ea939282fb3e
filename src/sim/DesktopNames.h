#pragma once
// Names the simulated desktop's parts share: the system's own applications
// and settings.

namespace sim::names {

inline constexpr const char* kDockBundleIdentifier = "com.apple.dock";
inline constexpr const char* kFinderBundleIdentifier = "com.apple.finder";
inline constexpr const char* kDoubleClickActionKey = "AppleActionOnDoubleClick";

}  // namespace sim::names
