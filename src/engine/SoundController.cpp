#include "engine/SoundController.h"

#include <fmt/format.h>

#include <array>

#include "engine/ActionNames.h"
#include "kit/Bundle.h"
#include "kit/UserDefaults.h"
#include "model/Environment.h"
#include "model/Logger.h"

namespace tuckaway {

namespace {

constexpr std::array<std::string_view, 6> kNoSoundNames = {"None", "Non", "Keiner", "なし", "Ни один", "无"};

std::string_view tagName(SoundTag tag) { return tag == SoundTag::minimize ? "minimize" : "restore"; }

// A name or suffix that stays inside its folder: not empty (for a name), no
// '/' and no NUL, and not "." or "..".
bool isFileNamePart(std::string_view part, bool mayBeEmpty) {
    if (part.empty()) return mayBeEmpty;
    if (part == "." || part == "..") return false;
    return part.find('/') == std::string_view::npos && part.find('\0') == std::string_view::npos;
}

std::string firstLibrarySounds(platform::SearchPathDomain domain) {
    auto p = platformPtr();
    if (!p || !p->system) return {};
    auto folders = p->system->searchPaths(platform::SearchPathDirectory::library, domain);
    return folders.empty() ? std::string() : folders.front() + "/Sounds";
}

}  // namespace

SoundController& SoundController::shared() {
    static auto* instance = new SoundController;
    return *instance;
}

SoundController::SoundController() : avPlayers_(std::make_shared<const PlayerList>()) {
    TKLOG_AT(LogCategory::memory, LogType::info, "init()", "\u2713");
    readFolders();
}

void SoundController::readFolders() {
    soundPathDictionary_[DomainKey::application] = kit::Bundle::main().resourcePath().string();
    soundPathDictionary_[DomainKey::user] = firstLibrarySounds(platform::SearchPathDomain::user);
    soundPathDictionary_[DomainKey::system] = firstLibrarySounds(platform::SearchPathDomain::system);
}

std::shared_ptr<const SoundController::PlayerList> SoundController::avPlayers() const {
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
    if (!stored || !stored->asArray()) return out;
    for (const auto& element : *stored->asArray()) {
        const auto* rule = element.asDictionary();
        if (!rule) continue;
        std::int64_t targetedAction = 0;
        if (auto it = rule->find("targetedAction"); it != rule->end() && it->second.asInteger())
            targetedAction = *it->second.asInteger();
        for (auto [key, tag] : {std::pair{"minimizeSoundInfo", 0}, std::pair{"restoreSoundInfo", 1}}) {
            auto it = rule->find(key);
            if (it == rule->end()) continue;
            const auto* info = it->second.asDictionary();
            if (!info) {
                out.emplace_back(it->second);
                continue;
            }
            kit::Dictionary entry = *info;
            entry["targetedAction"] = targetedAction;
            entry["tag"] = std::int64_t(tag);
            out.emplace_back(std::move(entry));
        }
    }
    return out;
}

std::optional<std::string> SoundController::soundURL(const kit::Dictionary& forSoundInfo) const {
    const auto* name = kit::stringIn(forSoundInfo, "name");
    const auto* suffix = kit::stringIn(forSoundInfo, "suffix");
    auto domain = kit::integerIn(forSoundInfo, "domainKey");
    if (!name || !suffix || !domain) return std::nullopt;
    auto folder = soundPathDictionary_.find(DomainKey(*domain));
    if (folder == soundPathDictionary_.end() || folder->second.empty()) return std::nullopt;
    if (!isFileNamePart(*name, false) || !isFileNamePart(*suffix, true)) return std::nullopt;
    return folder->second + "/" + *name + "." + *suffix;
}

void SoundController::updatePlayers() {
    readFolders();
    auto players = std::make_shared<PlayerList>();
    auto p = platformPtr();
    const float volume = kit::UserDefaults::standard().floatForKey("soundVolume");
    for (const auto& element : actionSoundInfos()) {
        const auto* info = element.asDictionary();
        if (!info) continue;
        const auto* name = kit::stringIn(*info, "name");
        if (!name || isNoSoundName(*name)) continue;
        auto path = soundURL(*info);
        if (!path) {
            TKLOG_AT(LogCategory::audio, LogType::error, "updatePlayers()",
                     "Could not create AVAudioPlayer: no sound file named by the rule");
            continue;
        }
        if (!p || !p->audio) {
            TKLOG_AT(LogCategory::audio, LogType::error, "updatePlayers()",
                     "Could not create AVAudioPlayer: no audio output");
            continue;
        }
        auto made = p->audio->makePlayer(*path);
        if (!made) {
            TKLOG_AT(LogCategory::audio, LogType::error, "updatePlayers()",
                     "Could not create AVAudioPlayer: " + made.error());
            continue;
        }
        PlayerEntry entry;
        entry.soundInfo = *info;
        entry.tag = kit::integerIn(*info, "tag").value_or(0) == 1 ? SoundTag::restore : SoundTag::minimize;
        entry.targetedAction = kit::integerIn(*info, "targetedAction").value_or(0);
        entry.player = *made;
        entry.player->setVolume(volume);
        players->push_back(std::move(entry));
    }
    std::shared_ptr<const PlayerList> next = std::move(players);
    std::lock_guard lock(playersMutex_);
    avPlayers_.swap(next);
}

void SoundController::playActionSound(SoundTag kind, const ActionRuleItem& actionRule) const {
    if (!kit::UserDefaults::standard().boolForKey("playSounds")) return;
    const auto targeted = ActionRuleItem::targetedActionFromRawValue(
                              ActionRuleItem::normalizedTargetedAction(actionRule.m_targetedAction()))
                              .value_or(ActionRuleItem::TargetedAction::reduceToTitlebarOne);
    if (kind == SoundTag::minimize && actionRule.minimizeSoundEnabled()) playSound(SoundTag::minimize, targeted);
    if (kind == SoundTag::restore && actionRule.restoreSoundEnabled()) playSound(SoundTag::restore, targeted);
}

void SoundController::playSound(SoundTag soundTag, ActionRuleItem::TargetedAction targetedAction) const {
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
    const auto players = avPlayers();
    for (const auto& entry : *players)
        if (entry.tag == forSoundTag && entry.targetedAction == static_cast<std::int64_t>(targetedAction))
            return entry.player;
    return nullptr;
}

}  // namespace tuckaway
