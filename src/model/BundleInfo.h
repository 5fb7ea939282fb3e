#pragma once
// Texts of the main bundle's information dictionary.

#include <string>

namespace tuckaway {

// The build number: the main bundle's "CFBundleVersion", or "" when it is
// missing or not text. Read from the bundle on every call.
std::string bundleVersion();

}  // namespace tuckaway
