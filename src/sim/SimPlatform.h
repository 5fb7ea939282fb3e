#pragma once
// The platform object of a simulated desktop: every service of platform::Platform
// implemented over one sim::Desktop.

#include <memory>

#include "platform/Platform.h"

namespace sim {

class Desktop;

// Builds the services over the desktop. The log sink is the one given (a
// capturing sink in tests and scripts), or the default sink when null.
std::shared_ptr<platform::Platform> makePlatform(const std::shared_ptr<Desktop>& desktop,
                                                 std::shared_ptr<platform::LogSink> logSink = nullptr);

// Its owner's end of a platform made by makePlatform: the window server's
// delivery thread is stopped and joined (EventDelivery::stop); input posted
// afterwards is dropped. Main thread, while nothing more is to be delivered.
void stopPlatform(const platform::Platform& platform);

}  // namespace sim
