/*
 * Implements an accessibility observer for one process of the simulated desktop. make() builds the
 * observer and subscribes a handler to the desktop's axHandlers that holds only a weak reference,
 * so the subscription never keeps the observer alive; the destructor unsubscribes by the stored
 * id. Registrations are (element id, notification) pairs kept under the observer's own mutex.
 * Element checks and id lookups take the desktop's lock in a separate scope, so the two locks are
 * never held together. deliver turns a posted notification into one callback, which runs with
 * neither lock held.
 */
#include "sim/SimAXObserver.h"

#include "sim/Desktop.h"

namespace sim {

using platform::AXError;

SimAXObserver::SimAXObserver(std::shared_ptr<Desktop> desktop, pid_t pid, platform::AXObserverCallback callback)
    : desktop_(std::move(desktop)), pid_(pid), callback_(std::move(callback)) {}

std::shared_ptr<SimAXObserver> SimAXObserver::make(std::shared_ptr<Desktop> desktop, pid_t pid,
                                                   platform::AXObserverCallback callback) {
    // The handler is added only after the object exists, so handlerId_ is filled in before the
    // caller sees the observer.
    auto o = std::make_shared<SimAXObserver>(desktop, pid, std::move(callback));
    std::weak_ptr<SimAXObserver> weak = o;
    // Every handler sees every posted notification; only the observer whose pid matches delivers
    // it, and a handler whose observer is gone does nothing.
    o->handlerId_ = desktop->axHandlers.add([weak](pid_t p, platform::WindowNumber window, const std::string& name) {
        auto self = weak.lock();
        if (self && self->pid_ == p) self->deliver(window, name);
    });
    return o;
}

// Unsubscribes, so the desktop stops calling a handler whose observer is being destroyed.
SimAXObserver::~SimAXObserver() { desktop_->axHandlers.remove(handlerId_); }

// The element must belong to this observer's process and must not be the system-wide element, and
// its application must still run; a part key that names a window needs that window to exist.
AXError SimAXObserver::checkElement(const platform::AXElement& element) const {
    auto l = desktop_->lock();
    if (!desktop_->config().accessibilityTrusted) return AXError::apiDisabled;
    auto key = desktop_->elementKey(element.id);
    if (!key || key->kind == ElementKind::systemWide || key->pid != pid_) return AXError::illegalArgument;
    auto* a = desktop_->app(key->pid);
    if (!a || a->terminated) return AXError::invalidUIElement;
    if (key->kind != ElementKind::application && key->window != platform::kNullWindow && !desktop_->window(key->window))
        return AXError::invalidUIElement;
    return AXError::success;
}

AXError SimAXObserver::addNotification(const platform::AXElement& element, std::string_view notification) {
    if (!isValid()) return AXError::invalidUIElementObserver;
    if (auto e = checkElement(element); e != AXError::success) return e;
    std::lock_guard l(mutex_);
    // valid_ is checked again under mutex_ because invalidate() may run while checkElement holds
    // only the desktop's lock.
    if (!valid_) return AXError::invalidUIElementObserver;
    // A second registration of the same element and notification is refused rather than counted.
    if (!registrations_.emplace(element.id, std::string(notification)).second)
        return AXError::notificationAlreadyRegistered;
    return AXError::success;
}

AXError SimAXObserver::removeNotification(const platform::AXElement& element, std::string_view notification) {
    if (!isValid()) return AXError::invalidUIElementObserver;
    std::lock_guard l(mutex_);
    if (!valid_) return AXError::invalidUIElementObserver;
    // The element is not checked here, so a registration on an element that has since gone can
    // still be removed.
    auto it = registrations_.find(std::pair<std::uint64_t, std::string>(element.id, std::string(notification)));
    if (it == registrations_.end()) return AXError::notificationNotRegistered;
    registrations_.erase(it);
    return AXError::success;
}

void SimAXObserver::invalidate() {
    std::lock_guard l(mutex_);
    valid_ = false;
    registrations_.clear();
}

bool SimAXObserver::isValid() const {
    std::lock_guard l(mutex_);
    return valid_;
}

void SimAXObserver::deliver(platform::WindowNumber window, const std::string& notification) {
    std::uint64_t appId = 0, windowId = 0;
    {
        // The ids are looked up under the desktop's lock and then compared under mutex_, so the
        // two locks are never held together.
        auto l = desktop_->lock();
        appId = desktop_->elementId(ElementKey{ElementKind::application, pid_});
        if (window != platform::kNullWindow)
            windowId = desktop_->elementId(ElementKey{ElementKind::window, pid_, window, 0, 0});
    }
    platform::AXElement element;
    {
        std::lock_guard l(mutex_);
        if (!valid_) return;
        // A registration on the window wins. A registration on the application still reports the
        // window element when a window is concerned: for window 7 with only an application
        // registration, element.id is the id of window 7.
        if (windowId && registrations_.count(std::pair<std::uint64_t, std::string>(windowId, notification)))
            element.id = windowId;
        else if (registrations_.count(std::pair<std::uint64_t, std::string>(appId, notification)))
            element.id = windowId ? windowId : appId;
        else
            return;
    }
    // Called outside both locks, so the callback may call back into this observer or the desktop.
    if (callback_) callback_(*this, element, notification);
}

}  // namespace sim
