/*
 * Lays out, measures, draws and hit-tests text with Pango on cairo. One TextEngine, built on first
 * use, holds the font map, three contexts and the lock. Each TextLayout method takes that lock,
 * builds a fresh PangoLayout through makeLayout, reads or draws it and releases it, so nothing is
 * cached between calls. makeLayout turns the font, alignment, wrapping mode and styled runs into
 * layout settings and attributes, and adds what splitUnbroken finds: over-long clusters to hide
 * and long stretches with no break opportunity to cut into pieces, judged against the whole text
 * but given relative to the part laid out.
 */
#include "kit/TextLayout.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <unicode/ubrk.h>
#include <unicode/utext.h>

#include <algorithm>
#include <mutex>

#include "kit/GraphicsContext.h"
#include "kit/PangoText.h"

namespace kit::pangotext {

// One Pango context for every layout, measuring and drawing alike: fixed
// resolution (one unit per point), no hinting, no metric rounding. Pango's
// objects are not thread-safe, so everything runs under one lock.
struct TextEngine {
    // Held by each TextLayout method from building a layout to releasing it; makeLayout itself
    // takes no lock.
    std::mutex mutex;
    PangoFontMap* fontMap = nullptr;
    // Used for Direction::automatic, where Pango picks the base direction from the text.
    PangoContext* context = nullptr;
    // Contexts with a fixed base direction, for parts of a paragraph laid out
    // on their own (auto direction would look only at the part).
    PangoContext* leftToRight = nullptr;
    PangoContext* rightToLeft = nullptr;

    TextEngine() {
        // Fontconfig is set up here, on this thread, before Pango would start
        // a thread of its own to do it while we already read its caches.
        FcInit();
        fontMap = pango_cairo_font_map_new();
        pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(fontMap), 72.0);
        context = makeContext();
        leftToRight = makeContext();
        pango_context_set_base_dir(leftToRight, PANGO_DIRECTION_LTR);
        rightToLeft = makeContext();
        pango_context_set_base_dir(rightToLeft, PANGO_DIRECTION_RTL);
    }

    PangoContext* makeContext() {
        PangoContext* made = pango_font_map_create_context(fontMap);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        pango_cairo_context_set_font_options(made, options);
        // The context keeps its own copy of the options, so this one is freed at once.
        cairo_font_options_destroy(options);
        pango_cairo_context_set_resolution(made, 72.0);
#if PANGO_VERSION_CHECK(1, 44, 0)
        // Pango 1.44 and later round glyph positions by default; turned off so positions and
        // measured widths stay fractional.
        pango_context_set_round_glyph_positions(made, FALSE);
#endif
        return made;
    }
};

TextEngine& engine() {
    // A function-local static is initialized once even when threads race to the first call; the
    // engine is never deleted.
    static TextEngine* e = new TextEngine();  // lives for the whole process
    return *e;
}

std::mutex& mutex() { return engine().mutex; }

namespace {

// The runs as Pango attributes (byte indexes), cut to the text.
void addRuns(PangoAttrList* list, std::string_view text, const std::vector<TextRun>& runs) {
    // Run offsets are bytes of text; a run that is empty or starts at or past the end adds
    // nothing.
    for (const auto& run : runs) {
        if (run.start >= text.size() || run.length == 0) continue;
        // Both ends moved back to the start of the character they fall in.
        auto boundary = [&text](std::size_t at) {
            while (at > 0 && at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0) == 0x80) --at;
            return at;
        };
        // Worked case: in "aé" (bytes 61 C3 A9) a run at 2 of length 1 starts inside é, moves back
        // to 1 and ends at 3, covering é; a run at 1 of length 1 ends at 2, which moves back to 1,
        // so end <= start and the run is skipped.
        const auto start = static_cast<guint>(boundary(run.start));
        // The length is clamped to what is left of the text; an end equal to the text's size is
        // already a boundary and is kept as it is.
        std::size_t last = run.start + std::min(run.length, text.size() - run.start);
        if (last < text.size()) last = boundary(last);
        const auto end = static_cast<guint>(last);
        if (end <= start) continue;
        auto add = [&](PangoAttribute* attribute) {
            attribute->start_index = start;
            attribute->end_index = end;
            pango_attr_list_insert(list, attribute);
        };
        if (run.bold) add(pango_attr_weight_new(PANGO_WEIGHT_BOLD));
        if (run.italic) add(pango_attr_style_new(PANGO_STYLE_ITALIC));
        if (run.underline) add(pango_attr_underline_new(PANGO_UNDERLINE_SINGLE));
        // Sizes outside (0, 1000] points are ignored, leaving the layout's own font size in force.
        if (run.pointSize && *run.pointSize > 0 && *run.pointSize <= 1000)
            add(pango_attr_size_new_absolute(static_cast<int>(*run.pointSize * PANGO_SCALE)));
    }
}

