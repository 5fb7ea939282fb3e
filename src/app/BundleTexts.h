#pragma once
// Texts read from the main bundle's information dictionary
// (resources/Info.plist), and the version text of three numbers.
//
// A value that is not text reads as missing (the empty text). Main thread
// (the main bundle may be replaced only at start).

#include <cstdint>
#include <string>
#include <string_view>

#include "model/BundleInfo.h"

namespace tuckaway {

// The update facility's entries of the information dictionary: the feed
// address (text), whether automatic updates are allowed and whether system
// profiling is on (booleans), the scheduled check interval (integer seconds).
inline constexpr const char* kUpdateFeedURLKey = "TKUpdateFeedURL";
inline constexpr const char* kUpdateAutomaticUpdatesAllowedKey = "TKUpdateAutomaticUpdatesAllowed";
inline constexpr const char* kUpdateSystemProfilingEnabledKey = "TKUpdateSystemProfilingEnabled";
inline constexpr const char* kUpdateScheduledCheckIntervalKey = "TKUpdateScheduledCheckInterval";
// Our web site: the built-in feed address and the privacy-policy page.
inline constexpr const char* kBuiltInFeedURL = "https://www.tuckaway.example/tk/index.php?route=appcast";
inline constexpr const char* kPrivacyPolicyURL = "https://www.tuckaway.example/privacy.php";

// The value under "CFBundle" + suffix, when it is text; else the empty text.
std::string infoDictionaryString(std::string_view forBundleKeySuffix);
// "CFBundleName".
std::string bundleName();
// "CFBundleShortVersionString": the version shown to users.
std::string bundleShortVersion();
// "CFBundleVersion", the build number: bundleVersion() of model/BundleInfo.h.
// (A beta build, isBetaBuild(), is in model/Logger.h.)
// major, separator, minor, separator, patch: (11, 2, 0, ".") gives "11.2.0".
std::string versionText(std::int64_t major, std::int64_t minor, std::int64_t patch, std::string_view separator);

}  // namespace tuckaway
