/*
 * Keeps one process-wide list pairing parents with sheets and their completions. beginSheet adds a
 * pair and places the sheet, endSheet removes it and runs the completion, and the lookups search
 * the same list. Entries hold windows weakly and are pruned on every access.
 */
#include "ui/WindowSheet.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/WindowInfo.h"
#include "ui/Window.h"

namespace kit {

namespace {

struct SheetEntry {
    std::weak_ptr<Window> parent;
    std::weak_ptr<Window> sheet;
    std::function<void(long)> completion;
};

std::vector<SheetEntry>& sheetEntries() {
    static std::vector<SheetEntry> entries;
    // Entries whose windows are gone are dropped.
    std::erase_if(entries, [](const SheetEntry& e) { return e.sheet.expired() || e.parent.expired(); });
    return entries;
}

}  // namespace

bool beginSheet(const std::shared_ptr<Window>& parent, const std::shared_ptr<Window>& sheet,
                std::function<void(long)> completion) {
    if (!parent || !sheet || parent == sheet) return false;
    auto& entries = sheetEntries();
    for (const auto& e : entries)
        if (e.parent.lock() == parent || e.sheet.lock() == sheet) return false;
    entries.push_back({parent, sheet, std::move(completion)});

    // Hangs from the top of the parent's content, centred.
    const Rect content = parent->contentRectForFrameRect(parent->frame());
    const Rect frame = sheet->frame();
    // For a content midX of 400 and a sheet width of 300, x is 250; the sheet's top edge meets the
    // content's maxY.
    sheet->setFrameOrigin({std::round(content.midX() - frame.width() / 2), content.maxY() - frame.height()});
    sheet->setLevel(std::max(parent->level(), platform::kModalPanelWindowLevel));
    sheet->setExcludedFromWindowsMenu(true);
    sheet->makeKeyAndOrderFront();
    return true;
}

void endSheet(const std::shared_ptr<Window>& sheet, long code) {
    if (!sheet) return;
    auto& entries = sheetEntries();
    auto found = std::find_if(entries.begin(), entries.end(), [&](const SheetEntry& e) { return e.sheet.lock() == sheet; });
    if (found == entries.end()) return;
    auto parent = found->parent.lock();
    auto completion = std::move(found->completion);
    // The entry is erased before the completion runs, so the completion may begin another sheet.
    // The local keep holds the sheet alive throughout.
    entries.erase(found);
    auto keep = sheet;
    if (completion) completion(code);
    sheet->orderOut();
    if (parent && !parent->isClosed() && parent->isVisible()) parent->makeKeyWindow();
}

std::shared_ptr<Window> sheetParent(const Window& sheet) {
    for (const auto& e : sheetEntries())
        if (e.sheet.lock().get() == &sheet) return e.parent.lock();
    return nullptr;
}

std::shared_ptr<Window> attachedSheet(const Window& parent) {
    for (const auto& e : sheetEntries())
        if (e.parent.lock().get() == &parent) return e.sheet.lock();
    return nullptr;
}

}  // namespace kit