// Split ranges are byte offsets into the laid-out text, as splitUnbroken gives them relative to
// the part's start.
void addSplit(PangoAttrList* list, const UnbrokenSplit& split, const std::string& family) {
    auto add = [list](PangoAttribute* attribute, const UnbrokenSplit::Range& range) {
        attribute->start_index = guint(range.first);
        attribute->end_index = guint(range.second);
        pango_attr_list_insert(list, attribute);
    };
    // Pango makes a new item wherever an attribute that chooses the font
    // starts or ends: the text's own family, one attribute per piece.
    for (const auto& piece : split.pieces) add(pango_attr_family_new(family.c_str()), piece);
    // Where Pango breaks inside such a stretch, it inserts no hyphen.
    for (const auto& range : split.unhyphenated) add(pango_attr_insert_hyphens_new(FALSE), range);
    PangoRectangle none{0, 0, 0, 0};
    // Hidden cluster tails become shapes with empty ink and logical rectangles, so they take no
    // width.
    for (const auto& range : split.hidden) add(pango_attr_shape_new(&none, &none), range);
}

// Only these four ASCII bytes count as spaces; any other Unicode space is part of a stretch.
bool isSpaceByte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
// UTF-8 continuation bytes have the bit pattern 10xxxxxx.
bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// A break iterator of the kind over bytes [from, to) of the text (UTF-8
// offsets from the text's start); closed with the object.
class ByteBreaks {
public:
    // Errors chain through status: once utext_openUTF8 fails, the ICU calls after it do nothing
    // and ok_ stays false, so next() yields no boundary. The empty locale selects the root rules.
    ByteBreaks(UBreakIteratorType type, std::string_view text, std::size_t from, std::size_t to) : from_(from) {
        UErrorCode status = U_ZERO_ERROR;
        text_ = utext_openUTF8(nullptr, text.data() + from, std::int64_t(to - from), &status);
        iterator_ = ubrk_open(type, "", nullptr, 0, &status);
        if (U_SUCCESS(status)) ubrk_setUText(iterator_, text_, &status);
        ok_ = U_SUCCESS(status);
    }
    ~ByteBreaks() {
        if (iterator_) ubrk_close(iterator_);
        if (text_) utext_close(text_);
    }
    ByteBreaks(const ByteBreaks&) = delete;
    ByteBreaks& operator=(const ByteBreaks&) = delete;
    // The next boundary after the last one, none at the end.
    std::optional<std::size_t> next() {
        if (!ok_) return std::nullopt;
        // For a UTF-8 UText, boundaries are byte offsets within the slice; the first call skips
        // the slice's start, and the last boundary returned is the slice's end.
        const std::int32_t at = ubrk_next(iterator_);
        if (at == UBRK_DONE) return std::nullopt;
        return from_ + std::size_t(at);
    }

private:
    std::size_t from_;
    UText* text_ = nullptr;
    UBreakIterator* iterator_ = nullptr;
    bool ok_ = false;
};

