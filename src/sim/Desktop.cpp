#include "sim/Desktop.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "kit/Clock.h"
#include "kit/ResourcesDir.h"
#include "kit/RunLoop.h"
#include "platform/AXNames.h"
#include "platform/System.h"

namespace sim {

std::string defaultSystemLibraryPath() { return TK_RESOURCES_DIR "/system/Library"; }

namespace {

constexpr const char* kDockBundleIdentifier = "com.apple.dock";
constexpr const char* kFinderBundleIdentifier = "com.apple.finder";
constexpr const char* kDoubleClickActionKey = "AppleActionOnDoubleClick";
// Persistent domains that belong to the simulated system: a description
// without one of them removes a stale copy from an earlier run.
constexpr const char* kSystemDomains[] = {"com.apple.dock"};

bool isStandardWindow(const Window& w) { return !w.own && !w.closed; }

}  // namespace

Desktop::Desktop(DesktopDescription description) : config_(std::move(description)) {
    screens_ = std::move(config_.screens);
    config_.screens.clear();
    for (auto& s : screens_) {
        if (s.number == 0) s.number = nextScreenNumber_;
        nextScreenNumber_ = std::max(nextScreenNumber_, s.number + 1);
    }

    spaces_ = std::move(config_.spaces);
    config_.spaces.clear();
    if (spaces_.empty()) spaces_.push_back(platform::Space{1, "Desktop 1"});
    currentSpace_ = spaces_.front().id;
    for (auto& sp : spaces_)
        if (sp.id == config_.currentSpace) currentSpace_ = sp.id;

    bundles_ = std::move(config_.bundles);
    config_.bundles.clear();

    pid_t maxPid = config_.ourPid;
    for (auto& a : config_.applications) {
        maxPid = std::max(maxPid, a.pid);
        launchOrder_.push_back(a.pid);
        auto pid = a.pid;
        apps_.emplace(pid, std::move(a));
    }
    config_.applications.clear();
    if (!apps_.count(config_.ourPid)) {
        Application ours;
        ours.pid = config_.ourPid;
        ours.bundleIdentifier = config_.ourBundleIdentifier;
        ours.name = config_.ourName;
        ours.bundlePath = "/Applications/" + config_.ourName + ".app";
        ours.executablePath = *ours.bundlePath + "/Contents/MacOS/" + config_.ourName;
        apps_.emplace(ours.pid, std::move(ours));
        launchOrder_.push_back(config_.ourPid);
    }
    nextPid_ = std::max<pid_t>(nextPid_, maxPid + 1);
    recomputeVisibleFrames();  // needs to know whether there is a Dock

    WindowNumber maxNumber = 0;
    for (auto& w : config_.windows) maxNumber = std::max(maxNumber, w.number);
    nextWindow_ = maxNumber + 1;
    std::vector<WindowNumber> order;
    std::map<pid_t, std::vector<WindowNumber>> perApp;
    for (auto& w : config_.windows) {
        if (w.number == platform::kNullWindow) w.number = newWindowNumber();
        if (w.own) w.pid = config_.ourPid;
        if (w.orderedIn) w.everOrderedIn = true;
        order.push_back(w.number);
        perApp[w.pid].push_back(w.number);
        auto n = w.number;
        windows_.emplace(n, std::move(w));
    }
    config_.windows.clear();
    // The description lists windows front to back; levels come first.
    std::stable_sort(order.begin(), order.end(),
                     [&](WindowNumber a, WindowNumber b) { return windows_[a].level > windows_[b].level; });
    stack_ = std::move(order);
    for (auto& [pid, a] : apps_) {
        if (a.windows.empty()) a.windows = perApp[pid];
        // Keep only windows that exist and belong to it.
        std::erase_if(a.windows, [&](WindowNumber n) {
            auto it = windows_.find(n);
            return it == windows_.end() || it->second.pid != pid;
        });
        syncWindowMenus(a);
    }

    if (config_.activePid && apps_.count(*config_.activePid)) {
        activePid_ = *config_.activePid;
    } else {
        for (auto n : stack_) {
            auto& w = windows_[n];
            auto* a = app(w.pid);
            if (a && !w.own && isOnScreen(w) && a->policy == platform::ActivationPolicy::regular) {
                activePid_ = w.pid;
                break;
            }
        }
        if (activePid_ == 0) activePid_ = config_.ourPid;
    }
}

Desktop::~Desktop() = default;

std::shared_ptr<Desktop> Desktop::create(DesktopDescription description) {
    auto d = std::make_shared<Desktop>(std::move(description));
    d->publishDefaults(kit::UserDefaults::standard());
    return d;
}

void Desktop::publishDefaults(kit::UserDefaults& defaults) const {
    kit::Dictionary global;
    std::map<std::string, kit::Dictionary> domains;
    {
        auto l = lock();
        global = config_.globalDefaults;
        domains = config_.persistentDomains;
    }
    auto current = defaults.persistentDomain(kit::UserDefaults::globalDomainName).value_or(kit::Dictionary{});
    for (auto& [k, v] : global) current[k] = v;
    defaults.setPersistentDomain(current, kit::UserDefaults::globalDomainName);
    for (auto& [name, dict] : domains) defaults.setPersistentDomain(dict, name);
    for (const char* name : kSystemDomains)
        if (!domains.count(name) && defaults.persistentDomain(name)) defaults.removePersistentDomain(name);
}

// --- Raw state -------------------------------------------------------------

Application* Desktop::app(pid_t pid) {
    auto it = apps_.find(pid);
    return it == apps_.end() ? nullptr : &it->second;
}
const Application* Desktop::app(pid_t pid) const {
    auto it = apps_.find(pid);
    return it == apps_.end() ? nullptr : &it->second;
}
Window* Desktop::window(WindowNumber number) {
    auto it = windows_.find(number);
    return it == windows_.end() ? nullptr : &it->second;
}
const Window* Desktop::window(WindowNumber number) const {
    auto it = windows_.find(number);
    return it == windows_.end() ? nullptr : &it->second;
}

kit::Rect Desktop::mainScreenFrame() const { return screens_.empty() ? kit::Rect{} : screens_.front().frame; }

pid_t Desktop::dockPid() const {
    for (auto pid : launchOrder_) {
        auto* a = app(pid);
        if (a && !a->terminated && a->bundleIdentifier == kDockBundleIdentifier) return pid;
    }
    return 0;
}

pid_t Desktop::keyTargetPid() const {
    if (config_.switcher.shown)
        if (auto dock = dockPid()) return dock;
    return activePid_;
}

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

bool Desktop::isOnScreen(const Window& w) const {
    if (w.closed || !w.orderedIn || w.minimized) return false;
    auto* a = app(w.pid);
    if (a && (a->hidden || a->terminated)) return false;
    return w.space == platform::kAllSpaces || w.space == currentSpace_;
}

bool Desktop::isOnScreen(WindowNumber n) const {
    auto* w = window(n);
    return w && isOnScreen(*w);
}

WindowParts Desktop::parts(const Window& w) const {
    WindowParts p;
    const auto& f = w.frame;
    if (w.own) {
        p.content = f;
        return p;
    }
    double h = std::min(titleBarHeight(), std::max(0.0, f.height()));
    p.titleBar = {f.minX(), f.minY(), f.width(), h};
    double by = f.minY() + (h - 12) / 2;
    if (w.closeButton.present) p.closeButton = {f.minX() + 8, by, 12, 12};
    if (w.minimizeButton.present) p.minimizeButton = {f.minX() + 28, by, 12, 12};
    if (w.zoomButton.present) p.zoomButton = {f.minX() + 48, by, 12, 12};
    if (w.fullScreenButton.present) p.fullScreenButton = {f.maxX() - 20, by, 12, 12};
    if (w.title && !w.title->empty()) {
        // Roughly 7 points per character, between the buttons and the right edge.
        double room = std::max(0.0, f.width() - 2 * 68);
        double width = std::min(room, 7.0 * double(w.title->size()));
        double th = std::min(16.0, h);
        p.titleText = {f.midX() - width / 2, f.minY() + (h - th) / 2, width, th};
    }
    double top = f.minY() + h;
    if (w.toolbarHeight > 0) {
        double th = std::min(w.toolbarHeight, std::max(0.0, f.maxY() - top));
        p.toolbar = {f.minX(), top, f.width(), th};
        top += th;
    }
    p.content = {f.minX(), top, f.width(), std::max(0.0, f.maxY() - top)};
    return p;
}

WindowNumber Desktop::hitTest(kit::Point topLeft, WindowNumber below) const {
    bool counting = below == platform::kNullWindow;
    for (auto n : stack_) {
        if (!counting) {
            if (n == below) counting = true;
            continue;
        }
        auto* w = window(n);
        if (!w || !isOnScreen(*w)) continue;
        if (w->own && w->ignoresMouseEvents) continue;
        if (w->frame.contains(topLeft)) return n;
    }
    return platform::kNullWindow;
}

kit::Point Desktop::toTopLeft(kit::Point p) const { return kit::flipPoint(p, mainScreenFrame()); }
kit::Point Desktop::toBottomLeft(kit::Point p) const { return kit::flipPoint(p, mainScreenFrame()); }
kit::Rect Desktop::toTopLeft(const kit::Rect& r) const { return kit::flipRect(r, mainScreenFrame()); }
kit::Rect Desktop::toBottomLeft(const kit::Rect& r) const { return kit::flipRect(r, mainScreenFrame()); }

WindowNumber Desktop::focusedWindowOf(const Application& a) const {
    // A hidden application keeps its focused window; a minimised window or
    // one on another space is never focused.
    auto focusable = [&](WindowNumber n) {
        auto* w = window(n);
        return w && !w->own && !w->closed && !w->minimized && w->orderedIn &&
               (w->space == platform::kAllSpaces || w->space == currentSpace_);
    };
    if (a.focusedWindow && focusable(*a.focusedWindow)) return *a.focusedWindow;
    for (auto n : a.windows)
        if (focusable(n)) return n;
    return platform::kNullWindow;
}

std::uint64_t Desktop::elementId(const ElementKey& key) {
    auto it = elementIds_.find(key);
    if (it != elementIds_.end()) return it->second;
    auto id = nextElementId_++;
    elementIds_.emplace(key, id);
    elementKeys_.emplace(id, key);
    return id;
}

std::optional<ElementKey> Desktop::elementKey(std::uint64_t id) const {
    auto it = elementKeys_.find(id);
    if (it == elementKeys_.end()) return std::nullopt;
    return it->second;
}

void Desktop::injectAXErrorRaw(std::uint64_t elementId, std::string attribute, platform::AXError error) {
    if (error == platform::AXError::success)
        injectedErrors_[elementId].erase(attribute);
    else
        injectedErrors_[elementId][std::move(attribute)] = error;
}

std::optional<platform::AXError> Desktop::injectedAXError(std::uint64_t elementId, std::string_view attribute) const {
    auto it = injectedErrors_.find(elementId);
    if (it == injectedErrors_.end()) return std::nullopt;
    auto jt = it->second.find(attribute);
    if (jt == it->second.end()) return std::nullopt;
    return jt->second;
}

void Desktop::injectAXError(std::uint64_t elementId, std::string attribute, platform::AXError error) {
    auto l = lock();
    injectAXErrorRaw(elementId, std::move(attribute), error);
}

// --- Stack ---------------------------------------------------------------

void Desktop::removeFromStack(WindowNumber n) { std::erase(stack_, n); }

void Desktop::insertInStack(WindowNumber n, platform::WindowOrderingMode mode, WindowNumber relativeTo) {
    removeFromStack(n);
    auto* w = window(n);
    if (!w) return;
    std::int32_t level = w->level;
    if (relativeTo != platform::kNullWindow && relativeTo != n) {
        auto it = std::find(stack_.begin(), stack_.end(), relativeTo);
        auto* r = window(relativeTo);
        if (it != stack_.end() && r && r->level == level && isOnScreen(*r)) {
            if (mode == platform::WindowOrderingMode::below) ++it;
            stack_.insert(it, n);
            return;
        }
    }
    auto it = std::find_if(stack_.begin(), stack_.end(), [&](WindowNumber o) {
        auto* ow = window(o);
        std::int32_t ol = ow ? ow->level : 0;
        return mode == platform::WindowOrderingMode::below ? ol < level : ol <= level;
    });
    stack_.insert(it, n);
}

void Desktop::restack(WindowNumber n, bool front) {
    insertInStack(n, front ? platform::WindowOrderingMode::above : platform::WindowOrderingMode::below,
                  platform::kNullWindow);
}

void Desktop::bringToFrontLocked(Window& w) {
    if (auto* a = app(w.pid)) {
        std::erase(a->windows, w.number);
        a->windows.insert(a->windows.begin(), w.number);
        if (a->focusedWindow && *a->focusedWindow != w.number) a->focusedWindow.reset();
    }
    restack(w.number, true);
}

void Desktop::syncWindowMenus(Application& a) {
    for (auto& menu : a.menuBar) {
        if (!menu.listsWindows) continue;
        auto lastSep = std::find_if(menu.items.rbegin(), menu.items.rend(), [](auto& i) { return i.separator; });
        if (lastSep == menu.items.rend()) {
            MenuItem sep;
            sep.separator = true;
            menu.items.push_back(sep);
        } else {
            menu.items.erase(lastSep.base(), menu.items.end());
        }
        for (auto n : a.windows) {
            auto* w = window(n);
            if (!w || !isStandardWindow(*w) || !w->title) continue;
            MenuItem item;
            item.title = *w->title;
            item.command = "window:" + std::to_string(n);
            menu.items.push_back(std::move(item));
        }
    }
}

kit::Rect Desktop::cascadeFrame(const Application& a) const {
    auto visible = screens_.empty() ? kit::Rect{0, 0, 800, 600} : screens_.front().visibleFrame;
    auto tl = toTopLeft(visible);
    double offset = 22.0 * double(a.windows.size() % 10);
    return {tl.minX() + 60 + offset, tl.minY() + 40 + offset, 600, 400};
}

void Desktop::recomputeVisibleFrames() {
    const bool hasDock = dockPid() != 0;
    for (std::size_t i = 0; i < screens_.size(); ++i) {
        auto& s = screens_[i];
        if (!s.visibleFrame.isEmpty()) continue;
        kit::Rect v = s.frame;
        if (i == 0) v.size.height -= kMenuBarHeight;
        if (i == 0 && hasDock) {
            const auto& o = config_.dockOrientation;
            if (o == "left") {
                v.origin.x += kDockThickness;
                v.size.width -= kDockThickness;
            } else if (o == "right") {
                v.size.width -= kDockThickness;
            } else {
                v.origin.y += kDockThickness;
                v.size.height -= kDockThickness;
            }
        }
        s.visibleFrame = v;
        if (s.localizedName.empty()) s.localizedName = "Display " + std::to_string(s.number);
    }
}

// --- Deliveries --------------------------------------------------------------

void Desktop::later(double delay, std::function<void()> work) {
    std::weak_ptr<int> alive = alive_;
    kit::RunLoop::main().scheduleTimer(delay, [alive, work = std::move(work)] {
        if (alive.lock()) work();
    });
}

void Desktop::postAX(pid_t pid, WindowNumber windowNumber, const std::string& name, bool silent) {
    if (silent) return;
    if (auto* a = app(pid); a && a->silentNotifications.count(name)) return;
    if (auto* w = window(windowNumber); w && w->faults.silentNotifications.count(name)) return;
    Recorded::append(recorded_.axPosts, std::to_string(pid) + "/" + std::to_string(windowNumber) + "/" + name);
    later(config_.notificationDelay, [this, pid, windowNumber, name] {
        for (auto& [id, h] : axHandlers.snapshot())
            if (axHandlers.contains(id)) (*h)(pid, windowNumber, name);
    });
}

void Desktop::postWorkspace(const std::string& name, pid_t pid) {
    later(config_.notificationDelay, [this, name, pid] {
        for (auto& [id, h] : workspaceHandlers.snapshot())
            if (workspaceHandlers.contains(id)) (*h)(name, pid);
    });
}

void Desktop::postRunningList(platform::RunningApplicationsChange::Kind kind, std::vector<pid_t> pids) {
    later(config_.notificationDelay, [this, kind, pids = std::move(pids)] {
        for (auto& [id, h] : runningListHandlers.snapshot())
            if (runningListHandlers.contains(id)) (*h)(kind, pids);
    });
}

void Desktop::postScreens() {
    later(config_.notificationDelay, [this] {
        for (auto& [id, h] : screenHandlers.snapshot())
            if (screenHandlers.contains(id)) (*h)();
    });
}

void Desktop::postDistributed(platform::DistributedNotification n) {
    double delay;
    {
        auto l = lock();
        delay = config_.notificationDelay;
    }
    later(delay, [this, n = std::move(n)] {
        for (auto& [id, h] : distributedHandlers.snapshot())
            if (distributedHandlers.contains(id)) (*h)(n);
    });
}

void Desktop::setApplicationEventHandler(std::function<void(const platform::AppEvent&)> handler) {
    auto l = lock();
    appEventHandler_ = std::move(handler);
}

std::function<void(const platform::AppEvent&)> Desktop::applicationEventHandler() const {
    auto l = lock();
    return appEventHandler_;
}

// --- Window actions ------------------------------------------------------------

bool Desktop::minimizeWindow(WindowNumber n) {
    auto l = lock();
    auto* w = window(n);
    if (!w || w->own || w->closed || w->minimized) return false;
    w->minimized = true;
    if (auto* a = app(w->pid); a && a->focusedWindow == n) a->focusedWindow.reset();
    postAX(w->pid, n, platform::kAXWindowMiniaturizedNotification);
    return true;
}

bool Desktop::deminiaturizeLocked(Window& w, bool activates) {
    if (!w.minimized) return false;
    w.minimized = false;
    bringToFrontLocked(w);
    if (activates) activateLocked(w.pid, 0, true);
    postAX(w.pid, w.number, platform::kAXWindowDeminiaturizedNotification);
    return true;
}

bool Desktop::deminiaturizeWindow(WindowNumber n, bool activates) {
    auto l = lock();
    auto* w = window(n);
    if (!w || w->own) return false;
    return deminiaturizeLocked(*w, activates);
}

bool Desktop::raiseWindow(WindowNumber n) {
    auto l = lock();
    auto* w = window(n);
    if (!w || w->own) return false;
    if (w->minimized) return deminiaturizeLocked(*w, false);
    bringToFrontLocked(*w);
    return true;
}

bool Desktop::focusWindow(WindowNumber n) {
    auto l = lock();
    auto* w = window(n);
    if (!w || w->own) return false;
    if (w->minimized) {
        deminiaturizeLocked(*w, false);
    } else {
        bringToFrontLocked(*w);
    }
    postAX(w->pid, platform::kNullWindow, platform::kAXFocusedWindowChangedNotification);
    return true;
}

void Desktop::removeWindowLocked(WindowNumber n, bool post) {
    auto* w = window(n);
    if (!w) return;
    pid_t pid = w->pid;
    removeFromStack(n);
    if (auto* a = app(pid)) {
        std::erase(a->windows, n);
        if (a->focusedWindow == n) a->focusedWindow.reset();
        syncWindowMenus(*a);
    }
    if (post) postAX(pid, n, platform::kAXUIElementDestroyedNotification);
    windows_.erase(n);
}

bool Desktop::closeWindow(WindowNumber n) {
    auto l = lock();
    auto* w = window(n);
    if (!w || w->own) return false;
    removeWindowLocked(n, true);
    return true;
}

bool Desktop::moveWindow(WindowNumber n, kit::Point topLeft) {
    auto l = lock();
    auto* w = window(n);
    if (!w || w->own) return false;
    if (w->frame.origin == topLeft) return true;
    w->frame.origin = topLeft;
    postAX(w->pid, n, platform::kAXWindowMovedNotification);
    return true;
}

bool Desktop::resizeWindow(WindowNumber n, kit::Size size) {
    auto l = lock();
    auto* w = window(n);
    if (!w || w->own) return false;
    size.width = std::clamp(size.width, w->minSize.width, std::max(w->minSize.width, w->maxSize.width));
    size.height = std::clamp(size.height, w->minSize.height, std::max(w->minSize.height, w->maxSize.height));
    if (w->frame.size == size) return true;
    w->frame.size = size;
    postAX(w->pid, n, platform::kAXWindowResizedNotification);
    return true;
}

bool Desktop::zoomWindow(WindowNumber n) {
    auto l = lock();
    auto* w = window(n);
    if (!w || w->own || w->minimized || !w->zoomButton.enabled) return false;
    if (w->unzoomedFrame) {
        w->frame = *w->unzoomedFrame;
        w->unzoomedFrame.reset();
    } else {
        // The visible frame of the screen that holds the window's centre.
        kit::Rect target = screens_.empty() ? w->frame : toTopLeft(screens_.front().visibleFrame);
        kit::Point centre{w->frame.midX(), w->frame.midY()};
        for (auto& s : screens_) {
            auto tl = toTopLeft(s.frame);
            if (tl.contains(centre)) target = toTopLeft(s.visibleFrame);
        }
        w->unzoomedFrame = w->frame;
        w->frame = target;
    }
    postAX(w->pid, n, platform::kAXWindowMovedNotification);
    postAX(w->pid, n, platform::kAXWindowResizedNotification);
    return true;
}

WindowNumber Desktop::openWindow(pid_t pid, std::optional<std::string> title, kit::Rect topLeftFrame) {
    auto l = lock();
    auto* a = app(pid);
    if (!a || a->terminated || pid == config_.ourPid) return platform::kNullWindow;
    Window w;
    w.number = newWindowNumber();
    w.pid = pid;
    w.title = std::move(title);
    w.frame = topLeftFrame.isEmpty() ? cascadeFrame(*a) : topLeftFrame;
    w.space = currentSpace_;
    w.everOrderedIn = true;
    auto n = w.number;
    windows_.emplace(n, std::move(w));
    a->windows.insert(a->windows.begin(), n);
    a->focusedWindow.reset();
    restack(n, true);
    syncWindowMenus(*a);
    postAX(pid, n, platform::kAXWindowCreatedNotification);
    return n;
}

bool Desktop::retitleWindow(WindowNumber n, std::optional<std::string> title) {
    auto l = lock();
    auto* w = window(n);
    if (!w || w->own) return false;
    w->title = std::move(title);
    if (auto* a = app(w->pid)) syncWindowMenus(*a);
    postAX(w->pid, n, platform::kAXTitleChangedNotification);
    return true;
}

void Desktop::titleBarDoubleClicked(WindowNumber n) {
    std::string action = "Maximize";
    if (auto global = kit::UserDefaults::standard().persistentDomain(kit::UserDefaults::globalDomainName))
        if (auto* s = kit::stringIn(*global, kDoubleClickActionKey)) action = *s;
    if (action == "Minimize")
        minimizeWindow(n);
    else if (action == "Maximize")
        zoomWindow(n);
}

// --- Applications --------------------------------------------------------------

void Desktop::activateLocked(pid_t pid, std::uint32_t options, bool post) {
    auto* a = app(pid);
    if (!a) return;
    if (a->hidden) {
        a->hidden = false;
        if (post) postWorkspace(platform::kDidUnhideApplicationNotification, pid);
    }
    pid_t old = activePid_;
    activePid_ = pid;
    if (pid != config_.ourPid) {
        // Its windows come forward: all of them, or its focused window.
        std::vector<WindowNumber> mine;
        if (options & platform::kActivateAllWindows) {
            for (auto n : stack_)
                if (auto* w = window(n); w && w->pid == pid && isOnScreen(*w)) mine.push_back(n);
        } else if (auto f = focusedWindowOf(*a)) {
            mine.push_back(f);
        }
        for (auto it = mine.rbegin(); it != mine.rend(); ++it) restack(*it, true);
    }
    if (old == pid || !post) return;
    if (old != 0) postWorkspace(platform::kDidDeactivateApplicationNotification, old);
    postWorkspace(platform::kDidActivateApplicationNotification, pid);
}

void Desktop::activateNextLocked(pid_t leaving) {
    for (auto n : stack_) {
        auto* w = window(n);
        if (!w || w->pid == leaving || !isOnScreen(*w)) continue;
        auto* a = app(w->pid);
        if (a && !a->terminated && a->policy == platform::ActivationPolicy::regular) {
            activateLocked(w->pid, 0, true);
            return;
        }
    }
    for (auto pid : launchOrder_) {
        auto* a = app(pid);
        if (a && pid != leaving && !a->terminated && a->bundleIdentifier == kFinderBundleIdentifier) {
            activateLocked(pid, 0, true);
            return;
        }
    }
    if (activePid_ == leaving) {
        postWorkspace(platform::kDidDeactivateApplicationNotification, leaving);
        activePid_ = 0;
    }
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
    if (activePid_ == pid) activateNextLocked(pid);
    postWorkspace(platform::kDidHideApplicationNotification, pid);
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
    auto windows = a->windows;
    for (auto n : windows) removeWindowLocked(n, true);
    bool wasListed = std::find(launchOrder_.begin(), launchOrder_.end(), pid) != launchOrder_.end();
    std::erase(launchOrder_, pid);
    if (activePid_ == pid) activateNextLocked(pid);
    if (config_.switcher.shown && a->name == config_.switcher.selectedName) config_.switcher.shown = false;
    if (wasListed) postRunningList(platform::RunningApplicationsChange::Kind::removal, {pid});
    postWorkspace(platform::kDidTerminateApplicationNotification, pid);
}

bool Desktop::terminate(pid_t pid) {
    auto l = lock();
    auto* a = app(pid);
    if (!a || a->terminated || a->ignoresTerminate) return false;
    if (a->refusesToQuit) return true;
    later(a->quitDelay, [this, pid] {
        auto l2 = lock();
        endApplicationLocked(pid);
    });
    return true;
}

bool Desktop::forceTerminate(pid_t pid) {
    auto l = lock();
    auto* a = app(pid);
    if (!a || a->terminated) return false;
    endApplicationLocked(pid);
    return true;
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
    a.pid = nextPid_++;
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

bool Desktop::pressButton(WindowNumber n, ButtonKind kind) {
    {
        auto l = lock();
        auto* w = window(n);
        if (!w || w->own) return false;
        const Button& b = kind == ButtonKind::close      ? w->closeButton
                          : kind == ButtonKind::minimize ? w->minimizeButton
                          : kind == ButtonKind::zoom     ? w->zoomButton
                                                         : w->fullScreenButton;
        if (!b.present || !b.enabled) return false;
        if (kind == ButtonKind::minimize && w->faults.minimizeButtonDoesNothing) return true;
    }
    switch (kind) {
        case ButtonKind::close: return closeWindow(n);
        case ButtonKind::minimize: return minimizeWindow(n);
        case ButtonKind::zoom: return zoomWindow(n);
        case ButtonKind::fullScreen: return true;  // full screen is not modelled
    }
    return false;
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

void Desktop::setAccessibilityTrusted(bool trusted) {
    auto l = lock();
    config_.accessibilityTrusted = trusted;
}

// --- Screens, spaces, switcher, system -------------------------------------------

bool Desktop::switchSpace(SpaceId id) {
    auto l = lock();
    auto it = std::find_if(spaces_.begin(), spaces_.end(), [&](auto& s) { return s.id == id; });
    if (it == spaces_.end()) return false;
    if (currentSpace_ == id) return true;
    currentSpace_ = id;
    postWorkspace(platform::kActiveSpaceDidChangeNotification, 0);
    return true;
}

std::size_t Desktop::addScreen(kit::Rect bottomLeftFrame) {
    auto l = lock();
    platform::Screen s;
    s.number = nextScreenNumber_++;
    s.frame = bottomLeftFrame;
    screens_.push_back(s);
    recomputeVisibleFrames();
    postScreens();
    return screens_.size() - 1;
}

bool Desktop::removeScreen(std::size_t index) {
    auto l = lock();
    // Screen 0 holds the menu bar and stays.
    if (index == 0 || index >= screens_.size()) return false;
    screens_.erase(screens_.begin() + std::ptrdiff_t(index));
    // Windows left on no screen move to screen 0.
    for (auto& [n, w] : windows_) {
        if (w.own) continue;
        bool seen = false;
        for (auto& s : screens_)
            if (toTopLeft(s.frame).intersects(w.frame)) seen = true;
        if (!seen && !screens_.empty()) {
            auto v = toTopLeft(screens_.front().visibleFrame);
            w.frame.origin = {v.minX() + 20, v.minY() + 20};
            postAX(w.pid, n, platform::kAXWindowMovedNotification);
        }
    }
    postScreens();
    return true;
}

bool Desktop::moveScreen(std::size_t index, kit::Rect bottomLeftFrame) {
    auto l = lock();
    if (index == 0 || index >= screens_.size()) return false;
    screens_[index].frame = bottomLeftFrame;
    screens_[index].visibleFrame = {};
    recomputeVisibleFrames();
    postScreens();
    return true;
}

bool Desktop::showSwitcher(std::string name) {
    auto l = lock();
    pid_t dock = dockPid();
    if (!dock) return false;
    config_.switcher.shown = true;
    config_.switcher.selectedName = std::move(name);
    postAX(dock, platform::kNullWindow, platform::kAXFocusedUIElementChangedNotification);
    return true;
}

void Desktop::hideSwitcher() {
    auto l = lock();
    if (!config_.switcher.shown) return;
    config_.switcher.shown = false;
    if (auto dock = dockPid()) postAX(dock, platform::kNullWindow, platform::kAXFocusedUIElementChangedNotification);
}

void Desktop::setOSVersion(platform::OperatingSystemVersion v) {
    auto l = lock();
    config_.osVersion = v;
}

void Desktop::setGlobalDefault(const std::string& key, kit::Value value) {
    auto& defaults = kit::UserDefaults::standard();
    auto global = defaults.persistentDomain(kit::UserDefaults::globalDomainName).value_or(kit::Dictionary{});
    {
        auto l = lock();
        if (value.isNull())
            config_.globalDefaults.erase(key);
        else
            config_.globalDefaults[key] = value;
    }
    if (value.isNull())
        global.erase(key);
    else
        global[key] = std::move(value);
    defaults.setPersistentDomain(global, kit::UserDefaults::globalDomainName);
    if (key == kDoubleClickActionKey)
        postDistributed(platform::DistributedNotification{platform::kAppearancePreferenceChangedNotification, "", {}});
}

// --- Our own windows -------------------------------------------------------------

WindowNumber Desktop::addOwnWindow(const platform::OwnWindowConfiguration& c) {
    auto l = lock();
    Window w;
    w.number = newWindowNumber();
    w.pid = config_.ourPid;
    w.own = true;
    w.orderedIn = false;
    w.frame = toTopLeft(c.frame);
    w.level = c.level;
    w.alpha = c.alpha;
    w.opaque = c.opaque;
    w.hasShadow = c.hasShadow;
    w.ignoresMouseEvents = c.ignoresMouseEvents;
    w.title = c.title;
    w.sharingState = c.sharingState;
    w.closeButton.present = w.minimizeButton.present = w.zoomButton.present = w.fullScreenButton.present = false;
    auto n = w.number;
    windows_.emplace(n, std::move(w));
    restack(n, true);
    if (auto* a = app(config_.ourPid)) a->windows.push_back(n);
    return n;
}

void Desktop::orderOwnWindow(WindowNumber n, platform::WindowOrderingMode mode, WindowNumber relativeTo) {
    auto l = lock();
    auto* w = window(n);
    if (!w || !w->own) return;
    if (mode == platform::WindowOrderingMode::out) {
        w->orderedIn = false;
        return;
    }
    // Ordered in from off the screen (the first time or after an order-out):
    // the window joins the current space.
    if (!w->everOrderedIn || !w->orderedIn) {
        w->everOrderedIn = true;
        w->space = currentSpace_;
    }
    w->orderedIn = true;
    insertInStack(n, mode, relativeTo);
}

void Desktop::removeOwnWindow(WindowNumber n) {
    // The provider goes after the lock: what it holds may call back into us.
    std::function<std::shared_ptr<const kit::Bitmap>()> provider;
    auto l = lock();
    auto* w = window(n);
    if (!w || !w->own) return;
    provider = std::move(w->contentProvider);
    removeFromStack(n);
    if (auto* a = app(config_.ourPid)) std::erase(a->windows, n);
    windows_.erase(n);
    l.unlock();
}

void Desktop::updateOwnWindow(WindowNumber n, const std::function<void(Window&)>& change) {
    auto l = lock();
    auto* w = window(n);
    if (!w || !w->own) return;
    auto level = w->level;
    change(*w);
    if (w->level != level) restack(n, true);
}

}  // namespace sim
