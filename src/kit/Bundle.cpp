/*
 * Opens bundles from disk, choosing the flat or the Contents layout by whether Info.plist sits at
 * the top, and loads the information dictionary. The main bundle sits behind an atomic pointer
 * with double-checked locking. Every main bundle ever made is parked in a list that is never
 * freed, so references to it stay valid. Resource names that could leave the folder are refused.
 * Strings tables are read lazily and cached per bundle under a mutex.
 */
#include "kit/Bundle.h"

#include <atomic>
#include <vector>

#include <fmt/format.h>

#include "kit/Diagnostics.h"
#include "kit/PropertyList.h"
#include "kit/ResourcesDir.h"


namespace kit {
namespace {

constexpr std::string_view kLocalization = "en.lproj";

// main() reads this without the lock on its fast path. The release store after construction makes
// the finished bundle visible to that acquire load.
std::atomic<Bundle*> mainBundle{nullptr};
std::mutex mainMutex;

// Bundles replaced by configureMain stay alive: callers may still hold references.
std::vector<std::unique_ptr<Bundle>>& retiredBundles() {
    // The vector is allocated and never deleted, so no main bundle is destroyed, even during
    // static destruction.
    static auto* retired = new std::vector<std::unique_ptr<Bundle>>();
    return *retired;
}

bool isRegularFile(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

// A single path component that stays inside its folder.
bool isPlainFileName(std::string_view name) {
    // Refusing empty, ".", ".." and any '/' or NUL means that joining the name to a folder names a
    // direct child of that folder.
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        if (c == '/' || c == '\0') return false;
    }
    return true;
}

}  // namespace

Bundle::Bundle(std::filesystem::path path) : bundlePath_(std::move(path)) {
    std::filesystem::path infoPath;
    // The flat layout is tried first, so it wins when both Info.plist files exist.
    if (isRegularFile(bundlePath_ / "Info.plist")) {
        infoPath = bundlePath_ / "Info.plist";
        resourcePath_ = bundlePath_;
    } else {
        infoPath = bundlePath_ / "Contents" / "Info.plist";
        resourcePath_ = bundlePath_ / "Contents" / "Resources";
    }
    LoadResult r = loadSettingsFile(infoPath);
    if (r.loaded()) {
        info_ = std::move(*r.value->asDictionary());
    } else {
        // On failure info_ stays empty and the constructor does not throw.
        reportDiagnostic(fmt::format("Bundle: cannot read {}: {}", infoPath.string(), r.error));
    }
}

Bundle& Bundle::main() {
    if (auto* b = mainBundle.load(std::memory_order_acquire)) return *b;
    std::lock_guard lock(mainMutex);
    // Checked again under the lock, because another thread may have stored a bundle while this one
    // waited.
    if (auto* b = mainBundle.load(std::memory_order_acquire)) return *b;
    auto owned = std::make_unique<Bundle>(TK_RESOURCES_DIR);
    Bundle* b = owned.get();
    retiredBundles().push_back(std::move(owned));
    mainBundle.store(b, std::memory_order_release);
    return *b;
}

void Bundle::configureMain(std::filesystem::path resourcesDir) {
    // Built before taking the lock, so reading Info.plist does not hold mainMutex. The previous
    // bundle stays in retiredBundles.
    auto owned = std::make_unique<Bundle>(std::move(resourcesDir));
    std::lock_guard lock(mainMutex);
    Bundle* b = owned.get();
    retiredBundles().push_back(std::move(owned));
    mainBundle.store(b, std::memory_order_release);
}

std::shared_ptr<Bundle> Bundle::atPath(const std::filesystem::path& path) {
    // Unlike the constructor, this returns nullptr rather than an empty bundle with a diagnostic.
    if (!isRegularFile(path / "Info.plist") && !isRegularFile(path / "Contents" / "Info.plist")) return nullptr;
    return std::make_shared<Bundle>(path);
}

void Bundle::setInfoValue(const std::string& key, Value value) {
    if (value.isNull())
        info_.erase(key);
    else
        info_.insert_or_assign(key, std::move(value));
}

std::optional<std::string> Bundle::bundleIdentifier() const {
    if (const std::string* s = stringIn(info_, "CFBundleIdentifier")) return *s;
    return std::nullopt;
}

const Dictionary& Bundle::infoDictionary() const { return info_; }

const Value* Bundle::objectForInfoDictionaryKey(std::string_view key) const {
    auto it = info_.find(key);
    return it == info_.end() ? nullptr : &it->second;
}

const std::filesystem::path& Bundle::bundlePath() const { return bundlePath_; }

const std::filesystem::path& Bundle::resourcePath() const { return resourcePath_; }

std::optional<std::filesystem::path> Bundle::pathForResource(std::string_view name, std::string_view type) const {
    // A leading dot is dropped, so "png" and ".png" find the same file.
    if (!type.empty() && type.front() == '.') type.remove_prefix(1);
    std::string file(name);
    if (!type.empty()) {
        file += '.';
        file += type;
    }
    // Name and type are checked separately. Example: "../x" with type "png" finds nothing.
    if (!isPlainFileName(name) || (!type.empty() && !isPlainFileName(type))) return std::nullopt;
    // The resources folder is searched before en.lproj. exists() also accepts a directory, and any
    // filesystem error counts as not found.
    for (const auto& candidate : {resourcePath_ / file, resourcePath_ / kLocalization / file}) {
        std::error_code ec;
        if (std::filesystem::exists(candidate, ec)) return candidate;
    }
    return std::nullopt;
}

std::shared_ptr<const Dictionary> Bundle::stringsTable(std::string_view table) const {
    {
        std::lock_guard lock(tablesMutex_);
        // Empty tables are cached too, so a missing or unreadable table is read only once.
        if (auto it = tables_.find(table); it != tables_.end()) return it->second;
    }
    // Read outside the lock (the diagnostic handler may itself want a string);
    // when two threads race, the first table stored wins.
    auto dict = std::make_shared<Dictionary>();
    // An unsafe table name is never read: it caches an empty dictionary.
    if (isPlainFileName(table)) {
        std::filesystem::path path = resourcePath_ / kLocalization / (std::string(table) + ".strings");
        LoadResult r = loadSettingsFile(path);
        if (r.loaded()) {
            *dict = std::move(*r.value->asDictionary());
        } else if (r.status != LoadResult::Status::missing) {
            reportDiagnostic(fmt::format("Bundle: cannot read strings table {}: {}", path.string(), r.error));
        }
    }
    std::lock_guard lock(tablesMutex_);
    // emplace never overwrites, so when a racing thread stored first, its table is returned and
    // this one is discarded.
    return tables_.emplace(std::string(table), std::move(dict)).first->second;
}

std::string Bundle::localizedString(std::string_view key, std::string_view /*comment*/, std::string_view table) const {
    // An empty table name falls back to the default table.
    auto strings = stringsTable(table.empty() ? "Localizable" : table);
    if (const std::string* s = stringIn(*strings, key)) return *s;
    return std::string(key);
}

std::string localized(std::string_view key, std::string_view comment) { return Bundle::main().localizedString(key, comment); }

}  // namespace kit
