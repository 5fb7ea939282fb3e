#pragma once
// The tuck ("minimize") and restore sounds of the action rules. One audio
// player is made ahead for every sound of every stored rule (updatePlayers),
// so that a tuck or restore starts its sound without opening a file; the
// players are rebuilt when the rules' sounds or the volume change.
//
// A rule's sound-info dictionary (a PathInfo) names a file: "name" (without
// extension; one of the no-sound names means no sound), "suffix" and
// "domainKey" (the folder: 0 the application's resources, 1 the user's
// Library/Sounds, 2 the system's Library/Sounds). These come from the
// settings file, so a name never leaves its folder: it is a relative path of
// plain components (no "", ".", ".." or NUL; a file in a subfolder is
// "Sub/Name"), the suffix is one plain component, and a file reached through
// a symbolic link must lie inside the folder too (see soundFileInFolder).
//
// The preference pane lists the files of a folder (soundFiles,
// soundFilePaths) and previews one (testSound); the preview player is kept
// until the next preview replaces (and stops) it.
//
// Threads: updatePlayers(), testSound() and previewPlayer() on the main
// thread. playActionSound() on the main thread and, for the restore sound of
// a title-bar restore, on the background queue: the list of players is
// swapped and read as a whole. The free functions on any thread.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "collapsed/EngineServices.h"
#include "engine/PathInfo.h"
#include "kit/Value.h"
#include "model/ActionRuleItem.h"
#include "platform/Audio.h"
#include "platform/Result.h"
#include "platform/System.h"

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

    // The file a sound-info dictionary or a PathInfo names: folder + "/" +
    // name + "." + suffix; absent for an unknown domain, a missing key, or a
    // name that would leave its folder (soundFileInFolder).
    std::optional<std::string> soundURL(const kit::Dictionary& forSoundInfo) const;
    std::optional<std::string> soundURL(const PathInfo& forPathInfo) const;

    // Plays a preview of one sound file at the "soundVolume" volume, whether
    // or not "playSounds" is on. The new player replaces (and stops) the
    // previous preview; a file that cannot be opened is logged ("Unable to
    // create AVAudioPlayer: ...") and the previous preview player stays.
    void testSound(const PathInfo& forPathInfo);
    // The player of the last preview: an empty player (that plays nothing)
    // until the first preview; never null.
    const std::shared_ptr<platform::AudioPlayer>& previewPlayer() const { return previewPlayer_; }

    // The no-sound names ("None" and its translations).
    static bool isNoSoundName(std::string_view name);

    // The entries updatePlayers() works on: for each stored rule, its
    // minimise sound info then its restore sound info, each with
    // "targetedAction" and "tag" added.
    static kit::Array actionSoundInfos();

private:
    SoundController();
    void readFolders();
    // The file of a name, suffix and domain key, or why there is none.
    platform::Result<std::string> locate(const std::string& name, const std::string& suffix,
                                         std::int64_t domainKey) const;

    std::map<DomainKey, std::string> soundPathDictionary_;
    mutable std::mutex playersMutex_;
    std::shared_ptr<const PlayerList> avPlayers_;
    std::shared_ptr<platform::AudioPlayer> previewPlayer_;
};

// The application's own sound folder: the main bundle's resources.
std::string appSoundsFolder();
// Each Library folder of a search-path domain followed by "/Sounds" (none
// without a platform).
std::vector<std::string> librarySoundsFolders(platform::SearchPathDomain inDomain);

// The sound files below a folder, as paths relative to it ("b.aiff",
// "Sub/c.mp3"): every regular file whose path ends in ".wav", ".aiff" or
// ".mp3" (case-sensitive), subfolders included. The order is stable: depth
// first, the entries of each folder sorted by name ignoring case (then byte
// by byte). Symbolic links to folders are not followed, a link to a file is
// kept only when the file lies inside the folder, and unreadable subfolders
// and folders more than 32 levels deep are left out. An empty path or an
// unreadable folder gives an empty list.
std::vector<std::string> soundFiles(std::string_view inFolder);
// Each relative path turned into folder + "/" + path, in the same order.
std::vector<std::string> soundFilePaths(const std::vector<std::string>& paths, std::string_view inFolder);

// folder + "/" + name + "." + suffix when that names a file inside the
// folder: the name is one or more plain components joined by "/" (none
// empty, "." or ".."; no NUL), the suffix one plain component or empty, the
// folder not empty, and when anything exists at that path, its real path
// (symbolic links resolved) lies inside the folder's real path. Else the
// reason there is no such file.
platform::Result<std::string> soundFileInFolder(std::string_view folder, std::string_view name,
                                                std::string_view suffix);

}  // namespace tuckaway
