/*
 * Finds, checks, preloads and plays the sound files that action rules name. readFolders maps each
 * domain to one folder, and locate looks up that folder and hands it to soundFileInFolder, which
 * checks the name and suffix before any path reaches the audio platform. updatePlayers flattens
 * the stored rules through actionSoundInfos, makes one player per usable entry and publishes the
 * whole list by swapping a shared pointer under a mutex, so a reader on another thread sees either
 * the old list or the new one. playActionSound filters by the "playSounds" default and the rule's
 * flags, and player() then returns the first entry matching tag and targeted action.
 */
#include "engine/SoundController.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <utility>

#include "engine/ActionNames.h"
#include "kit/Bundle.h"
#include "kit/Diagnostics.h"
#include "kit/UserDefaults.h"
#include "model/Environment.h"
#include "model/Logger.h"
#include "model/RangedSettings.h"
#include "model/TextComparison.h"

namespace tuckaway {

namespace {

namespace fs = std::filesystem;

// Compared byte for byte by isNoSoundName, so a name that differs only in case counts as a real
// sound.
constexpr std::array<std::string_view, 6> kNoSoundNames = {"None", "Non", "Keiner", "なし", "Ни один", "无"};
// Matched case-sensitively against the end of an entry's name, dot included, so "a.AIFF" and a
// bare "wav" are left out.
constexpr std::array<std::string_view, 3> kSoundSuffixes = {".wav", ".aiff", ".mp3"};
// The listed folder is depth 1 and a subfolder is entered only while depth < 32, so folders at
// depths 1 through 32 are read.
constexpr int kMaxFolderDepth = 32;

std::string_view tagName(SoundTag tag) {
    switch (tag) {
        case SoundTag::minimize: return "minimize";
        case SoundTag::restore: return "restore";
        case SoundTag::none: return "none";
    }
    // Reached only for a value outside the enum's cases.
    return "none";
}

// One plain path component: not empty, not "." or "..", no '/' and no NUL.
bool isPlainComponent(std::string_view part) {
    if (part.empty() || part == "." || part == "..") return false;
    return part.find('/') == std::string_view::npos && part.find('\0') == std::string_view::npos;
}

// One or more plain components joined by single '/'.
bool isRelativeName(std::string_view name) {
    if (name.empty()) return false;
    for (;;) {
        const auto slash = name.find('/');
        // Checks one component at a time: "a/b" checks "a" then "b", while a leading, trailing or
        // doubled slash yields an empty component and fails.
        if (!isPlainComponent(name.substr(0, slash))) return false;
        if (slash == std::string_view::npos) return true;
        name.remove_prefix(slash + 1);
    }
}

// Whether `inner` is `outer` or lies below it (both real, absolute paths).
bool isWithin(const fs::path& inner, const fs::path& outer) {
    // Compares whole components rather than string prefixes, so "/x/Sounds2" is not within
    // "/x/Sounds"; if inner runs out before outer, it is shallower and not within.
    auto i = inner.begin();
    for (auto o = outer.begin(); o != outer.end(); ++o, ++i)
        if (i == inner.end() || *i != *o) return false;
    // Every component of outer matched, and inner may go deeper.
    return true;
}

bool endsWithSoundSuffix(std::string_view name) {
    for (auto suffix : kSoundSuffixes)
        if (name.size() >= suffix.size() && name.substr(name.size() - suffix.size()) == suffix) return true;
    return false;
}

// Entries are ordered by sortKey, and name breaks ties between equal keys so the order does not
// depend on the directory's own listing order.
struct FolderEntry {
    std::string name;
    std::string sortKey;
    fs::path path;
};

// Appends the sound files of `folder` (relative to the listed root, with
// `prefix`) depth first, entries sorted by name ignoring case.
void collectSoundFiles(const fs::path& folder, const std::string& prefix, const fs::path& realRoot, int depth,
                       std::vector<std::string>& out) {
    std::error_code ec;
    // An unreadable folder adds nothing, and the walk goes on with its siblings.
    fs::directory_iterator it(folder, ec);
    if (ec) return;
    std::vector<FolderEntry> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        // An error partway through keeps the entries read so far.
        if (ec) break;
        auto name = it->path().filename().string();
        entries.push_back({name, composedSortKey(name, true), it->path()});
    }
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
        return a.sortKey != b.sortKey ? a.sortKey < b.sortKey : a.name < b.name;
    });
    for (const auto& entry : entries) {
        // symlink_status does not follow links, so a link to a folder is not a directory here and
        // is never descended into; the walk cannot loop through links.
        const auto status = fs::symlink_status(entry.path, ec);
        if (ec) continue;
        const std::string relative = prefix + entry.name;
        if (fs::is_directory(status)) {
            // Past the depth limit a subfolder is dropped without notice. The prefix gains "/", so
            // its files come out as "Sub/c.mp3".
            if (depth < kMaxFolderDepth) collectSoundFiles(entry.path, relative + "/", realRoot, depth + 1, out);
            continue;
        }
        if (!endsWithSoundSuffix(entry.name)) continue;
        // A link counts only if its resolved target is a regular file inside the root's real path;
        // a broken link fails canonical and is skipped.
        if (fs::is_symlink(status)) {
            const auto real = fs::canonical(entry.path, ec);
            if (ec || !isWithin(real, realRoot) || !fs::is_regular_file(real, ec)) continue;
        } else if (!fs::is_regular_file(status)) {
            continue;
        }
        out.push_back(relative);
    }
}

}  // namespace