// The clusters of [from, to) longer than clusterShown: their tails.
void hideLongClusters(std::string_view whole, std::size_t from, std::size_t to, UnbrokenSplit& out) {
    // Such a cluster holds a run of non-ASCII bytes (its marks) almost as
    // long; only those runs, with the character before, are looked at.
    for (std::size_t i = from; i < to;) {
        // Only non-ASCII bytes can belong to marks, so ASCII bytes are stepped over one at a time.
        if (static_cast<unsigned char>(whole[i]) < 0x80) {
            ++i;
            continue;
        }
        std::size_t j = i;
        while (j < to && static_cast<unsigned char>(whole[j]) >= 0x80) ++j;
        // The +1 counts the character before the run, a single ASCII byte whenever i > from, which
        // shares a cluster with the marks that follow it.
        if (j - i + 1 > clusterShown) {
            // At the part's start the preceding byte is left out, because hidden offsets are taken
            // relative to from and must not go below it.
            const std::size_t start = i > from ? i - 1 : i;
            ByteBreaks clusters(UBRK_CHARACTER, whole, start, j);
            std::size_t c0 = start;
            while (auto c1 = clusters.next()) {
                // A cluster of clusterShown + 5 bytes keeps its first clusterShown bytes, extended
                // to the next character start, and hides the rest up to the cluster's end; if that
                // start is the cluster's end, nothing is hidden.
                if (*c1 - c0 > clusterShown) {
                    std::size_t cut = c0 + clusterShown;
                    while (cut < *c1 && isContinuationByte(whole[cut])) ++cut;
                    if (cut < *c1) out.hidden.emplace_back(cut - from, *c1 - from);
                }
                c0 = *c1;
            }
        }
        // Scanning resumes at the ASCII byte, or the part's end, that ended the non-ASCII run.
        i = j;
    }
}

// The stretch [p0, p1) of the part (whole text offsets) without a place to
// break: cut at cluster boundaries past each multiple of unbrokenPiece.
void cutStretch(std::string_view whole, std::size_t from, std::size_t p0, std::size_t p1, UnbrokenSplit& out) {
    // The whole stretch is recorded once for the no-hyphen attribute; the pieces below divide it
    // up.
    out.unhyphenated.emplace_back(p0 - from, p1 - from);
    ByteBreaks clusters(UBRK_CHARACTER, whole, p0, p1);
    std::size_t pieceStart = p0;
    // Cut targets are multiples of unbrokenPiece in whole-text offsets, not distances from p0, so
    // the same text gets the same cuts however it is divided into parts. With piece size U, p0 =
    // 2U + 3 gives a first target of 3U, and the first cluster boundary at or past 3U ends the
    // first piece.
    std::size_t nextCut = (p0 / unbrokenPiece + 1) * unbrokenPiece;
    while (auto at = clusters.next()) {
        // The iterator also reports p1 itself; the last piece up to p1 is added after the loop.
        if (*at >= p1) break;
        if (*at < nextCut) continue;
        out.pieces.emplace_back(pieceStart - from, *at - from);
        pieceStart = *at;
        // The next target is the multiple above the cut actually made, so the targets stay aligned
        // even when a cluster carried a cut past a multiple.
        nextCut = (*at / unbrokenPiece + 1) * unbrokenPiece;
    }
    out.pieces.emplace_back(pieceStart - from, p1 - from);
}

}  // namespace

