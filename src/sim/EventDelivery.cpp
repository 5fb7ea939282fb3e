#include "sim/EventDelivery.h"

#include <algorithm>
#include <utility>

#include "kit/Clock.h"
#include "kit/ProgramEnd.h"
#include "kit/RunLoop.h"
#include "sim/Desktop.h"
#include "sim/DesktopNames.h"
#include "sim/Renderer.h"
#include "sim/SimMenuBar.h"
#include "sim/SimEventTaps.h"
#include "sim/SimHotKeyMonitor.h"
#include "sim/UserInput.h"

namespace sim {

using platform::AppEvent;
using platform::Event;
using platform::EventField;
namespace EventFlags = platform::EventFlags;
using platform::EventType;
using platform::kNullWindow;
using platform::WindowNumber;

namespace {

bool isMouseType(EventType t) {
    switch (t) {
        case EventType::leftMouseDown:
        case EventType::leftMouseUp:
        case EventType::rightMouseDown:
        case EventType::rightMouseUp:
        case EventType::mouseMoved:
        case EventType::leftMouseDragged:
        case EventType::rightMouseDragged:
        case EventType::scrollWheel:
        case EventType::otherMouseDown:
        case EventType::otherMouseUp:
        case EventType::otherMouseDragged:
            return true;
        default:
            return false;
    }
}

bool isKeyType(EventType t) {
    return t == EventType::keyDown || t == EventType::keyUp || t == EventType::flagsChanged;
}

bool isButtonDown(EventType t) {
    return t == EventType::leftMouseDown || t == EventType::rightMouseDown || t == EventType::otherMouseDown;
}
bool isButtonUp(EventType t) {
    return t == EventType::leftMouseUp || t == EventType::rightMouseUp || t == EventType::otherMouseUp;
}
bool isDrag(EventType t) {
    return t == EventType::leftMouseDragged || t == EventType::rightMouseDragged ||
           t == EventType::otherMouseDragged;
}

// The button an event is about: its button field, except that the left and
// right types name their button.
std::uint32_t buttonOf(const Event& e) {
    switch (e.type()) {
        case EventType::leftMouseDown:
        case EventType::leftMouseUp:
        case EventType::leftMouseDragged:
            return 0;
        case EventType::rightMouseDown:
        case EventType::rightMouseUp:
        case EventType::rightMouseDragged:
            return 1;
        default:
            return std::uint32_t(std::max<std::int64_t>(0, e.integerValue(EventField::mouseEventButtonNumber)));
    }
}

// Tap order among system-wide taps: by location, then as placed.
int locationRank(const SimEventTap& t) { return t.pid() == 0 ? int(t.location()) : 3; }

}  // namespace

// ---------------------------------------------------------------- the stop

bool DeliveryStop::arm(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    if (stopped_) return false;
    wake_ = std::move(wake);
    return true;
}

void DeliveryStop::disarm() {
    std::function<void()> dropped;  // released after the lock
    std::lock_guard lock(mutex_);
    dropped = std::move(wake_);
}

void DeliveryStop::stop() {
    std::function<void()> wake;
    {
        std::lock_guard lock(mutex_);
        stopped_ = true;
        wake = std::move(wake_);
    }
    if (wake) wake();
}

bool DeliveryStop::stopped() const {
    std::lock_guard lock(mutex_);
    return stopped_;
}

// ---------------------------------------------------------------- the thread

EventDelivery::EventDelivery(std::shared_ptr<Desktop> desktop)
    : desktop_(std::move(desktop)), queue_(std::make_unique<kit::dispatch::SerialQueue>("TK Event Delivery")) {}

EventDelivery::~EventDelivery() = default;

void EventDelivery::post(const Event& event) {
    std::lock_guard lock(mutex_);
    if (stop_.stopped()) return;
    pending_.push_back(event);
    if (std::exchange(draining_, true)) return;
    // Queued under the lock: stop() finishes the queue only after it has
    // taken the lock, so the queue is never given work after its end.
    std::weak_ptr<EventDelivery> weak = shared_from_this();
    queue_->async([weak] {
        if (auto self = weak.lock()) self->drain();
    });
}

bool EventDelivery::stop() {
    stop_.stop();
    {
        std::lock_guard lock(mutex_);
        pending_.clear();
    }
    // The delivery thread returns at once now, and the queue ends with it.
    return queue_->finish(kit::ProgramEnd::secondsLeft(kit::ProgramEnd::kThreadLimitSeconds));
}

// On the delivery thread: one event after another until none is left, or
// the delivery stops. The thread holds its unit of activity while it works
// and gives it up whenever it waits (for the main thread or a tap).
void EventDelivery::drain() {
    for (;;) {
        Event event;
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty() || stop_.stopped()) {
                draining_ = false;
                return;
            }
            event = std::move(pending_.front());
            pending_.pop_front();
        }
        deliver(std::move(event));
    }
}

