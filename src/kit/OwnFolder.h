#pragma once
// The two folders named after us in the person's Library, the tops of
// everything we keep on disk besides the settings:
//
//   <home>/Library/Application Support/<bundle identifier>
//       crash reports and their uploads, the usage outbox
//   <home>/Library/Caches/<bundle identifier>
//       downloads under way, temporary copies of what a mail attaches
//
// Every folder of ours below them is reached from the top, one name at a
// time (PrivateFolder::open of the place): a link at either folder is
// refused in one line and nothing behind it is read, renamed or removed,
// while the person's own folders above them ("Library", "Application
// Support", "Caches") are followed when they are links.
//
// The home is the standard defaults' (UserDefaults::standard().home()); the
// identifier the main bundle's, "com.tuckaway.Tuckaway" when it has none that
// is a plain name.

#include <filesystem>

#include "kit/PrivateFiles.h"

namespace kit {

enum class OwnFolder { applicationSupport, caches };

// The place `below` (relative, one or more names; empty for the top itself)
// in one of our folders.
PrivatePlace ownFolderPlace(OwnFolder folder, std::filesystem::path below = {});

}  // namespace kit
