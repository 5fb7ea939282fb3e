/*
 * Measures text by laying it out in this font with clipping, so the empty string yields the line
 * height.
 */
#include "kit/Font.h"

#include "kit/TextLayout.h"

namespace kit {

Size Font::sizeOfText(std::string_view text) const {
    TextAttributes a;
    a.font = *this;
    a.lineBreakMode = LineBreakMode::clipping;
    return TextLayout(std::string(text), a).size();
}

double Font::lineHeight() const { return sizeOfText("").height; }

}  // namespace kit
