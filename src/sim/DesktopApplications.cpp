// Applications: installed bundles, launching, activation, hiding, quitting,
// their menus and the keys they take.
#include "sim/Desktop.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <utility>

#include "kit/Clock.h"
#include "platform/AXNames.h"
#include "sim/DesktopNames.h"

namespace sim {

const InstalledBundle* Desktop::bundleAtPath(std::string_view path) const {
    for (auto& b : bundles_)
        if (b.path == path) return &b;
    return nullptr;
}

const InstalledBundle* Desktop::bundleWithIdentifier(std::string_view identifier) const {
    for (auto& b : bundles_)
        if (auto id = b.identifier(); id && *id == identifier) return &b;
    return nullptr;
}

void Desktop::activateLocked(pid_t pid, std::uint32_t options, bool post) {
    auto* a = app(pid);
    if (!a) return;
    if (a->hidden) {
        a->hidden = false;
        if (post) postWorkspace(platform::kDidUnhideApplicationNotification, pid);
    }
    pid_t old = activePid_;
    activePid_ = pid;
    noteActiveOnCurrentSpaceLocked();
    if (old != pid) endMenuTrackingLocked(pid);
    // Its windows come forward: all of them in their order (a click on its
    // Dock icon, the switcher), or else its focused window. Our application
    // brings its key and main windows forward itself, as it hears that it
    // became active: the server does not know them.
    if (options & platform::kActivateAllWindows) bringApplicationForwardLocked(pid);
    else if (pid != config_.ourPid)
        if (auto f = focusedWindowOf(*a)) restack(f, true);
    if (old == pid || !post) return;
    if (old != 0) postWorkspace(platform::kDidDeactivateApplicationNotification, old);
    postWorkspace(platform::kDidActivateApplicationNotification, pid);
}

void Desktop::endMenuTrackingLocked(pid_t forward) {
    if (menuBar.open && menuBar.open->dockApp != 0) menuBar.open.reset();
    if (forward == config_.ourPid) return;
    std::optional<platform::MenuRef> closedRef;
    if (menuBar.open) closedRef = std::exchange(menuBar.open, std::nullopt)->ref;
    later(0, [this, closedRef] {
        platform::SystemUI::MenuClosed closed;
        std::function<void()> ended;
        {
            auto l = lock();
            // Not when a menu of that name has opened again meanwhile: that one is open.
            const auto& now = menuBar.open;
            if (closedRef && !(now && now->dockApp == 0 && now->ref == *closedRef)) closed = menuBar.closed;
            ended = menuBar.trackingEnded;
        }
        if (closed) closed(*closedRef);
        if (ended) ended();
    });
}

void Desktop::noteActiveOnCurrentSpaceLocked() {
    if (activePid_ == 0) return;
    auto& order = activeOnSpace_[currentSpace_];
    std::erase(order, activePid_);
    order.insert(order.begin(), activePid_);
}

namespace {

// Panels (utility windows floating over their application's others) never
// decide who comes forward, whatever their level.
bool isPanel(const Window& w) { return w.subrole == "AXFloatingWindow" || w.subrole == "AXSystemFloatingWindow"; }

}  // namespace

Desktop::TurnChoice Desktop::chooseApplicationLocked(pid_t leaving) const {
    const pid_t dock = dockPid();
    auto canComeForward = [&](pid_t pid) {
        auto* a = app(pid);
        return a && pid != leaving && pid != dock && !a->terminated && !a->hidden &&
               a->policy != platform::ActivationPolicy::prohibited;
    };
    // The application last active here, while it shows a window here.
    if (auto it = activeOnSpace_.find(currentSpace_); it != activeOnSpace_.end()) {
        auto last = std::find_if(it->second.begin(), it->second.end(), [&](pid_t pid) { return pid != leaving; });
        if (last != it->second.end() && canComeForward(*last) && showsWindowOnCurrentSpaceLocked(*last))
            return {*last, platform::kNullWindow};
    }
    // Else the owner of the front-most window of this space at the normal
    // level. A window on every space belongs to none: the person comes to a
    // space's own windows.
    for (auto n : stack_) {
        auto* w = window(n);
        if (!w || w->ignoresMouseEvents || !isOnScreen(*w) || isPanel(*w)) continue;
        if (w->space == platform::kAllSpaces || stackLevel(n) != platform::kNormalWindowLevel) continue;
        if (!canComeForward(w->pid)) continue;
        return {w->pid, n};
    }
    return {};
}

bool Desktop::resignActiveLocked(pid_t leaving) {
    if (activePid_ != leaving || leaving == 0) return false;
    postWorkspace(platform::kDidDeactivateApplicationNotification, leaving);
    activePid_ = 0;
    endMenuTrackingLocked(0);
    return true;
}

void Desktop::passTurnLaterLocked(pid_t leaving) {
    later(config_.notificationDelay, [this, leaving] {
        auto l = lock();
        // Someone was made active meanwhile: that stands.
        if (activePid_ != 0) return;
        if (auto choice = chooseApplicationLocked(leaving); choice.pid != 0) {
            if (auto* w = window(choice.window); w && !w->own) bringToFrontLocked(*w);
            activateLocked(choice.pid, 0, true);
            return;
        }
        // Nothing shows here: the Finder comes forward, as it does on an
        // empty desktop.
        for (auto pid : launchOrder_) {
            auto* a = app(pid);
            if (a && pid != leaving && !a->terminated && a->bundleIdentifier == names::kFinderBundleIdentifier) {
                activateLocked(pid, 0, true);
                return;
            }
        }
    });
}

bool Desktop::activate(pid_t pid, std::uint32_t options) {
    auto l = lock();
    auto* a = app(pid);
    if (!a || a->terminated || a->activationFails || a->policy == platform::ActivationPolicy::prohibited)
        return false;
    activateLocked(pid, options, true);
    return true;
}

bool Desktop::hide(pid_t pid) {
    auto l = lock();
    auto* a = app(pid);
    if (!a || a->terminated) return false;
    if (a->hidden) return true;
    a->hidden = true;
    // The Dock's menu of its icon closes, whoever hid it and whether or not
    // it was active (its "Hide" no longer says what it would do).
    if (menuBar.open && menuBar.open->dockApp == pid) menuBar.open.reset();
    const bool passes = resignActiveLocked(pid);
    postWorkspace(platform::kDidHideApplicationNotification, pid);
    if (passes) passTurnLaterLocked(pid);
    return true;
}

bool Desktop::unhide(pid_t pid) {
    auto l = lock();
    auto* a = app(pid);
    if (!a || a->terminated) return false;
    if (!a->hidden) return true;
    a->hidden = false;
    postWorkspace(platform::kDidUnhideApplicationNotification, pid);
    return true;
}

void Desktop::endApplicationLocked(pid_t pid) {
    auto* a = app(pid);
    if (!a || a->terminated) return;
    a->terminated = true;
    // The menus of an application go with it: ours (its open menu is the
    // menu bar's, a contextual menu or a status menu) close without a word
    // to the ended application.
    if (pid == config_.ourPid && menuBar.open && menuBar.open->dockApp == 0) menuBar.open.reset();
    // The Dock's menu of its icon goes with the icon.
    if (menuBar.open && menuBar.open->dockApp == pid) menuBar.open.reset();
    auto windows = a->windows;
    for (auto n : windows) removeWindowLocked(n, true);
    bool wasListed = std::find(launchOrder_.begin(), launchOrder_.end(), pid) != launchOrder_.end();
    std::erase(launchOrder_, pid);
    for (auto& [space, order] : activeOnSpace_) std::erase(order, pid);
    const bool passes = resignActiveLocked(pid);
    if (config_.switcher.shown && a->name == config_.switcher.selectedName) config_.switcher.shown = false;
    if (wasListed) postRunningList(platform::RunningApplicationsChange::Kind::removal, {pid});
    postWorkspace(platform::kDidTerminateApplicationNotification, pid);
    if (passes) passTurnLaterLocked(pid);
}

bool Desktop::terminate(pid_t pid) {
    auto l = lock();
    auto* a = app(pid);
    if (!a || a->terminated || a->ignoresTerminate) return false;
    if (a->refusesToQuit) return true;
    if (pid == config_.ourPid && menuBar.terminate) {
        // Our application decides for itself, on the main run loop.
        later(0, [this] {
            std::function<void()> handler;
            {
                auto l2 = lock();
                handler = menuBar.terminate;
                if (!handler) {
                    // The application has let go of its handler meanwhile.
                    endApplicationLocked(config_.ourPid);
                    return;
                }
                ++menuBar.terminateRequests;
            }
            handler();
        });
        return true;
    }
    later(a->quitDelay, [this, pid] {
        auto l2 = lock();
        endApplicationLocked(pid);
    });
    return true;
}

void Desktop::logOut() {
    std::vector<pid_t> pids;
    {
        auto l = lock();
        const pid_t dock = dockPid();
        for (auto pid : launchOrder_)
            if (pid != dock) pids.push_back(pid);
    }
    for (auto pid : pids) terminate(pid);
}

bool Desktop::forceTerminate(pid_t pid) {
    auto l = lock();
    auto* a = app(pid);
    if (!a || a->terminated) return false;
    endApplicationLocked(pid);
    return true;
}

pid_t Desktop::newPid() {
    // Every application ever run keeps its record, so a free id is found
    // within one more step than there are records.
    constexpr pid_t kFirstReused = 2;
    for (std::size_t steps = 0;; ++steps) {
        const pid_t pid = nextPid_;
        nextPid_ = pid < kMaxPid ? pid + 1 : kFirstReused;
        if (!apps_.contains(pid) || steps > apps_.size()) return pid;
    }
}

std::optional<pid_t> Desktop::launch(std::string_view pathOrIdentifier, bool activates, bool hides) {
    auto l = lock();
    const InstalledBundle* b = bundleAtPath(pathOrIdentifier);
    if (!b) b = bundleWithIdentifier(pathOrIdentifier);
    if (!b) return std::nullopt;
    for (auto& [pid, a] : apps_) {
        if (!a.terminated && a.bundlePath == b->path) {
            if (activates && a.finishedLaunching) activateLocked(pid, 0, true);
            return pid;
        }
    }
    Application a;
    a.pid = newPid();
    a.bundleIdentifier = b->identifier();
    a.bundlePath = b->path;
    const std::string name = b->displayName();
    a.name = name;
    std::string exe = name;
    if (auto* s = kit::stringIn(b->info, "CFBundleExecutable")) exe = *s;
    a.executablePath = b->path + "/Contents/MacOS/" + exe;
    a.policy = b->policy;
    a.iconColor = b->iconColor;
    a.finishedLaunching = false;
    a.launchDate = kit::clock()->currentDate();
    pid_t pid = a.pid;
    int windowsOnLaunch = b->windowsOnLaunch;
    apps_.emplace(pid, std::move(a));
    later(config_.launchDelay, [this, pid, windowsOnLaunch, activates, hides] {
        auto l2 = lock();
        auto* ap = app(pid);
        if (!ap || ap->terminated) return;
        ap->finishedLaunching = true;
        launchOrder_.push_back(pid);
        postRunningList(platform::RunningApplicationsChange::Kind::insertion, {pid});
        postWorkspace(platform::kDidLaunchApplicationNotification, pid);
        for (int i = 0; i < windowsOnLaunch; ++i) {
            Window w;
            w.number = newWindowNumber();
            w.pid = pid;
            w.title = i == 0 ? std::string("Untitled") : "Untitled " + std::to_string(i + 1);
            w.frame = cascadeFrame(*ap);
            w.space = currentSpace_;
            w.everOrderedIn = true;
            auto n = w.number;
            windows_.emplace(n, std::move(w));
            ap->windows.push_back(n);
            restack(n, true);
            postAX(pid, n, platform::kAXWindowCreatedNotification);
        }
        syncWindowMenus(*ap);
        if (hides) {
            ap->hidden = true;
        } else if (activates && ap->policy != platform::ActivationPolicy::prohibited) {
            activateLocked(pid, 0, true);
        }
    });
    return pid;
}

bool Desktop::pressMenuItem(pid_t pid, std::string_view menuTitle, std::string_view itemTitle) {
    std::string command;
    {
        auto l = lock();
        auto* a = app(pid);
        if (!a || a->terminated) return false;
        const MenuItem* found = nullptr;
        for (auto& m : a->menuBar) {
            if (m.title != menuTitle) continue;
            for (auto& i : m.items)
                if (!i.separator && i.title == itemTitle) {
                    found = &i;
                    break;
                }
            if (found) break;
        }
        if (!found || !found->enabled) return false;
        command = found->command;
    }
    return runMenuCommand(pid, command);
}

bool Desktop::pressMenuItemAt(pid_t pid, std::size_t menu, std::size_t item) {
    std::string command;
    {
        auto l = lock();
        auto* a = app(pid);
        if (!a || a->terminated || menu >= a->menuBar.size() || item >= a->menuBar[menu].items.size()) return false;
        auto& i = a->menuBar[menu].items[item];
        if (i.separator || !i.enabled) return false;
        command = i.command;
    }
    return runMenuCommand(pid, command);
}

bool Desktop::runMenuCommand(pid_t pid, const std::string& command) {
    WindowNumber focused = platform::kNullWindow;
    bool minimizeDoesNothing = false;
    {
        auto l = lock();
        auto* a = app(pid);
        if (!a) return false;
        focused = focusedWindowOf(*a);
        if (auto* w = window(focused)) minimizeDoesNothing = w->faults.minimizeMenuItemDoesNothing;
    }
    if (command == "minimize") {
        if (!minimizeDoesNothing && focused) minimizeWindow(focused);
    } else if (command == "close") {
        if (focused) closeWindow(focused);
    } else if (command == "zoom") {
        if (focused) zoomWindow(focused);
    } else if (command == "new") {
        openWindow(pid, std::string("Untitled"), {});
    } else if (command == "quit") {
        terminate(pid);
    } else if (command.rfind("window:", 0) == 0) {
        auto digits = command.substr(7);
        if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        focusWindow(WindowNumber(std::stoul(digits)));
    }
    return true;
}

void Desktop::applicationKeyPress(pid_t pid, std::uint16_t keyCode, std::uint64_t flags) {
    WindowNumber focused = platform::kNullWindow;
    bool isDock = false;
    {
        auto l = lock();
        auto* a = app(pid);
        if (!a || a->terminated) return;
        isDock = pid == dockPid();
        char hex[32];
        std::snprintf(hex, sizeof hex, "%llx", static_cast<unsigned long long>(flags));
        Recorded::append(recorded_.keyPresses, std::to_string(pid) + ":" + std::to_string(keyCode) + ":" + hex);
        focused = focusedWindowOf(*a);
    }
    constexpr std::uint64_t mods = platform::EventFlags::modifierKeys;
    if ((flags & mods) != platform::EventFlags::command) return;
    // The Dock takes keys (its switcher's) but has no window or quit commands.
    if (isDock) return;
    // Virtual key codes of the letters N, M, W and Q.
    switch (keyCode) {
        case 45: openWindow(pid, std::string("Untitled"), {}); break;
        case 46:
            if (focused) minimizeWindow(focused);
            break;
        case 13:
            if (focused) closeWindow(focused);
            break;
        case 12: terminate(pid); break;
        default: break;
    }
}

}  // namespace sim
