#pragma once
// Fonts for text drawing and measurement. Every font is drawn with Pango from
// the fonts installed through fontconfig; the system font is "DejaVu Sans".
// Sizes are in points; one point is one unit of the drawing context, and text
// is laid out without hinting, so a text measures the same on every run,
// whatever the context it is drawn into (TextLayout.h measures and draws).

#include <string>
#include <string_view>

#include "kit/Geometry.h"

namespace kit {

class Font {
public:
    static constexpr const char* kSystemFamily = "DejaVu Sans";

    Font() = default;
    Font(std::string family, double pointSize, bool bold = false)
        : family_(std::move(family)), pointSize_(pointSize), bold_(bold) {}

    static Font systemFont(double pointSize) { return Font(kSystemFamily, pointSize); }
    static Font boldSystemFont(double pointSize) { return Font(kSystemFamily, pointSize, true); }
    // The size the window system uses for ordinary text (13 points).
    static double systemFontSize() { return 13; }

    const std::string& family() const { return family_; }
    double pointSize() const { return pointSize_; }
    bool isBold() const { return bold_; }

    // The size of the text on one line (no wrapping): its advance width and
    // the line height.
    Size sizeOfText(std::string_view text) const;
    double widthOfText(std::string_view text) const { return sizeOfText(text).width; }
    // Ascent plus descent of one line.
    double lineHeight() const;

    friend bool operator==(const Font&, const Font&) = default;

private:
    std::string family_ = kSystemFamily;
    double pointSize_ = 13;
    bool bold_ = false;
};

}  // namespace kit