// ---------------------------------------------------------------- taps

bool EventDelivery::canTapProcess(pid_t pid) const {
    auto l = desktop_->lock();
    if (!desktop_->config().accessibilityTrusted) return false;
    if (pid == desktop_->ourPid()) return true;
    auto* a = desktop_->app(pid);
    return a && !a->terminated && !a->tapCreationFails;
}

bool EventDelivery::canTapSystem() const {
    auto l = desktop_->lock();
    return desktop_->config().accessibilityTrusted;
}

void EventDelivery::addTap(const std::shared_ptr<SimEventTap>& tap) {
    std::lock_guard lock(mutex_);
    // Drop taps that have gone.
    std::erase_if(taps_, [](const std::weak_ptr<SimEventTap>& w) {
        auto t = w.lock();
        return !t || !t->isValid();
    });
    if (tap->placement() == platform::EventTapPlacement::tailAppend) {
        taps_.push_back(tap);
    } else {
        taps_.insert(taps_.begin(), tap);
    }
}

std::vector<std::shared_ptr<SimEventTap>> EventDelivery::taps() const {
    std::vector<std::shared_ptr<SimEventTap>> out;
    {
        std::lock_guard lock(mutex_);
        for (auto& w : taps_)
            if (auto t = w.lock(); t && t->isValid()) out.push_back(std::move(t));
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        const int ra = locationRank(*a), rb = locationRank(*b);
        if (ra != rb) return ra < rb;
        return a->pid() < b->pid();
    });
    return out;
}

std::vector<std::shared_ptr<SimEventTap>> EventDelivery::tapsFor(pid_t target) const {
    auto all = taps();
    std::erase_if(all, [target](const auto& t) { return t->pid() != 0 && t->pid() != target; });
    return all;
}

void EventDelivery::setHotKeys(std::shared_ptr<SimHotKeyMonitor> hotKeys) {
    std::lock_guard lock(mutex_);
    hotKeys_ = std::move(hotKeys);
}

void EventDelivery::setDeliveryObserver(DeliveryObserver observer) {
    std::lock_guard lock(mutex_);
    observer_ = std::move(observer);
}

std::uint64_t EventDelivery::deliveredCount() const {
    std::lock_guard lock(mutex_);
    return delivered_;
}

// ---------------------------------------------------------------- delivery

void EventDelivery::deliver(Event event) {
    // Routing, one hop to the main thread, waited for unless the delivery
    // stops (the hop then does nothing when it comes to run).
    struct Hop {
        Event event;
        Route route;
        kit::Handoff done;
    };
    auto hop = std::make_shared<Hop>();
    hop->event = std::move(event);
    if (!stop_.arm([hop] { hop->done.signal(); })) return;
    kit::dispatch::mainAsync([weak = weak_from_this(), hop] {
        if (auto self = weak.lock(); self && !self->stop_.stopped()) hop->route = self->route(hop->event);
        hop->done.signal();
    });
    hop->done.wait();
    stop_.disarm();
    if (stop_.stopped()) return;
    event = std::move(hop->event);
    const Route r = hop->route;
    if (!r.hotKey) {
        const double timeout = desktop_->tapTimeout();
        for (auto& tap : tapsFor(r.target)) {
            if (auto answer = tap->call(event, timeout, &stop_)) event = std::move(*answer);
            if (stop_.stopped()) return;
        }
        kit::dispatch::mainAsync([self = shared_from_this(), event, r] { self->finish(event, r); });
    }
    std::lock_guard lock(mutex_);
    ++delivered_;
}

