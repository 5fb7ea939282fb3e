#pragma once
// The run-loop functions the whole program uses to give other applications
// and the window server time: waiting while the run loop keeps running, one
// pass of the run loop, and waking the application's event loop.
//
// Main thread only (kickEventLoop may be called from any thread).

namespace tuckaway {

// Logs "Delaying for <seconds>...", runs the current run loop until that
// time has passed (events, timers and drawing are handled meanwhile), then
// logs "Resuming".
void delayEventLoop(float forSeconds);

// One pass of the current run loop with the present moment as limit date:
// what is due (drawing, timers, events) runs before the caller goes on.
void runLoopPass();

// Logs a line of asterisks and posts an application-defined event (subtype
// 0, both data values 0) at the end of the application's event queue, so
// that a loop waiting for events wakes.
void kickEventLoop();

}  // namespace tuckaway
