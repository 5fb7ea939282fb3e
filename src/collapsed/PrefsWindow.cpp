/*
 * Sets up the preference window as its own delegate: at creation it becomes non-opaque, leaves the
 * Windows menu and takes its frame from the autosave name; each move stores the frame again, and
 * closing only hides it.
 */
#include "collapsed/PrefsWindow.h"

#include "kit/Geometry.h"
#include "model/Logger.h"

namespace tuckaway {

PrefsWindow::PrefsWindow(kit::Rect contentRect, unsigned styleMask, kit::BackingStoreType backing, bool defer)
    : BaseWindow(contentRect, styleMask, backing, defer) {
    TKLOG_AT(LogCategory::memory, LogType::info, "init(contentRect:styleMask:backing:defer:)", "\u2713");
    setOpaque(false);
    setDelegateToSelf();
    setExcludedFromWindowsMenu(true);
    // Nothing was stored under the name yet, so the current frame is stored now.
    if (!setFrameUsingName(kFrameAutosaveName)) {
        saveFrameUsingName(kFrameAutosaveName);
        TKLOG_AT(LogCategory::application, LogType::info, "init(contentRect:styleMask:backing:defer:)",
                 "Saving Prefs Window size via saveFrame: " + kit::toString(frame()));
    }
}

void PrefsWindow::windowDidMove(kit::Window&) { saveFrameUsingName(kFrameAutosaveName); }

std::optional<bool> PrefsWindow::windowShouldClose(kit::Window&) {
    orderOut();
    // false vetoes the close; orderOut has already hidden the window.
    return false;
}

}  // namespace tuckaway