// Result offsets are relative to from; bytes outside [from, to) are read only to judge stretches
// that cross the part's edges. The end is clamped to the text's size, and an empty or inverted
// part gives an empty split.
UnbrokenSplit splitUnbroken(std::string_view whole, std::size_t from, std::size_t to) {
    UnbrokenSplit out;
    to = std::min(to, whole.size());
    if (from >= to) return out;
    hideLongClusters(whole, from, to, out);
    // Stretches without a space long enough (looked for up to unbrokenStretch
    // bytes outside the part) are asked for their line-break opportunities.
    for (std::size_t i = from; i < to;) {
        if (isSpaceByte(whole[i])) {
            ++i;
            continue;
        }
        std::size_t r0 = i, r1 = i;
        while (r1 < to && !isSpaceByte(whole[r1])) ++r1;
        i = r1;
        // A stretch touching the part's start is followed back into the whole text, by at most
        // unbrokenStretch bytes, so a word cut by the part boundary is judged by its full length;
        // the end is followed forward the same way.
        if (r0 == from)
            while (r0 > 0 && from - r0 < unbrokenStretch && !isSpaceByte(whole[r0 - 1])) --r0;
        if (r1 == to)
            while (r1 < whole.size() && r1 - to < unbrokenStretch && !isSpaceByte(whole[r1])) ++r1;
        // Stretches of at most unbrokenStretch bytes, counting the extension, need nothing
        // further.
        if (r1 - r0 <= unbrokenStretch) continue;
        while (r0 < from && isContinuationByte(whole[r0])) ++r0;
        while (r1 > to && r1 < whole.size() && isContinuationByte(whole[r1])) --r1;
        // Extending by byte counts can stop inside a character, so the extended ends were moved
        // off continuation bytes just above, leaving the part's own edges untouched.
        ByteBreaks breaks(UBRK_LINE, whole, r0, r1);
        std::size_t s0 = r0;
        while (auto s1 = breaks.next()) {
            // Each segment between consecutive line-break opportunities that is longer than
            // unbrokenStretch is cut, clipped to the part; a segment lying wholly outside the part
            // gives p0 >= p1 and is skipped.
            if (*s1 - s0 > unbrokenStretch) {
                const std::size_t p0 = std::max(s0, from), p1 = std::min(*s1, to);
                if (p0 < p1) cutStretch(whole, from, p0, p1, out);
            }
            s0 = *s1;
        }
    }
    return out;
}

PangoLayout* makeLayout(std::string_view text, const TextAttributes& a, std::optional<double> width,
                        const std::vector<TextRun>& runs, Direction direction, std::string_view whole,
                        std::size_t origin) {
    auto& e = engine();
    PangoLayout* layout = pango_layout_new(direction == Direction::leftToRight   ? e.leftToRight
                                           : direction == Direction::rightToLeft ? e.rightToLeft
                                                                                 : e.context);
    // With auto direction off, the context's base direction applies instead of one taken from the
    // text's first strong character.
    if (direction != Direction::automatic) pango_layout_set_auto_dir(layout, FALSE);
    PangoFontDescription* fd = pango_font_description_new();
    pango_font_description_set_family(fd, a.font.family().c_str());
    // A negative point size becomes 0; the size is absolute, in Pango units of points.
    pango_font_description_set_absolute_size(fd, std::max(0.0, a.font.pointSize()) * PANGO_SCALE);
    pango_font_description_set_weight(fd, a.font.isBold() ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_layout_set_font_description(layout, fd);
    pango_font_description_free(fd);
    // The length is passed explicitly, so text need not be NUL-terminated.
    pango_layout_set_text(layout, text.data(), int(text.size()));
    // With no whole text, the part is its own whole, and the split sees nothing beyond its edges.
    if (whole.empty()) {
        whole = text;
        origin = 0;
    }
    // Because the part starts at origin in whole, part-relative split offsets line up with the
    // layout's byte indexes.
    const UnbrokenSplit split = splitUnbroken(whole, origin, origin + text.size());
    // Unhyphenated ranges need no test of their own: cutStretch always adds pieces along with
    // them.
    if (!runs.empty() || !split.pieces.empty() || !split.hidden.empty()) {
        PangoAttrList* list = pango_attr_list_new();
        addRuns(list, text, runs);
        addSplit(list, split, a.font.family());
        pango_layout_set_attributes(layout, list);
        pango_attr_list_unref(list);
    }

    switch (a.alignment) {
        case TextAlignment::right: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
        case TextAlignment::center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
        // Justified text is left-aligned with justification turned on, so lines that are not
        // justified stay at the left.
        case TextAlignment::justified:
            pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT);
            pango_layout_set_justify(layout, TRUE);
            break;
        default: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
    }
    // With no width, Pango neither wraps nor ellipsizes, and each paragraph is a single line.
    if (width) {
        switch (a.lineBreakMode) {
            case LineBreakMode::wordWrapping:
                pango_layout_set_width(layout, pango_units_from_double(std::max(0.0, *width)));
                // Breaks between words, falling back to breaking between characters inside a word
                // too long for a line.
                pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
                break;
            case LineBreakMode::charWrapping:
                pango_layout_set_width(layout, pango_units_from_double(std::max(0.0, *width)));
                pango_layout_set_wrap(layout, PANGO_WRAP_CHAR);
                break;
            case LineBreakMode::clipping:
                // One line per paragraph, cut at the rectangle's edge when drawn.
                break;
            case LineBreakMode::truncatingHead:
            case LineBreakMode::truncatingTail:
            case LineBreakMode::truncatingMiddle:
                pango_layout_set_width(layout, pango_units_from_double(std::max(0.0, *width)));
                // Ellipsizing uses the width set just above; head, tail and middle map to Pango's
                // start, end and middle.
                pango_layout_set_ellipsize(layout, a.lineBreakMode == LineBreakMode::truncatingHead ? PANGO_ELLIPSIZE_START
                                                   : a.lineBreakMode == LineBreakMode::truncatingTail
                                                       ? PANGO_ELLIPSIZE_END
                                                       : PANGO_ELLIPSIZE_MIDDLE);
                break;
        }
    }
    // The caller owns the layout and releases it with g_object_unref; every caller here holds the
    // engine lock from building it to releasing it.
    return layout;
}

