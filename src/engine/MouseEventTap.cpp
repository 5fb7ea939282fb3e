/*
 * Tucks a window when a double-click ends in a tracked application's title bar, as seen by that
 * application's mouse tap. The tap thread converts the event and reads the target pid, the
 * unflipped location, the window number and the modifiers. It then runs the lookup, the title-bar
 * test and doTuck in one synchronous block on the main thread. The handler always returns no
 * replacement event.
 */
#include "engine/MouseEventTap.h"

#include "engine/EventHandler.h"
#include "kit/Dispatch.h"
#include "model/AppInfo.h"
#include "model/AppInfoArrayController.h"
#include "model/Environment.h"
#include "model/Logger.h"
#include "model/UIElementUtils.h"

namespace tuckaway {

std::shared_ptr<MouseEventTap> MouseEventTap::shared() {
    static auto* instance = new std::shared_ptr<MouseEventTap>(std::make_shared<MouseEventTap>());
    return *instance;
}

std::optional<platform::Event> MouseEventTap::handle(const platform::Event& cgEvent, platform::EventType ofType) {
    static constexpr const char* kFunction = "handle(cgEvent:ofType:)";
    auto p = platformPtr();
    auto appEvent = p && p->input ? p->input->applicationEvent(cgEvent) : std::nullopt;
    // An event that cannot be converted is logged and passed on untouched.
    if (!appEvent) {
        TKLOG_AT(LogCategory::eventtap, LogType::error, kFunction, "Unable to convert event to NSEvent");
        return std::nullopt;
    }
    const auto clickState = cgEvent.integerValue(platform::EventField::mouseEventClickState);
    if (ofType == platform::EventType::leftMouseUp && clickState == 2) {
        TKLOG_AT(LogCategory::eventtap, LogType::info, kFunction, "******** MouseEventTap - DOUBLE-CLICK UP ********");
        const auto pid = pid_t(cgEvent.integerValue(platform::EventField::eventTargetUnixProcessID));
        const kit::Point location = cgEvent.unflippedLocation();
        const auto windowId = std::uint32_t(appEvent->windowNumber);
        const auto modifierFlags = appEvent->modifierFlags;
        // Capturing by reference holds because mainSync waits for the block. An untracked pid or a
        // click outside the title bar ends the block without a tuck.
        kit::dispatch::mainSync([&] {
            auto record = AppInfoArrayController::shared().appInfo(pid);
            if (!record) return;
            auto rule = record->appRuleItem();
            if (!isPointInTitleBar(location, pid, rule.get())) return;
            EventHandler::shared()->doTuck(record, windowId, modifierFlags);
        });
    } else if (ofType == platform::EventType::leftMouseDown && clickState == 2) {
        TKLOG_AT(LogCategory::eventtap, LogType::info, kFunction,
                 "******** MouseEventTap - DOUBLE-CLICK DOWN ********");
    }
    return std::nullopt;
}

}  // namespace tuckaway
