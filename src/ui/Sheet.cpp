#include "ui/Sheet.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "kit/RunLoop.h"
#include "ui/Alert.h"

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
    // The sheet's own level, given back at the end (it hangs at its parent's).
    std::int32_t level = 0;
};

// A sheet queued behind the one its parent carries.
struct WaitingSheet {
    std::weak_ptr<Window> parent;
    std::weak_ptr<Window> sheet;
    std::function<void(long)> completion;
    std::function<void()> began;
};

std::vector<SheetAttachment>& sheetAttachments() {
    static auto* list = new std::vector<SheetAttachment>;
    return *list;
}

std::vector<WaitingSheet>& sheetsWaitingForParent() {
    static auto* list = new std::vector<WaitingSheet>;
    return *list;
}

// A sheet no longer attached looks as it did before, stands by itself at its
// own level again, and its parent's close button shows enabled again.
void sheetDetached(Window& sheet, const SheetAttachment& a) {
    sheet.setPresentedAsSheet(false);
    if (a.background) sheet.setBackgroundColor(*a.background);
    sheet.setParentWindow(nullptr);
    sheet.setLevel(a.level);
    if (auto parent = a.parent.lock()) parent->setViewsNeedDisplay(true);
}

// Sheets and parents that went away without a word (released) are attached
// no more.
void sheetDropExpired() {
    std::erase_if(sheetAttachments(), [](const SheetAttachment& a) {
        auto parent = a.parent.lock();
        auto sheet = a.sheet.lock();
        const bool expired = !parent || !sheet || sheet->isClosed() || parent->isClosed();
        if (expired && sheet && !sheet->isClosed()) sheetDetached(*sheet, a);
        return expired;
    });
}

// Where a sheet hangs from its parent: centred across the parent's content,
// its top at the content's top.
Point hangingOrigin(const Window& parent, const Window& sheet) {
    const Rect content = parent.contentRectForFrameRect(parent.frame());
    const Rect frame = sheet.frame();
    return {std::round(content.midX() - frame.width() / 2), content.maxY() - frame.height()};
}

void hang(const Window& parent, Window& sheet) {
    const Point origin = hangingOrigin(parent, sheet);
    if (origin != sheet.frame().origin) sheet.setFrameOrigin(origin);
}

// Takes the attachment of `sheet` out of the list.
std::optional<SheetAttachment> takeAttachment(const Window& sheet) {
    auto& list = sheetAttachments();
    for (auto it = list.begin(); it != list.end(); ++it)
        if (it->sheet.lock().get() == &sheet) {
            SheetAttachment a = std::move(*it);
            list.erase(it);
            return a;
        }
    return std::nullopt;
}

// Takes the next sheet waiting for `parent` (the oldest) out of the queue.
std::optional<WaitingSheet> takeWaitingSheet(const Window& parent) {
    auto& waiting = sheetsWaitingForParent();
    std::erase_if(waiting, [](const WaitingSheet& w) {
        auto sheet = w.sheet.lock();
        return w.parent.expired() || !sheet || sheet->isClosed();
    });
    auto it = std::find_if(waiting.begin(), waiting.end(),
                           [&](const WaitingSheet& w) { return w.parent.lock().get() == &parent; });
    if (it == waiting.end()) return std::nullopt;
    WaitingSheet next = std::move(*it);
    waiting.erase(it);
    return next;
}

// The parent is free again: the oldest sheet waiting for it hangs. One that
// cannot hang (attached elsewhere meanwhile), or a parent that closed, ends
// the waiting ones unhung.
void beginNextWaitingSheet(const std::shared_ptr<Window>& parent) {
    if (!parent || attachedSheet(*parent)) return;
    while (auto next = takeWaitingSheet(*parent)) {
        auto sheet = next->sheet.lock();
        if (parent->isClosed() || !sheet || sheetParent(*sheet)) {
            if (next->completion) next->completion(kModalResponseAbort);
            continue;
        }
        beginSheet(parent, sheet, std::move(next->completion));
        if (next->began) next->began();
        return;
    }
}

}  // namespace

