#pragma once
// Named notifications delivered synchronously to observers on the posting
// thread. Observers are called in the order they were added, with no lock
// held, so a callback may post, add or remove observers; an observer removed
// while a notification is being delivered is not called any more.

#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace kit {

using UserInfo = std::map<std::string, std::any, std::less<>>;

struct Notification {
    std::string name;
    const void* object = nullptr;
    UserInfo userInfo;
};

class NotificationCenter {
public:
    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    static NotificationCenter& defaultCenter();

    using ObserverId = std::uint64_t;
    // object == nullptr observes the name from any sender.
    ObserverId addObserver(std::string name, const void* object, std::function<void(const Notification&)> callback);
    void removeObserver(ObserverId id);
    // Synchronous, on the posting thread.
    void post(std::string name, const void* object = nullptr, UserInfo userInfo = {});
    void removeAllObservers();  // for tests

    struct Observer;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::map<ObserverId, std::shared_ptr<Observer>>, std::less<>> byName_;
    std::map<ObserverId, std::string> names_;
    ObserverId nextId_ = 1;
};

}  // namespace kit
