// The desktop's construction from its description, the defaults it publishes,
// the raw lookups, and its later deliveries.
#include "sim/Desktop.h"

#include <algorithm>
#include <utility>

#include "kit/ResourcesDir.h"
#include "kit/RunLoop.h"

namespace sim {

namespace {

// Persistent domains that belong to the simulated system: a description
// without one of them removes a stale copy from an earlier run.
constexpr const char* kSystemDomains[] = {"com.apple.dock"};

}  // namespace

// The compiled-in TK_SIM_SYSTEM_LIBRARY_DIR; DesktopDescription uses it as the default
// systemLibraryPath.
std::string defaultSystemLibraryPath() { return TK_SIM_SYSTEM_LIBRARY_DIR; }

// The moved-from lists in config_ are cleared so that config() never shows stale entries. Screens
// without a number take the next free one: numbers 0, 5, 0 become 1, 5, 6, because the counter
// moves past each number it sees.
Desktop::Desktop(DesktopDescription description) : config_(std::move(description)) {
    screens_ = std::move(config_.screens);
    config_.screens.clear();
    for (auto& s : screens_) {
        if (s.number == 0) s.number = nextScreenNumber_;
        nextScreenNumber_ = std::max(nextScreenNumber_, s.number + 1);
    }

    spaces_ = std::move(config_.spaces);
    config_.spaces.clear();
    // An empty list gets one space, so front() is safe. The current space falls back to the first
    // space when config_.currentSpace names none.
    if (spaces_.empty()) spaces_.push_back(platform::Space{1, "Desktop 1"});
    currentSpace_ = spaces_.front().id;
    for (auto& sp : spaces_)
        if (sp.id == config_.currentSpace) currentSpace_ = sp.id;

    bundles_ = std::move(config_.bundles);
    config_.bundles.clear();

    // maxPid covers our pid and every described pid, so launched applications start above all of
    // them. Pids up to 3000 give nextPid_ 3001; with lower pids nextPid_ keeps 2000.
    pid_t maxPid = config_.ourPid;
    for (auto& a : config_.applications) {
        maxPid = std::max(maxPid, a.pid);
        launchOrder_.push_back(a.pid);
        auto pid = a.pid;
        apps_.emplace(pid, std::move(a));
    }
    config_.applications.clear();
    // When the description lacks our own application, it is made from ourName and
    // ourBundleIdentifier and comes last in launch order.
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
    nextPid_ = std::max<pid_t>(nextPid_, maxPid < kMaxPid ? maxPid + 1 : kMaxPid);
    recomputeVisibleFrames();  // needs to know whether there is a Dock

    // Fresh window numbers start above the largest described number, so windows described without
    // one cannot take a described number.
    WindowNumber maxNumber = 0;
    for (auto& w : config_.windows) maxNumber = std::max(maxNumber, w.number);
    nextWindow_ = maxNumber + 1;
    std::vector<WindowNumber> order;
    std::map<pid_t, std::vector<WindowNumber>> perApp;
    for (auto& w : config_.windows) {
        if (w.number == platform::kNullWindow) w.number = newWindowNumber();
        // An own window always belongs to our pid, whatever pid it gives.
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
    // stack_ now holds higher levels first and keeps description order within a level. Levels 0,
    // 3, 0 give the level-3 window, then the first and the second level-0 windows.
    stack_ = std::move(order);
    for (auto& [pid, a] : apps_) {
        // Applications that list no windows take theirs from the description, front to back;
        // operator[] yields an empty list for an application that has none. The Window menus are
        // then matched to the filtered list.
        if (a.windows.empty()) a.windows = perApp[pid];
        // Keep only windows that exist and belong to it.
        std::erase_if(a.windows, [&](WindowNumber n) {
            auto it = windows_.find(n);
            return it == windows_.end() || it->second.pid != pid;
        });
        syncWindowMenus(a);
    }

    // A given active pid is used only if that application exists.
    if (config_.activePid && apps_.count(*config_.activePid)) {
        activePid_ = *config_.activePid;
    } else {
        // The desktop's own choice: the owner of the front-most window at
        // the normal level.
        activePid_ = chooseApplicationLocked(0).pid;
        // chooseApplicationLocked answers pid 0 when nothing qualifies; our application is active
        // then.
        if (activePid_ == 0) activePid_ = config_.ourPid;
    }
    noteActiveOnCurrentSpaceLocked();
}

Desktop::~Desktop() = default;

// Only create() publishes the defaults; constructing a Desktop directly leaves kit::UserDefaults
// alone.
std::shared_ptr<Desktop> Desktop::create(DesktopDescription description) {
    auto d = std::make_shared<Desktop>(std::move(description));
    d->publishDefaults(kit::UserDefaults::standard());
    return d;
}

// The state is copied under the lock and written without it, so UserDefaults is never called while
// holding the mutex. Global keys merge over the current domain: {A:1, B:2} with {B:3} gives {A:1,
// B:3}. Other domains are replaced whole.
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

// --- Deliveries --------------------------------------------------------------

void Desktop::later(double delay, std::function<void()> work) {
    // The timer holds only a weak reference to alive_, so work is dropped once the desktop is
    // destroyed. The counter is shared by value, so it still drops when the timer fires after the
    // desktop has gone.
    std::weak_ptr<int> alive = alive_;
    ++*pendingDeliveries_;
    kit::RunLoop::main().scheduleTimer(delay, [alive, pending = pendingDeliveries_, work = std::move(work)] {
        --*pending;
        if (alive.lock()) work();
    });
}

// A notification is muted by the silent flag, the application's silent set or the window's fault,
// in that order. A muted one is neither recorded nor delivered.
void Desktop::postAX(pid_t pid, WindowNumber windowNumber, const std::string& name, bool silent) {
    if (silent) return;
    if (auto* a = app(pid); a && a->silentNotifications.count(name)) return;
    if (auto* w = window(windowNumber); w && w->faults.silentNotifications.count(name)) return;
    Recorded::append(recorded_.axPosts, std::to_string(pid) + "/" + std::to_string(windowNumber) + "/" + name);
    later(config_.notificationDelay, [this, pid, windowNumber, name] {
        // Handlers run over a snapshot. The contains() check skips one that an earlier handler in
        // the same delivery removed.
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

// Unlike the other post functions, this one takes the lock itself to read the delay.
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

// A copy is returned, so the caller can invoke it after the lock is released.
std::function<void(const platform::AppEvent&)> Desktop::applicationEventHandler() const {
    auto l = lock();
    return appEventHandler_;
}

}  // namespace sim
