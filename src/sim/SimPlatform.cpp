#include "sim/SimPlatform.h"

#include "sim/Desktop.h"

namespace sim {

std::shared_ptr<platform::Platform> makePlatform(const std::shared_ptr<Desktop>& desktop,
                                                 std::shared_ptr<platform::LogSink> logSink) {
    auto p = std::make_shared<platform::Platform>();
    (void)desktop;
    p->logSink = logSink ? std::move(logSink) : platform::makeDefaultLogSink();
    return p;
}

}  // namespace sim
