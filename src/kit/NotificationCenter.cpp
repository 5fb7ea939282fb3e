/*
 * Keeps observers in two maps under one mutex: byName_ groups them by notification name and id,
 * and names_ leads from an id back to its name, so removal needs only the id. Posting copies the
 * matching observers out under the lock and calls them after releasing it. Each observer's alive
 * flag is cleared on removal, which stops a call still waiting in such a copy.
 */
#include "kit/NotificationCenter.h"

#include <atomic>

namespace kit {

struct NotificationCenter::Observer {
    const void* object = nullptr;
    std::function<void(const Notification&)> callback;
    std::atomic<bool> alive{true};
};

NotificationCenter::NotificationCenter() = default;
NotificationCenter::~NotificationCenter() = default;

NotificationCenter& NotificationCenter::defaultCenter() {
    // Never destroyed: objects may remove their observers while the process exits.
    static auto* center = new NotificationCenter();
    return *center;
}

NotificationCenter::ObserverId NotificationCenter::addObserver(std::string name, const void* object,
                                                               std::function<void(const Notification&)> callback) {
    auto o = std::make_shared<Observer>();
    o->object = object;
    o->callback = std::move(callback);
    std::lock_guard lock(mutex_);
    // Ids start at 1 and grow by one for each observer added.
    ObserverId id = nextId_++;
    // The name is copied here, before the next line moves it into byName_; in the other order this
    // map would hold a moved-from string.
    names_.emplace(id, name);
    byName_[std::move(name)].emplace(id, std::move(o));
    return id;
}

void NotificationCenter::removeObserver(ObserverId id) {
    std::lock_guard lock(mutex_);
    auto n = names_.find(id);
    if (n == names_.end()) return;
    auto list = byName_.find(n->second);
    if (list != byName_.end()) {
        if (auto it = list->second.find(id); it != list->second.end()) {
            it->second->alive.store(false);
            list->second.erase(it);
        }
        // An emptied name is dropped, so post finds no list for it and returns at once.
        if (list->second.empty()) byName_.erase(list);
    }
    names_.erase(n);
}

void NotificationCenter::post(std::string name, const void* object, UserInfo userInfo) {
    std::vector<std::shared_ptr<Observer>> targets;
    {
        std::lock_guard lock(mutex_);
        auto list = byName_.find(name);
        if (list == byName_.end()) return;
        for (const auto& [id, o] : list->second) {
            // An observer with a null object takes every sender. A post with a null object reaches
            // only those observers, since a set object never equals null.
            if (o->object == nullptr || o->object == object) targets.push_back(o);
        }
    }
    const Notification notification{std::move(name), object, std::move(userInfo)};
    for (const auto& o : targets) {
        if (o->alive.load()) o->callback(notification);
    }
}

void NotificationCenter::removeAllObservers() {
    std::lock_guard lock(mutex_);
    for (auto& [name, list] : byName_) {
        for (auto& [id, o] : list) o->alive.store(false);
    }
    byName_.clear();
    names_.clear();
}

}  // namespace kit
