#pragma once
// The user-notification centre: banners that the system shows for an
// application (title, informative text, an optional sound). The application
// decides whether a notification is shown while it is the frontmost
// application; ours always says yes.
//
// Threads: main thread only.

#include <string>

namespace platform {

struct UserNotification {
    std::string title;
    std::string informativeText;
    // The name of the sound played with the banner; empty: silent.
    std::string soundName;
};

class UserNotificationCenter {
public:
    virtual ~UserNotificationCenter() = default;

    // Whether a notification delivered while this application is frontmost
    // is presented (true) or dropped (false). True until set.
    virtual void setPresentsWhileFrontmost(bool presents) = 0;
    // Delivers a notification now.
    virtual void deliver(const UserNotification& notification) = 0;
};

}  // namespace platform
