#pragma once
// A running application as an observable object, for the rows of the
// running-applications window: every key reads the application's live state,
// and while anything observes the object it follows the workspace's
// notifications about that application and announces the keys they change
// (hidden on hide and unhide, active on activation and deactivation,
// finishedLaunching and the rest on launch, every key on termination).
//
// Keys: "localizedName", "processIdentifier", "bundleIdentifier", "active",
// "hidden", "finishedLaunching", "activationPolicy".
//
// Main thread only.
#include <memory>
#include <string_view>

#include "kit/KeyValueCoding.h"
#include "platform/Identifiers.h"
#include "platform/Workspace.h"

namespace tuckaway {

class RunningApplicationObject : public kit::KeyValueCoding {
public:
    // `workspace` tells of the application's changes (may be null: the
    // object then reads the live state but announces nothing).
    RunningApplicationObject(platform::RunningApplicationPtr application, std::shared_ptr<platform::Workspace> workspace);
    ~RunningApplicationObject() override;

    const platform::RunningApplicationPtr& application() const { return application_; }
    kit::Value valueForKey(std::string_view key) const override;

protected:
    void observationStarted(std::string_view key) override;
    void observationEnded(std::string_view key) override;

private:
    void notified(const platform::WorkspaceNotification& notification);

    platform::RunningApplicationPtr application_;
    std::weak_ptr<platform::Workspace> workspace_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    platform::ObserverId observer_{};
    bool following_ = false;
    int observedKeys_ = 0;
};

}  // namespace tuckaway