std::string appSoundsFolder() { return kit::Bundle::main().resourcePath().string(); }

std::vector<std::string> librarySoundsFolders(platform::SearchPathDomain inDomain) {
    std::vector<std::string> out;
    auto p = platformPtr();
    if (!p || !p->system) return out;
    for (const auto& folder : p->system->searchPaths(platform::SearchPathDirectory::library, inDomain))
        out.push_back(folder + "/Sounds");
    return out;
}

std::vector<std::string> soundFiles(std::string_view inFolder) {
    std::vector<std::string> out;
    if (inFolder.empty()) return out;
    std::error_code ec;
    const fs::path folder{std::string(inFolder)};
    // The root's real path is taken once and handed down, so every link below is checked against
    // the same folder even when the root itself is reached through a link.
    const auto realRoot = fs::canonical(folder, ec);
    if (ec || !fs::is_directory(realRoot, ec)) return out;
    // The folder is walked as given rather than in its canonical form, and the results are
    // relative names starting at depth 1.
    collectSoundFiles(folder, "", realRoot, 1, out);
    return out;
}

std::vector<std::string> soundFilePaths(const std::vector<std::string>& paths, std::string_view inFolder) {
    std::vector<std::string> out;
    out.reserve(paths.size());
    for (const auto& path : paths) out.push_back(std::string(inFolder) + "/" + path);
    return out;
}

platform::Result<std::string> soundFileInFolder(std::string_view folder, std::string_view name,
                                                std::string_view suffix) {
    using R = platform::Result<std::string>;
    if (folder.empty()) return R::failure("no sound folder");
    if (!isRelativeName(name) || (!suffix.empty() && !isPlainComponent(suffix)))
        return R::failure("the sound name does not stay inside its folder");
    // For example, folder "/S", name "Chimes/Bell" and suffix "aiff" give "/S/Chimes/Bell.aiff".
    std::string path = std::string(folder) + "/" + std::string(name) + "." + std::string(suffix);
    // A file (or link) that is there must really lie inside the folder;
    // nothing there is left for the player to report.
    std::error_code ec;
    // symlink_status makes a dangling link count as existing, so it reaches canonical below, fails
    // there and is refused.
    const auto status = fs::symlink_status(path, ec);
    if (!ec && fs::exists(status)) {
        const auto realRoot = fs::canonical(fs::path(std::string(folder)), ec);
        if (ec) return R::failure("the sound folder cannot be read");
        const auto real = fs::canonical(path, ec);
        if (ec || !isWithin(real, realRoot)) return R::failure("the sound file lies outside its folder");
    }
    return path;
}

SoundController& SoundController::shared() {
    // Allocated once and never deleted, so the instance is not destroyed at program exit.
    static auto* instance = new SoundController;
    return *instance;
}

namespace {

// A sound of our own bundle that cannot be played is a damaged resource:
// named on the framework's diagnostics (`error` starts with its path).
void reportDamagedBundledSound(std::int64_t domainKey, const std::string& error) {
    // Only the application domain is reported; for user and system folders the callers just log
    // the failure.
    if (domainKey == static_cast<std::int64_t>(SoundController::DomainKey::application))
        kit::reportDiagnostic("Damaged resource " + error);
}

// The preview player before the first preview.
class EmptyAudioPlayer final : public platform::AudioPlayer {
public:
    // NaN becomes silence and any other value is clamped to 0...1, so volume() always reports a
    // value in that range.
    void setVolume(float volume) override { volume_ = std::isnan(volume) ? 0.0f : std::clamp(volume, 0.0f, 1.0f); }
    float volume() const override { return volume_; }
    bool play() override { return false; }
    void stop() override {}
    bool isPlaying() const override { return false; }
    double duration() const override { return 0; }

private:
    std::atomic<float> volume_{1};
};

}  // namespace

// The player list starts empty rather than null, so avPlayers() has a list to return before the
// first updatePlayers().
SoundController::SoundController()
    : avPlayers_(std::make_shared<const PlayerList>()), previewPlayer_(std::make_shared<EmptyAudioPlayer>()) {
    TKLOG_AT(LogCategory::memory, LogType::info, "init()", "\u2713");
    // The folders are read here, so soundURL and testSound work before any updatePlayers().
    readFolders();
}

