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
#include "prefs/Updater.h"

namespace tuckaway {

// The update facility's entries of the information dictionary (the feed
// address, whether automatic updates are allowed, whether system profiling
// is on, the scheduled check interval), our built-in feed address and the
// privacy-policy page: prefs/Updater.h.
inline constexpr const char* kUpdateFeedURLKey = kUpdaterInfoFeedURLKey;
inline constexpr const char* kUpdateAutomaticUpdatesAllowedKey = kUpdaterInfoAutomaticKey;
inline constexpr const char* kUpdateSystemProfilingEnabledKey = kUpdaterInfoProfilingKey;
inline constexpr const char* kUpdateScheduledCheckIntervalKey = kUpdaterInfoIntervalKey;
inline constexpr const char* kBuiltInFeedURL = kUpdaterBuiltInFeedURL;
inline constexpr const char* kPrivacyPolicyURL = kBuiltInPrivacyPolicyURL;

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
