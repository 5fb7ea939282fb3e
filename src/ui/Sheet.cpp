#include "ui/Sheet.h"

#include <cmath>
#include <map>
#include <utility>

#include "platform/WindowInfo.h"

namespace kit {

namespace {

struct SheetAttachment {
    std::weak_ptr<Window> sheet;
    std::weak_ptr<Window> parent;
    std::function<void(long)> completion;
};

std::map<const Window*, SheetAttachment>& sheetAttachments() {
    static auto* attachments = new std::map<const Window*, SheetAttachment>;
    return *attachments;
}

}  // namespace

SheetWindow::SheetWindow(const Rect& contentRect) : Window(contentRect, windowStyleBorderless) {
    setLevel(platform::kModalPanelWindowLevel);
    setHasShadow(true);
    setExcludedFromWindowsMenu(true);
    setReleasedWhenClosed(false);
}

bool beginSheet(const std::shared_ptr<Window>& parent, const std::shared_ptr<Window>& sheet,
                std::function<void(long response)> completion) {
    if (!parent || !sheet || sheet == parent) return false;
    auto& attachments = sheetAttachments();
    // A sheet window that went away while attached leaves its entry behind.
    std::erase_if(attachments, [](const auto& entry) { return entry.second.sheet.expired(); });
    if (attachments.count(sheet.get())) return false;
    attachments[sheet.get()] = SheetAttachment{sheet, parent, std::move(completion)};
    const Rect content = parent->contentRectForFrameRect(parent->frame());
    const Rect frame = sheet->frame();
    sheet->setFrameOrigin({std::round(content.midX() - frame.width() / 2), content.maxY() - frame.height()});
    sheet->makeKeyAndOrderFront();
    return true;
}

void endSheet(const std::shared_ptr<Window>& sheet, long response) {
    if (!sheet) return;
    auto& attachments = sheetAttachments();
    auto found = attachments.find(sheet.get());
    if (found == attachments.end() || found->second.sheet.lock() != sheet) return;
    SheetAttachment attachment = std::move(found->second);
    attachments.erase(found);
    sheet->orderOut();
    if (auto parent = attachment.parent.lock(); parent && !parent->isClosed() && parent->isVisible())
        parent->makeKeyWindow();
    if (attachment.completion) attachment.completion(response);
}

std::shared_ptr<Window> sheetParent(const Window& sheet) {
    auto& attachments = sheetAttachments();
    auto found = attachments.find(&sheet);
    if (found == attachments.end() || found->second.sheet.expired()) return nullptr;
    return found->second.parent.lock();
}

}  // namespace kit
