#pragma once
// Connects the application to a session: `launch` starts it on the
// session's desktop, and the dump gains the member "tuckaway" with the
// application's own state (docs/commands.md):
//
//   "launched"          whether launching has finished
//   "records"           the application records: pid, title, eventHandling
//                       (effective: 1 event tap, 2 global monitor, 4 off), tap
//                       ("enabled", "disabled" or "no tap")
//   "collapsedWindows"  front to back: number, title, pid, tkAction, frame
//                       (bottom-left), contentFrame (the content view's
//                       rectangle in the window, bottom-left), level, alpha, visible, key, main,
//                       cellIndex, spaceIdentifier (a grid space's random
//                       identifier shown as "#1", "#2" ... in the order the
//                       dump first meets it; "unused?" outside the grid)
//   "hoverWindows"      the open hover labels of thumbnails, in the order
//                       made: number, text, frame, alpha, visible
//   "tuckedWindows"     the registry of tucked windows in registration order:
//                       pid, title, owner, windowId, tkAction,
//                       collapsedWindowNumber
//   "log"               the log lines written since launching: category,
//                       level, message
//   "sounds"            players (the rules' prepared players: tag, targetedAction,
//                       file, volume), preview (playing, volume) and played
//                       (the sounds the desktop played, in order); files as
//                       "application/…", "user/…" or "system/…"
//
// When the session ends, what launching started is stopped.
//
// Main thread only.

#include <nlohmann/json.hpp>

namespace driver {

class Session;

class AppLauncher {
public:
    // Sets the session's launcher and its "tuckaway" dump section.
    static void install(Session& session);
};

}  // namespace driver
