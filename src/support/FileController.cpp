/*
 * Carries out FileController's folder and settings work. settingsText chains
 * settingsPropertyListPath, readPropertyList and keyValueText, and settingsPropertyListPath finds
 * or creates the user's Library folder through findOrCreateDirectory. Each step answers with an
 * empty string or nullopt when it fails, so a missing identifier, folder or readable dictionary
 * ends as an empty settings text rather than an error. Folders that cannot be located or created
 * are logged in the directory category under one fixed function label.
 */
#include "support/FileController.h"

#include <filesystem>
#include <system_error>

#include <fmt/format.h>

#include "kit/Bundle.h"
#include "kit/PropertyList.h"
#include "model/Environment.h"
#include "model/Logger.h"

namespace tuckaway {

namespace {

// These names appear only in the "Unable to locate directory" log line.
const char* fileControllerDirectoryName(platform::SearchPathDirectory d) {
    switch (d) {
        case platform::SearchPathDirectory::library: return "libraryDirectory";
        case platform::SearchPathDirectory::applicationSupport: return "applicationSupportDirectory";
        case platform::SearchPathDirectory::caches: return "cachesDirectory";
    }
    // Reached only for a value outside the three enumerators.
    return "directory";
}

std::string fileControllerOneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (u < 0x20 || u == 0x7f) out += fmt::format("\\u{:04x}", u);
        else out += c;
    }
    return out;
}

}  // namespace

FileController& FileController::shared() {
    static FileController instance;
    return instance;
}

std::string FileController::findOrCreateDirectory(platform::SearchPathDirectory directory,
                                                  platform::SearchPathDomain domain, const std::string& component) {
    static constexpr const char* kFunction = "findOrCreateDirectory(searchPathDirectory:inDomain:appendComponent:)";
    auto p = platformPtr();
    std::vector<std::string> paths;
    if (p && p->system) paths = p->system->searchPaths(directory, domain);
    // A missing platform or system and an empty search result all end here: logged and empty.
    if (paths.empty()) {
        TKLOG_AT(LogCategory::directory, LogType::error, kFunction,
                 std::string("Unable to locate directory: ") + fileControllerDirectoryName(directory));
        return {};
    }
    std::filesystem::path path = paths.front();
    if (!component.empty()) path /= component;
    std::error_code ec;
    // The error code form does not throw. Folders that already exist are not an error.
    std::filesystem::create_directories(path, ec);
    // The is_directory check also fails when the path exists as something other than a folder.
    // Both failures log the full path and return empty.
    if (ec || !std::filesystem::is_directory(path, ec)) {
        TKLOG_AT(LogCategory::directory, LogType::error, kFunction, "Unable to create directory: " + path.string());
        return {};
    }
    return path.string();
}

std::string FileController::settingsPropertyListPath() {
    const auto* value = kit::Bundle::main().objectForInfoDictionaryKey("CFBundleIdentifier");
    const auto* identifier = value ? value->asString() : nullptr;
    // A missing identifier, a non-text identifier and an empty identifier all give an empty path.
    if (!identifier || identifier->empty()) return {};
    const std::string library =
        findOrCreateDirectory(platform::SearchPathDirectory::library, platform::SearchPathDomain::user, "");
    // ".plist" is appended to the string, not set as an extension, so the dots in an identifier
    // such as "com.example.App" stay intact. If the Library folder could not be made, the path is
    // the relative "Preferences/com.example.App.plist".
    return (std::filesystem::path(library) / "Preferences" / *identifier).string() + ".plist";
}

std::optional<kit::Dictionary> FileController::readPropertyList(const std::string& path) {
    if (path.empty()) return std::nullopt;
    auto loaded = kit::loadPropertyListFile(path);
    // A file that does not load and a load with no value both give nullopt. So does a top level
    // that is not a dictionary.
    if (!loaded.loaded() || !loaded.value) return std::nullopt;
    if (const auto* dictionary = loaded.value->asDictionary()) return *dictionary;
    return std::nullopt;
}

std::string FileController::keyValueText(const kit::Dictionary& dictionary) {
    std::string text;
    for (const auto& [key, value] : dictionary) {
        const auto* s = value.asString();
        // Non-text values go in through description(), then the same escaping. For example, key
        // "a" with text "x\ty" gives the line "a: x\ty" with a literal backslash-t.
        text += fileControllerOneLine(key) + ": " + fileControllerOneLine(s ? *s : value.description()) + "\n";
    }
    return text;
}

std::string FileController::settingsText() {
    auto dictionary = readPropertyList(settingsPropertyListPath());
    return dictionary ? keyValueText(*dictionary) : std::string();
}

}  // namespace tuckaway
