#include "kit/LongTextLayout.h"

#include <algorithm>
#include <cstring>

#include "kit/GraphicsContext.h"
#include "kit/PangoText.h"

namespace kit {

namespace {

// Paragraphs are laid out together up to about this many bytes at a time
// (a paragraph longer than that on its own).
constexpr std::size_t kLongTextChunk = 4096;
// An edit lays out this far past its end before it looks further for the
// place where the line breaks fall as before.
constexpr std::size_t kLongTextReach = 1024;

std::int64_t longTextUnits(double points) { return std::int64_t(points * PANGO_SCALE); }

bool longTextIsStrongRightToLeft(PangoDirection d) { return d == PANGO_DIRECTION_RTL; }

}  // namespace

LongTextLayout::LongTextLayout(std::string text, TextAttributes attributes, double width, std::vector<TextRun> runs)
    : text_(std::move(text)), attributes_(std::move(attributes)), width_(std::max(0.0, width)), runs_(std::move(runs)) {
    if (attributes_.lineBreakMode != LineBreakMode::charWrapping) attributes_.lineBreakMode = LineBreakMode::wordWrapping;
    std::lock_guard lock(pangotext::mutex());
    layOutParagraphs(0, text_.size(), 0, lines_);
}

std::vector<TextRun> LongTextLayout::runsWithin(std::size_t from, std::size_t to) const {
    std::vector<TextRun> out;
    for (const TextRun& run : runs_) {
        const std::size_t start = std::max(run.start, from);
        const std::size_t end = std::min(run.start + std::min(run.length, text_.size()), to);
        if (start >= end) continue;
        TextRun cut = run;
        cut.start = start - from;
        cut.length = end - start;
        out.push_back(cut);
    }
    return out;
}

void LongTextLayout::layOutParagraphs(std::size_t from, std::size_t to, std::int64_t top, std::vector<Line>& out) {
    // `from` starts a paragraph or a line of one (then laid out in the
    // paragraph's direction, known from the line before it).
    pangotext::Direction firstDirection = pangotext::Direction::automatic;
    if (from > 0 && text_[from - 1] != '\n' && !out.empty())
        firstDirection = out.back().rightToLeft ? pangotext::Direction::rightToLeft : pangotext::Direction::leftToRight;
    std::size_t at = from;
    while (true) {
        std::size_t end = to;
        if (firstDirection != pangotext::Direction::automatic) {
            // That paragraph on its own.
            const void* nl = std::memchr(text_.data() + at, '\n', to - at);
            if (nl) end = std::size_t(static_cast<const char*>(nl) - text_.data());
        } else if (to - at > kLongTextChunk) {
            // Whole paragraphs, about a chunk of them.
            const void* nl = std::memchr(text_.data() + at + kLongTextChunk, '\n', to - at - kLongTextChunk);
            if (nl) end = std::size_t(static_cast<const char*>(nl) - text_.data());
        }
        const std::string_view part(text_.data() + at, end - at);
        PangoLayout* layout =
            pangotext::makeLayout(part, attributes_, width_, runsWithin(at, end), firstDirection, text_, at);
        PangoLayoutIter* iter = pango_layout_get_iter(layout);
        do {
            PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
            int y0 = 0, y1 = 0;
            pango_layout_iter_get_line_yrange(iter, &y0, &y1);
            PangoRectangle logical;
            pango_layout_iter_get_line_extents(iter, nullptr, &logical);
            Line made;
            made.start = at + std::size_t(line->start_index);
            made.top = top + y0;
            made.height = y1 - y0;
            made.x = logical.x;
            made.extent = logical.width;
            made.paragraphStart = made.start == 0 || text_[made.start - 1] == '\n';
            made.rightToLeft = longTextIsStrongRightToLeft(PangoDirection(line->resolved_dir));
            out.push_back(made);
            ++linesLaidOut_;
        } while (pango_layout_iter_next_line(iter));
        pango_layout_iter_free(iter);
        PangoRectangle logical;
        pango_layout_get_extents(layout, nullptr, &logical);
        top += logical.height;
        g_object_unref(layout);
        firstDirection = pangotext::Direction::automatic;
        if (end >= to) break;
        at = end + 1;
    }
}

std::size_t LongTextLayout::lineAt(std::size_t index) const {
    auto it = std::upper_bound(lines_.begin(), lines_.end(), index,
                               [](std::size_t i, const Line& line) { return i < line.start; });
    return it == lines_.begin() ? 0 : std::size_t(it - lines_.begin()) - 1;
}

std::size_t LongTextLayout::lineAtY(std::int64_t y) const {
    auto it = std::upper_bound(lines_.begin(), lines_.end(), y,
                               [](std::int64_t v, const Line& line) { return v < line.top; });
    return it == lines_.begin() ? 0 : std::size_t(it - lines_.begin()) - 1;
}

std::size_t LongTextLayout::lineEnd(std::size_t line) const {
    if (line + 1 >= lines_.size()) return text_.size();
    const Line& next = lines_[line + 1];
    return next.paragraphStart ? next.start - 1 : next.start;
}

LongTextLayout::Window LongTextLayout::window(std::size_t first, std::size_t last) const {
    // A right-to-left paragraph is laid out from its start: its lines are
    // placed after the direction is found from the whole paragraph.
    if (lines_[first].rightToLeft)
        while (first > 0 && !lines_[first].paragraphStart) --first;
    Window w;
    w.first = first;
    w.last = last;
    std::size_t through = last;
    if (last + 1 < lines_.size() && !lines_[last + 1].paragraphStart) through = last + 1;
    w.start = lines_[first].start;
    w.end = lineEnd(through);
    return w;
}

template <class F>
void LongTextLayout::withWindow(const Window& w, F&& f) const {
    const std::string_view part(text_.data() + w.start, w.end - w.start);
    PangoLayout* layout =
        pangotext::makeLayout(part, attributes_, width_, runsWithin(w.start, w.end),
                              lines_[w.first].rightToLeft ? pangotext::Direction::automatic
                                                          : pangotext::Direction::leftToRight,
                              text_, w.start);
    linesLaidOut_ += std::size_t(pango_layout_get_line_count(layout));
    f(layout);
    g_object_unref(layout);
}

Size LongTextLayout::size() const {
    if (lines_.empty()) return {};
    std::int32_t minX = lines_.front().x, maxX = lines_.front().x + lines_.front().extent;
    for (const Line& line : lines_) {
        minX = std::min(minX, line.x);
        maxX = std::max(maxX, line.x + line.extent);
    }
    const Line& last = lines_.back();
    return {pango_units_to_double(maxX - minX), double(last.top + last.height) / PANGO_SCALE};
}

void LongTextLayout::draw(GraphicsContext& context, const Rect& rect, std::optional<Color> color) const {
    if (rect.width() <= 0 || rect.height() <= 0 || text_.empty() || lines_.empty()) return;
    std::lock_guard lock(pangotext::mutex());
    cairo_t* cr = pangotext::beginDrawingIn(context, rect);
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
    if (x2 > x1 && y2 > y1) {
        const Color& c = color ? *color : attributes_.color;
        cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * context.alpha());
        cairo_set_operator(cr, GraphicsContext::cairoOperator(context.compositingOperation()));
        const std::size_t first = lineAtY(longTextUnits(y1));
        const std::size_t last = lineAtY(longTextUnits(y2));
        // One layout per paragraph on view, from its first line on view.
        for (std::size_t i = first; i <= last;) {
            std::size_t j = i;
            while (j < last && !lines_[j + 1].paragraphStart) ++j;
            const Window w = window(i, j);
            withWindow(w, [&](PangoLayout* layout) {
                cairo_move_to(cr, 0, double(lines_[w.first].top) / PANGO_SCALE);
                pango_cairo_show_layout(cr, layout);
            });
            i = j + 1;
        }
    }
    cairo_restore(cr);
}

