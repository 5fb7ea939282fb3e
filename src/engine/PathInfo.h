#pragma once
// One sound file of a sound folder, as the sound pop-ups offer it and as an
// action rule stores it: its name (the file's path below the folder without
// the extension, so a file in a subfolder keeps it: "Chimes/Bell"), its
// suffix (the extension without the dot) and the domain key of its folder
// (a SoundController::DomainKey raw value: 0 the application's, 1 the
// user's, 2 the system's sounds).
//
// As a dictionary it is the sound info of an action rule, with the keys of
// PathInfoDictKey: {"name": text, "suffix": text, "domainKey": integer}.
// What a name may hold is checked where it becomes a path
// (SoundController::soundURL): it never leaves its folder.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kit/Value.h"

namespace tuckaway {

// The keys of a sound-info dictionary; rawValue() is the case name.
enum class PathInfoDictKey { name, suffix, domainKey };
std::string_view rawValue(PathInfoDictKey key);

struct PathInfo {
    std::string name;
    std::string suffix;
    std::int64_t domainKey = 0;

    // The file at `relativePath` below a sound folder of that domain:
    // "Chimes/Bell.aiff" gives name "Chimes/Bell" and suffix "aiff"; a last
    // component without an extension (or a dot-file) gives an empty suffix.
    static PathInfo forSoundFile(std::string_view relativePath, std::int64_t domainKey);

    // From a sound-info dictionary; absent when a key is missing or holds
    // another type.
    static std::optional<PathInfo> fromSoundInfo(const kit::Dictionary& info);
    // The sound-info dictionary.
    kit::Dictionary toSoundInfo() const;

    bool operator==(const PathInfo&) const = default;
};

}  // namespace tuckaway
