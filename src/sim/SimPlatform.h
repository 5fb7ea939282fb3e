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

}  // namespace sim
