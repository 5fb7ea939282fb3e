/*
 * Answers system queries from the shared Desktop. The OS version and the system library path are
 * read from the desktop under its lock. Distributed-notification observers are added to the
 * desktop's handler list, which the desktop calls with each notification it posts.
 */
#include "sim/SimSystem.h"

#include "kit/UserDefaults.h"
#include "sim/Desktop.h"

namespace sim {

SimSystem::SimSystem(std::shared_ptr<Desktop> desktop) : desktop_(std::move(desktop)) {}
SimSystem::~SimSystem() = default;

platform::OperatingSystemVersion SimSystem::operatingSystemVersion() const {
    auto l = desktop_->lock();
    return desktop_->osVersion();
}

pid_t SimSystem::processIdentifier() const { return desktop_->ourPid(); }

std::vector<std::string> SimSystem::searchPaths(platform::SearchPathDirectory directory,
                                                platform::SearchPathDomain domain) const {
    using D = platform::SearchPathDirectory;
    // Any directory other than library and applicationSupport maps to Caches. For example,
    // applicationSupport in the user domain gives the home folder plus "/Library/Application
    // Support".
    std::string sub = directory == D::library              ? ""
                      : directory == D::applicationSupport ? "/Application Support"
                                                           : "/Caches";
    switch (domain) {
        case platform::SearchPathDomain::user:
            return {(kit::UserDefaults::standard().home() / "Library").string() + sub};
        case platform::SearchPathDomain::local: return {"/Library" + sub};
        // The system domain has only a library folder, whose path comes from the desktop's
        // configuration; any other directory gives an empty list.
        case platform::SearchPathDomain::system:
            if (directory == D::library) {
                auto l = desktop_->lock();
                return {desktop_->config().systemLibraryPath};
            }
            return {};
    }
    return {};
}

platform::ObserverId SimSystem::addDistributedObserver(std::string name, DistributedHandler handler) {
    return desktop_->distributedHandlers.add(
        [name = std::move(name), handler = std::move(handler)](const platform::DistributedNotification& n) {
            // An empty name observes every notification.
            if (name.empty() || name == n.name) handler(n);
        });
}

void SimSystem::removeDistributedObserver(platform::ObserverId id) { desktop_->distributedHandlers.remove(id); }

}  // namespace sim
