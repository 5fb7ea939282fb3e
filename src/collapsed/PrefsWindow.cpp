#include "collapsed/PrefsWindow.h"

#include <fmt/format.h>

#include "model/Logger.h"

namespace tuckaway {

PrefsWindow::PrefsWindow(kit::Rect contentRect, unsigned styleMask, kit::BackingStoreType backing, bool defer)
    : BaseWindow(contentRect, styleMask, backing, defer) {
    TKLOG_AT(LogCategory::memory, LogType::info, "init(contentRect:styleMask:backing:defer:)", "\u2713");
    setOpaque(false);
    setDelegateToSelf();
    setExcludedFromWindowsMenu(true);
    if (!setFrameUsingName(kFrameAutosaveName)) {
        saveFrameUsingName(kFrameAutosaveName);
        TKLOG_AT(LogCategory::application, LogType::info, "init(contentRect:styleMask:backing:defer:)",
                 fmt::format("Saving Prefs Window size via saveFrame: {{{{{}, {}}}, {{{}, {}}}}}", frame().minX(),
                             frame().minY(), frame().width(), frame().height()));
    }
}

void PrefsWindow::windowDidMove(kit::Window&) { saveFrameUsingName(kFrameAutosaveName); }

}  // namespace tuckaway
