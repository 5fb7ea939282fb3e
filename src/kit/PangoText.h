#pragma once
// Inside kit: the one Pango engine that TextLayout and LongTextLayout share.
// Every call needs mutex() held; the caller unrefs the layouts it makes.

#include <pango/pangocairo.h>

#include <mutex>
#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "kit/TextLayout.h"

namespace kit::pangotext {

// The base direction of the paragraphs a layout holds: found from each
// paragraph's own text (automatic), or given (a part of a paragraph whose
// direction is known from the whole of it).
enum class Direction { automatic, leftToRight, rightToLeft };

std::mutex& mutex();

// A text that gives a line no place to break costs Pango's line breaking
// time in the square of its length, and one cluster of many marks costs the
// shaper as much; so before layout such text is cut into pieces Pango
// shapes and breaks one at a time:
// - a stretch between two line-break opportunities longer than
//   `unbrokenStretch` bytes is cut at the first cluster boundary at or after
//   every multiple of `unbrokenPiece` bytes of the whole text (never inside
//   a cluster), and is wrapped without hyphens (a hyphen would overrun the
//   width where a line ends at a cut);
// - a cluster longer than `clusterShown` bytes shows its first code points
//   up to that length; the rest takes no room and is not drawn.
// Everything is measured in the whole text, so that a part of it laid out
// on its own (from a line's start) is cut as it is in the whole.
constexpr std::size_t unbrokenStretch = 1024;
constexpr std::size_t unbrokenPiece = 256;
constexpr std::size_t clusterShown = 256;

struct UnbrokenSplit {
    using Range = std::pair<std::size_t, std::size_t>;  // bytes [first, second) of the part
    std::vector<Range> pieces;        // each shaped and broken on its own
    std::vector<Range> unhyphenated;  // the long stretches
    std::vector<Range> hidden;        // the tails of over-long clusters
};

// The split of the part [from, to) of `whole`; `from` and `to` lie on
// cluster boundaries (a line's or paragraph's start or end).
UnbrokenSplit splitUnbroken(std::string_view whole, std::size_t from, std::size_t to);

// A layout of the text with the attributes, wrapped within the width when
// given, with the runs (byte offsets into `text`) cut to it. `text` may be a
// part of a longer text `whole` from byte `origin` on, cut as it is there.
PangoLayout* makeLayout(std::string_view text, const TextAttributes& attributes, std::optional<double> width,
                        const std::vector<TextRun>& runs, Direction direction = Direction::automatic,
                        std::string_view whole = {}, std::size_t origin = 0);

// The layout's logical size in points.
Size logicalSize(PangoLayout* layout);

// Saves the context's state, puts the origin at the rectangle's top-left
// corner with y down, and clips to the rectangle; the caller restores.
cairo_t* beginDrawingIn(GraphicsContext& context, const Rect& rect);

}  // namespace kit::pangotext
