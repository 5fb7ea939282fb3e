#pragma once
// Bundles: a folder with an information dictionary (Info.plist) and
// resources. A bundle at a path is either a flat folder with Info.plist in it
// (its resources beside it) or a folder with Contents/Info.plist (resources in
// Contents/Resources).
//
// Localised strings come from <resources>/en.lproj/<Table>.strings, a
// property-list dictionary; each table is read once and kept.

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "kit/Value.h"

namespace kit {

class Bundle {
public:
    // Opens the bundle at path, which must hold Info.plist or Contents/Info.plist.
    // An information dictionary that cannot be read is empty (and reported).
    explicit Bundle(std::filesystem::path path);
    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    // Built from the resources folder (TK_RESOURCES_DIR of kit/ResourcesDir.h, or configureMain).
    static Bundle& main();
    // Replaces the main bundle. Call it before other threads use the main
    // bundle (start-up, tests): references to the old one stay valid.
    static void configureMain(std::filesystem::path resourcesDir);
    static std::shared_ptr<Bundle> atPath(const std::filesystem::path& path);  // nullptr when no bundle there

    // Replaces (a Null value removes) one entry of the information
    // dictionary: a program run with another version or build number. Like
    // configureMain, only before other threads use the bundle.
    void setInfoValue(const std::string& key, Value value);

    std::optional<std::string> bundleIdentifier() const;
    const Dictionary& infoDictionary() const;
    const Value* objectForInfoDictionaryKey(std::string_view key) const;
    const std::filesystem::path& bundlePath() const;
    const std::filesystem::path& resourcePath() const;
    // The file <name>.<type> (or <name> when type is empty; a type may start
    // with a dot) in the resources folder or its en.lproj folder. Names that
    // would leave the folder ("/", "..") find nothing.
    std::optional<std::filesystem::path> pathForResource(std::string_view name, std::string_view type) const;
    // The table's entry for key, else the key itself. Table "Localizable" by default.
    std::string localizedString(std::string_view key, std::string_view comment, std::string_view table = "Localizable") const;

private:
    std::shared_ptr<const Dictionary> stringsTable(std::string_view table) const;

    std::filesystem::path bundlePath_;
    std::filesystem::path resourcePath_;
    Dictionary info_;

    mutable std::mutex tablesMutex_;
    mutable std::map<std::string, std::shared_ptr<const Dictionary>, std::less<>> tables_;
};

// Localised text from the main bundle: NSLocalizedString-like.
std::string localized(std::string_view key, std::string_view comment);

}  // namespace kit