cairo_t* beginDrawingIn(GraphicsContext& context, const Rect& rect) {
    cairo_t* cr = context.cairo();
    // The caller must restore this saved state after drawing.
    cairo_save(cr);
    if (context.isFlipped()) {
        cairo_translate(cr, rect.minX(), rect.minY());
    } else {
        // An unflipped context has y growing upward, so the origin moves to maxY and y is negated,
        // giving local y down from the rectangle's top edge.
        cairo_translate(cr, rect.minX(), rect.maxY());
        cairo_scale(cr, 1, -1);
    }
    // Any path already in the context is dropped, so the clip is exactly the rectangle.
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, rect.width(), rect.height());
    cairo_clip(cr);
    return cr;
}

Size logicalSize(PangoLayout* layout) {
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    // Logical extents include line spacing and advances rather than ink, converted from Pango
    // units to points.
    return {pango_units_to_double(logical.width), pango_units_to_double(logical.height)};
}

}  // namespace kit::pangotext

namespace kit {

using pangotext::engine;
using pangotext::logicalSize;
using pangotext::makeLayout;

// Nothing is cached, so each query builds its own layout from the current text, attributes, width
// and runs.
Size TextLayout::size() const {
    auto& e = engine();
    std::lock_guard lock(e.mutex);
    PangoLayout* layout = makeLayout(text_, attributes_, width_, runs_);
    Size s = logicalSize(layout);
    g_object_unref(layout);
    return s;
}

int TextLayout::lineCount() const {
    auto& e = engine();
    std::lock_guard lock(e.mutex);
    PangoLayout* layout = makeLayout(text_, attributes_, width_, runs_);
    int n = pango_layout_get_line_count(layout);
    g_object_unref(layout);
    return n;
}

void TextLayout::draw(GraphicsContext& context, const Rect& rect) const {
    // An empty rectangle or empty text draws nothing and takes no lock.
    if (rect.width() <= 0 || rect.height() <= 0 || text_.empty()) return;
    auto& e = engine();
    std::lock_guard lock(e.mutex);
    // Laid out within the rectangle's width (the layout's own width, when
    // given, wins).
    PangoLayout* layout =
        makeLayout(text_, attributes_, width_ ? width_ : std::optional<double>(rect.width()), runs_);
    // Local coordinates: origin at the rectangle's top-left corner, y down.
    cairo_t* cr = pangotext::beginDrawingIn(context, rect);
    double dx = 0;
    if (attributes_.lineBreakMode == LineBreakMode::clipping) {
        // Not wrapped, so Pango has no width to align in: align by hand.
        double avail = width_.value_or(rect.width());
        double w = logicalSize(layout).width;
        // Example: with avail 100 and w 40, dx is 30 when centred and 60 when right-aligned; text
        // wider than avail gets a negative dx and is cut by the clip.
        if (attributes_.alignment == TextAlignment::center) dx = (avail - w) / 2;
        if (attributes_.alignment == TextAlignment::right) dx = avail - w;
    }
    const Color& c = attributes_.color;
    // The text colour's alpha is multiplied by the context's alpha.
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, c.alpha * context.alpha());
    cairo_set_operator(cr, GraphicsContext::cairoOperator(context.compositingOperation()));
    cairo_move_to(cr, dx, 0);
    pango_cairo_show_layout(cr, layout);
    // Undoes the save in beginDrawingIn: translation, flip, clip, source and operator.
    cairo_restore(cr);
    g_object_unref(layout);
}

