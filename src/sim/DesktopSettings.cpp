// System settings: the OS version, global defaults, accessibility trust.
#include "sim/Desktop.h"

#include <utility>

#include "sim/DesktopNames.h"

namespace sim {

void Desktop::setAccessibilityTrusted(bool trusted) {
    auto l = lock();
    config_.accessibilityTrusted = trusted;
}

void Desktop::setOSVersion(platform::OperatingSystemVersion v) {
    auto l = lock();
    config_.osVersion = v;
}

// A null value removes the key; any other value sets it. The change goes to the desktop's
// configuration under the lock, then to the standard defaults' global domain, which is read,
// changed and written back whole outside the lock.
void Desktop::setGlobalDefault(const std::string& key, kit::Value value) {
    auto& defaults = kit::UserDefaults::standard();
    auto global = defaults.persistentDomain(kit::UserDefaults::globalDomainName).value_or(kit::Dictionary{});
    {
        auto l = lock();
        if (value.isNull())
            config_.globalDefaults.erase(key);
        else
            config_.globalDefaults[key] = value;
    }
    if (value.isNull())
        global.erase(key);
    else
        global[key] = std::move(value);
    defaults.setPersistentDomain(global, kit::UserDefaults::globalDomainName);
    // Changing the title-bar double-click action is announced as an appearance-preference change,
    // with an empty object and no user info.
    if (key == names::kDoubleClickActionKey)
        postDistributed(platform::DistributedNotification{platform::kAppearancePreferenceChangedNotification, "", {}});
}

}  // namespace sim