EventDelivery::Route EventDelivery::route(Event& event) {
    Route r;
    const auto type = event.type();
    std::shared_ptr<SimHotKeyMonitor> hotKeys;
    {
        std::lock_guard lock(mutex_);
        hotKeys = hotKeys_;
    }
    auto l = desktop_->lock();
    auto& d = *desktop_;
    if (isMouseType(type)) {
        const kit::Point p = event.location();
        d.setPointer(d.toBottomLeft(p));
        // The menu bar's tracking takes presses on our menus and every press,
        // release and move of the pointer while a menu is open.
        const bool left = type == EventType::leftMouseDown || type == EventType::leftMouseUp;
        const bool right = type == EventType::rightMouseDown || type == EventType::rightMouseUp;
        const bool moved = type == EventType::mouseMoved || type == EventType::leftMouseDragged ||
                           type == EventType::rightMouseDragged;
        if ((left && menuBarTakesMouse(d, p)) || ((right || moved) && d.menuBar.open)) {
            r.menuBar = true;
            if (type == EventType::leftMouseUp || type == EventType::rightMouseUp) presses_.erase(buttonOf(event));
            event.setIntegerValue(EventField::eventTargetUnixProcessID, d.ourPid());
            return r;
        }
        // What lies under the pointer: the menu bar and the Dock stand in
        // front of every window.
        pid_t owner = 0;
        WindowNumber under = kNullWindow;
        const auto dock = Renderer::dockLayout(d);
        if (Renderer::menuBarFrame(d).contains(p)) {
            owner = d.activePid();
        } else if (dock.frame.contains(p)) {
            owner = d.dockPid();
        } else if ((under = d.hitTest(p)) != kNullWindow) {
            if (auto* w = d.window(under)) owner = w->pid;
        } else {
            // The desktop itself belongs to the Finder.
            for (auto pid : d.launchOrder())
                if (auto* a = d.app(pid); a && !a->terminated && a->bundleIdentifier == names::kFinderBundleIdentifier) {
                    owner = pid;
                    break;
                }
        }
        r.under = under;
        r.target = owner;
        r.taking = under;
        const auto button = buttonOf(event);
        if (isButtonDown(type)) {
            presses_[button] = Press{owner, under};
        } else if (isDrag(type) || isButtonUp(type)) {
            if (auto it = presses_.find(button); it != presses_.end()) {
                r.target = it->second.pid;
                r.taking = it->second.window;
                if (isButtonUp(type)) presses_.erase(it);
            }
        }
        event.setIntegerValue(kWindowUnderPointerField, r.under);
        event.setIntegerValue(kWindowTakingEventField, r.taking);
    } else if (isKeyType(type)) {
        if (type == EventType::flagsChanged) d.setModifierFlags(event.flags() & EventFlags::deviceIndependentMask);
        // An open menu's tracking has the keyboard.
        if (d.menuBar.open && (type == EventType::keyDown || type == EventType::keyUp)) {
            r.menuBar = true;
            event.setIntegerValue(EventField::eventTargetUnixProcessID, d.ourPid());
            return r;
        }
        r.target = d.keyTargetPid();
        // While the application switcher shows, the Dock has the keyboard:
        // registered hot keys do not fire.
        if (hotKeys && !d.switcher().shown) {
            auto take = hotKeys->take(event);
            if (take.consumed) {
                r.hotKey = true;
                if (take.action) kit::dispatch::mainAsync(std::move(take.action));
            }
        }
    }
    event.setIntegerValue(EventField::eventTargetUnixProcessID, r.target);
    return r;
}

void EventDelivery::finish(const Event& event, const Route& r) {
    // Stopped since it was queued: nothing more is delivered.
    if (stop_.stopped()) return;
    DeliveryObserver observer;
    {
        std::lock_guard lock(mutex_);
        observer = observer_;
    }
    if (observer) observer(r.target, event);
    if (r.menuBar) {
        if (isKeyType(event.type()))
            menuBarHandleKey(*desktop_, event.type(),
                             std::uint16_t(event.integerValue(EventField::keyboardEventKeycode)));
        else
            menuBarHandleMouse(*desktop_, event.type(), event.location());
        return;
    }
    pid_t us;
    {
        auto l = desktop_->lock();
        us = desktop_->ourPid();
    }
    if (r.target != us) react(event, r);
    auto appEvent = applicationEvent(event);
    if (!appEvent) return;
    // The handlers run here, in this main-loop item, so that they have run
    // before the next event is routed and before its taps are called (a tap
    // may read what a monitor wrote) -- unless a handler of an earlier event
    // runs the run loop: then this event waits in the hand-over until that
    // handler is done, so that our application sees its events in order.
    handOver_.push_back({*appEvent, r.target == us});
    if (handingOver_) return;
    handingOver_ = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{handingOver_};
    while (!handOver_.empty()) {
        auto next = std::move(handOver_.front());
        handOver_.pop_front();
        handToApplication(next.event, next.forUs);
    }
}