void SoundController::readFolders() {
    // Only the first Library folder of a domain is used. An empty string marks a domain without
    // one, and locate treats it as having no folder.
    auto first = [](platform::SearchPathDomain domain) {
        auto folders = librarySoundsFolders(domain);
        return folders.empty() ? std::string() : folders.front();
    };
    soundPathDictionary_[DomainKey::application] = appSoundsFolder();
    soundPathDictionary_[DomainKey::user] = first(platform::SearchPathDomain::user);
    soundPathDictionary_[DomainKey::system] = first(platform::SearchPathDomain::system);
}

std::shared_ptr<const SoundController::PlayerList> SoundController::avPlayers() const {
    // Copying the pointer under the lock gives the caller a snapshot that a later swap in
    // updatePlayers does not change.
    std::lock_guard lock(playersMutex_);
    return avPlayers_;
}

bool SoundController::isNoSoundName(std::string_view name) {
    for (auto n : kNoSoundNames)
        if (n == name) return true;
    return false;
}

kit::Array SoundController::actionSoundInfos() {
    kit::Array out;
    auto stored = kit::UserDefaults::standard().object("actionRules");
    // A missing "actionRules" value, or one that is not an array, gives an empty list.
    if (!stored || !stored->asArray()) return out;
    for (const auto& element : *stored->asArray()) {
        const auto* rule = element.asDictionary();
        if (!rule) continue;
        std::int64_t targetedAction = 0;
        // A missing or non-integer targetedAction counts as 0.
        if (auto it = rule->find("targetedAction"); it != rule->end() && it->second.asInteger())
            targetedAction = *it->second.asInteger();
        // For each rule the minimise info comes before the restore info, tagged 0 and 1;
        // updatePlayers reads these numbers back as the tag.
        for (auto [key, tag] : {std::pair{"minimizeSoundInfo", 0}, std::pair{"restoreSoundInfo", 1}}) {
            auto it = rule->find(key);
            if (it == rule->end()) continue;
            const auto* info = it->second.asDictionary();
            if (!info) {
                // A sound info that is not a dictionary is passed through as it is, without tag or
                // action, and updatePlayers skips it.
                out.emplace_back(it->second);
                continue;
            }
            // The tag and action are added to a copy, so the stored rule is left as it is.
            kit::Dictionary entry = *info;
            entry["targetedAction"] = targetedAction;
            entry["tag"] = std::int64_t(tag);
            out.emplace_back(std::move(entry));
        }
    }
    return out;
}

platform::Result<std::string> SoundController::locate(const std::string& name, const std::string& suffix,
                                                      std::int64_t domainKey) const {
    // Only raw values 0 to 2 are turned into a DomainKey. For example, domainKey 5 fails with "no
    // sound folder for domain 5".
    auto folder = domainKey >= 0 && domainKey <= 2 ? soundPathDictionary_.find(DomainKey(domainKey))
                                                   : soundPathDictionary_.end();
    if (folder == soundPathDictionary_.end() || folder->second.empty())
        return platform::Result<std::string>::failure(fmt::format("no sound folder for domain {}", domainKey));
    return soundFileInFolder(folder->second, name, suffix);
}

std::optional<std::string> SoundController::soundURL(const kit::Dictionary& forSoundInfo) const {
    auto info = PathInfo::fromSoundInfo(forSoundInfo);
    if (!info) return std::nullopt;
    return soundURL(*info);
}

std::optional<std::string> SoundController::soundURL(const PathInfo& forPathInfo) const {
    // The failure reason from locate is dropped here, so callers only learn that there is no file.
    auto found = locate(forPathInfo.name, forPathInfo.suffix, forPathInfo.domainKey);
    if (!found) return std::nullopt;
    return *found;
}

void SoundController::testSound(const PathInfo& forPathInfo) {
    constexpr const char* kFunction = "testSound(forPathInfo:)";
    auto path = locate(forPathInfo.name, forPathInfo.suffix, forPathInfo.domainKey);
    auto p = platformPtr();
    std::string error;
    std::shared_ptr<platform::AudioPlayer> player;
    if (!path) {
        error = path.error();
    } else if (!p || !p->audio) {
        error = "no audio output";
    } else if (auto made = p->audio->makePlayer(*path); !made) {
        error = made.error();
        // Only a player that cannot be made reports a damaged bundled sound; a path that locate
        // rejects does not.
        reportDamagedBundledSound(forPathInfo.domainKey, error);
    } else {
        player = *made;
    }
    if (!player) {
        TKLOG_AT(LogCategory::generic, LogType::error, kFunction, "Unable to create AVAudioPlayer: " + error);
        return;
    }
    // The new player is installed before the old one is stopped. Every failure above returned
    // early, so in that case the previous preview player stays.
    auto previous = std::exchange(previewPlayer_, player);
    previous->stop();
    player->setVolume(float(rangedDouble("soundVolume")));
    player->play();
}

