#pragma once
// Sheets made of our own windows: a panel of controls (a SheetWindow, usually
// a window-controller scene of an interface resource) hung from the top of
// another window's content while it asks for something, and ended with a
// response code that its completion handler receives.
//
// beginSheet() places the sheet centred at the top of the parent's content,
// in front at the modal-panel level, and returns at once; the person works
// its controls with real clicks and keys. endSheet() orders the sheet out
// (it stays usable for the next beginSheet), gives the key status back to
// the parent and runs the completion once. A sheet that is already attached
// is not attached again (beginSheet answers false).
//
// Main thread only.

#include <functional>
#include <memory>

#include "kit/Geometry.h"
#include "ui/Window.h"

namespace kit {

// A borderless panel that can become key, left out of the Windows menu and
// kept when it is ordered out. Interface resources name it "SheetWindow".
class SheetWindow : public Window {
public:
    explicit SheetWindow(const Rect& contentRect);
    bool canBecomeKeyWindow() const override { return true; }
    bool canBecomeMainWindow() const override { return false; }
};

bool beginSheet(const std::shared_ptr<Window>& parent, const std::shared_ptr<Window>& sheet,
                std::function<void(long response)> completion);
// Nothing for a window that is not an attached sheet.
void endSheet(const std::shared_ptr<Window>& sheet, long response);
// The window the sheet hangs from, or null when it is not attached.
std::shared_ptr<Window> sheetParent(const Window& sheet);

}  // namespace kit
