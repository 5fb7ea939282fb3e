#pragma once
// Windows shown as sheets: a window hung from the top of another window's
// content (its parent), centred across it and kept in front of it, until the
// sheet is ended. One sheet per parent at a time.
//
// - beginSheet(parent, sheet, completion): attaches and shows the sheet;
//   false when the parent shows a sheet already or the sheet is attached
//   elsewhere (nothing changes then).
// - endSheet(parent, sheet, returnCode): detaches the sheet, orders it out
//   and runs the completion with the return code (at once, on the calling
//   thread); false when the sheet is not the parent's.
// - sheetParent(sheet) and attachedSheet(parent) answer the pairs that stand.
//
// Alerts run as sheets through Alert::beginSheetModal; this is for windows
// of our own (an information sheet on a form). Main thread only.
#include <functional>
#include <memory>

#include "ui/Window.h"

namespace kit {

bool beginSheet(const std::shared_ptr<Window>& parent, const std::shared_ptr<Window>& sheet,
                std::function<void(long)> completion = {});
bool endSheet(Window& parent, Window& sheet, long returnCode);
std::shared_ptr<Window> sheetParent(const Window& sheet);
std::shared_ptr<Window> attachedSheet(const Window& parent);

}  // namespace kit
