#pragma once
// The window class of the debugging information windows: an ordinary
// window (not a BaseWindow) that may become key and main, is its own
// delegate and stays out of the Windows menu.
//
// Main thread only.

#include "ui/Window.h"
#include "ui/WindowDelegate.h"

namespace tuckaway {

class DebugWindow : public kit::Window, public kit::WindowDelegate {
public:
    DebugWindow(kit::Rect contentRect, unsigned styleMask,
                kit::BackingStoreType backing = kit::BackingStoreType::buffered, bool defer = false);
    ~DebugWindow() override;

    bool canBecomeKeyWindow() const override { return true; }
    bool canBecomeMainWindow() const override { return true; }
};

}  // namespace tuckaway
