/*
 * Builds a TextView as a scroll view's document and later fills it, growing its height to the text
 * so the scroll view can scroll it.
 */
#include "ui/ScrolledTextView.h"

#include <algorithm>

namespace kit {

std::shared_ptr<TextView> makeScrolledTextView(ScrollView& scroll, const std::string& identifier, Size inset) {
    const Size size{scroll.frame().width() - ScrollView::scrollerWidth - 2, scroll.frame().height() - 2};
    auto text = std::make_shared<TextView>(Rect{0, 0, size.width, size.height});
    text->setIdentifier(identifier);
    text->setTextContainerInset(inset);
    scroll.setDocumentView(text);
    return text;
}

void showScrolledText(TextView& view, ScrollView* scroll, std::string text) {
    view.setString(std::move(text));
    const Rect frame = view.frame();
    const double visible = scroll && scroll->contentView() ? scroll->contentView()->frame().height() : frame.height();
    const Size used = view.usedTextSize();
    // The height is the text's used height plus the inset above and below, never less than the
    // visible height.
    view.setFrameSize({frame.width(), std::max(visible, used.height + 2 * view.textContainerInset().height)});
    if (scroll) scroll->scrollToTop();
}

}  // namespace kit