void SoundController::updatePlayers() {
    readFolders();
    auto players = std::make_shared<PlayerList>();
    auto p = platformPtr();
    // The volume is read once and applied to every player made in this pass.
    const float volume = float(rangedDouble("soundVolume"));
    for (const auto& element : actionSoundInfos()) {
        const auto* info = element.asDictionary();
        if (!info) continue;
        const auto* name = kit::stringIn(*info, "name");
        // Entries without a name string, or with a no-sound name, are skipped without a log entry.
        if (!name || isNoSoundName(*name)) continue;
        auto pathInfo = PathInfo::fromSoundInfo(*info);
        // A dictionary with a name but a missing or mistyped suffix or domainKey gets its own
        // message and is logged like a file that cannot be found.
        auto path = pathInfo ? locate(pathInfo->name, pathInfo->suffix, pathInfo->domainKey)
                             : platform::Result<std::string>::failure("no sound file named by the rule");
        if (!path) {
            TKLOG_AT(LogCategory::audio, LogType::error, "updatePlayers()",
                     "Could not create AVAudioPlayer: " + path.error());
            continue;
        }
        // The audio check is made for each entry, so without audio output every sound is logged
        // once per rebuild.
        if (!p || !p->audio) {
            TKLOG_AT(LogCategory::audio, LogType::error, "updatePlayers()",
                     "Could not create AVAudioPlayer: no audio output");
            continue;
        }
        auto made = p->audio->makePlayer(*path);
        if (!made) {
            TKLOG_AT(LogCategory::audio, LogType::error, "updatePlayers()",
                     "Could not create AVAudioPlayer: " + made.error());
            // pathInfo is always set here, because a missing one gave a failed path and the loop
            // went on above.
            reportDamagedBundledSound(pathInfo->domainKey, made.error());
            continue;
        }
        PlayerEntry entry;
        entry.soundInfo = *info;
        // Any tag other than 1, a missing tag included, becomes minimize.
        entry.tag = kit::integerIn(*info, "tag").value_or(0) == 1 ? SoundTag::restore : SoundTag::minimize;
        entry.targetedAction = kit::integerIn(*info, "targetedAction").value_or(0);
        entry.player = *made;
        entry.player->setVolume(volume);
        players->push_back(std::move(entry));
    }
    // The list is built entirely outside the lock, and only the swap is locked. After the swap,
    // next holds the old list and releases it when the function returns, after the lock is
    // released.
    std::shared_ptr<const PlayerList> next = std::move(players);
    std::lock_guard lock(playersMutex_);
    avPlayers_.swap(next);
}

void SoundController::playActionSound(SoundTag kind, const ActionRuleItem& actionRule) const {
    if (!kit::UserDefaults::standard().boolForKey("playSounds")) return;
    // A value that does not map to a TargetedAction after normalizedTargetedAction falls back to
    // reduceToTitlebarOne before the lookup.
    const auto targeted = ActionRuleItem::targetedActionFromRawValue(
                              ActionRuleItem::normalizedTargetedAction(actionRule.m_targetedAction()))
                              .value_or(ActionRuleItem::TargetedAction::reduceToTitlebarOne);
    // Each kind needs its own enable flag, and SoundTag::none plays nothing.
    if (kind == SoundTag::minimize && actionRule.minimizeSoundEnabled()) playSound(SoundTag::minimize, targeted);
    if (kind == SoundTag::restore && actionRule.restoreSoundEnabled()) playSound(SoundTag::restore, targeted);
}

void SoundController::playSound(SoundTag soundTag, ActionRuleItem::TargetedAction targetedAction) const {
    // The sound plays on the caller's thread, through the first matching player.
    if (auto found = player(soundTag, targetedAction)) {
        found->play();
        return;
    }
    TKLOG_AT(LogCategory::audio, LogType::error, "playSound(soundTag:targetedAction:)",
             fmt::format("No Player found for tag: '{}' targeting: '{}'", tagName(soundTag),
                         targetedActionName(targetedAction)));
}

std::shared_ptr<platform::AudioPlayer> SoundController::player(SoundTag forSoundTag,
                                                               ActionRuleItem::TargetedAction targetedAction) const {
    // The search runs over a snapshot, so the returned player stays alive through its shared
    // pointer even if updatePlayers swaps the list meanwhile.
    const auto players = avPlayers();
    // The targeted action is compared as its raw integer, the form actionSoundInfos stored.
    for (const auto& entry : *players)
        if (entry.tag == forSoundTag && entry.targetedAction == static_cast<std::int64_t>(targetedAction))
            return entry.player;
    return nullptr;
}

}  // namespace tuckaway
