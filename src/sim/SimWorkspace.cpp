/*
 * Serves workspace queries from the desktop and hands out one SimRunningApplication per pid
 * through a Registry shared with the handlers it installs. Each method reads the desktop under its
 * lock, releases the lock, and only then asks the registry for objects. As a result, these methods
 * never take the registry's mutex while holding the desktop lock. Launches go through
 * Desktop::launch, and openApplication reports its result later through Desktop::later. Observers
 * are wrapped so that the pids the desktop reports become application objects before the caller's
 * handler runs.
 */
#include "sim/SimWorkspace.h"

#include <string>

#include "sim/Desktop.h"
#include "sim/Renderer.h"
#include "sim/SimRunningApplication.h"

namespace sim {

// The objects of the processes, shared with the observers' handlers.
struct SimWorkspace::Registry {
    // Held weakly because handlers stored in the desktop capture the registry; once the desktop is
    // gone, object() answers null.
    std::weak_ptr<Desktop> desktop;
    std::mutex mutex;
    std::map<pid_t, std::shared_ptr<SimRunningApplication>> objects;

    // Returns the pid's one object, made on first request and kept in objects from then on; pid 0
    // gets null. The desktop is not asked whether it knows the pid.
    platform::RunningApplicationPtr object(pid_t pid) {
        auto d = desktop.lock();
        if (!d || pid == 0) return nullptr;
        std::lock_guard l(mutex);
        auto& o = objects[pid];
        if (!o) o = std::make_shared<SimRunningApplication>(d, pid);
        return o;
    }
};

SimWorkspace::SimWorkspace(std::shared_ptr<Desktop> desktop)
    : desktop_(std::move(desktop)), registry_(std::make_shared<Registry>()) {
    registry_->desktop = desktop_;
}

SimWorkspace::~SimWorkspace() = default;

platform::RunningApplicationPtr SimWorkspace::applicationObject(pid_t pid) const {
    {
        auto l = desktop_->lock();
        // Only pids the desktop knows get an object here, whereas the registry makes one for any
        // nonzero pid.
        if (!desktop_->app(pid)) return nullptr;
    }
    return registry_->object(pid);
}

std::vector<platform::RunningApplicationPtr> SimWorkspace::runningApplications() const {
    std::vector<pid_t> pids;
    {
        auto l = desktop_->lock();
        // The pids are copied so that objects are made after the lock is released; the result
        // follows launch order.
        pids = desktop_->launchOrder();
    }
    std::vector<platform::RunningApplicationPtr> out;
    out.reserve(pids.size());
    for (auto pid : pids) out.push_back(registry_->object(pid));
    return out;
}

platform::RunningApplicationPtr SimWorkspace::frontmostApplication() const {
    pid_t pid;
    {
        auto l = desktop_->lock();
        pid = desktop_->activePid();
        auto* a = desktop_->app(pid);
        // Null when no known application is active or the active one has terminated.
        if (!a || a->terminated) return nullptr;
    }
    return registry_->object(pid);
}

platform::RunningApplicationPtr SimWorkspace::currentApplication() const {
    // Our pid is not checked against the desktop.
    return registry_->object(desktop_->ourPid());
}

platform::RunningApplicationPtr SimWorkspace::runningApplication(pid_t pid) const {
    {
        auto l = desktop_->lock();
        auto& order = desktop_->launchOrder();
        // Only pids in the desktop's launch order are answered.
        if (std::find(order.begin(), order.end(), pid) == order.end()) return nullptr;
    }
    return registry_->object(pid);
}

bool SimWorkspace::setActivationPolicy(platform::ActivationPolicy policy) {
    auto l = desktop_->lock();
    auto* a = desktop_->app(desktop_->ourPid());
    // Fails when the desktop has no application for our pid.
    if (!a) return false;
    a->policy = policy;
    return true;
}

std::optional<std::string> SimWorkspace::pathForApplication(std::string_view bundleIdentifier) const {
    auto l = desktop_->lock();
    if (auto* b = desktop_->bundleWithIdentifier(bundleIdentifier)) return b->path;
    return std::nullopt;
}

std::optional<platform::AppBundle> SimWorkspace::bundleAtPath(std::string_view path) const {
    auto l = desktop_->lock();
    if (auto* b = desktop_->bundleAtPath(path)) return platform::AppBundle{b->path, b->info};
    return std::nullopt;
}

std::shared_ptr<const kit::Bitmap> SimWorkspace::iconForFile(std::string_view path) const {
    std::uint32_t colour = 0xFFB0B0B0;  // an application the desktop does not know
    std::string name;
    {
        auto l = desktop_->lock();
        if (auto* b = desktop_->bundleAtPath(path)) {
            colour = b->iconColor;
            name = b->displayName();
        } else if (path.ends_with(".app")) {
        } else if (desktop_->isFolder(path)) {
            return Renderer::folderIcon();
        } else {
            return Renderer::documentIcon();
        }
    }
    // Drawn after the lock is released.
    return Renderer::applicationIcon(colour, name);
}

bool SimWorkspace::openFile(std::string path) { return desktop_->openFile(path); }

void SimWorkspace::openApplication(std::string path, platform::OpenConfiguration configuration,
                                   OpenCompletion completion) {
    auto pid = desktop_->launch(path, configuration.activates, configuration.hides);
    // The completion waits the configured launch delay unless the application has already finished
    // launching. It is deferred through the desktop even when the delay is 0 or the launch failed.
    double delay = 0;
    bool finished = false;
    if (pid) {
        auto l = desktop_->lock();
        if (auto* a = desktop_->app(*pid)) finished = a->finishedLaunching;
        delay = finished ? 0 : desktop_->config().launchDelay;
    }
    // The registry copy is captured instead of this, so the completion can still run after the
    // workspace is destroyed.
    auto registry = registry_;
    desktop_->later(delay, [registry, pid, path, completion = std::move(completion)] {
        if (!completion) return;
        if (!pid) {
            completion(platform::Result<platform::RunningApplicationPtr>::failure(
                "The application \"" + path + "\" could not be found."));
            return;
        }
        auto object = registry->object(*pid);
        // An application that terminated during the delay is reported as a failure.
        if (!object || object->isTerminated()) {
            completion(platform::Result<platform::RunningApplicationPtr>::failure("The application quit."));
            return;
        }
        completion(object);
    });
}

platform::Result<platform::RunningApplicationPtr> SimWorkspace::launchApplicationAtPath(std::string path,
                                                                                       std::uint32_t options) {
    // kLaunchWithoutActivation turns activation off and kLaunchAndHide turns hiding on. The result
    // is returned at once, with no launch delay.
    auto pid = desktop_->launch(path, (options & platform::kLaunchWithoutActivation) == 0,
                                (options & platform::kLaunchAndHide) != 0);
    if (!pid)
        return platform::Result<platform::RunningApplicationPtr>::failure("The application \"" + path +
                                                                          "\" could not be found.");
    return registry_->object(*pid);
}

bool SimWorkspace::launchApplicationWithBundleIdentifier(std::string bundleIdentifier, std::uint32_t options) {
    {
        auto l = desktop_->lock();
        // The identifier must name a known bundle; it is then passed to Desktop::launch in place
        // of a path.
        if (!desktop_->bundleWithIdentifier(bundleIdentifier)) return false;
    }
    return desktop_
        ->launch(bundleIdentifier, (options & platform::kLaunchWithoutActivation) == 0,
                 (options & platform::kLaunchAndHide) != 0)
        .has_value();
}

platform::ObserverId SimWorkspace::addObserver(std::string name, NotificationHandler handler) {
    auto registry = registry_;
    return desktop_->workspaceHandlers.add(
        [registry, name = std::move(name), handler = std::move(handler)](const std::string& n, pid_t pid) {
            // An empty name observes every workspace notification; a pid of 0 gives a notification
            // without an application.
            if (!name.empty() && name != n) return;
            platform::WorkspaceNotification note{n, pid ? registry->object(pid) : nullptr};
            handler(note);
        });
}

void SimWorkspace::removeObserver(platform::ObserverId id) { desktop_->workspaceHandlers.remove(id); }

platform::ObserverId SimWorkspace::addRunningApplicationsObserver(RunningApplicationsHandler handler) {
    auto registry = registry_;
    return desktop_->runningListHandlers.add(
        [registry, handler = std::move(handler)](platform::RunningApplicationsChange::Kind kind,
                                                 const std::vector<pid_t>& pids) {
            platform::RunningApplicationsChange change;
            change.kind = kind;
            // Each reported pid becomes its registry object, which is null for pid 0 or once the
            // desktop is gone.
            for (auto pid : pids) change.applications.push_back(registry->object(pid));
            handler(change);
        });
}

void SimWorkspace::removeRunningApplicationsObserver(platform::ObserverId id) {
    desktop_->runningListHandlers.remove(id);
}

}  // namespace sim
