/*
 * Builds the place of one of our folders under the home's Library from the chosen folder name and
 * the bundle identifier, keeping `below` as given for PrivateFolder::open to walk.
 */
#include "kit/OwnFolder.h"

#include <string>

#include "kit/Bundle.h"
#include "kit/UserDefaults.h"

namespace kit {

PrivatePlace ownFolderPlace(OwnFolder folder, std::filesystem::path below) {
    std::string identifier = Bundle::main().bundleIdentifier().value_or("");
    // An identifier that is empty, starts with a dot, or holds a slash or NUL would not be one
    // plain name, so the fixed one is used instead.
    if (identifier.empty() || identifier.front() == '.' || identifier.find('/') != std::string::npos ||
        identifier.find('\0') != std::string::npos)
        identifier = "com.tuckaway.Tuckaway";
    const std::filesystem::path library = UserDefaults::standard().home() / "Library";
    PrivatePlace place;
    place.top = library / (folder == OwnFolder::applicationSupport ? "Application Support" : "Caches") / identifier;
    place.below = std::move(below);
    return place;
}

}  // namespace kit
