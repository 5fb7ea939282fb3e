#pragma once
// Sheets made of ordinary windows: a window of ours (usually borderless, made
// from an interface resource and kept by its owner) shown as a sheet of
// another window, hung from the top of that window's content, centred, in
// front of it at the modal-panel level and made key. endSheet() runs the
// completion handler given to beginSheet() with the code (1 for a Continue or
// Save button, 0 for Cancel, by the house convention) and then orders the
// sheet out; the sheet window stays usable and can be shown again.
//
//   kit::beginSheet(prefsWindow, sheetWindow, [](long code) { if (code == 1) save(); });
//   ... a button of the sheet:  kit::endSheet(sheetWindow, 1);
//
// A window carries at most one sheet: beginSheet() on a window that already
// shows one does nothing and answers false. Alerts shown as sheets
// (Alert::beginSheetModal) are a separate mechanism with their own answers.
//
// Main thread only.

#include <functional>
#include <memory>

#include "ui/Window.h"

namespace kit {

// The window of a sheet: borderless, but it takes the keyboard (typing
// reaches its fields, Return and Escape its buttons); never main. Interface
// resources know it as "SheetWindow".
class SheetWindow : public Window {
public:
    // A shade lighter than the window it hangs from, so it reads as a panel
    // in front of it.
    SheetWindow(Rect contentRect, unsigned styleMask) : Window(contentRect, styleMask) {
        setBackgroundColor(Color::rgb255(246, 246, 246));
    }
    bool canBecomeKeyWindow() const override { return true; }
    bool canBecomeMainWindow() const override { return false; }
};

bool beginSheet(const std::shared_ptr<Window>& parent, const std::shared_ptr<Window>& sheet,
                std::function<void(long code)> completion);
// Ends the sheet: when it has a parent, the completion runs with the code;
// then the sheet is ordered out and the parent made key again. Nothing when
// the window is not shown as a sheet.
void endSheet(const std::shared_ptr<Window>& sheet, long code);
// The window a sheet hangs from, and the sheet a window shows (null when none).
std::shared_ptr<Window> sheetParent(const Window& sheet);
std::shared_ptr<Window> attachedSheet(const Window& parent);

}  // namespace kit