Rect LongTextLayout::insertionPointRect(std::size_t index) const {
    if (lines_.empty()) return {};
    index = std::min(index, text_.size());
    const std::size_t i = lineAt(index);
    Rect out;
    std::lock_guard lock(pangotext::mutex());
    const Window w = window(i, i);
    withWindow(w, [&](PangoLayout* layout) {
        PangoRectangle strong;
        pango_layout_get_cursor_pos(layout, int(index - w.start), &strong, nullptr);
        out = {pango_units_to_double(strong.x), double(lines_[w.first].top + strong.y) / PANGO_SCALE, 0,
               pango_units_to_double(strong.height)};
    });
    return out;
}

std::size_t LongTextLayout::indexAtPoint(Point p) const {
    if (lines_.empty()) return 0;
    const std::int64_t y = longTextUnits(p.y);
    const std::size_t i = lineAtY(y);
    std::size_t at = 0;
    int trailing = 0;
    {
        std::lock_guard lock(pangotext::mutex());
        const Window w = window(i, i);
        withWindow(w, [&](PangoLayout* layout) {
            int index = 0;
            pango_layout_xy_to_index(layout, pango_units_from_double(p.x), int(y - lines_[w.first].top), &index,
                                     &trailing);
            at = w.start + std::min(std::size_t(std::max(index, 0)), w.end - w.start);
        });
    }
    // A point past the middle of a character stands after it.
    for (; trailing > 0 && at < text_.size(); --trailing) {
        const char* next = g_utf8_find_next_char(text_.c_str() + at, text_.c_str() + text_.size());
        at = next ? std::size_t(next - text_.c_str()) : text_.size();
    }
    return at;
}

