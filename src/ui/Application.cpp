#include "ui/Application.h"

#include "ui/SystemMenus.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "kit/NotificationCenter.h"
#include "kit/RunLoop.h"
#include "kit/UserDefaults.h"
#include "ui/Alert.h"
#include "ui/PopUpList.h"
#include "ui/Sheet.h"
#include "ui/TextField.h"
#include "ui/View.h"
#include "ui/Window.h"

namespace kit {

namespace {
// Marks the windows being ordered out as taken away with the application
// (hidden, deactivated), not leaving by themselves; or those being ordered
// back in as shown again with it, not appearing anew.
struct ForApplication {
    bool& flag;
    bool saved;
    explicit ForApplication(bool& f) : flag(f), saved(std::exchange(f, true)) {}
    ~ForApplication() { flag = saved; }
};

bool holds(const std::vector<std::weak_ptr<Window>>& list, const Window& window) {
    return std::any_of(list.begin(), list.end(), [&](const auto& w) { return w.lock().get() == &window; });
}

void forget(std::vector<std::weak_ptr<Window>>& list, const Window& window) {
    std::erase_if(list, [&](const auto& w) {
        auto locked = w.lock();
        return !locked || locked.get() == &window;
    });
}

bool isMouseEvent(platform::EventType t) {
    using platform::EventType;
    switch (t) {
        case EventType::leftMouseDown:
        case EventType::leftMouseUp:
        case EventType::rightMouseDown:
        case EventType::rightMouseUp:
        case EventType::leftMouseDragged:
        case EventType::rightMouseDragged:
        case EventType::otherMouseDown:
        case EventType::otherMouseUp:
        case EventType::otherMouseDragged:
        case EventType::scrollWheel:
            return true;
        default:
            return false;
    }
}
}  // namespace

Application& Application::shared() {
    static Application* app = new Application();  // lives for the whole process
    return *app;
}

void Application::start(std::shared_ptr<platform::Platform> platform) {
    if (platform_) stop();
    platform_ = std::move(platform);
    if (!platform_) return;
    if (platform_->input)
        platform_->input->setApplicationEventHandler([this](const platform::AppEvent& e) {
            {
                std::lock_guard lock(queueMutex_);
                queue_.push_back(Event(e));
            }
            drainQueue();
        });
    SystemMenus::shared().connect(platform_);
    if (platform_->workspace)
        workspaceObservers_.push_back(platform_->workspace->addObserver(
            "", [this](const platform::WorkspaceNotification& n) { handleWorkspaceNotification(n); }));
}

void Application::stop() {
    closeOpenMenus();
    SystemMenus::shared().disconnect();
    if (platform_) {
        if (platform_->input) platform_->input->setApplicationEventHandler({});
        if (platform_->workspace)
            for (auto id : workspaceObservers_) platform_->workspace->removeObserver(id);
    }
    workspaceObservers_.clear();
    platform_.reset();
    registry_.clear();
    held_.clear();
    keyWindow_.reset();
    mainWindow_.reset();
    activeWindow_.reset();
    successor_ = {};
    leftOnOtherSpaces_.clear();
    hiddenWindows_.clear();
    deactivatedWindows_.clear();
    hidden_ = false;
    orderingOutForApplication_ = false;
    orderingInForApplication_ = false;
    terminating_ = false;
    terminated_ = false;
    {
        std::lock_guard lock(queueMutex_);
        queue_.clear();
    }
    current_.clear();
    monitors_.clear();
    applicationDefinedHandler_ = nullptr;
    mouseWindow_.reset();
    mainMenu_.reset();
    windowsMenu_.reset();
    popUp_ = {};
}

// Windows.

std::vector<std::shared_ptr<Window>> Application::windows() const {
    std::vector<std::shared_ptr<Window>> out;
    for (Window* w : registry_)
        if (auto s = w->weak_from_this().lock(); s && !s->isClosed()) out.push_back(s);
    return out;
}

std::vector<std::shared_ptr<Window>> Application::orderedWindows() const {
    auto all = windows();
    std::unordered_map<platform::WindowNumber, std::size_t> index;
    index.reserve(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) index.emplace(all[i]->windowNumber(), i);
    std::vector<bool> taken(all.size(), false);
    std::vector<std::shared_ptr<Window>> out;
    out.reserve(all.size());
    // The server's list runs front to back, on-screen windows first.
    if (platform_ && platform_->windowServer) {
        for (auto& info : platform_->windowServer->windowList(platform::kWindowListOptionAll, platform::kNullWindow)) {
            auto it = index.find(info.number);
            if (it == index.end() || taken[it->second]) continue;
            taken[it->second] = true;
            out.push_back(all[it->second]);
        }
    }
    // Windows the server does not list, in the order made.
    for (std::size_t i = 0; i < all.size(); ++i)
        if (!taken[i]) out.push_back(std::move(all[i]));
    return out;
}

std::shared_ptr<Window> Application::windowWithWindowNumber(platform::WindowNumber number) const {
    if (number == platform::kNullWindow) return nullptr;
    for (Window* w : registry_)
        if (w->windowNumber() == number) return w->weak_from_this().lock();
    return nullptr;
}

void Application::registerWindow(Window* window) {
    if (std::find(registry_.begin(), registry_.end(), window) == registry_.end()) registry_.push_back(window);
}

void Application::unregisterWindow(Window* window) {
    registry_.erase(std::remove(registry_.begin(), registry_.end(), window), registry_.end());
}

void Application::windowWillOrderIn(Window& window) {
    auto self = window.weak_from_this().lock();
    if (!self) return;
    if (std::find(held_.begin(), held_.end(), self) == held_.end()) held_.push_back(self);
    addWindowsItem(window);
    // What an open menu offers may depend on the windows that show.
    SystemMenus::shared().setNeedsRefresh();
}

void Application::windowDidOrderIn(Window& window) {
    // Shown while we are active and none of ours is: the window of ours in
    // front here takes over, as the platform gives the keys to the front
    // window of an active application that has none. Coming back with us
    // (unhidden, activated) the active window keeps its place.
    if (orderingInForApplication_ || hidden_ || activeWindow() || !window.isVisible()) return;
    if (!isActive()) return;
    takeOverFrom(nullptr);
}

bool Application::isAwayWithApplication(const Window& window) const {
    return orderingInForApplication_ || (hidden_ && holds(hiddenWindows_, window)) ||
           holds(deactivatedWindows_, window);
}

void Application::windowStaysOut(Window& window) {
    if (orderingOutForApplication_) return;
    const bool wasAway = holds(hiddenWindows_, window) || holds(deactivatedWindows_, window);
    forget(hiddenWindows_, window);
    forget(deactivatedWindows_, window);
    if (!wasAway) return;
    // Ordered out by itself while away with us: it goes as it would on
    // screen. Its editing is settled as it would be there, its sheet goes
    // with it (it never comes back alone), and the keys and the active state
    // it kept for our return are given up: what shows when we come back
    // takes over then.
    window.putAwayEditing();
    sheetWindowDidLeave(window);
    windowLeaves(&window);
}

void Application::windowDidOrderOut(Window& window) {
    // A menu shown over the window goes with it; other open menus are
    // validated again.
    SystemMenus::shared().closeMenusOverWhatWent();
    SystemMenus::shared().setNeedsRefresh();
    // Away with us for a while (hidden, deactivated), it keeps the keys and
    // its place as the active window.
    if (orderingOutForApplication_) return;
    windowLeaves(&window);
    // A modal window that leaves the screen by itself (closed by its close
    // button or Close Window, even when it is kept for a later showing)
    // cannot be answered any more: its run ends as its cancel would. Hiding
    // or deactivating us, or minimising the window, only takes it away for a
    // while.
    if (window.isMiniaturized()) return;
    // Put away, it takes no more keys: what was being typed in it is settled
    // now, taken when the field takes it, else dropped, so the field and its
    // value agree (a cancelled form holds nothing up).
    window.putAwayEditing();
    // Gone by itself, it does not come back with us.
    windowStaysOut(window);
    // Its sheet goes with it (or, a sheet itself, it hangs no more).
    sheetWindowDidLeave(window);
    for (auto& run : modalRuns_)
        if (run.window.lock().get() == &window && !run.response) {
            run.response = kModalResponseAbort;
            if (run.waiting) RunLoop::main().stop();
        }
}

void Application::windowDidClose(Window& window) {
    auto keep = window.weak_from_this().lock();
    windowLeaves(&window);
    SystemMenus::shared().closeMenusOverWhatWent();
    sheetWindowDidLeave(window);
    removeWindowsItem(window);
    unregisterWindow(&window);
    held_.erase(std::remove_if(held_.begin(), held_.end(), [&](auto& w) { return w.get() == &window; }),
                held_.end());
    // What an open menu names may have gone with the window.
    SystemMenus::shared().setNeedsRefresh();
}


// Activation and hiding.

bool Application::isActive() const {
    if (!platform_ || !platform_->workspace) return false;
    auto me = platform_->workspace->currentApplication();
    return me && me->isActive();
}

void Application::activate(bool ignoringOtherApps) {
    if (!platform_ || !platform_->workspace) return;
    if (auto me = platform_->workspace->currentApplication())
        me->activate(ignoringOtherApps ? platform::kActivateIgnoringOtherApps : 0);
}

void Application::hide() {
    if (hidden_) return;
    hideWindows();
    if (platform_ && platform_->workspace)
        if (auto me = platform_->workspace->currentApplication()) me->hide();
}

void Application::unhide() {
    unhideWithoutActivation();
    activate(false);
}

void Application::unhideWithoutActivation() {
    if (!hidden_) return;
    if (platform_ && platform_->workspace)
        if (auto me = platform_->workspace->currentApplication()) me->unhide();
    showHiddenWindows();
}

void Application::hideOtherApplications() {
    if (!platform_ || !platform_->workspace) return;
    auto me = platform_->workspace->currentApplication();
    for (auto& app : platform_->workspace->runningApplications()) {
        if (!app || app == me || app->isTerminated() || app->isHidden()) continue;
        if (app->activationPolicy() != platform::ActivationPolicy::regular) continue;
        app->hide();
    }
}

void Application::unhideAllApplications() {
    if (!platform_ || !platform_->workspace) return;
    auto me = platform_->workspace->currentApplication();
    for (auto& app : platform_->workspace->runningApplications()) {
        if (!app || app->isTerminated() || !app->isHidden()) continue;
        if (app == me) unhideWithoutActivation();
        else app->unhide();
    }
}

bool Application::terminate() {
    if (terminated_) return true;
    if (terminating_) return false;
    terminating_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{terminating_};
    // What is being typed in a window that shows (or comes back with us) is
    // kept or refused before anything else happens. Nothing ends yet: a quit
    // cancelled at its question, or refused here, leaves the editing, the
    // first responder and the selection as they were. A window put away by
    // itself ended its editing as it went, and is not asked.
    for (auto& w : windows()) {
        if (w->isClosed() || !(w->isVisible() || isAwayWithApplication(*w) || w->isMiniaturized())) continue;
        if (w->editingMayEnd()) continue;
        ++refusedQuits_.count;
        refusedQuits_.window = w->windowNumber();
        refusedQuits_.field.clear();
        if (auto field = std::dynamic_pointer_cast<TextField>(w->firstResponder()))
            refusedQuits_.field = !field->identifier().empty() ? field->identifier() : "\"" + field->stringValue() + "\"";
        showRefusedEditing(*w);
        return false;
    }
    auto delegate = SystemMenus::shared().delegate();
    if (delegate && delegate->applicationShouldTerminate() != ApplicationDelegate::TerminateReply::terminateNow)
        return false;
    // Decided: what was typed is committed before anyone hears of the end.
    for (auto& w : windows())
        if (!w->isClosed()) w->endEditing();
    NotificationCenter::defaultCenter().post(kApplicationWillTerminateNotification, this);
    if (delegate) delegate->applicationWillTerminate();
    terminated_ = true;
    // Our menus end with us: none stays on the screen to be chosen.
    closeOpenMenus();
    if (platform_ && platform_->workspace)
        if (auto me = platform_->workspace->currentApplication()) me->forceTerminate();
    return true;
}

void Application::showRefusedEditing(Window& window) {
    auto keep = window.shared_from_this();
    // Hidden or behind another application, the refusal would go unseen.
    unhideWithoutActivation();
    activate(true);
    // A sheet speaks for its window: the window comes forward and the sheet,
    // its child, with it, directly above it and key.
    auto parent = sheetParent(window);
    Window& unit = parent ? *parent : window;
    if (unit.isMiniaturized()) unit.deminiaturize();
    // Made active the way its kind is (a window of the application's own
    // base takes no makeKeyAndOrderFront), in front of ours, on its space.
    // The field keeps its text, its selection and the focus: the person
    // mends it where they left it.
    unit.makeActiveAndOrderFront();
    beep();
}

void Application::beep() {
    if (platform_ && platform_->audio) platform_->audio->beep();
}

void Application::hideWindows() {
    hidden_ = true;
    hiddenWindows_.clear();
    for (auto& w : orderedWindows())
        if (w->isVisible() && w->canHide()) hiddenWindows_.push_back(w);
    {
        ForApplication scope{orderingOutForApplication_};
        for (auto& weak : hiddenWindows_)
            if (auto w = weak.lock()) w->orderOut();
    }
    NotificationCenter::defaultCenter().post(kApplicationDidHideNotification, this);
}

void Application::showHiddenWindows() {
    hidden_ = false;
    auto windows = std::exchange(hiddenWindows_, {});
    // The windows on screen now were brought forward while we were hidden
    // (every one that could hide went out with us): the one a person asked
    // for, which shows us again, stays in front. The back-most of them, by
    // level, is where the remembered windows go in behind.
    std::unordered_map<std::int32_t, std::shared_ptr<Window>> backmostAsked;
    for (auto& w : orderedWindows())
        if (w->isVisible() && w->canHide()) backmostAsked[w->level()] = w;
    {
        ForApplication scope{orderingInForApplication_};
        // Back to front, so that the front-most ends in front; each goes in
        // directly behind the windows asked for, so the old order holds.
        for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
            auto w = it->lock();
            // One asked for meanwhile is in its place already.
            if (!w || w->isClosed() || w->isVisible()) continue;
            auto anchor = backmostAsked.find(w->level());
            if (anchor != backmostAsked.end()) w->orderWindow(WindowOrdering::below, anchor->second->windowNumber());
            else w->orderFront();
        }
    }
    NotificationCenter::defaultCenter().post(kApplicationDidUnhideNotification, this);
}

