#pragma once
// Inside kit: the one Pango engine that TextLayout and LongTextLayout share.
// Every call needs mutex() held; the caller unrefs the layouts it makes.

#include <pango/pangocairo.h>

#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "kit/TextLayout.h"

namespace kit::pangotext {

// The base direction of the paragraphs a layout holds: found from each
// paragraph's own text (automatic), or given (a part of a paragraph whose
// direction is known from the whole of it).
enum class Direction { automatic, leftToRight, rightToLeft };

std::mutex& mutex();

// A layout of the text with the attributes, wrapped within the width when
// given, with the runs (byte offsets into `text`) cut to it.
PangoLayout* makeLayout(std::string_view text, const TextAttributes& attributes, std::optional<double> width,
                        const std::vector<TextRun>& runs, Direction direction = Direction::automatic);

// The layout's logical size in points.
Size logicalSize(PangoLayout* layout);

// Saves the context's state, puts the origin at the rectangle's top-left
// corner with y down, and clips to the rectangle; the caller restores.
cairo_t* beginDrawingIn(GraphicsContext& context, const Rect& rect);

}  // namespace kit::pangotext
