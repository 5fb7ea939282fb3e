#pragma once
// The tuck ("minimize") and restore sounds of the action rules. One audio
// player is made ahead for every sound of every stored rule (updatePlayers),
// so that a tuck or restore starts its sound without opening a file; the
// players are rebuilt when the rules' sounds or the volume change.
//
// A rule's sound-info dictionary names a file: "name" (without extension;
// one of the no-sound names means no sound), "suffix" and "domainKey" (the
// folder: 0 the application's resources, 1 the user's Library/Sounds, 2 the
// system's Library/Sounds). These come from the settings file, so a name or
// suffix that could leave its folder ("/", "..", NUL) names no file.
//
// Threads: updatePlayers() on the main thread. playActionSound() on the
// main thread and, for the restore sound of a title-bar restore, on the
// background queue: the list of players is swapped and read as a whole.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collapsed/EngineServices.h"
#include "kit/Value.h"
#include "model/ActionRuleItem.h"
#include "platform/Audio.h"

namespace tuckaway {

class SoundController {
public:
    enum class DomainKey : std::int64_t { application = 0, user = 1, system = 2 };

    // One prepared player: the rule sound's info with its tag (0 minimise,
    // 1 restore) and the rule's targeted action.
    struct PlayerEntry {
        kit::Dictionary soundInfo;
        SoundTag tag = SoundTag::minimize;
        std::int64_t targetedAction = 0;
        std::shared_ptr<platform::AudioPlayer> player;
    };
    using PlayerList = std::vector<PlayerEntry>;

    // The single instance, made on first use (the folders are read then).
    static SoundController& shared();

    // The folder of each domain: the application's resources, and the
    // "Sounds" folder of the user's and of the system's Library (read from
    // the platform when the instance is made and again by updatePlayers(),
    // so that players are built against the platform in use).
    const std::map<DomainKey, std::string>& soundPathDictionary() const { return soundPathDictionary_; }

    // The players as they stand (never null).
    std::shared_ptr<const PlayerList> avPlayers() const;

    // Rebuilds the players from the stored "actionRules" and the volume
    // ("soundVolume"); a file that cannot be opened is logged and skipped.
    void updatePlayers();

    // Plays the rule's minimise or restore sound when "playSounds" is on and
    // the rule enables that sound.
    void playActionSound(SoundTag kind, const ActionRuleItem& actionRule) const;
    // Plays the prepared player of the tag and targeted action, or logs that
    // there is none.
    void playSound(SoundTag soundTag, ActionRuleItem::TargetedAction targetedAction) const;
    // The player of the first entry with that tag and targeted action.
    std::shared_ptr<platform::AudioPlayer> player(SoundTag forSoundTag,
                                                  ActionRuleItem::TargetedAction targetedAction) const;

    // The file a sound-info dictionary names: folder + "/" + name + "." +
    // suffix; absent for an unknown domain or a name or suffix that is no
    // plain file-name part.
    std::optional<std::string> soundURL(const kit::Dictionary& forSoundInfo) const;

    // The no-sound names ("None" and its translations).
    static bool isNoSoundName(std::string_view name);

    // The entries updatePlayers() works on: for each stored rule, its
    // minimise sound info then its restore sound info, each with
    // "targetedAction" and "tag" added.
    static kit::Array actionSoundInfos();

private:
    SoundController();
    void readFolders();

    std::map<DomainKey, std::string> soundPathDictionary_;
    mutable std::mutex playersMutex_;
    std::shared_ptr<const PlayerList> avPlayers_;
};

}  // namespace tuckaway
