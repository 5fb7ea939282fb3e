#pragma once
// A drawing context over Cairo: the window system's graphics context. Views,
// images and the simulated desktop's renderer draw through it.
//
// A context made over a Bitmap has its origin at the bitmap's bottom-left
// corner with y growing upwards (the window system's unflipped coordinates)
// and one unit per point: a bitmap whose pixel size is twice its point size is
// drawn at scale 2. Pass `flipped` for y growing downwards from the top-left
// corner. translate/scale/flip then change the coordinates as usual.
//
// The context keeps a fill colour, a stroke colour, a line width, a
// compositing operation and an alpha for images; saveGraphicsState() and
// restoreGraphicsState() keep and bring back all of them with the transform
// and the clip.
//
// Threads: a context is used by one thread at a time. The current-context
// stack (current(), CurrentContext) is per thread.

#include <cairo.h>

#include <memory>
#include <optional>
#include <vector>

#include "kit/Bitmap.h"
#include "kit/Color.h"
#include "kit/Geometry.h"
#include "kit/Path.h"

namespace kit {

class Image;

// Compositing operations, with the window system's numbers.
enum class CompositingOperation : int {
    clear = 0,
    copy = 1,
    sourceOver = 2,
    sourceIn = 3,
    sourceOut = 4,
    sourceAtop = 5,
    destinationOver = 6,
    destinationIn = 7,
    destinationOut = 8,
    destinationAtop = 9,
    xorOperation = 10,
    plusDarker = 11,
    plusLighter = 13,
    multiply = 14,
    screen = 15,
    overlay = 16,
    darken = 17,
    lighten = 18,
    colorDodge = 19,
    colorBurn = 20,
    softLight = 21,
    hardLight = 22,
    difference = 23,
    exclusion = 24,
    hue = 25,
    saturation = 26,
    color = 27,
    luminosity = 28,
};

class GraphicsContext {
public:
    // Draws into the bitmap, which must outlive the context.
    explicit GraphicsContext(Bitmap& target, bool flipped = false);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    // The innermost context made current on this thread (CurrentContext), or null.
    static GraphicsContext* current();

    // The size of the target in points.
    Size size() const { return size_; }
    // Pixels per point.
    double scale() const { return scale_; }
    // True when y grows downwards in the current coordinates.
    bool isFlipped() const;

    void saveGraphicsState();
    void restoreGraphicsState();

    // Transforms.
    void translate(double dx, double dy);
    void scaleBy(double sx, double sy);
    void rotate(double radians);
    // Turns the y axis around a band of the given height: y' = height - y.
    void flip(double height);

    // Clipping (intersects with the current clip).
    void clipToRect(const Rect& r);
    void clipToPath(const Path& p);

    // State.
    void setFillColor(const Color& c) { state_.fill = c; }
    void setStrokeColor(const Color& c) { state_.stroke = c; }
    // Sets both.
    void setColor(const Color& c) { state_.fill = state_.stroke = c; }
    Color fillColor() const { return state_.fill; }
    Color strokeColor() const { return state_.stroke; }
    void setLineWidth(double w) { state_.lineWidth = w; }
    double lineWidth() const { return state_.lineWidth; }
    void setCompositingOperation(CompositingOperation op) { state_.op = op; }
    CompositingOperation compositingOperation() const { return state_.op; }
    // Multiplies every colour's alpha (and image alpha) drawn from now on.
    void setAlpha(double a) { state_.alpha = a; }
    double alpha() const { return state_.alpha; }
    void setShouldAntialias(bool on);

    // Filling and stroking with the current colours, line width and operation.
    void fillRect(const Rect& r);
    void strokeRect(const Rect& r);
    void fillOval(const Rect& r);
    void strokeOval(const Rect& r);
    void fillRoundedRect(const Rect& r, double xRadius, double yRadius);
    void strokeRoundedRect(const Rect& r, double xRadius, double yRadius);
    void strokeLine(Point from, Point to);
    void fill(const Path& p);
    // With the path's own line width.
    void stroke(const Path& p);
    // Fills the rectangle with a colour, replacing what is there (copy).
    void clearRect(const Rect& r, const Color& c = Color::clear());

    // Draws a bitmap (its whole pixels, or the source rectangle in its point
    // coordinates with the origin at the bottom-left) scaled into the
    // destination rectangle, with the operation and alpha given.
    void drawBitmap(const Bitmap& bitmap, const Rect& destination, std::optional<Rect> source = std::nullopt,
                    CompositingOperation op = CompositingOperation::sourceOver, double alpha = 1);
    void drawImage(const Image& image, const Rect& destination, std::optional<Rect> source = std::nullopt,
                   CompositingOperation op = CompositingOperation::sourceOver, double alpha = 1);

    // Makes sure everything drawn has reached the bitmap.
    void flush();

    // The Cairo context, for drawing that this class does not cover.
    cairo_t* cairo() const { return cr_; }

    static cairo_operator_t cairoOperator(CompositingOperation op);

private:
    struct State {
        Color fill = Color::black();
        Color stroke = Color::black();
        double lineWidth = 1;
        CompositingOperation op = CompositingOperation::sourceOver;
        double alpha = 1;
    };
    void setSource(const Color& c);
    void drawPixels(const Bitmap& bitmap, Size pointSize, const Rect& destination, std::optional<Rect> source,
                    CompositingOperation op, double alpha);
    void appendPath(const Path& p);
    void paintWith(CompositingOperation op, bool strokeIt);

    cairo_surface_t* surface_ = nullptr;
    cairo_t* cr_ = nullptr;
    Size size_;
    double scale_ = 1;
    State state_;
    std::vector<State> saved_;
};

// Makes a context the current one on this thread for the lifetime of the object.
class CurrentContext {
public:
    explicit CurrentContext(GraphicsContext& context);
    ~CurrentContext();
    CurrentContext(const CurrentContext&) = delete;
    CurrentContext& operator=(const CurrentContext&) = delete;
};

}  // namespace kit
