#pragma once
// Document-modal sheets of our own windows: a window (a panel of controls,
// usually a window-controller scene of an interface resource) hung from the
// top of another window's content, centred, while it asks for something, and
// ended with a response code that its completion handler receives. A sheet
// is its window's child (Window::setParentWindow): at the window's level,
// directly above it, and ordered with it by the window server, so that a
// window brought in front of the parent is in front of its sheet too, and
// bringing the parent forward brings the sheet.
//
//   kit::beginSheet(prefsWindow, privacyWindow, [](long response) { ... });
//   kit::endSheet(privacyWindow, 1);   // ordered out; the completion gets 1
//
// beginSheet() returns at once; the person works the sheet's controls with
// real clicks and keys. Any window can be a sheet; a titled one hangs without
// its title bar (no buttons of its own: only its controls end it) and gets
// the title bar back when it is no longer attached. endSheet() orders the
// sheet out (it stays usable for the next beginSheet), gives the key status
// back to the parent and runs the completion once. A window carries at most
// one sheet, and a sheet hangs from one window: beginning another answers
// false and does nothing; queueSheet() lets it wait for its turn instead.
// A window never hangs on its own sheet, or on a sheet of that one and so
// on: the window server refuses the parenting (Window::setParentWindow), and
// beginSheet answers false without changing anything.
//
// While a sheet hangs, its parent is held by it: the parent does not close
// (Window::performClose; its close button shows disabled), takes no clicks
// (a press beeps) and leaves the keyboard to the sheet, however it is made
// key (a click on it, an activation). A sheet that closes, or leaves the
// screen by itself, is no longer attached (its completion does not run). A
// parent that closes, or leaves the screen by itself, takes its sheet with
// it: the sheet ends with kModalResponseAbort, and so do the sheets queued
// for it. Hiding or deactivating the application takes both away for a
// while, attached.
//
// A sheet stays on its parent wherever the parent goes: every change of the
// parent's frame (a drag of its title bar, which a sheet does not prevent;
// setFrame by code; the window server moving it off a screen that went
// away) hangs the sheet again from the top centre of the content, and a
// sheet that the server moved by itself goes back onto its parent. Alerts hang the same way (Alert::beginSheetModal).
//
// Main thread only.

#include <functional>
#include <memory>

#include "kit/Geometry.h"
#include "ui/Window.h"

namespace kit {

// A borderless panel, a shade lighter than the windows it hangs from, that can
// become key, left out of the Windows menu and kept when it is ordered out. Interface resources name it "SheetWindow".
class SheetWindow : public Window {
public:
    explicit SheetWindow(const Rect& contentRect);
    bool canBecomeKeyWindow() const override { return true; }
    bool canBecomeMainWindow() const override { return false; }
};

bool beginSheet(const std::shared_ptr<Window>& parent, const std::shared_ptr<Window>& sheet,
                std::function<void(long response)> completion = {});
// Hangs the sheet at once when the parent carries none (as beginSheet, then
// `began` runs); otherwise the sheet waits, out of sight, until the sheets
// before it have ended, then hangs and `began` runs. A queued sheet whose
// parent goes first never hangs: its completion runs with kModalResponseAbort.
void queueSheet(const std::shared_ptr<Window>& parent, const std::shared_ptr<Window>& sheet,
                std::function<void(long response)> completion, std::function<void()> began = {});
// Nothing for a window that is not an attached sheet.
void endSheet(const std::shared_ptr<Window>& sheet, long response);
// The window the sheet hangs from, or null when it is not attached.
std::shared_ptr<Window> sheetParent(const Window& sheet);
// The sheet attached to a window, or null when there is none.
std::shared_ptr<Window> attachedSheet(const Window& parent);

// For the application: `window` closed, or left the screen by itself (not
// hidden with the application, not minimised). See above.
void sheetWindowDidLeave(Window& window);
// For windows: the frame of `window` changed (see above).
void sheetWindowDidChangeFrame(Window& window);

}  // namespace kit
