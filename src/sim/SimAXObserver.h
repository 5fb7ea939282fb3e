#pragma once
// An accessibility observer of one application of the simulated desktop.
// Registrations are per element and notification. A notification the
// desktop posts reaches the observer once: through a registration on the
// window it concerns, or else through one on the application element. The
// callback runs later on the main run loop (the desktop's delivery), never
// after invalidate().

#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "platform/Accessibility.h"

namespace sim {

class Desktop;

class SimAXObserver final : public platform::AXObserver, public std::enable_shared_from_this<SimAXObserver> {
public:
    // Use make(): the observer registers itself with the desktop.
    SimAXObserver(std::shared_ptr<Desktop> desktop, pid_t pid, platform::AXObserverCallback callback);
    static std::shared_ptr<SimAXObserver> make(std::shared_ptr<Desktop> desktop, pid_t pid,
                                               platform::AXObserverCallback callback);
    ~SimAXObserver() override;

    pid_t pid() const override { return pid_; }
    platform::AXError addNotification(const platform::AXElement& element, std::string_view notification) override;
    platform::AXError removeNotification(const platform::AXElement& element,
                                         std::string_view notification) override;
    void invalidate() override;
    bool isValid() const override;

    // What the desktop posted: window kNullWindow for the application's own
    // notifications.
    void deliver(platform::WindowNumber window, const std::string& notification);

private:
    platform::AXError checkElement(const platform::AXElement& element) const;

    std::shared_ptr<Desktop> desktop_;
    pid_t pid_;
    platform::AXObserverCallback callback_;
    mutable std::mutex mutex_;
    bool valid_ = true;
    std::set<std::pair<std::uint64_t, std::string>, std::less<>> registrations_;
    std::uint64_t handlerId_ = 0;
};

}  // namespace sim
