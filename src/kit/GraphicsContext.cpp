/*
 * Draws into a Bitmap's pixel memory through a Cairo context whose transform maps points to
 * pixels, either unflipped (y up from the bottom-left) or flipped. Beside Cairo's own state the
 * context keeps a State (colours, line width, operation, alpha), and its save and restore calls
 * push and pop both stacks together. Shape calls build a Path, appendPath turns it into Cairo's
 * current path, and paintWith fills or strokes it under the chosen operation. Bitmaps and images
 * all end in drawPixels, which maps a bottom-left source rectangle in points to top-left pixel
 * rows. CurrentContext objects maintain a per-thread stack that current() reads.
 */
#include "kit/GraphicsContext.h"

#include <algorithm>
#include <cmath>

#include "kit/Image.h"

namespace kit {

namespace {

// A per-thread stack of contexts made current. CurrentContext pushes on construction and pops on
// destruction, so these objects must nest like scopes.
thread_local std::vector<GraphicsContext*> tCurrent;

// A Cairo surface over a bitmap's pixels (read only when used as a source).
cairo_surface_t* surfaceOver(const Bitmap& b) {
    // An empty bitmap still gets a valid zero-sized surface, so cairo_create and the other calls
    // always have something to work on.
    if (b.isEmpty()) return cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 0, 0);
    // The surface uses the bitmap's own memory and stride, so drawing writes straight into the
    // bitmap. That is why the bitmap must outlive the context and every source surface.
    return cairo_image_surface_create_for_data(const_cast<std::uint8_t*>(b.data()), CAIRO_FORMAT_ARGB32, b.width(),
                                               b.height(), b.stride());
}

// Operations that Cairo applies outside the drawn shape too: filling with them
// is bounded to the shape by clipping first, as the window system does.
bool isUnbounded(cairo_operator_t op) {
    // These listed operators also change pixels outside the shape when Cairo fills with them.
    // paintWith handles them by clipping to the shape and painting instead.
    switch (op) {
        case CAIRO_OPERATOR_IN:
        case CAIRO_OPERATOR_OUT:
        case CAIRO_OPERATOR_DEST_IN:
        case CAIRO_OPERATOR_DEST_ATOP:
        case CAIRO_OPERATOR_SOURCE:
        case CAIRO_OPERATOR_CLEAR:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Maps each operation to a Cairo operator. plusDarker and darken both map to DARKEN.
cairo_operator_t GraphicsContext::cairoOperator(CompositingOperation op) {
    switch (op) {
        case CompositingOperation::clear: return CAIRO_OPERATOR_CLEAR;
        case CompositingOperation::copy: return CAIRO_OPERATOR_SOURCE;
        case CompositingOperation::sourceOver: return CAIRO_OPERATOR_OVER;
        case CompositingOperation::sourceIn: return CAIRO_OPERATOR_IN;
        case CompositingOperation::sourceOut: return CAIRO_OPERATOR_OUT;
        case CompositingOperation::sourceAtop: return CAIRO_OPERATOR_ATOP;
        case CompositingOperation::destinationOver: return CAIRO_OPERATOR_DEST_OVER;
        case CompositingOperation::destinationIn: return CAIRO_OPERATOR_DEST_IN;
        case CompositingOperation::destinationOut: return CAIRO_OPERATOR_DEST_OUT;
        case CompositingOperation::destinationAtop: return CAIRO_OPERATOR_DEST_ATOP;
        case CompositingOperation::xorOperation: return CAIRO_OPERATOR_XOR;
        case CompositingOperation::plusDarker: return CAIRO_OPERATOR_DARKEN;
        case CompositingOperation::plusLighter: return CAIRO_OPERATOR_ADD;
        case CompositingOperation::multiply: return CAIRO_OPERATOR_MULTIPLY;
        case CompositingOperation::screen: return CAIRO_OPERATOR_SCREEN;
        case CompositingOperation::overlay: return CAIRO_OPERATOR_OVERLAY;
        case CompositingOperation::darken: return CAIRO_OPERATOR_DARKEN;
        case CompositingOperation::lighten: return CAIRO_OPERATOR_LIGHTEN;
        case CompositingOperation::colorDodge: return CAIRO_OPERATOR_COLOR_DODGE;
        case CompositingOperation::colorBurn: return CAIRO_OPERATOR_COLOR_BURN;
        case CompositingOperation::softLight: return CAIRO_OPERATOR_SOFT_LIGHT;
        case CompositingOperation::hardLight: return CAIRO_OPERATOR_HARD_LIGHT;
        case CompositingOperation::difference: return CAIRO_OPERATOR_DIFFERENCE;
        case CompositingOperation::exclusion: return CAIRO_OPERATOR_EXCLUSION;
        case CompositingOperation::hue: return CAIRO_OPERATOR_HSL_HUE;
        case CompositingOperation::saturation: return CAIRO_OPERATOR_HSL_SATURATION;
        case CompositingOperation::color: return CAIRO_OPERATOR_HSL_COLOR;
        case CompositingOperation::luminosity: return CAIRO_OPERATOR_HSL_LUMINOSITY;
    }
    // Reached only for a value outside the enumerators, for example a cast integer; it falls back
    // to ordinary source-over.
    return CAIRO_OPERATOR_OVER;
}

// Example: a 200x100 pixel bitmap with point size 100x50 gives sx = sy = 2. Unflipped,
// translate(0,100) then scale(2,-2) maps point (0,0) to pixel (0,100), the bottom-left, and point
// (0,50) to pixel (0,0).
GraphicsContext::GraphicsContext(Bitmap& target, bool flipped) {
    surface_ = surfaceOver(target);
    cr_ = cairo_create(surface_);
    size_ = target.pointSize();
    // A bitmap without a positive point size is treated as one point per pixel.
    if (size_.width <= 0 || size_.height <= 0) size_ = {double(target.width()), double(target.height())};
    // The guard also covers a zero-pixel bitmap, whose fallback size is zero. It keeps the scale
    // at 1 instead of dividing by zero.
    double sx = size_.width > 0 ? target.width() / size_.width : 1;
    double sy = size_.height > 0 ? target.height() / size_.height : 1;
    // Only the horizontal factor is reported as the scale.
    scale_ = sx;
    if (flipped) {
        cairo_scale(cr_, sx, sy);
    } else {
        cairo_translate(cr_, 0, target.height());
        cairo_scale(cr_, sx, -sy);
    }
}

GraphicsContext::~GraphicsContext() {
    // Flushing first makes sure pending drawing reaches the bitmap before the surface goes away.
    flush();
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

GraphicsContext* GraphicsContext::current() { return tCurrent.empty() ? nullptr : tCurrent.back(); }

// Cairo's device space has y growing downwards. A positive yy in the current matrix therefore
// means user y also grows downwards.
bool GraphicsContext::isFlipped() const {
    cairo_matrix_t m;
    cairo_get_matrix(cr_, &m);
    return m.yy > 0;
}

void GraphicsContext::saveGraphicsState() {
    cairo_save(cr_);
    saved_.push_back(state_);
}

void GraphicsContext::restoreGraphicsState() {
    // An unmatched restore does nothing, which keeps the Cairo stack and saved_ the same depth.
    if (saved_.empty()) return;
    cairo_restore(cr_);
    state_ = saved_.back();
    saved_.pop_back();
}

void GraphicsContext::translate(double dx, double dy) { cairo_translate(cr_, dx, dy); }
void GraphicsContext::scaleBy(double sx, double sy) { cairo_scale(cr_, sx, sy); }
void GraphicsContext::rotate(double radians) { cairo_rotate(cr_, radians); }
void GraphicsContext::flip(double height) {
    // Translating first and then mirroring gives y' = height - y in the previous coordinates.
    cairo_translate(cr_, 0, height);
    cairo_scale(cr_, 1, -1);
}

void GraphicsContext::clipToRect(const Rect& r) {
    // Any pending path is discarded so only the rectangle becomes the clip. A negative width or
    // height clamps to zero, which clips everything away.
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.minX(), r.minY(), std::max(0.0, r.width()), std::max(0.0, r.height()));
    cairo_clip(cr_);
}

void GraphicsContext::clipToPath(const Path& p) {
    // appendPath starts a new path, so earlier path segments never leak into the clip.
    appendPath(p);
    cairo_clip(cr_);
}

void GraphicsContext::setShouldAntialias(bool on) {
    cairo_set_antialias(cr_, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void GraphicsContext::setSource(const Color& c) {
    // The context alpha multiplies the colour's own alpha. For example, colour alpha 0.5 with
    // context alpha 0.5 draws at 0.25.
    cairo_set_source_rgba(cr_, c.red, c.green, c.blue, c.alpha * state_.alpha);
}

void GraphicsContext::appendPath(const Path& p) {
    // The Cairo path is cleared first, so each call carries exactly one Path.
    cairo_new_path(cr_);
    for (auto& e : p.elements()) {
        switch (e.type) {
            case Path::ElementType::moveTo: cairo_move_to(cr_, e.points[0].x, e.points[0].y); break;
            case Path::ElementType::lineTo: cairo_line_to(cr_, e.points[0].x, e.points[0].y); break;
            case Path::ElementType::curveTo:
                // A curve element carries two control points followed by the end point.
                cairo_curve_to(cr_, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x,
                               e.points[2].y);
                break;
            case Path::ElementType::closePath: cairo_close_path(cr_); break;
        }
    }
}

// Fills or strokes the path now in the Cairo context.
void GraphicsContext::paintWith(CompositingOperation op, bool strokeIt) {
    cairo_operator_t cop = cairoOperator(op);
    cairo_set_operator(cr_, cop);
    if (strokeIt) {
        setSource(state_.stroke);
        cairo_stroke(cr_);
    } else {
        setSource(state_.fill);
        // For unbounded operators the path becomes a clip and the whole clip is painted. Pixels
        // outside the shape are left untouched, as with ordinary fills. Strokes do not get this
        // treatment.
        if (isUnbounded(cop)) {
            cairo_save(cr_);
            cairo_clip(cr_);
            cairo_paint(cr_);
            cairo_restore(cr_);
        } else {
            cairo_fill(cr_);
        }
    }
    // The path is cleared and the operator reset to OVER, so later drawing through cairo() does
    // not inherit either one.
    cairo_new_path(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_OVER);
}

// Filling helpers build a Path and go through fill, which uses the context's fill colour and
// operation.
void GraphicsContext::fillRect(const Rect& r) { fill(Path::rect(r)); }
void GraphicsContext::fillOval(const Rect& r) { fill(Path::oval(r)); }
void GraphicsContext::fillRoundedRect(const Rect& r, double xr, double yr) { fill(Path::roundedRect(r, xr, yr)); }

void GraphicsContext::strokeRect(const Rect& r) {
    Path p = Path::rect(r);
    // stroke uses the path's own width, so these helpers copy the context's line width into the
    // path first.
    p.setLineWidth(state_.lineWidth);
    stroke(p);
}
void GraphicsContext::strokeOval(const Rect& r) {
    Path p = Path::oval(r);
    p.setLineWidth(state_.lineWidth);
    stroke(p);
}
void GraphicsContext::strokeRoundedRect(const Rect& r, double xr, double yr) {
    Path p = Path::roundedRect(r, xr, yr);
    p.setLineWidth(state_.lineWidth);
    stroke(p);
}
void GraphicsContext::strokeLine(Point from, Point to) {
    Path p = Path::line(from, to);
    p.setLineWidth(state_.lineWidth);
    stroke(p);
}

void GraphicsContext::fill(const Path& p) {
    // An empty path draws nothing and leaves the Cairo state alone.
    if (p.isEmpty()) return;
    appendPath(p);
    paintWith(state_.op, false);
}

void GraphicsContext::stroke(const Path& p) {
    if (p.isEmpty()) return;
    appendPath(p);
    // The line width is set for each stroke from the path, not from the context.
    cairo_set_line_width(cr_, p.lineWidth());
    paintWith(state_.op, true);
}

void GraphicsContext::clearRect(const Rect& r, const Color& c) {
    // The clip and the SOURCE operator live only inside this save/restore. SOURCE replaces the
    // pixels, alpha included, and ignores the context alpha and the compositing operation.
    cairo_save(cr_);
    cairo_new_path(cr_);
    cairo_rectangle(cr_, r.minX(), r.minY(), std::max(0.0, r.width()), std::max(0.0, r.height()));
    cairo_clip(cr_);
    cairo_set_operator(cr_, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr_, c.red, c.green, c.blue, c.alpha);
    cairo_paint(cr_);
    cairo_restore(cr_);
}

void GraphicsContext::drawBitmap(const Bitmap& bitmap, const Rect& destination, std::optional<Rect> source,
                                 CompositingOperation op, double alpha) {
    // The source rectangle is read against the bitmap's own point size.
    drawPixels(bitmap, bitmap.pointSize(), destination, source, op, alpha);
}

void GraphicsContext::drawPixels(const Bitmap& bitmap, Size pts, const Rect& destination, std::optional<Rect> source,
                                 CompositingOperation op, double alpha) {
    if (bitmap.isEmpty() || destination.isEmpty()) return;
    // Without a positive point size, one point is taken as one pixel.
    if (pts.width <= 0 || pts.height <= 0) pts = {double(bitmap.width()), double(bitmap.height())};
    // kx and ky are pixels per point on each axis.
    double kx = bitmap.width() / pts.width, ky = bitmap.height() / pts.height;
    Rect src = source.value_or(Rect{0, 0, pts.width, pts.height});
    // An empty source rectangle draws nothing.
    if (src.isEmpty()) return;
    // The source in pixels, top-left origin.
    double px = src.minX() * kx, py = (pts.height - src.maxY()) * ky;
    double pw = src.width() * kx, ph = src.height() * ky;

    cairo_surface_t* whole = surfaceOver(bitmap);
    cairo_surface_t* s = whole;
    if (source) {
        // Only the source rectangle's pixels take part, also at its edges.
        s = cairo_surface_create_for_rectangle(whole, px, py, pw, ph);
        px = py = 0;
    }
    cairo_save(cr_);
    // Bitmap rows run top-down. In unflipped coordinates the origin moves to the destination's top
    // edge and y is mirrored so the first row lands at the top.
    if (isFlipped()) {
        cairo_translate(cr_, destination.minX(), destination.minY());
    } else {
        cairo_translate(cr_, destination.minX(), destination.maxY());
        cairo_scale(cr_, 1, -1);
    }
    cairo_new_path(cr_);
    // The clip keeps padded edge pixels from spilling outside the destination.
    cairo_rectangle(cr_, 0, 0, destination.width(), destination.height());
    cairo_clip(cr_);
    // After this scale, one source pixel covers destination.width()/pw by destination.height()/ph
    // units.
    cairo_scale(cr_, destination.width() / pw, destination.height() / ph);
    cairo_set_source_surface(cr_, s, -px, -py);
    cairo_pattern_t* pattern = cairo_get_source(cr_);
    // PAD repeats edge pixels when sampling beyond the edge, so scaled edges do not fade to
    // transparent.
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    // When the destination measures exactly the source's pixel count, NEAREST avoids blurring. Any
    // other size uses GOOD filtering.
    bool same = std::abs(destination.width() - pw) < 1e-9 && std::abs(destination.height() - ph) < 1e-9;
    cairo_pattern_set_filter(pattern, same ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_set_operator(cr_, cairoOperator(op));
    // The alpha argument and the context alpha multiply, clamped to 0 to 1.
    cairo_paint_with_alpha(cr_, std::clamp(alpha * state_.alpha, 0.0, 1.0));
    cairo_restore(cr_);
    // The sub-surface is destroyed before the surface it was cut from.
    if (s != whole) cairo_surface_destroy(s);
    cairo_surface_destroy(whole);
}

void GraphicsContext::drawImage(const Image& image, const Rect& destination, std::optional<Rect> source,
                                CompositingOperation op, double alpha) {
    auto bitmap = image.bitmap();
    // An image without a bitmap draws nothing.
    if (!bitmap) return;
    // The image's own point size decides how the source rectangle reads.
    Size pts = image.size();
    // When the image has no positive size, the bitmap's point size is used; drawPixels falls back
    // to pixels after that.
    if (pts.width <= 0 || pts.height <= 0) pts = bitmap->pointSize();
    drawPixels(*bitmap, pts, destination, source, op, alpha);
}

void GraphicsContext::flush() { cairo_surface_flush(surface_); }

// Pushes a raw pointer, so the context must outlive this object.
CurrentContext::CurrentContext(GraphicsContext& context) { tCurrent.push_back(&context); }
CurrentContext::~CurrentContext() { tCurrent.pop_back(); }

}  // namespace kit