std::vector<Rect> LongTextLayout::selectionRects(std::size_t from, std::size_t to,
                                                 std::optional<std::pair<double, double>> band) const {
    std::vector<Rect> out;
    if (from > to) std::swap(from, to);
    to = std::min(to, text_.size());
    if (from >= to || lines_.empty()) return out;
    std::size_t first = lineAt(from), last = lineAt(to);
    if (first > 0) --first;  // a line that ends where the selection starts
    if (band) {
        first = std::max(first, lineAtY(longTextUnits(band->first)));
        last = std::min(last, lineAtY(longTextUnits(band->second)));
    }
    std::lock_guard lock(pangotext::mutex());
    for (std::size_t i = first; i <= last;) {
        std::size_t j = i;
        while (j < last && !lines_[j + 1].paragraphStart) ++j;
        const Window w = window(i, j);
        withWindow(w, [&](PangoLayout* layout) {
            PangoLayoutIter* iter = pango_layout_get_iter(layout);
            std::size_t k = w.first;
            do {
                if (k > j) break;
                if (k < i) {
                    ++k;
                    continue;
                }
                PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
                const std::size_t start = w.start + std::size_t(line->start_index);
                const std::size_t end = start + std::size_t(line->length);
                if (end >= from && start <= to) {
                    int y0 = 0, y1 = 0;
                    pango_layout_iter_get_line_yrange(iter, &y0, &y1);
                    int* ranges = nullptr;
                    int count = 0;
                    pango_layout_line_get_x_ranges(line, int(std::max(start, from) - w.start),
                                                   int(std::min(end, to) - w.start), &ranges, &count);
                    const double top = double(lines_[w.first].top + y0) / PANGO_SCALE;
                    for (int r = 0; r < count; ++r) {
                        const double a = pango_units_to_double(ranges[2 * r]), b = pango_units_to_double(ranges[2 * r + 1]);
                        if (b > a) out.push_back({a, top, b - a, pango_units_to_double(y1 - y0)});
                    }
                    g_free(ranges);
                }
                ++k;
            } while (pango_layout_iter_next_line(iter));
            pango_layout_iter_free(iter);
        });
        i = j + 1;
    }
    return out;
}

