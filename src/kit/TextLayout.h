#pragma once
// A text laid out with a font, a colour, an alignment and a line-break mode,
// optionally within a width: measured, and drawn into a rectangle from its top
// edge. Runs of character styles (bold, italic, underline, a point size) may
// change the font over parts of the text; the colour is one for the whole
// text. The attributed-string drawing of the window system, in short.
//
// Threads: any; layouts are made one at a time under a process-wide lock
// (Pango's shared state is not thread-safe).

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "kit/Color.h"
#include "kit/Font.h"
#include "kit/Geometry.h"

namespace kit {

class GraphicsContext;

enum class TextAlignment { left = 0, right = 1, center = 2, justified = 3, natural = 4 };

enum class LineBreakMode {
    wordWrapping = 0,
    charWrapping = 1,
    clipping = 2,
    truncatingHead = 3,
    truncatingTail = 4,
    truncatingMiddle = 5,
};

struct TextAttributes {
    Font font = Font::systemFont(Font::systemFontSize());
    Color color = Color::label();
    TextAlignment alignment = TextAlignment::natural;  // natural = left
    LineBreakMode lineBreakMode = LineBreakMode::wordWrapping;
};

// Character styles over a stretch of a text: bytes [start, start + length)
// of its UTF-8 (a run past the end is cut there). What a run leaves unset
// keeps the text's own font.
struct TextRun {
    std::size_t start = 0;
    std::size_t length = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    std::optional<double> pointSize;
    friend bool operator==(const TextRun&, const TextRun&) = default;
};

class TextLayout {
public:
    TextLayout(std::string text, TextAttributes attributes, std::optional<double> width = std::nullopt)
        : text_(std::move(text)), attributes_(std::move(attributes)), width_(width) {}
    TextLayout(std::string text, TextAttributes attributes, std::vector<TextRun> runs,
               std::optional<double> width = std::nullopt)
        : text_(std::move(text)), attributes_(std::move(attributes)), runs_(std::move(runs)), width_(width) {}

    const std::string& text() const { return text_; }
    const TextAttributes& attributes() const { return attributes_; }
    const std::vector<TextRun>& runs() const { return runs_; }

    // The size the text takes: with a width, wrapped (or truncated) to it;
    // without, on as many lines as it has line breaks.
    Size size() const;
    int lineCount() const;

    // Draws the text into the rectangle (in the context's current
    // coordinates, whichever way y runs there), starting at the rectangle's
    // top edge and laid out within its width; clipped to the rectangle.
    void draw(GraphicsContext& context, const Rect& rect) const;

    // Places in the laid-out text, for an editor: coordinates from the
    // layout's top-left corner with y running down (as draw() lays it out
    // from the top of its rectangle); indexes are byte offsets into the text
    // on character boundaries.
    // The insertion point before the character at `index` (the end for an
    // index past it): its x, the top of its line and the line's height.
    Rect insertionPointRect(std::size_t index) const;
    // The index nearest to a point (a point beside a line takes that line's
    // nearer end; above or below the text, the first or last line).
    std::size_t indexAtPoint(Point p) const;
    // The rectangles that show the text between two indexes selected, one
    // per line it touches.
    std::vector<Rect> selectionRects(std::size_t from, std::size_t to) const;

private:
    std::string text_;
    TextAttributes attributes_;
    std::vector<TextRun> runs_;
    std::optional<double> width_;
};

// Convenience: one call to draw a text into a rectangle.
void drawText(GraphicsContext& context, const std::string& text, const Rect& rect, const TextAttributes& attributes);

}  // namespace kit