void Application::handleWorkspaceNotification(const platform::WorkspaceNotification& n) {
    if (!platform_ || !platform_->workspace) return;
    if (n.name == platform::kActiveSpaceDidChangeNotification) {
        // The keys and the active window stay with what shows here: a window
        // of ours left on the other space gives them up to the one of ours in
        // front on this space, or to none.
        activeSpaceDidChange();
        redrawWindows();
        return;
    }
    if (!n.application) return;
    if (n.application != platform_->workspace->currentApplication()) {
        // Another application comes forward: our menus end with our turn
        // (shown while we were not active, they end when the turn passes on).
        if (n.name == platform::kDidActivateApplicationNotification) closeOpenMenus();
        // What our open menus name (its windows, the application) may have
        // gone or come, or shown or hidden.
        if (n.name == platform::kDidTerminateApplicationNotification ||
            n.name == platform::kDidLaunchApplicationNotification ||
            n.name == platform::kDidHideApplicationNotification ||
            n.name == platform::kDidUnhideApplicationNotification)
            SystemMenus::shared().setNeedsRefresh();
        return;
    }
    if (n.name == platform::kDidHideApplicationNotification) {
        if (!hidden_) hideWindows();
    } else if (n.name == platform::kDidUnhideApplicationNotification) {
        if (hidden_) showHiddenWindows();
    } else if (n.name == platform::kDidActivateApplicationNotification) {
        auto windows = std::exchange(deactivatedWindows_, {});
        {
            ForApplication scope{orderingInForApplication_};
            for (auto it = windows.rbegin(); it != windows.rend(); ++it)
                if (auto w = it->lock(); w && !w->isClosed()) w->orderFront();
        }
        // Activated, we bring our key and main windows forward: the active
        // window comes in front (with its sheet) and has the keyboard again
        // (also when it gave it up while we were inactive). Without one here
        // (none, or it lives on another space) the window of ours in front
        // on this space takes over, or none does. A window clicked to
        // activate us is that window already; the others stay where they
        // are.
        keepActiveWindowHere();
        if (auto w = activeWindow(); w && w->isVisible() && w->isOnActiveSpace()) {
            w->orderFront();
            auto key = keyWindow();
            const bool keysHere = key && (key == w || sheetParent(*key) == w || holdsKeysForAWhile(*key));
            if (!keysHere) makeWindowActive(*w);
        }
        redrawWindows();
        NotificationCenter::defaultCenter().post(kApplicationDidBecomeActiveNotification, this);
    } else if (n.name == platform::kDidDeactivateApplicationNotification) {
        // Our menus close when we stop being the active application, as any
        // application's do: none stays on the screen to take the keys typed
        // for the one in front.
        closeOpenMenus();
        redrawWindows();
        for (auto& w : orderedWindows())
            if (w->isVisible() && w->hidesOnDeactivate()) deactivatedWindows_.push_back(w);
        ForApplication scope{orderingOutForApplication_};
        for (auto& weak : deactivatedWindows_)
            if (auto w = weak.lock()) w->orderOut();
        NotificationCenter::defaultCenter().post(kApplicationDidResignActiveNotification, this);
    }
}

