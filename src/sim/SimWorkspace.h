#pragma once
// The workspace of the simulated desktop: running applications (one
// SimRunningApplication per process, kept after the process ended so that
// identity holds), installed bundles, icons, launching, and the workspace
// notifications and list changes, which the desktop delivers later on the
// main run loop (the list change before its notification).

#include <map>
#include <memory>
#include <mutex>

#include "platform/Workspace.h"

namespace sim {

class Desktop;
class SimRunningApplication;

class SimWorkspace final : public platform::Workspace {
public:
    explicit SimWorkspace(std::shared_ptr<Desktop> desktop);
    ~SimWorkspace() override;

    std::vector<platform::RunningApplicationPtr> runningApplications() const override;
    platform::RunningApplicationPtr frontmostApplication() const override;
    platform::RunningApplicationPtr currentApplication() const override;
    platform::RunningApplicationPtr runningApplication(pid_t pid) const override;
    bool setActivationPolicy(platform::ActivationPolicy policy) override;
    std::optional<std::string> pathForApplication(std::string_view bundleIdentifier) const override;
    std::optional<platform::AppBundle> bundleAtPath(std::string_view path) const override;
    std::shared_ptr<const kit::Bitmap> iconForFile(std::string_view path) const override;
    bool openFile(std::string path) override;
    void openApplication(std::string path, platform::OpenConfiguration configuration,
                         OpenCompletion completion) override;
    platform::Result<platform::RunningApplicationPtr> launchApplicationAtPath(std::string path,
                                                                              std::uint32_t options) override;
    bool launchApplicationWithBundleIdentifier(std::string bundleIdentifier, std::uint32_t options) override;
    platform::ObserverId addObserver(std::string name, NotificationHandler handler) override;
    void removeObserver(platform::ObserverId id) override;
    platform::ObserverId addRunningApplicationsObserver(RunningApplicationsHandler handler) override;
    void removeRunningApplicationsObserver(platform::ObserverId id) override;

    // The one object of a process (made on first use; any pid the desktop
    // has ever known).
    platform::RunningApplicationPtr applicationObject(pid_t pid) const;

    struct Registry;

private:
    std::shared_ptr<Desktop> desktop_;
    std::shared_ptr<Registry> registry_;
};

}  // namespace sim
