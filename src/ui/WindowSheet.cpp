#include "ui/WindowSheet.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kit {

namespace {

struct WindowSheetPair {
    std::weak_ptr<Window> parent;
    std::weak_ptr<Window> sheet;
    std::function<void(long)> completion;
};

std::vector<WindowSheetPair>& windowSheetPairs() {
    static std::vector<WindowSheetPair> pairs;
    // Pairs whose windows are gone stand no more.
    std::erase_if(pairs, [](const WindowSheetPair& p) { return p.parent.expired() || p.sheet.expired(); });
    return pairs;
}

}  // namespace

bool beginSheet(const std::shared_ptr<Window>& parent, const std::shared_ptr<Window>& sheet,
                std::function<void(long)> completion) {
    if (!parent || !sheet || parent == sheet) return false;
    auto& pairs = windowSheetPairs();
    for (const auto& p : pairs)
        if (p.parent.lock() == parent || p.sheet.lock() == sheet || p.sheet.lock() == parent) return false;
    pairs.push_back({parent, sheet, std::move(completion)});
    const Rect content = parent->contentRectForFrameRect(parent->frame());
    const Rect frame = sheet->frame();
    sheet->setFrameOrigin({std::round(content.midX() - frame.width() / 2), content.maxY() - frame.height()});
    if (sheet->level() < parent->level()) sheet->setLevel(parent->level());
    sheet->orderWindow(WindowOrdering::above, parent->windowNumber());
    sheet->makeKeyWindow();
    return true;
}

bool endSheet(Window& parent, Window& sheet, long returnCode) {
    auto& pairs = windowSheetPairs();
    auto found = std::find_if(pairs.begin(), pairs.end(), [&](const WindowSheetPair& p) {
        return p.parent.lock().get() == &parent && p.sheet.lock().get() == &sheet;
    });
    if (found == pairs.end()) return false;
    auto completion = std::move(found->completion);
    pairs.erase(found);
    sheet.orderOut();
    if (completion) completion(returnCode);
    return true;
}

std::shared_ptr<Window> sheetParent(const Window& sheet) {
    for (const auto& p : windowSheetPairs())
        if (p.sheet.lock().get() == &sheet) return p.parent.lock();
    return nullptr;
}

std::shared_ptr<Window> attachedSheet(const Window& parent) {
    for (const auto& p : windowSheetPairs())
        if (p.parent.lock().get() == &parent) return p.sheet.lock();
    return nullptr;
}

}  // namespace kit