Image Application::applicationIconImage() const {
    if (platform_ && platform_->workspace)
        if (auto me = platform_->workspace->currentApplication())
            if (auto bitmap = me->icon()) return Image(bitmap);
    return Image::named(kImageNameApplicationIcon).value_or(Image());
}

Appearance Application::effectiveAppearance() const {
    auto style = UserDefaults::standard().stringForKey("AppleInterfaceStyle");
    return style && *style == "Dark" ? Appearance::dark : Appearance::light;
}

// Events.

std::optional<Event> Application::currentEvent() const {
    if (current_.empty()) return std::nullopt;
    return current_.back();
}

void Application::postEvent(const Event& event, bool atStart) {
    {
        std::lock_guard lock(queueMutex_);
        if (atStart) queue_.push_front(event);
        else queue_.push_back(event);
    }
    RunLoop::main().perform([this] { drainQueue(); });
}

// Events are dispatched one after another, each to its end: a handler that
// runs the run loop (an activation, a wait) does not let the events queued
// behind its own reach their windows first. The dispatch in hand takes them
// when it is done.
void Application::drainQueue() {
    if (dispatchDepth_ > 0) return;
    draining_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{draining_};
    while (true) {
        Event e;
        {
            std::lock_guard lock(queueMutex_);
            if (queue_.empty()) return;
            e = std::move(queue_.front());
            queue_.pop_front();
        }
        sendEvent(e);
        SystemMenus::shared().publishMainMenu();
    }
}

