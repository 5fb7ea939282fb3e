#pragma once
// The system service of the simulated desktop: the OS version the desktop
// runs (changeable at run time through Desktop::setOSVersion), our pid, the
// standard folders under the user's home (the home of
// kit::UserDefaults::standard()), and the distributed notifications the
// desktop posts.

#include <memory>

#include "platform/System.h"

namespace sim {

class Desktop;

class SimSystem final : public platform::System {
public:
    explicit SimSystem(std::shared_ptr<Desktop> desktop);
    ~SimSystem() override;

    platform::OperatingSystemVersion operatingSystemVersion() const override;
    pid_t processIdentifier() const override;
    std::vector<std::string> searchPaths(platform::SearchPathDirectory directory,
                                         platform::SearchPathDomain domain) const override;
    platform::ObserverId addDistributedObserver(std::string name, DistributedHandler handler) override;
    void removeDistributedObserver(platform::ObserverId id) override;

private:
    std::shared_ptr<Desktop> desktop_;
};

}  // namespace sim
