#pragma once
// An image: pixels (a shared, immutable Bitmap) shown at a size in points.
// Copies share the pixels; setting the size of one copy changes only how that
// copy is drawn. An image without pixels is empty and draws nothing.
//
// Named images come from the main bundle's resources (PNG files; a name with
// another extension, such as "AirDrop.icns", finds the PNG of the same stem)
// and, failing that, from a few system images drawn by the kit (the names
// below). Named images are read once and kept.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "kit/Bitmap.h"
#include "kit/Color.h"
#include "kit/Geometry.h"
#include "kit/GraphicsContext.h"

namespace kit {

// System image names (drawn by the kit, 32 x 32 points unless said).
inline constexpr const char* kImageNameComputer = "NSComputer";
inline constexpr const char* kImageNameNetwork = "NSNetwork";
inline constexpr const char* kImageNameFolder = "NSFolder";
inline constexpr const char* kImageNameFolderSmart = "NSFolderSmart";
inline constexpr const char* kImageNameApplicationIcon = "NSApplicationIcon";
// The menu's default mark of the mixed state (a dash, 10 x 10 points).
inline constexpr const char* kImageNameMenuMixedState = "NSMenuMixedState";
// The menu's default mark of the on state (a check mark, 10 x 10 points).
inline constexpr const char* kImageNameMenuOnState = "NSMenuCheckmark";

class Image {
public:
    Image() = default;
    // Shown at the bitmap's point size.
    explicit Image(std::shared_ptr<const Bitmap> bitmap);
    Image(std::shared_ptr<const Bitmap> bitmap, Size size);

    // Drawn once by the given code into a new bitmap of `size` points at
    // `pixelsPerPoint` (y upwards, origin bottom-left); at fewer pixels when
    // the size is too large for a bitmap at that scale (Bitmap::fittingPixels).
    static Image drawn(Size size, const std::function<void(GraphicsContext&)>& drawing, double pixelsPerPoint = 1);
    // The named image (see above); absent when there is none.
    static std::optional<Image> named(std::string_view name);
    // A PNG file; absent (and the reason in `error`) when it cannot be read.
    static std::optional<Image> fromFile(const std::string& path, std::string* error = nullptr);

    bool isEmpty() const { return !bitmap_ || bitmap_->isEmpty(); }
    std::shared_ptr<const Bitmap> bitmap() const { return bitmap_; }
    Size size() const { return size_; }
    void setSize(Size s) { size_ = s; }
    // The name it was found by, empty for unnamed images.
    const std::string& name() const { return name_; }
    bool isTemplate() const { return template_; }
    void setTemplate(bool t) { template_ = t; }

    // Draws the whole image (or the source rectangle of it, in its point
    // coordinates) into the destination rectangle.
    void draw(GraphicsContext& context, const Rect& destination, std::optional<Rect> source = std::nullopt,
              CompositingOperation op = CompositingOperation::sourceOver, double alpha = 1) const;
    // Draws at its own size with its bottom-left corner at the point.
    void draw(GraphicsContext& context, Point at, CompositingOperation op = CompositingOperation::sourceOver,
              double alpha = 1) const;

    // A copy whose pixels are this image redrawn at `size` points and
    // `pixelsPerPoint` pixels per point.
    Image scaledCopy(Size size, double pixelsPerPoint = 1) const;
    // The same for a large reduction: the pixels are first halved (each the
    // mean of four) while they stay at least as many as the target's, then
    // scaled with the drawing filter. Answers the image itself when its
    // pixels already are the target's.
    Image reducedCopy(double pixelsPerPoint) const;
    // A copy with the colour painted over its pixels with the operation
    // (sourceAtop tints only where the image has pixels). A template image is
    // answered unchanged.
    Image tinted(const Color& color, CompositingOperation op) const;

    // Drops the cache of named images (between tests, after the main bundle
    // changed).
    static void clearNamedCache();

    friend bool operator==(const Image& a, const Image& b) {
        return a.bitmap_ == b.bitmap_ && a.size_ == b.size_ && a.template_ == b.template_;
    }

private:
    std::shared_ptr<const Bitmap> bitmap_;
    Size size_;
    std::string name_;
    bool template_ = false;
};

}  // namespace kit
