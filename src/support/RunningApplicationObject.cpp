/*
 * Wraps one running application so that every key reads its current state on demand, and turns
 * workspace notifications into key-change announcements only while something observes it.
 * Observation is counted across keys: the first start registers one workspace observer, the last
 * end removes it, and the destructor removes it if still registered.
 */
#include "support/RunningApplicationObject.h"

namespace tuckaway {

namespace {

// The keys announced together on launch and on termination.
constexpr const char* kRunningApplicationObjectKeys[] = {"localizedName",     "processIdentifier", "bundleIdentifier",
                                                         "active",            "hidden",            "finishedLaunching",
                                                         "activationPolicy"};

}  // namespace

RunningApplicationObject::RunningApplicationObject(platform::RunningApplicationPtr application,
                                                   std::shared_ptr<platform::Workspace> workspace)
    : application_(std::move(application)), workspace_(std::move(workspace)) {}

RunningApplicationObject::~RunningApplicationObject() {
    if (following_)
        if (auto workspace = workspace_.lock()) workspace->removeObserver(observer_);
}

kit::Value RunningApplicationObject::valueForKey(std::string_view key) const {
    // Without an application every key is an empty value; a missing name or bundle identifier
    // reads as an empty string.
    if (!application_) return {};
    const auto& app = *application_;
    if (key == "localizedName") return kit::Value(app.localizedName().value_or(""));
    if (key == "processIdentifier") return kit::Value(static_cast<std::int64_t>(app.processIdentifier()));
    if (key == "bundleIdentifier") return kit::Value(app.bundleIdentifier().value_or(""));
    if (key == "active") return kit::Value(app.isActive());
    if (key == "hidden") return kit::Value(app.isHidden());
    if (key == "finishedLaunching") return kit::Value(app.isFinishedLaunching());
    if (key == "activationPolicy") return kit::Value(static_cast<std::int64_t>(app.activationPolicy()));
    return {};
}

void RunningApplicationObject::observationStarted(std::string_view) {
    // The count rises on every start, but only the first, with a live workspace, registers; if the
    // workspace is gone then, later starts do not retry.
    if (observedKeys_++ > 0 || following_) return;
    auto workspace = workspace_.lock();
    if (!workspace) return;
    // The callback holds only a weak reference to alive_, which dies with this object, so a
    // notification delivered after destruction does nothing.
    std::weak_ptr<bool> alive = alive_;
    observer_ = workspace->addObserver("", [this, alive](const platform::WorkspaceNotification& n) {
        if (alive.lock()) notified(n);
    });
    following_ = true;
}

void RunningApplicationObject::observationEnded(std::string_view) {
    if (observedKeys_ > 0) --observedKeys_;
    if (observedKeys_ > 0 || !following_) return;
    following_ = false;
    if (auto workspace = workspace_.lock()) workspace->removeObserver(observer_);
}

void RunningApplicationObject::notified(const platform::WorkspaceNotification& n) {
    if (!application_ || !n.application) return;
    // A notification concerns this object when it carries the same application pointer or the same
    // process id.
    if (n.application != application_ && n.application->processIdentifier() != application_->processIdentifier())
        return;
    if (n.name == platform::kDidHideApplicationNotification || n.name == platform::kDidUnhideApplicationNotification) {
        didChangeValueForKey("hidden");
    } else if (n.name == platform::kDidActivateApplicationNotification ||
               n.name == platform::kDidDeactivateApplicationNotification) {
        didChangeValueForKey("active");
    } else if (n.name == platform::kDidLaunchApplicationNotification ||
               n.name == platform::kDidTerminateApplicationNotification) {
        for (const char* key : kRunningApplicationObjectKeys) didChangeValueForKey(key);
    }
}

}  // namespace tuckaway