void LongTextLayout::replace(std::size_t from, std::size_t length, std::string_view inserted) {
    from = std::min(from, text_.size());
    length = std::min(length, text_.size() - from);
    // The first line that may change: the edited one, or one of the two
    // before it in its paragraph (the edit may let a word move back up).
    std::size_t a = lineAt(from);
    for (int back = 0; back < 2 && a > 0 && !lines_[a].paragraphStart; ++back) --a;
    // Its paragraph's direction stays when a strong character before the
    // edit sets it; otherwise the paragraph is laid out from its start.
    std::size_t p = a;
    while (p > 0 && !lines_[p].paragraphStart) --p;
    if (lines_[p].rightToLeft) a = p;
    if (a != p) {
        // (Pango's own test of a text's first strong direction.)
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        const PangoDirection before =
            pango_find_base_dir(text_.data() + lines_[p].start, int(from - lines_[p].start));
        G_GNUC_END_IGNORE_DEPRECATIONS
        if (before == PANGO_DIRECTION_NEUTRAL) a = p;
    }
    // Runs of styles move with no edit: lay out everything again.
    if (!runs_.empty()) a = 0;

    const std::size_t oldEnd = from + length;
    const std::ptrdiff_t delta = std::ptrdiff_t(inserted.size()) - std::ptrdiff_t(length);
    text_.replace(from, length, inserted);
    const std::size_t newEnd = from + inserted.size();
    const std::size_t regionStart = lines_[a].start;
    const std::int64_t regionTop = lines_[a].top;

    // The end of the paragraph the edit ends in (new text).
    const void* nl = std::memchr(text_.data() + newEnd, '\n', text_.size() - newEnd);
    const std::size_t paragraphEndNew = nl ? std::size_t(static_cast<const char*>(nl) - text_.data()) : text_.size();

    std::lock_guard lock(pangotext::mutex());
    std::size_t reach = kLongTextReach;
    while (true) {
        std::size_t regionEnd = runs_.empty() ? std::min(paragraphEndNew, newEnd + reach) : text_.size();
        while (regionEnd < text_.size() && (static_cast<unsigned char>(text_[regionEnd]) & 0xC0) == 0x80) --regionEnd;
        const bool cut = regionEnd < paragraphEndNew;
        std::vector<Line> made;
        // The line before the region, for its paragraph's direction.
        if (a > 0) made.push_back(lines_[a - 1]);
        const std::size_t before = made.size();
        layOutParagraphs(regionStart, regionEnd, regionTop, made);
        made.erase(made.begin(), made.begin() + std::ptrdiff_t(before));

        // Where the new lines join the old ones: the first new line at or
        // after the edit's end that starts where an old line started (moved
        // by the edit), in the same standing. Lines near a cut end may wrap
        // otherwise in the whole text, so the last two are not trusted.
        std::size_t trusted = made.size();
        if (cut) trusted = trusted > 2 ? trusted - 2 : 0;
        std::size_t joinNew = made.size(), joinOld = lines_.size();
        bool joined = false;
        if (!cut) {
            // The paragraph's end: the old lines from the next paragraph on.
            joined = true;
            joinNew = made.size();
            if (runs_.empty() && paragraphEndNew < text_.size()) {
                const std::size_t oldStart = std::size_t(std::ptrdiff_t(paragraphEndNew + 1) - delta);
                joinOld = lineAt(oldStart);
            }
        } else {
            for (std::size_t k = 1; k < trusted && !joined; ++k) {
                const Line& n = made[k];
                if (n.start < newEnd) continue;
                const std::size_t oldStart = std::size_t(std::ptrdiff_t(n.start) - delta);
                if (oldStart < oldEnd) continue;
                const std::size_t o = lineAt(oldStart);
                if (lines_[o].start != oldStart || o < a) continue;
                if (lines_[o].paragraphStart != n.paragraphStart || lines_[o].rightToLeft != n.rightToLeft) continue;
                joined = true;
                joinNew = k;
                joinOld = o;
            }
        }
        if (!joined) {
            reach *= 4;
            continue;
        }
        // Splice: new lines [0, joinNew) for old [a, joinOld); the old lines
        // after move by the edit's bytes and height.
        std::int64_t shift = 0;
        if (joinOld < lines_.size()) {
            const std::int64_t newTop =
                joinNew < made.size() ? made[joinNew].top
                                      : (made.empty() ? regionTop : made.back().top + made.back().height);
            shift = newTop - lines_[joinOld].top;
        }
        for (std::size_t k = joinOld; k < lines_.size(); ++k) {
            lines_[k].start = std::size_t(std::ptrdiff_t(lines_[k].start) + delta);
            lines_[k].top += shift;
        }
        made.resize(joinNew);
        lines_.erase(lines_.begin() + std::ptrdiff_t(a), lines_.begin() + std::ptrdiff_t(joinOld));
        lines_.insert(lines_.begin() + std::ptrdiff_t(a), made.begin(), made.end());
        return;
    }
}

}  // namespace kit