// Our application's handler (events for us, and every mouse-moved event) or
// the global monitors (events for other processes). A monitor removed by an
// earlier handler gets nothing.
void EventDelivery::handToApplication(const AppEvent& appEvent, bool forUs) {
    const auto type = appEvent.type;
    if (forUs || type == EventType::mouseMoved) {
        if (auto handler = desktop_->applicationEventHandler()) handler(appEvent);
    }
    if (!forUs) {
        for (auto& [id, monitor] : desktop_->globalMonitors.snapshot()) {
            if (!platform::maskContains(monitor->mask, type)) continue;
            if (desktop_->globalMonitors.contains(id) && monitor->handler) monitor->handler(appEvent);
        }
    }
}

// What the target application (or the Dock) does with an event: the
// behaviour of its windows' title bars and buttons, and its keys.
void EventDelivery::react(const Event& event, const Route& r) {
    auto& d = *desktop_;
    const auto type = event.type();
    const kit::Point p = event.location();
    if (r.target == 0) return;

    if (type == EventType::keyDown) {
        d.applicationKeyPress(r.target, std::uint16_t(event.integerValue(EventField::keyboardEventKeycode)),
                              event.flags());
        return;
    }
    if (type == EventType::rightMouseDown) {
        // A right-click on an application's icon in the Dock opens its Dock menu.
        std::optional<DockItem> icon;
        {
            auto l = d.lock();
            if (r.target == d.dockPid() && r.under == kNullWindow)
                for (auto& item : Renderer::dockLayout(d).items)
                    if (item.kind == DockItem::Kind::application && item.frame.contains(p)) icon = item;
        }
        if (icon) openDockMenu(d, icon->pid, icon->frame);
        return;
    }
    if (type != EventType::leftMouseDown && type != EventType::leftMouseDragged && type != EventType::leftMouseUp)
        return;

    if (type == EventType::leftMouseDown) {
        tracking_ = Tracking::none;
        trackedWindow_ = kNullWindow;
        pid_t dockPid;
        std::optional<DockItem> dockItem;
        bool onWindow = false;
        WindowParts parts;
        kit::Rect frame;
        {
            auto l = d.lock();
            dockPid = d.dockPid();
            if (r.target == dockPid && r.under == kNullWindow) {
                for (auto& item : Renderer::dockLayout(d).items)
                    if (item.frame.contains(p)) dockItem = item;
            } else if (auto* w = d.window(r.under); w && !w->own) {
                onWindow = true;
                parts = d.parts(*w);
                frame = w->frame;
            }
        }
        if (dockItem) {
            tracking_ = Tracking::dockItem;
            trackedWindow_ = dockItem->window;
            pressPoint_ = p;
            return;
        }
        if (!onWindow) return;
        // A press brings the application and the window forward, unless
        // Command is held (which leaves a background window where it is).
        if (!(event.flags() & EventFlags::command)) {
            d.activate(r.target);
            d.raiseWindow(r.under);
        }
        trackedWindow_ = r.under;
        if (parts.closeButton.contains(p)) {
            tracking_ = Tracking::closeButton;
        } else if (parts.minimizeButton.contains(p)) {
            tracking_ = Tracking::minimizeButton;
        } else if (parts.zoomButton.contains(p)) {
            tracking_ = Tracking::zoomButton;
        } else if (parts.fullScreenButton.contains(p)) {
            tracking_ = Tracking::fullScreenButton;
        } else if (parts.titleBar.contains(p)) {
            tracking_ = Tracking::titleBarDrag;
            dragOffset_ = {p.x - frame.minX(), p.y - frame.minY()};
            // The window acts on the second press of a double click.
            if (event.integerValue(EventField::mouseEventClickState) == 2) d.titleBarDoubleClicked(r.under);
        }
        return;
    }

    if (type == EventType::leftMouseDragged) {
        if (tracking_ == Tracking::titleBarDrag)
            d.moveWindow(trackedWindow_, {p.x - dragOffset_.x, p.y - dragOffset_.y});
        return;
    }

    // Release: a title-bar button acts when released over itself; a Dock
    // item when released over the item that was pressed.
    const auto tracking = std::exchange(tracking_, Tracking::none);
    const auto window = std::exchange(trackedWindow_, kNullWindow);
    if (tracking == Tracking::dockItem) {
        std::optional<DockItem> pressed, released;
        {
            auto l = d.lock();
            for (auto& item : Renderer::dockLayout(d).items) {
                if (item.frame.contains(pressPoint_)) pressed = item;
                if (item.frame.contains(p)) released = item;
            }
        }
        if (!pressed || !released || pressed->pid != released->pid || pressed->window != released->window) return;
        if (pressed->kind == DockItem::Kind::window) {
            d.deminiaturizeWindow(pressed->window, true);
        } else {
            d.unhide(pressed->pid);
            d.activate(pressed->pid, platform::kActivateAllWindows);
            bool ours;
            {
                auto l = d.lock();
                ours = pressed->pid == d.ourPid();
            }
            if (ours) menuBarReopen(d);
        }
        return;
    }
    std::optional<Desktop::ButtonKind> kind;
    kit::Rect rect;
    {
        auto l = d.lock();
        auto* w = d.window(window);
        if (!w) return;
        const auto parts = d.parts(*w);
        switch (tracking) {
            case Tracking::closeButton: kind = Desktop::ButtonKind::close, rect = parts.closeButton; break;
            case Tracking::minimizeButton: kind = Desktop::ButtonKind::minimize, rect = parts.minimizeButton; break;
            case Tracking::zoomButton: kind = Desktop::ButtonKind::zoom, rect = parts.zoomButton; break;
            case Tracking::fullScreenButton:
                kind = Desktop::ButtonKind::fullScreen, rect = parts.fullScreenButton;
                break;
            default: break;
        }
    }
    if (kind && rect.contains(p)) d.pressButton(window, *kind);
}

