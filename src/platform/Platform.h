#pragma once
// The one object handed to the application at start: every platform service.
// The application keeps it (a copy or a shared pointer) from the start and
// reaches the outside world only through it; nothing reaches into the
// implementation behind it (the simulated desktop, or another).
//
// Threading, in brief (docs/platform.md has the whole contract): every
// callback, notification and completion is delivered on the main run loop,
// except event-tap callbacks (on the tap's own thread, through its run-loop
// source); deliveries that happen "later" are main-loop timers on the process
// clock; each header says which calls may come from other threads.

#include <memory>

#include "platform/Accessibility.h"
#include "platform/Analytics.h"
#include "platform/Audio.h"
#include "platform/EventTaps.h"
#include "platform/HotKeyMonitor.h"
#include "platform/Input.h"
#include "platform/LogSink.h"
#include "platform/ModalResponder.h"
#include "platform/Screens.h"
#include "platform/ScriptBridge.h"
#include "platform/System.h"
#include "platform/SystemInfo.h"
#include "platform/SystemUI.h"
#include "platform/UserNotifications.h"
#include "platform/WindowServer.h"
#include "platform/Workspace.h"

namespace platform {

struct Platform {
    std::shared_ptr<System> system;
    std::shared_ptr<Screens> screens;
    std::shared_ptr<Workspace> workspace;
    std::shared_ptr<Accessibility> accessibility;
    std::shared_ptr<WindowServer> windowServer;
    std::shared_ptr<EventTaps> eventTaps;
    std::shared_ptr<Input> input;
    // May be null: there is no shared hot-key monitor.
    std::shared_ptr<HotKeyMonitor> hotKeys;
    std::shared_ptr<ScriptBridge> scriptBridge;
    std::shared_ptr<SystemInfo> systemInfo;
    std::shared_ptr<Audio> audio;
    std::shared_ptr<LogSink> logSink;
    // May be null: no menu bar, status items or Dock icon of ours.
    std::shared_ptr<SystemUI> systemUI;
    // May be null: there is no user-notification centre (nothing is shown).
    std::shared_ptr<UserNotificationCenter> userNotifications;
    // May be null: nobody answers modal prompts (every modal run ends with
    // no answer).
    std::shared_ptr<ModalResponder> modalResponder;
    // May be null: no usage analytics or crash reports.
    std::shared_ptr<AnalyticsClient> analytics;

    // True when every service but the optional hot-key monitor is present.
    bool isComplete() const {
        return system && screens && workspace && accessibility && windowServer && eventTaps && input &&
               scriptBridge && systemInfo && audio && logSink;
    }
};

}  // namespace platform
