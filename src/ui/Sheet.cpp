#include "ui/Sheet.h"

#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "platform/WindowInfo.h"

namespace kit {

namespace {

// A shade lighter than the windows sheets hang from: a panel in front of them.
const Color kSheetBackground = Color::rgb255(246, 246, 246);

struct SheetAttachment {
    std::weak_ptr<Window> parent;
    std::weak_ptr<Window> sheet;
    std::function<void(long)> completion;
    // A titled window hung as a sheet: its own background, given back at the end.
    std::optional<Color> background;
};

// A sheet no longer attached looks as it did before.
void sheetDetached(Window& sheet, const SheetAttachment& a) {
    sheet.setPresentedAsSheet(false);
    if (a.background) sheet.setBackgroundColor(*a.background);
}

std::vector<SheetAttachment>& sheetAttachments() {
    static auto* list = new std::vector<SheetAttachment>;
    return *list;
}

// Sheets closed or ordered out by other means, and those whose parent went
// away, are attached no more (and get their title bar back).
void sheetDropExpired() {
    std::erase_if(sheetAttachments(), [](const SheetAttachment& a) {
        auto parent = a.parent.lock();
        auto sheet = a.sheet.lock();
        const bool expired = !parent || !sheet || sheet->isClosed() || !sheet->isVisible();
        if (expired && sheet && !sheet->isClosed()) sheetDetached(*sheet, a);
        return expired;
    });
}

}  // namespace

SheetWindow::SheetWindow(const Rect& contentRect) : Window(contentRect, windowStyleBorderless) {
    setBackgroundColor(kSheetBackground);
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
    // Drawn as sheets are, without a title bar of its own and a shade lighter.
    std::optional<Color> background;
    if (sheet->isTitled()) {
        sheet->setPresentedAsSheet(true);
        background = sheet->backgroundColor();
        sheet->setBackgroundColor(kSheetBackground);
    }
    const Rect content = parent->contentRectForFrameRect(parent->frame());
    const Rect frame = sheet->frame();
    sheet->setFrameOrigin({std::round(content.midX() - frame.width() / 2), content.maxY() - frame.height()});
    if (sheet->level() < parent->level()) sheet->setLevel(parent->level());
    sheetAttachments().push_back({parent, sheet, std::move(completion), background});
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
        const SheetAttachment ended{it->parent, it->sheet, {}, it->background};
        list.erase(it);
        sheet->orderOut();
        sheetDetached(*sheet, ended);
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
