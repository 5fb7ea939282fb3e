#pragma once
// The preference window: a BaseWindow that may become key (never main),
// is its own delegate and keeps its frame under the autosave name
// "Preferences": restored when made (stored then when nothing was stored
// yet) and stored after every move.
//
// Main thread only.

#include "collapsed/BaseWindow.h"
#include "ui/WindowDelegate.h"

namespace tuckaway {

class PrefsWindow : public BaseWindow, public kit::WindowDelegate {
public:
    static constexpr const char* kFrameAutosaveName = "Preferences";

    PrefsWindow(kit::Rect contentRect, unsigned styleMask,
                kit::BackingStoreType backing = kit::BackingStoreType::buffered, bool defer = false);

    bool canBecomeKeyWindow() const override { return true; }
    void windowDidMove(kit::Window&) override;
};

}  // namespace tuckaway
