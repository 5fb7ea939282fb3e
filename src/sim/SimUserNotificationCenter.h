#pragma once
// The user-notification centre of the simulated desktop: every delivered
// notification is recorded (title, text, sound, and whether it was presented:
// a notification delivered while our application is frontmost is presented
// only when the application asked for that).
//
// Main thread only.

#include <memory>
#include <vector>

#include "platform/UserNotifications.h"

namespace sim {

class Desktop;

class SimUserNotificationCenter final : public platform::UserNotificationCenter {
public:
    struct Delivered {
        platform::UserNotification notification;
        double time = 0;  // process clock
        bool presented = true;
    };

    explicit SimUserNotificationCenter(std::shared_ptr<Desktop> desktop);

    void setPresentsWhileFrontmost(bool presents) override { presentsWhileFrontmost_ = presents; }
    void deliver(const platform::UserNotification& notification) override;

    const std::vector<Delivered>& delivered() const { return delivered_; }

private:
    std::shared_ptr<Desktop> desktop_;
    std::vector<Delivered> delivered_;
    bool presentsWhileFrontmost_ = true;
};

}  // namespace sim
