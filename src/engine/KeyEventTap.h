#pragma once
// The receiver of the Dock's key tap: when the universal Quit shortcut is
// pressed while the system's application switcher shows, the application
// selected in the switcher gets its collapsed windows back and is asked to
// quit (appTerminatedAction). The key press always goes on to the Dock.
//
// Threads: handle() runs on the tap's thread. The switcher lookup hops to the
// main thread synchronously, the quit asynchronously; the universal Quit
// shortcut is read as a whole value.

#include <memory>
#include <optional>

#include "model/EventTapDelegate.h"

namespace tuckaway {

class AppInfo;

class KeyEventTap final : public EventTapDelegate {
public:
    // The single instance, made on first use.
    static std::shared_ptr<KeyEventTap> shared();

    std::optional<platform::Event> handle(const platform::Event& cgEvent, platform::EventType ofType) override;
};

// Quits the record's application from the switcher: marks the record, shows
// and restores its collapsed windows (every space), then asks the
// application to quit. True when a running application with the record's
// pid was asked. Main thread.
bool appTerminatedAction(const std::shared_ptr<AppInfo>& appInfo);

}  // namespace tuckaway
