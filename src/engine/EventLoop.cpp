/*
 * Thin wrappers over the current run loop and the shared application: a timed wait that keeps the
 * loop running, a single pass, and an empty application-defined event that wakes a waiting event
 * loop. Only the wait and the wake write log lines.
 */
#include "engine/EventLoop.h"

#include <fmt/format.h>

#include "kit/Clock.h"
#include "kit/RunLoop.h"
#include "ui/Application.h"
#include "model/Logger.h"

namespace tuckaway {

void delayEventLoop(float forSeconds) {
    TKLOG_AT(LogCategory::application, LogType::info, "delayEventLoop(forSeconds:)",
             fmt::format("Delaying for {}...", forSeconds));
    kit::RunLoop::current().runUntil(kit::now() + double(forSeconds));
    TKLOG_AT(LogCategory::application, LogType::info, "delayEventLoop(forSeconds:)", "Resuming");
}

void runLoopPass() { kit::RunLoop::current().runOnce(); }

void kickEventLoop() {
    TKLOG(LogCategory::application, LogType::info, "********************");
    kit::Application::shared().postEvent(kit::Event::applicationDefined(0, 0, 0, 0), false);
}

}  // namespace tuckaway