// ---------------------------------------------------------------- conversion

std::optional<AppEvent> EventDelivery::applicationEvent(const Event& event) const {
    const auto type = event.type();
    if (type == EventType::null || type == EventType::tapDisabledByTimeout ||
        type == EventType::tapDisabledByUserInput)
        return std::nullopt;
    AppEvent e;
    e.type = type;
    e.modifierFlags = event.flags() & EventFlags::deviceIndependentMask;
    e.timestamp = event.timestamp();
    auto l = desktop_->lock();
    auto& d = *desktop_;
    const kit::Point topLeft = event.location();
    e.location = d.toBottomLeft(topLeft);
    e.locationInWindow = e.location;
    if (isMouseType(type)) {
        e.clickCount = event.integerValue(EventField::mouseEventClickState);
        // A routed event says which windows it is about; another one is
        // looked up now.
        WindowNumber under = WindowNumber(event.integerValue(kWindowUnderPointerField));
        WindowNumber taking = WindowNumber(event.integerValue(kWindowTakingEventField));
        if (under == kNullWindow && taking == kNullWindow) {
            const bool onBars = Renderer::menuBarFrame(d).contains(topLeft) ||
                                Renderer::dockLayout(d).frame.contains(topLeft);
            under = taking = onBars ? kNullWindow : d.hitTest(topLeft);
        }
        e.windowNumber = under;
        if (auto* w = d.window(taking); w && w->own) {
            e.ownWindow = taking;
            const auto frame = d.toBottomLeft(w->frame);
            e.locationInWindow = {e.location.x - frame.minX(), e.location.y - frame.minY()};
        }
    } else if (isKeyType(type)) {
        e.keyCode = std::uint16_t(event.integerValue(EventField::keyboardEventKeycode));
        e.isARepeat = event.integerValue(EventField::keyboardEventAutorepeat) != 0;
        e.characters = event.characters();
        if (type != EventType::flagsChanged)
            e.charactersIgnoringModifiers = charactersForKey(e.keyCode, (event.flags() & EventFlags::shift) != 0);
        pid_t target = pid_t(event.integerValue(EventField::eventTargetUnixProcessID));
        if (target == 0) target = d.keyTargetPid();
        if (target == d.ourPid()) {
            // Our key window as the window server knows it: the frontmost of ours.
            for (auto n : d.stack())
                if (auto* w = d.window(n); w && w->own && d.isOnScreen(*w)) {
                    e.windowNumber = e.ownWindow = n;
                    break;
                }
        } else if (auto* a = d.app(target)) {
            e.windowNumber = d.focusedWindowOf(*a);
        }
    }
    return e;
}

}  // namespace sim
