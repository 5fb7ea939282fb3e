#pragma once
// Document-modal sheets of ordinary windows: a window hung from the top of
// another window's content, centred, in front of it, until it is ended with
// a response code that goes to the completion handler.
//
//   kit::beginSheet(prefsWindow, privacyWindow, [](long response) { ... });
//   kit::endSheet(privacyWindow, 1);   // closes it; the completion gets 1
//
// A window carries at most one sheet; beginning another while one is
// attached does nothing. A sheet that was closed or ordered out by other
// means, or whose parent is gone, is no longer attached (its completion does
// not run). Alerts have their own sheets (Alert::beginSheetModal).
//
// Main thread only.

#include <functional>
#include <memory>

namespace kit {

class Window;

void beginSheet(const std::shared_ptr<Window>& parent, const std::shared_ptr<Window>& sheet,
                std::function<void(long response)> completion);
// Ends the sheet: it closes (ordered out) and the completion runs with `response`.
// Nothing happens for a window that is no attached sheet.
void endSheet(const std::shared_ptr<Window>& sheet, long response);
// The window a sheet is attached to; none when it is not attached.
std::shared_ptr<Window> sheetParent(const Window& sheet);
// The sheet attached to a window; none when there is none.
std::shared_ptr<Window> attachedSheet(const Window& parent);

}  // namespace kit
