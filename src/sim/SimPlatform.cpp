/*
 * Assembles a platform::Platform whose services all share one simulated Desktop. SimEventTaps and
 * SimInput share a single EventDelivery, which also receives the hot-key monitor when one is made.
 * stopPlatform later reaches that delivery through the input service to shut it down.
 */
#include "sim/SimPlatform.h"

#include "sim/Desktop.h"
#include "sim/SimAccessibility.h"
#include "sim/EventDelivery.h"
#include "sim/Renderer.h"
#include "sim/SimAudio.h"
#include "sim/SimEventTaps.h"
#include "sim/SimHotKeyMonitor.h"
#include "sim/SimInput.h"
#include "sim/SimMenuBar.h"
#include "sim/SimModalResponder.h"
#include "sim/SimScreens.h"
#include "sim/SimScriptBridge.h"
#include "sim/SimSystem.h"
#include "sim/SimSystemInfo.h"
#include "sim/SimUserNotificationCenter.h"
#include "sim/SimWindowServer.h"
#include "sim/SimWorkspace.h"

namespace sim {

std::shared_ptr<platform::Platform> makePlatform(const std::shared_ptr<Desktop>& desktop,
                                                 std::shared_ptr<platform::LogSink> logSink) {
    // Services are built in order and stored on the platform object, which the caller then owns.
    auto p = std::make_shared<platform::Platform>();
    p->system = std::make_shared<SimSystem>(desktop);
    p->screens = std::make_shared<SimScreens>(desktop);
    p->workspace = std::make_shared<SimWorkspace>(desktop);
    p->accessibility = std::make_shared<SimAccessibility>(desktop);
    p->windowServer = std::make_shared<SimWindowServer>(desktop);
    p->scriptBridge = std::make_shared<SimScriptBridge>(desktop);
    p->systemInfo = std::make_shared<SimSystemInfo>(desktop);
    p->audio = std::make_shared<SimAudio>(desktop);
    auto delivery = std::make_shared<EventDelivery>(desktop);
    p->eventTaps = std::make_shared<SimEventTaps>(desktop, delivery);
    p->input = std::make_shared<SimInput>(desktop, delivery);
    // When the desktop reports no hot keys, p->hotKeys is left unset and the delivery gets no
    // monitor.
    if (desktop->hotKeysAvailable()) {
        auto hotKeys = std::make_shared<SimHotKeyMonitor>();
        delivery->setHotKeys(hotKeys);
        p->hotKeys = hotKeys;
    }
    p->systemUI = std::make_shared<SimSystemUI>(desktop);
    p->userNotifications = std::make_shared<SimUserNotificationCenter>(desktop);
    p->modalResponder = std::make_shared<SimModalResponder>(desktop);
    Renderer::install(desktop);
    // A null sink argument falls back to the platform's default sink.
    p->logSink = logSink ? std::move(logSink) : platform::makeDefaultLogSink();
    return p;
}

void stopPlatform(const platform::Platform& platform) {
    // If the input service is not a SimInput, the cast yields null and nothing is stopped.
    if (auto input = std::dynamic_pointer_cast<SimInput>(platform.input)) input->delivery()->stop();
}

}  // namespace sim