void Application::setMainMenu(std::shared_ptr<Menu> menu) {
    mainMenu_ = std::move(menu);
    SystemMenus::shared().publishMainMenu();
}

std::uint64_t Application::addLocalMonitor(platform::EventMask mask, LocalMonitor handler) {
    std::uint64_t id = nextMonitorId_++;
    monitors_.push_back({id, mask, std::move(handler)});
    return id;
}

void Application::removeMonitor(std::uint64_t id) {
    monitors_.erase(std::remove_if(monitors_.begin(), monitors_.end(), [id](auto& m) { return m.id == id; }),
                    monitors_.end());
}

void Application::setApplicationDefinedEventHandler(std::function<void(const Event&)> handler) {
    applicationDefinedHandler_ = std::move(handler);
}

void Application::sendEvent(const Event& incoming) {
    ++dispatchDepth_;
    struct Leave {
        Application& app;
        ~Leave() {
            // A dispatch called directly (not from the queue) hands what
            // queued up meanwhile to the run loop.
            if (--app.dispatchDepth_ > 0 || app.draining_) return;
            bool waiting;
            {
                std::lock_guard lock(app.queueMutex_);
                waiting = !app.queue_.empty();
            }
            if (waiting) RunLoop::main().perform([&a = app] { a.drainQueue(); });
        }
    } leave{*this};
    Event event = incoming;
    // The window of the event: ours, by number.
    if (!event.window()) {
        platform::WindowNumber n = event.appEvent().ownWindow;
        if (event.type() == platform::EventType::keyDown || event.type() == platform::EventType::keyUp) {
            if (auto key = keyWindow()) event.setWindow(key);
        } else if (auto w = windowWithWindowNumber(n)) {
            event.setWindow(w);
        }
    }
    // A press in one of our windows makes us the active application before
    // anything sees it, as a press in any application's window does: the
    // menu bar becomes ours and the keys typed next come to us. Command held
    // leaves a background window in the background and us as we are.
    if (event.type() == platform::EventType::leftMouseDown && !(event.modifierFlags() & KeyModifier::command))
        if (auto w = event.window(); w && !w->isClosed() && w->isVisible() && !w->ignoresMouseEvents() && !isActive())
            activate(true);
    current_.push_back(event);
    struct Pop {
        std::vector<Event>& stack;
        ~Pop() { stack.pop_back(); }
    } pop{current_};

    // Local monitors first; one may swallow the event or answer another.
    auto monitors = monitors_;
    for (auto& m : monitors) {
        if (!platform::maskContains(m.mask, event.type())) continue;
        if (std::none_of(monitors_.begin(), monitors_.end(), [&](auto& live) { return live.id == m.id; })) continue;
        auto answer = m.handler(event);
        if (!answer) return;
        event = *answer;
        current_.back() = event;
    }
    dispatch(event);
}

