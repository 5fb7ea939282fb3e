#pragma once
// The label window that a thumbnail shows over itself with the window's
// title while the pointer rests on it: floats at the main-menu level, never
// becomes key or main, lets the pointer through, and fades in and out on
// request. Its thumbnail's picture view owns it and closes it when the
// collapsed window closes.
//
// Main thread only.

#include "ui/Window.h"

namespace tuckaway {

class HoverWindow : public kit::Window {
public:
    static constexpr std::int32_t kLevel = 24;

    HoverWindow(kit::Rect contentRect, unsigned styleMask,
                kit::BackingStoreType backing = kit::BackingStoreType::buffered, bool defer = false);
    ~HoverWindow() override;

    bool canBecomeKeyWindow() const override { return false; }
    bool canBecomeMainWindow() const override { return false; }

    // Nothing once closed or while the Command key is held; otherwise opacity 0, ordered
    // front when asked, then (at once: animations take no time here) opacity 1.
    void fadeInBringToFront(bool bringToFront);
    // Ordered out 0.1 seconds later when asked; opacity 0 at once.
    void fadeOutWithHide(bool hide);

    // Cancels the pending fades of every hover window and orders it out.
    static void hideAllHoverWindows();
};

}  // namespace tuckaway
