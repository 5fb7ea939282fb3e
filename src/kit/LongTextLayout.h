#pragma once
// A long text wrapped within a width, laid out once and kept: for views that
// show or edit a text of any length (a page, a report, a message).
//
// The text is laid out by paragraphs, a few kilobytes at a time, and only
// the lines are kept: where each starts, its height and its extent. Drawing
// and the editor's questions (where an index is, which index is at a point,
// what a selection covers) lay out again only the lines they touch, taken
// from a line's start so that they wrap as they did in the whole. An edit
// lays out again the lines from the one before it until the line breaks
// fall where they fell before, so a key costs the same in a long text as in
// a short one. Sizes, places and drawing are those of a TextLayout of the
// whole text with the same attributes and width, but for one case: a
// paragraph without a letter of either direction (digits, marks) after a
// right-to-left one takes the left-to-right direction where the whole text
// would carry the right-to-left one over.
//
// The line-break mode is always wrapping (words, or characters with
// charWrapping). Threads: as TextLayout; one object is used by one thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kit/TextLayout.h"

namespace kit {

class LongTextLayout {
public:
    LongTextLayout(std::string text, TextAttributes attributes, double width, std::vector<TextRun> runs = {});

    const std::string& text() const { return text_; }
    const TextAttributes& attributes() const { return attributes_; }
    double width() const { return width_; }

    // Replaces the bytes [from, from + length) of the text (on character
    // boundaries) with `inserted`, laying out again only what it changes.
    void replace(std::size_t from, std::size_t length, std::string_view inserted);

    // As TextLayout's.
    Size size() const;
    int lineCount() const { return int(lines_.size()); }
    // Draws as TextLayout::draw does (laid out within this layout's width),
    // in `color` when given, but only the lines within the context's clip.
    void draw(GraphicsContext& context, const Rect& rect, std::optional<Color> color = std::nullopt) const;
    Rect insertionPointRect(std::size_t index) const;
    std::size_t indexAtPoint(Point p) const;
    // As TextLayout's; with `band`, only the lines that reach into the
    // vertical band [band.first, band.second) of the layout.
    std::vector<Rect> selectionRects(std::size_t from, std::size_t to,
                                     std::optional<std::pair<double, double>> band = std::nullopt) const;

    // Lines laid out since the layout was made (a measure of the work done).
    std::size_t linesLaidOut() const { return linesLaidOut_; }

private:
    struct Line {
        std::size_t start = 0;     // byte offset of its first character
        std::int64_t top = 0;      // in Pango units from the top of the text
        std::int32_t height = 0;   // Pango units
        std::int32_t x = 0;        // logical extent, Pango units
        std::int32_t extent = 0;
        bool paragraphStart = false;
        bool rightToLeft = false;  // its paragraph's direction
    };
    struct Window {
        std::size_t first = 0, last = 0;  // lines [first, last] of one paragraph
        std::size_t start = 0, end = 0;   // their bytes
    };

    // Lays out [from, to) (whole paragraphs, `to` at a paragraph's end) and
    // appends its lines to `out` with tops from `top`.
    void layOutParagraphs(std::size_t from, std::size_t to, std::int64_t top, std::vector<Line>& out);
    // The paragraph's end (its line feed or the text's end) from a place in it.
    std::size_t paragraphEnd(std::size_t at) const;
    // The lines from `first` to `last`, with the line after them when their
    // paragraph has one (so that the last asked for wraps as in the whole).
    Window window(std::size_t first, std::size_t last) const;
    // Runs a function with a layout of the window: the layout, its first line
    // index in lines_. The engine's lock is held meanwhile.
    template <class F>
    void withWindow(const Window& w, F&& f) const;
    std::size_t lineAt(std::size_t index) const;
    std::size_t lineAtY(std::int64_t y) const;
    std::size_t lineEnd(std::size_t line) const;
    std::vector<TextRun> runsWithin(std::size_t from, std::size_t to) const;

    std::string text_;
    TextAttributes attributes_;
    double width_ = 0;
    std::vector<TextRun> runs_;
    std::vector<Line> lines_;
    mutable std::size_t linesLaidOut_ = 0;
};

}  // namespace kit