Rect TextLayout::insertionPointRect(std::size_t index) const {
    auto& e = engine();
    std::lock_guard lock(e.mutex);
    PangoLayout* layout = makeLayout(text_, attributes_, width_, runs_);
    // An index past the end is clamped, giving the caret after the last character.
    const int at = int(std::min(index, text_.size()));
    PangoRectangle strong;
    pango_layout_get_cursor_pos(layout, at, &strong, nullptr);
    g_object_unref(layout);
    // A zero-width rectangle at the strong cursor, the caret position for the direction of the
    // text at that index.
    return {pango_units_to_double(strong.x), pango_units_to_double(strong.y), 0, pango_units_to_double(strong.height)};
}

std::size_t TextLayout::indexAtPoint(Point p) const {
    auto& e = engine();
    std::lock_guard lock(e.mutex);
    PangoLayout* layout = makeLayout(text_, attributes_, width_, runs_);
    int index = 0, trailing = 0;
    // Pango gives the byte index of the character under the point and, in trailing, how many
    // characters past that start the point stands.
    pango_layout_xy_to_index(layout, pango_units_from_double(p.x), pango_units_from_double(p.y), &index, &trailing);
    g_object_unref(layout);
    std::size_t at = std::min(std::size_t(std::max(index, 0)), text_.size());
    // A point past the middle of a character stands after it.
    for (; trailing > 0 && at < text_.size(); --trailing) {
        // Example: in "aéb", a point on the right half of é gives index 1 and trailing 1; one step
        // moves to 3, past é's two bytes. At the text's end, stepping stops.
        const char* next = g_utf8_find_next_char(text_.c_str() + at, text_.c_str() + text_.size());
        at = next ? std::size_t(next - text_.c_str()) : text_.size();
    }
    return at;
}

std::vector<Rect> TextLayout::selectionRects(std::size_t from, std::size_t to) const {
    std::vector<Rect> out;
    // Reversed bounds are swapped; a range that is empty after clamping gives no rectangles.
    if (from > to) std::swap(from, to);
    to = std::min(to, text_.size());
    if (from >= to) return out;
    auto& e = engine();
    std::lock_guard lock(e.mutex);
    PangoLayout* layout = makeLayout(text_, attributes_, width_, runs_);
    PangoLayoutIter* iter = pango_layout_get_iter(layout);
    do {
        PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
        const int start = line->start_index, end = line->start_index + line->length;
        // In a do-while, continue jumps to the loop condition, so skipping a line still advances
        // the iterator.
        if (end < int(from) || start > int(to)) continue;
        int y0 = 0, y1 = 0;
        pango_layout_iter_get_line_yrange(iter, &y0, &y1);
        int* ranges = nullptr;
        int count = 0;
        // A line's share of the range can give several x ranges when directions mix; zero-width
        // ones, such as those of a line that only touches an end of the range, are dropped.
        pango_layout_line_get_x_ranges(line, std::max(start, int(from)), std::min(end, int(to)), &ranges, &count);
        for (int i = 0; i < count; ++i) {
            const double x0 = pango_units_to_double(ranges[2 * i]), x1 = pango_units_to_double(ranges[2 * i + 1]);
            if (x1 > x0)
                out.push_back({x0, pango_units_to_double(y0), x1 - x0, pango_units_to_double(y1 - y0)});
        }
        // The ranges array belongs to the caller and is freed for each line.
        g_free(ranges);
    } while (pango_layout_iter_next_line(iter));
    pango_layout_iter_free(iter);
    g_object_unref(layout);
    return out;
}

void drawText(GraphicsContext& context, const std::string& text, const Rect& rect, const TextAttributes& attributes) {
    // Draws through a temporary TextLayout that is built and discarded on each call.
    TextLayout(text, attributes).draw(context, rect);
}

}  // namespace kit