SheetWindow::SheetWindow(const Rect& contentRect) : Window(contentRect, windowStyleBorderless) {
    setBackgroundColor(kSheetBackground);
    setHasShadow(true);
    setExcludedFromWindowsMenu(true);
    setReleasedWhenClosed(false);
}

bool beginSheet(const std::shared_ptr<Window>& parent, const std::shared_ptr<Window>& sheet,
                std::function<void(long)> completion) {
    if (!parent || !sheet || parent == sheet || parent->isClosed() || sheet->isClosed()) return false;
    sheetDropExpired();
    if (attachedSheet(*parent) || sheetParent(*sheet)) return false;
    // A child of its window: at its level, directly above it, going with it
    // wherever it is ordered (the window server keeps them together). A
    // sheet that would hang on its own sheet (or on a sheet of that, and so
    // on) is refused by the server, and the sheet is left as it was.
    if (!sheet->setParentWindow(parent)) return false;
    // Drawn as sheets are, without a title bar of its own and a shade lighter.
    std::optional<Color> background;
    if (sheet->isTitled()) {
        sheet->setPresentedAsSheet(true);
        background = sheet->backgroundColor();
        sheet->setBackgroundColor(kSheetBackground);
    }
    sheet->setFrameOrigin(hangingOrigin(*parent, *sheet));
    const std::int32_t level = sheet->level();
    sheet->setLevel(parent->level());
    sheetAttachments().push_back({parent, sheet, std::move(completion), background, level});
    // The parent's close button shows disabled while the sheet hangs.
    parent->setViewsNeedDisplay(true);
    sheet->makeKeyAndOrderFront();
    return true;
}

void queueSheet(const std::shared_ptr<Window>& parent, const std::shared_ptr<Window>& sheet,
                std::function<void(long)> completion, std::function<void()> began) {
    sheetDropExpired();
    // A sheet that cannot hang there ends at once, on the loop as an answer would.
    if (!parent || !sheet || parent == sheet || parent->isClosed() || sheet->isClosed() || sheetParent(*sheet)) {
        if (completion) RunLoop::main().perform([completion = std::move(completion)] { completion(kModalResponseAbort); });
        return;
    }
    auto& waiting = sheetsWaitingForParent();
    waiting.push_back({parent, sheet, std::move(completion), std::move(began)});
    beginNextWaitingSheet(parent);
}

void endSheet(const std::shared_ptr<Window>& sheet, long response) {
    if (!sheet) return;
    auto ended = takeAttachment(*sheet);
    if (!ended) return;
    auto completion = std::move(ended->completion);
    auto parent = ended->parent.lock();
    sheet->orderOut();
    sheetDetached(*sheet, *ended);
    if (parent && !parent->isClosed() && parent->isVisible()) parent->makeKeyWindow();
    if (completion) completion(response);
    beginNextWaitingSheet(parent);
}

void sheetWindowDidLeave(Window& window) {
    // As a sheet: attached no more, without its completion.
    if (auto gone = takeAttachment(window)) {
        if (!window.isClosed()) sheetDetached(window, *gone);
        beginNextWaitingSheet(gone->parent.lock());
    }
    // As a parent: its sheet goes with it, then the sheets waiting for it.
    std::vector<WaitingSheet> queued;
    while (auto next = takeWaitingSheet(window)) queued.push_back(std::move(*next));
    if (auto sheet = attachedSheet(window)) endSheet(sheet, kModalResponseAbort);
    for (auto& w : queued)
        if (w.completion) w.completion(kModalResponseAbort);
}

void sheetWindowDidChangeFrame(Window& window) {
    // A sheet placed elsewhere (by the window server, or a new size) hangs
    // from its parent again; a parent that moved or changed size takes its
    // sheet along.
    if (auto parent = sheetParent(window)) hang(*parent, window);
    if (auto sheet = attachedSheet(window)) hang(window, *sheet);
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
            if (sheet && !sheet->isClosed()) return sheet;
        }
    return nullptr;
}

}  // namespace kit
