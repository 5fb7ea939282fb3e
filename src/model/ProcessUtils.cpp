/*
 * Reads the workspace's running-applications list afresh on every call, matching by pid, bundle
 * identifier, state or activation policy, and hands activation, launch and termination requests to
 * the matched application. The only state kept is the front-collapsed-window provider, held in one
 * slot behind a mutex; it is set from outside and read only by frontmostApplicationPid.
 */
#include "model/ProcessUtils.h"

#include <fmt/format.h>

#include <cstdio>
#include <mutex>

#include "model/AppUtilities.h"
#include "model/CGWindowList.h"
#include "model/Environment.h"
#include "model/ExcludedApplications.h"
#include "model/Logger.h"

namespace tuckaway {

namespace {

// Allocated once and never freed, so the mutex and the slot are never destroyed and stay usable
// from code that runs at exit.
std::mutex& providerMutex() {
    static auto* m = new std::mutex;
    return *m;
}
FrontCollapsedWindowPidProvider& providerSlot() {
    static auto* p = new FrontCollapsedWindowPidProvider;
    return *p;
}

pid_t ownPid() { return platform().system->processIdentifier(); }

}  // namespace

std::string describeOptional(const std::optional<std::string>& text) {
    return text ? "\"" + *text + "\"" : std::string("nil");
}

platform::RunningApplicationPtr runningApplication(pid_t forPid) {
    // Goes through platformPtr, so the answer is null rather than a lookup when no platform or no
    // workspace is installed.
    auto p = platformPtr();
    if (!p || !p->workspace) return nullptr;
    for (auto& app : p->workspace->runningApplications())
        if (app && app->processIdentifier() == forPid) return app;
    return nullptr;
}

bool isExcludedProcess(pid_t pid, const char* function) {
    auto running = runningApplication(pid);
    // With no running application, or one without a bundle identifier, the test uses the empty
    // identifier.
    const std::string identifier = running ? running->bundleIdentifier().value_or("") : std::string();
    if (!isExcludedApplication(identifier)) return false;
    TKLOG_AT(LogCategory::application, LogType::info, function,
             "Excluded App: " + identifier + ". Never add to appInfoArray");
    return true;
}

void setFrontCollapsedWindowPidProvider(FrontCollapsedWindowPidProvider provider) {
    std::lock_guard lock(providerMutex());
    providerSlot() = std::move(provider);
}

std::optional<pid_t> frontmostApplicationPid() {
    auto front = platform().workspace->frontmostApplication();
    if (!front) return std::nullopt;
    // While another application is active, the workspace's frontmost answer stands; the provider
    // decides only while this program is active.
    if (!isOwnApplicationActive()) return front->processIdentifier();
    // The provider is copied out under the lock and called after the lock is released, so a
    // provider that sets the slot itself cannot deadlock, and a concurrent clear cannot pull it
    // away during the call.
    FrontCollapsedWindowPidProvider provider;
    {
        std::lock_guard lock(providerMutex());
        provider = providerSlot();
    }
    if (!provider) return std::nullopt;
    return provider();
}

pid_t firstProcessWithWindows() {
    const pid_t own = ownPid();
    auto entries = filteredWindowList(
        platform::kWindowListOptionOnScreenOnly | platform::kWindowListExcludeDesktopElements, platform::kNullWindow,
        [own](const platform::WindowInfo& w) { return w.layer == 0 && w.ownerPid != own; });
    if (entries.empty()) return -1;
    std::string list;
    // Joined in list order with duplicates kept: owners 412, 412 and 87 are logged as "pidArray
    // [412, 412, 87]".
    for (auto& w : entries) list += (list.empty() ? "" : ", ") + std::to_string(w.ownerPid);
    TKLOG(LogCategory::application, LogType::info, fmt::format("pidArray [{}]", list));
    return entries.front().ownerPid;
}

bool isOwnApplicationActive() {
    auto& ws = *platform().workspace;
    auto own = ws.currentApplication();
    if (!own) return false;
    // The current application is found by equality with the listed entries; when it is not in the
    // list, the answer is false.
    for (auto& app : ws.runningApplications())
        if (app == own) return app->isActive();
    return false;
}

platform::RunningApplicationPtr activeApplication() {
    for (auto& app : platform().workspace->runningApplications())
        if (app && app->isActive()) return app;
    return nullptr;
}

std::vector<pid_t> hiddenApplicationPids() {
    const pid_t own = ownPid();
    std::vector<pid_t> out;
    for (auto& app : platform().workspace->runningApplications())
        if (app && app->isHidden() && app->processIdentifier() != own) out.push_back(app->processIdentifier());
    return out;
}

std::vector<pid_t> regularApplicationPids() {
    auto& ws = *platform().workspace;
    auto own = ws.currentApplication();
    std::vector<pid_t> out;
    // This program is left out by pointer equality, whereas hiddenApplicationPids compares pids.
    for (auto& app : ws.runningApplications())
        if (app && app != own && app->activationPolicy() == platform::ActivationPolicy::regular)
            out.push_back(app->processIdentifier());
    return out;
}

pid_t pid(std::string_view forBundleIdentifier) {
    for (auto& app : platform().workspace->runningApplications()) {
        if (!app) continue;
        auto id = app->bundleIdentifier();
        if (id && *id == forBundleIdentifier) return app->processIdentifier();
    }
    return -1;
}

bool activateWithOptions(pid_t pid, std::uint32_t options) {
    auto app = platform().workspace->runningApplication(pid);
    if (!app) {
        TKLOG(LogCategory::application, LogType::error, fmt::format("Could not Activate Application for [{}]", pid));
        return false;
    }
    TKLOG(LogCategory::application, LogType::info,
          fmt::format("Calling 'activate' on: [{}]", describeOptional(app->localizedName())));
    return app->activate(options);
}

bool activateIgnoringOtherApps(pid_t pid) { return activateWithOptions(pid, platform::kActivateIgnoringOtherApps); }

void openApplication(const std::string& at, bool activate) {
    auto& p = platform();
    // From 10.15 on, the open runs with a completion handler; earlier systems launch
    // asynchronously, and only an immediate failure of that call is logged.
    if (p.system->operatingSystemVersion().isAtLeast(10, 15)) {
        platform::OpenConfiguration configuration;
        configuration.activates = activate;
        // A failed result is logged here; a successful one is passed on to openAppCompleted as a
        // success.
        p.workspace->openApplication(at, configuration, [](platform::Result<platform::RunningApplicationPtr> result) {
            if (!result.ok()) {
                TKLOG(LogCategory::application, LogType::error, "Could not activate Application");
                return;
            }
            openAppCompleted(true, result.value());
        });
        return;
    }
    auto launched = p.workspace->launchApplicationAtPath(at, platform::kLaunchAsync);
    if (!launched.ok()) TKLOG(LogCategory::application, LogType::error, "Failed to launch app");
}

void openAppCompleted(bool success, const platform::RunningApplicationPtr& forApp) {
    if (!success || !forApp) {
        TKLOG(LogCategory::application, LogType::error, "Could not activate Application");
        return;
    }
    if (auto id = forApp->bundleIdentifier()) TKLOG(LogCategory::application, LogType::info, *id);
}

bool terminateApplication(std::string_view bundleIdentifier) {
    for (auto& app : platform().workspace->runningApplications()) {
        if (!app) continue;
        auto id = app->bundleIdentifier();
        // Only the first match is asked to quit and its answer is returned; no beep follows even
        // when it refuses.
        if (id && *id == bundleIdentifier) return app->terminate();
    }
    systemBeep();
    std::fputs("Error: Unable to terminate application\n", stdout);
    std::fflush(stdout);
    return false;
}

std::string macAddress() {
    auto interfaces = platform().systemInfo->primaryEthernetInterfaces();
    if (!interfaces) return "";
    std::uint8_t bytes[6] = {0, 0, 0, 0, 0, 0};
    for (auto& interface : *interfaces) {
        if (!interface.macAddress) continue;
        const auto& data = *interface.macAddress;
        // Every interface with an address writes over the bytes, so the last one wins; a shorter
        // address leaves the bytes past its end as they were.
        for (std::size_t i = 0; i < 6 && i < data.size(); ++i) bytes[i] = data[i];
    }
    // Each byte becomes two lower-case hex digits; for example, 10 becomes "0a".
    return fmt::format("{:02x}:{:02x}:{:02x}:{:02x}:{:02x}:{:02x}", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4],
                       bytes[5]);
}

std::optional<std::string> platformUUID() { return platform().systemInfo->platformUUID(); }

std::int64_t systemTitleBarHeight() {
    auto p = platformPtr();
    // Without a platform or a system, the answer is 27, the height used on the later systems.
    if (!p || !p->system) return 27;
    return std::int64_t(p->system->operatingSystemVersion().titleBarHeight());
}

}  // namespace tuckaway
