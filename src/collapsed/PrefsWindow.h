#pragma once
// The preference window: a BaseWindow that may become key (never main),
// is its own delegate and keeps its frame under the autosave name
// "Preferences": restored when made (stored then when nothing was stored
// yet) and stored after every move. Its close button orders it out; it is
// never closed for good.
//
// Main thread only.

#include <optional>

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
    // The close button only orders the window out: the preference window and
    // its panes live as long as the process and show again.
    std::optional<bool> windowShouldClose(kit::Window&) override;
};

}  // namespace tuckaway
