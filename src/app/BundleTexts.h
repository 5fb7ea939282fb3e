#pragma once
// Texts read from the main bundle's information dictionary
// (resources/Info.plist), and the version text of three numbers.
//
// A value that is not text reads as missing (the empty text). Main thread
// (the main bundle may be replaced only at start).

#include <cstdint>
#include <string>
#include <string_view>

namespace tuckaway {

// The value under "CFBundle" + suffix, when it is text; else the empty text.
std::string infoDictionaryString(std::string_view forBundleKeySuffix);
// "CFBundleName".
std::string bundleName();
// "CFBundleShortVersionString": the version shown to users.
std::string bundleShortVersion();
// "CFBundleVersion": the build number.
std::string bundleVersion();
// (A beta build, isBetaBuild(), is in model/Logger.h.)
// major, separator, minor, separator, patch: (11, 2, 0, ".") gives "11.2.0".
std::string versionText(std::int64_t major, std::int64_t minor, std::int64_t patch, std::string_view separator);

}  // namespace tuckaway