void Application::dispatch(const Event& event) {
    using platform::EventType;
    EventType t = event.type();
    if (t == EventType::applicationDefined) {
        if (applicationDefinedHandler_) applicationDefinedHandler_(event);
        return;
    }
    if (t == EventType::mouseMoved) {
        handleMouseMoved(event);
        if (auto w = event.window()) w->sendEvent(event);
        return;
    }
    if (t == EventType::keyDown || t == EventType::keyUp) {
        constexpr std::uint64_t menuKeys = KeyModifier::command | KeyModifier::control;
        if (t == EventType::keyDown && ((event.modifierFlags() & menuKeys) || Menu::isFunctionKeyEvent(event)) &&
            mainMenu_ && mainMenu_->performKeyEquivalent(event))
            return;
        if (auto w = event.window()) w->sendEvent(event);
        return;
    }
    if (!isMouseEvent(t)) return;
    auto window = event.window();
    // Drags and the mouse-up go to the window that took the mouse-down.
    bool down = t == EventType::leftMouseDown || t == EventType::rightMouseDown || t == EventType::otherMouseDown;
    if (down) mouseWindow_ = window;
    else if (t != EventType::scrollWheel) window = mouseWindow_.lock() ? mouseWindow_.lock() : window;
    if (!window || window->isClosed()) return;
    if (down && refusedByModalRun(*window)) {
        mouseWindow_.reset();
        return;
    }
    if (down && window->canBecomeKeyWindow() && attachedSheet(*window)) {
        // A window with a sheet comes forward with it, and leaves the
        // keyboard to it; the window itself refuses the press.
        if (!(event.modifierFlags() & KeyModifier::command)) window->orderFront();
        window->makeKeyWindow();
        window->sendEvent(event);
        return;
    }
    if (t == EventType::leftMouseDown && window->canBecomeKeyWindow() && !window->isKeyWindow()) {
        window->orderFront();
        window->makeKeyWindow();
        window->makeMainWindow();
    } else if (t == EventType::leftMouseDown && window->canBecomeKeyWindow() &&
               !(event.modifierFlags() & KeyModifier::command)) {
        // The key window comes forward too (another application's window may
        // stand in front of it while we were not active).
        window->orderFront();
    }
    window->sendEvent(event);
    if (t == EventType::leftMouseUp || t == EventType::rightMouseUp || t == EventType::otherMouseUp)
        mouseWindow_.reset();
}

