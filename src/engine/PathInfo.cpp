/*
 * Translates between three forms of one sound file: a path relative to a sound folder, a PathInfo
 * with name, suffix and domain key, and the sound-info dictionary an action rule stores.
 * fromSoundInfo and toSoundInfo take their key strings from rawValue, so a dictionary written by
 * one reads back through the other.
 */
#include "engine/PathInfo.h"

namespace tuckaway {

std::string_view rawValue(PathInfoDictKey key) {
    switch (key) {
        case PathInfoDictKey::name: return "name";
        case PathInfoDictKey::suffix: return "suffix";
        case PathInfoDictKey::domainKey: return "domainKey";
    }
    // Reached only for a value outside the enum's cases, which falls back to the name key.
    return "name";
}

PathInfo PathInfo::forSoundFile(std::string_view relativePath, std::int64_t domainKey) {
    PathInfo info;
    info.domainKey = domainKey;
    const auto slash = relativePath.rfind('/');
    // For "Sub.d/file" the last dot (index 3) lies before lastStart (6), so the whole path becomes
    // the name and the suffix stays empty; for "Chimes/Bell.aiff" the dot (11) lies after
    // lastStart (7).
    const std::size_t lastStart = slash == std::string_view::npos ? 0 : slash + 1;
    const auto dot = relativePath.rfind('.');
    // The extension is the text after the last dot of the last component,
    // unless that dot begins the component.
    if (dot != std::string_view::npos && dot > lastStart) {
        info.name = std::string(relativePath.substr(0, dot));
        info.suffix = std::string(relativePath.substr(dot + 1));
    } else {
        info.name = std::string(relativePath);
    }
    return info;
}

std::optional<PathInfo> PathInfo::fromSoundInfo(const kit::Dictionary& info) {
    const auto* name = kit::stringIn(info, rawValue(PathInfoDictKey::name));
    const auto* suffix = kit::stringIn(info, rawValue(PathInfoDictKey::suffix));
    const auto domainKey = kit::integerIn(info, rawValue(PathInfoDictKey::domainKey));
    if (!name || !suffix || !domainKey) return std::nullopt;
    return PathInfo{*name, *suffix, *domainKey};
}

kit::Dictionary PathInfo::toSoundInfo() const {
    return kit::Dictionary{{std::string(rawValue(PathInfoDictKey::name)), name},
                           {std::string(rawValue(PathInfoDictKey::suffix)), suffix},
                           {std::string(rawValue(PathInfoDictKey::domainKey)), domainKey}};
}

}  // namespace tuckaway
