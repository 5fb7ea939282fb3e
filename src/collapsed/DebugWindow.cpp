/*
 * Constructs the debugging window on the kit window, logs its construction and destruction under
 * the memory category, and otherwise only adjusts window settings in the body.
 */
#include "collapsed/DebugWindow.h"

#include "model/Logger.h"

namespace tuckaway {

DebugWindow::DebugWindow(kit::Rect contentRect, unsigned styleMask, kit::BackingStoreType backing, bool defer)
    : kit::Window(contentRect, styleMask, backing, defer) {
    TKLOG_AT(LogCategory::memory, LogType::info, "init(contentRect:styleMask:backing:defer:)", "\u2713");
    setOpaque(false);
    setDelegateToSelf();
    setExcludedFromWindowsMenu(true);
}

DebugWindow::~DebugWindow() { TKLOG_DEINIT(); }

}  // namespace tuckaway