void Application::handleMouseMoved(const Event& event) {
    struct Change {
        std::shared_ptr<TrackingArea> area;
        std::shared_ptr<View> view;
        std::shared_ptr<Window> window;
        Point locationInWindow;
    };
    std::vector<Change> exits, enters, moves;
    bool active = isActive();
    for (auto& w : windows()) {
        bool pointerOver = w->isVisible() && event.appEvent().ownWindow == w->windowNumber();
        Point inWindow{event.location().x - w->frame().minX(), event.location().y - w->frame().minY()};
        // Every view of the window, depth first.
        std::vector<std::shared_ptr<View>> stack{w->frameView()};
        while (!stack.empty()) {
            auto v = stack.back();
            stack.pop_back();
            // Parents before their subviews, subviews in their order.
            for (auto it = v->subviews().rbegin(); it != v->subviews().rend(); ++it) stack.push_back(*it);
            if (v->trackingAreas().empty()) continue;
            bool shown = pointerOver;
            for (auto p = v; p && shown; p = p->superview()) shown = !p->isHidden();
            Point local = v->convertPointFromView(inWindow, nullptr);
            for (auto& area : v->trackingAreas()) {
                unsigned o = area->options();
                bool enabled = (o & TrackingArea::activeAlways) ||
                               ((o & TrackingArea::activeInActiveApp) && active) ||
                               ((o & (TrackingArea::activeInKeyWindow | TrackingArea::activeWhenFirstResponder)) &&
                                w->isKeyWindow());
                Rect r = (o & TrackingArea::inVisibleRect) ? v->bounds() : area->rect();
                bool inside = enabled && shown && mouseInRect(local, r, v->isFlipped());
                if (inside != area->isInside()) {
                    area->setInside(inside);
                    if (o & TrackingArea::mouseEnteredAndExited)
                        (inside ? enters : exits).push_back({area, v, w, inWindow});
                }
                if (inside && (o & TrackingArea::mouseMoved)) moves.push_back({area, v, w, inWindow});
            }
        }
    }
    auto deliver = [&](const Change& c, platform::EventType type) {
        Event e = event;
        e.setType(type);
        e.setWindow(c.window);
        e.setLocationInWindow(c.locationInWindow);
        e.setTrackingArea(c.area);
        auto owner = c.area->owner();
        if (!owner) owner = c.view;
        if (type == kMouseExitedEvent) owner->mouseExited(e);
        else if (type == kMouseEnteredEvent) owner->mouseEntered(e);
        else owner->mouseMoved(e);
    };
    for (auto& c : exits) deliver(c, kMouseExitedEvent);
    for (auto& c : enters) deliver(c, kMouseEnteredEvent);
    for (auto& c : moves) deliver(c, platform::EventType::mouseMoved);
}

}  // namespace kit
