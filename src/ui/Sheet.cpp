#include "ui/Sheet.h"

#include <cmath>
#include <utility>
#include <vector>

#include "platform/WindowInfo.h"

namespace kit {

namespace {

struct SheetAttachment {
    std::weak_ptr<Window> parent;
    std::weak_ptr<Window> sheet;
    std::function<void(long)> completion;
};

std::vector<SheetAttachment>& sheetAttachments() {
    static auto* list = new std::vector<SheetAttachment>;
    return *list;
}

// Sheets closed or ordered out by other means, and those whose parent went
// away, are attached no more.
void sheetDropExpired() {
    std::erase_if(sheetAttachments(), [](const SheetAttachment& a) {
        auto parent = a.parent.lock();
        auto sheet = a.sheet.lock();
        return !parent || !sheet || sheet->isClosed() || !sheet->isVisible();
    });
}

}  // namespace

SheetWindow::SheetWindow(const Rect& contentRect) : Window(contentRect, windowStyleBorderless) {
    // A shade lighter than the window it hangs from: a panel in front of it.
    setBackgroundColor(Color::rgb255(246, 246, 246));
    setLevel(platform::kModalPanelWindowLevel);
    setHasShadow(true);
    setExcludedFromWindowsMenu(true);
    setReleasedWhenClosed(false);
}

bool beginSheet(const std::shared_ptr<Window>& parent, const std::shared_ptr<Window>& sheet,
                std::function<void(long)> completion) {
    if (!parent || !sheet || parent == sheet) return false;
    sheetDropExpired();
    if (attachedSheet(*parent) || sheetParent(*sheet)) return false;
    const Rect content = parent->contentRectForFrameRect(parent->frame());
    const Rect frame = sheet->frame();
    sheet->setFrameOrigin({std::round(content.midX() - frame.width() / 2), content.maxY() - frame.height()});
    if (sheet->level() < parent->level()) sheet->setLevel(parent->level());
    sheetAttachments().push_back({parent, sheet, std::move(completion)});
    sheet->makeKeyAndOrderFront();
    return true;
}

void endSheet(const std::shared_ptr<Window>& sheet, long response) {
    if (!sheet) return;
    auto& list = sheetAttachments();
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->sheet.lock() != sheet) continue;
        auto completion = std::move(it->completion);
        auto parent = it->parent.lock();
        list.erase(it);
        sheet->orderOut();
        if (parent && !parent->isClosed() && parent->isVisible()) parent->makeKeyWindow();
        if (completion) completion(response);
        return;
    }
}

std::shared_ptr<Window> sheetParent(const Window& sheet) {
    for (const auto& a : sheetAttachments())
        if (a.sheet.lock().get() == &sheet) {
            auto parent = a.parent.lock();
            if (parent && !parent->isClosed()) return parent;
        }
    return nullptr;
}

std::shared_ptr<Window> attachedSheet(const Window& parent) {
    for (const auto& a : sheetAttachments())
        if (a.parent.lock().get() == &parent) {
            auto sheet = a.sheet.lock();
            if (sheet && !sheet->isClosed() && sheet->isVisible()) return sheet;
        }
    return nullptr;
}

}  // namespace kit
