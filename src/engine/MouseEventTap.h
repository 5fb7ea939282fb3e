#pragma once
// The receiver of every application record's mouse tap: when the second
// mouse-up of a double-click ends in the title bar of the tracked
// application's focused window, the engine tucks that window before the
// application sees the mouse-up. The event always goes on unchanged.
//
// Threads: handle() runs on a tap's thread. The record lookup, the
// title-bar test and the tuck run on the main thread in one synchronous hop,
// so the tap's thread waits until the tuck has finished.

#include <memory>
#include <optional>

#include "model/EventTapDelegate.h"

namespace tuckaway {

class MouseEventTap final : public EventTapDelegate {
public:
    // The single instance, made on first use.
    static std::shared_ptr<MouseEventTap> shared();

    std::optional<platform::Event> handle(const platform::Event& cgEvent, platform::EventType ofType) override;
};

}  // namespace tuckaway
