#pragma once
// The system itself: its version, our own process, the system's folders and
// the distributed notifications that other processes post.
//
// Global settings ("AppleActionOnDoubleClick", "AppleInterfaceStyle") and other
// applications' persistent domains ("com.apple.dock") are not here: they are
// read through kit::UserDefaults (the global domain "NSGlobalDomain" and the
// persistent domains under <home>/Library/Preferences), where the system
// keeps them.
//
// Threads: every call may be made from any thread. Distributed notifications
// are delivered on the main run loop, never inside the call that caused them.

#include <compare>
#include <functional>
#include <string>
#include <vector>

#include "kit/Value.h"
#include "platform/Identifiers.h"

namespace platform {

struct OperatingSystemVersion {
    long majorVersion = 0;
    long minorVersion = 0;
    long patchVersion = 0;

    // True when this version is `major.minor.patch` or later.
    bool isAtLeast(long major, long minor, long patch = 0) const {
        return *this >= OperatingSystemVersion{major, minor, patch};
    }
    // The height of a standard window's title bar on this version: 27 points
    // from 10.16 on, else 22.
    double titleBarHeight() const { return isAtLeast(10, 16) ? 27 : 22; }
    // "10.15.7"
    std::string toString() const {
        return std::to_string(majorVersion) + "." + std::to_string(minorVersion) + "." + std::to_string(patchVersion);
    }
    friend auto operator<=>(const OperatingSystemVersion&, const OperatingSystemVersion&) = default;
};

// A notification posted by another process on the distributed centre, such as
// "AppleNoRedisplayAppearancePreferenceChanged" after the title-bar
// double-click setting changed.
struct DistributedNotification {
    std::string name;
    std::string object;  // the sender's object string; often empty
    kit::Dictionary userInfo;
};

// The standard folders that the system searches (the user's and the system's
// Library folders, where sounds and preferences live).
enum class SearchPathDirectory { library, applicationSupport, caches };
enum class SearchPathDomain { user, local, system };

class System {
public:
    virtual ~System() = default;

    // The running system's version. May change while we run (the simulated
    // desktop can switch it), so read it at each use.
    virtual OperatingSystemVersion operatingSystemVersion() const = 0;

    // Our own process id, the one the desktop and the window server know us by.
    virtual pid_t processIdentifier() const = 0;

    // The paths of a standard folder in a domain, most important first, with
    // "~" expanded; empty when the domain has no such folder. The folders need
    // not exist. User folders lie under the user's home (the one
    // kit::UserDefaults uses).
    virtual std::vector<std::string> searchPaths(SearchPathDirectory directory, SearchPathDomain domain) const = 0;

    // Calls `handler` on the main run loop for every distributed notification
    // of that name (an empty name: every notification), until removed.
    using DistributedHandler = std::function<void(const DistributedNotification&)>;
    virtual ObserverId addDistributedObserver(std::string name, DistributedHandler handler) = 0;
    virtual void removeDistributedObserver(ObserverId id) = 0;
};

// Names of distributed notifications that the application observes.
inline constexpr const char* kAppearancePreferenceChangedNotification = "AppleNoRedisplayAppearancePreferenceChanged";

}  // namespace platform
