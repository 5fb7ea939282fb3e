/*
 * Handle to one process of the simulated desktop, identified by pid. Getters go through read or
 * text: they lock the weak desktop, take its lock, look the pid up and apply a field reader. If
 * the desktop or the process entry is gone, they return a fallback value. Actions forward to the
 * matching Desktop call and report false when the desktop has gone.
 */
#include "sim/SimRunningApplication.h"

#include <string>
#include <utility>

#include "sim/Desktop.h"
#include "sim/Renderer.h"

namespace sim {

SimRunningApplication::SimRunningApplication(std::weak_ptr<Desktop> desktop, pid_t pid)
    : desktop_(std::move(desktop)), pid_(pid) {}

namespace {
template <class T, class F>
T read(const std::weak_ptr<Desktop>& weak, pid_t pid, T fallback, F f) {
    auto d = weak.lock();
    if (!d) return fallback;
    auto l = d->lock();
    auto* a = d->app(pid);
    return a ? f(*a) : fallback;
}
}  // namespace

// Built in place rather than copied as an optional: g++ 12 warns wrongly
// about copies of std::optional<std::string> in optimised builds.
std::optional<std::string> SimRunningApplication::text(std::optional<std::string> Application::*field) const {
    // Stays empty when the desktop is gone, the pid is unknown or the field itself holds no value.
    std::optional<std::string> out;
    if (auto d = desktop_.lock()) {
        auto l = d->lock();
        if (auto* a = d->app(pid_); a && (a->*field)) out.emplace(*(a->*field));
    }
    return out;
}

std::optional<std::string> SimRunningApplication::bundleIdentifier() const { return text(&Application::bundleIdentifier); }
std::optional<std::string> SimRunningApplication::localizedName() const { return text(&Application::name); }
std::optional<std::string> SimRunningApplication::bundlePath() const { return text(&Application::bundlePath); }
std::optional<std::string> SimRunningApplication::executablePath() const { return text(&Application::executablePath); }
platform::ActivationPolicy SimRunningApplication::activationPolicy() const {
    // A process that cannot be found reports the prohibited policy.
    return read(desktop_, pid_, platform::ActivationPolicy::prohibited, [](const Application& a) { return a.policy; });
}
bool SimRunningApplication::isHidden() const {
    return read(desktop_, pid_, false, [](const Application& a) { return a.hidden; });
}
bool SimRunningApplication::isActive() const {
    auto d = desktop_.lock();
    if (!d) return false;
    auto l = d->lock();
    auto* a = d->app(pid_);
    // Also checks terminated, so a terminated process is never active even while the desktop still
    // names its pid active.
    return a && !a->terminated && d->activePid() == pid_;
}
bool SimRunningApplication::isFinishedLaunching() const {
    return read(desktop_, pid_, false, [](const Application& a) { return a.finishedLaunching; });
}
bool SimRunningApplication::isTerminated() const {
    // The true fallback makes a vanished process or desktop read as terminated.
    return read(desktop_, pid_, true, [](const Application& a) { return a.terminated; });
}
std::optional<kit::Date> SimRunningApplication::launchDate() const {
    return read<std::optional<kit::Date>>(desktop_, pid_, std::nullopt,
                                          [](const Application& a) { return a.launchDate; });
}

std::shared_ptr<const kit::Bitmap> SimRunningApplication::icon() const {
    // A missing process gives a fixed fallback color and an empty name. A process without a name
    // uses "". An icon is rendered either way.
    auto [color, name] = read(desktop_, pid_, std::pair<std::uint32_t, std::string>(0xFF808080, ""),
                              [](const Application& a) { return std::pair(a.iconColor, a.name.value_or("")); });
    return Renderer::applicationIcon(color, name);
}

bool SimRunningApplication::activate(std::uint32_t options) {
    auto d = desktop_.lock();
    // Each action returns false without calling the desktop once it has gone.
    return d && d->activate(pid_, options);
}
bool SimRunningApplication::hide() {
    auto d = desktop_.lock();
    return d && d->hide(pid_);
}
bool SimRunningApplication::unhide() {
    auto d = desktop_.lock();
    return d && d->unhide(pid_);
}
bool SimRunningApplication::terminate() {
    auto d = desktop_.lock();
    return d && d->terminate(pid_);
}
bool SimRunningApplication::forceTerminate() {
    auto d = desktop_.lock();
    return d && d->forceTerminate(pid_);
}

}  // namespace sim
