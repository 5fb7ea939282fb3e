#pragma once
// One entry of the window server's window list, and the window levels.

#include <climits>
#include <cstdint>
#include <optional>
#include <string>

#include "kit/Geometry.h"
#include "kit/Value.h"
#include "platform/Identifiers.h"

namespace platform {

// Window levels (the list's "layer"). Higher levels stand in front of lower
// ones; the desktop's own windows lie far below 0.
inline constexpr std::int32_t kDesktopWindowLevel = INT_MIN + 21;
inline constexpr std::int32_t kDesktopIconWindowLevel = kDesktopWindowLevel + 20;
inline constexpr std::int32_t kNormalWindowLevel = 0;
inline constexpr std::int32_t kFloatingWindowLevel = 3;
inline constexpr std::int32_t kModalPanelWindowLevel = 8;
inline constexpr std::int32_t kDockWindowLevel = 20;
inline constexpr std::int32_t kMainMenuWindowLevel = 24;
inline constexpr std::int32_t kStatusWindowLevel = 25;
inline constexpr std::int32_t kPopUpMenuWindowLevel = 101;
inline constexpr std::int32_t kScreenSaverWindowLevel = 1000;
// Windows at or below this level (the desktop picture, the desktop icons) are
// the desktop elements that kWindowListExcludeDesktopElements leaves out.
inline constexpr std::int32_t kMaximumDesktopElementLevel = kDesktopIconWindowLevel;

enum class WindowSharingState : int { none = 0, readOnly = 1, readWrite = 2 };

struct WindowInfo {
    WindowNumber number = kNullWindow;
    pid_t ownerPid = 0;
    std::string ownerName;
    // The title; absent when the window has none (not the same as empty).
    std::optional<std::string> name;
    std::int32_t layer = kNormalWindowLevel;
    // Global top-left coordinates.
    kit::Rect bounds;
    double alpha = 1;
    bool isOnScreen = false;
    WindowSharingState sharingState = WindowSharingState::readOnly;
    std::int64_t memoryUsage = 0;  // bytes
    SpaceId space = kAllSpaces;

    friend bool operator==(const WindowInfo&, const WindowInfo&) = default;

    // The platform's window-information dictionary: "kCGWindowNumber",
    // "kCGWindowOwnerPID", "kCGWindowOwnerName", "kCGWindowName" (only when
    // the window has a name), "kCGWindowLayer", "kCGWindowBounds" ({"X", "Y",
    // "Width", "Height"}), "kCGWindowAlpha", "kCGWindowIsOnscreen",
    // "kCGWindowSharingState", "kCGWindowMemoryUsage", "kCGWindowStoreType"
    // (always 2, buffered). For tables that show the list as it stands.
    kit::Dictionary dictionary() const {
        kit::Dictionary d{
            {"kCGWindowNumber", std::int64_t(number)},
            {"kCGWindowOwnerPID", std::int64_t(ownerPid)},
            {"kCGWindowOwnerName", ownerName},
            {"kCGWindowLayer", std::int64_t(layer)},
            {"kCGWindowBounds", kit::Dictionary{{"X", bounds.origin.x},
                                                {"Y", bounds.origin.y},
                                                {"Width", bounds.size.width},
                                                {"Height", bounds.size.height}}},
            {"kCGWindowAlpha", alpha},
            {"kCGWindowIsOnscreen", isOnScreen},
            {"kCGWindowSharingState", std::int64_t(sharingState)},
            {"kCGWindowMemoryUsage", memoryUsage},
            {"kCGWindowStoreType", std::int64_t(2)},
        };
        if (name) d.emplace("kCGWindowName", *name);
        return d;
    }
};

}  // namespace platform
