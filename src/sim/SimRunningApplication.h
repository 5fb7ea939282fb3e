#pragma once
// One process of the simulated desktop as the workspace hands it out. The
// workspace makes one object per pid and keeps it after the process ended,
// so references compare by identity. Getters read the desktop's live state.

#include <memory>

#include "platform/Workspace.h"

namespace sim {

class Desktop;
struct Application;

class SimRunningApplication final : public platform::RunningApplication {
public:
    // Holds the desktop weakly: once the desktop has gone the process reads
    // as terminated.
    SimRunningApplication(std::weak_ptr<Desktop> desktop, pid_t pid);

    pid_t processIdentifier() const override { return pid_; }
    std::optional<std::string> bundleIdentifier() const override;
    std::optional<std::string> localizedName() const override;
    std::optional<std::string> bundlePath() const override;
    std::optional<std::string> executablePath() const override;
    platform::ActivationPolicy activationPolicy() const override;
    bool isHidden() const override;
    bool isActive() const override;
    bool isFinishedLaunching() const override;
    bool isTerminated() const override;
    std::optional<kit::Date> launchDate() const override;
    std::shared_ptr<const kit::Bitmap> icon() const override;

    bool activate(std::uint32_t options) override;
    bool hide() override;
    bool unhide() override;
    bool terminate() override;
    bool forceTerminate() override;


private:
    std::optional<std::string> text(std::optional<std::string> Application::*field) const;

    std::weak_ptr<Desktop> desktop_;
    pid_t pid_;
};

}  // namespace sim
