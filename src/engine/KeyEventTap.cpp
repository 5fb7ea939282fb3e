/*
 * Turns the universal Quit shortcut, pressed while the Dock's switcher is showing, into quitting
 * the application selected there. On the tap thread, handle() passes only a convertible,
 * non-repeating key event that equals the shortcut. It then looks the record up on the main
 * thread, skips Finder and applications whose rule disables global shortcuts, and queues
 * appTerminatedAction on the main thread. Every path returns no replacement event.
 */
#include "engine/KeyEventTap.h"

#include "engine/EventHandler.h"
#include "kit/Dispatch.h"
#include "model/AppInfo.h"
#include "model/AppRuleItem.h"
#include "model/ApplicationDelegate.h"
#include "model/Environment.h"
#include "model/Logger.h"
#include "model/ProcessUtils.h"
#include "model/UIElementUtils.h"
#include "platform/Shortcut.h"
#include "platform/WindowServer.h"

namespace tuckaway {

namespace {

// A record is released on the main thread, where records live.
void releaseOnMain(std::shared_ptr<AppInfo> record) {
    // The empty block holds this reference, so the record's count drops when the main queue
    // disposes of the block, not on the tap thread.
    if (record) kit::dispatch::mainAsync([record = std::move(record)] {});
}

}  // namespace

std::shared_ptr<KeyEventTap> KeyEventTap::shared() {
    static auto* instance = new std::shared_ptr<KeyEventTap>(std::make_shared<KeyEventTap>());
    return *instance;
}

std::optional<platform::Event> KeyEventTap::handle(const platform::Event& cgEvent, platform::EventType /*ofType*/) {
    static constexpr const char* kFunction = "handle(cgEvent:ofType:)";
    TKLOG_AT(LogCategory::eventtap, LogType::info, kFunction, "KeyEventTap received event");
    auto p = platformPtr();
    if (!p || !p->input || !p->input->applicationEvent(cgEvent)) return std::nullopt;
    // Autorepeat events are ignored, so holding the shortcut down acts only once.
    if (cgEvent.integerValue(platform::EventField::keyboardEventAutorepeat) != 0) return std::nullopt;

    auto delegate = appDelegate();
    auto quit = delegate ? delegate->universalQuitShortcut() : std::nullopt;
    if (!quit) {
        TKLOG_AT(LogCategory::eventtap, LogType::error, kFunction, "No Quit shortcut. Exiting tap.");
        return std::nullopt;
    }
    const platform::Shortcut pressed(
        std::uint16_t(cgEvent.integerValue(platform::EventField::keyboardEventKeycode)), cgEvent.flags());
    if (!(pressed == *quit)) {
        TKLOG_AT(LogCategory::eventtap, LogType::info, kFunction, "key-combo is not the Quit shortcut");
        return std::nullopt;
    }

    // The event's target process is the Dock, whose switcher names the application to quit. The
    // lookup needs the main thread, and the tap blocks until it returns.
    const auto dock = pid_t(cgEvent.integerValue(platform::EventField::eventTargetUnixProcessID));
    auto record = kit::dispatch::mainSyncValue([dock] { return targetAppFromProcessSwitcher(dock); });
    if (!record) {
        TKLOG_AT(LogCategory::eventtap, LogType::error, kFunction, "Unable to get AppInfo in KeyEventTap");
        return std::nullopt;
    }
    // Finder is never quit this way.
    if (record->appTitle() == "Finder") {
        releaseOnMain(std::move(record));
        return std::nullopt;
    }
    if (record->pid()) {
        auto rule = AppRuleItem::appRuleItemForProcess(*record->pid());
        if (rule && rule->disableGlobalShortcuts()) {
            TKLOG_AT(LogCategory::eventtap, LogType::error, kFunction,
                     "Shortcuts are disabled in " + describeOptional(record->appTitle()));
            releaseOnMain(std::move(record));
            return std::nullopt;
        }
    }
    // This is queued rather than waited for: restoring windows and quitting run on the main thread
    // after the tap has returned.
    kit::dispatch::mainAsync([record = std::move(record)] { appTerminatedAction(record); });
    return std::nullopt;
}

bool appTerminatedAction(const std::shared_ptr<AppInfo>& appInfo) {
    if (!appInfo) return false;
    TKLOG_AT(LogCategory::eventtap, LogType::info, "appTerminatedAction(appInfo:)",
             "Quitting " + appInfo->appTitle() + " via Application Switcher (Dock.app)");
    appInfo->setDidQuitInEventTap(true);
    // A record without a pid uses 0 for both the restore and the running-application lookup.
    const pid_t pid = appInfo->pid().value_or(0);
    EventHandler::shared()->restoreEverywhere(pid);
    auto running = runningApplication(pid);
    if (!running) return false;
    running->terminate();
    return true;
}

}  // namespace tuckaway
