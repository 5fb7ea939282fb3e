/*
 * Holds an optional image with a scaling mode and an alignment, and draws the image inside the
 * view's bounds. Each setter stores its value and marks the view for redrawing. draw asks
 * imageRect for the target rectangle, which is worked out again from the current bounds on every
 * call.
 */
#include "ui/ImageView.h"

#include <algorithm>

namespace kit {

void ImageView::setImage(std::optional<Image> image) {
    image_ = std::move(image);
    setNeedsDisplay(true);
}

void ImageView::setImageSize(Size size) {
    // Without an image the size is dropped, not kept for a later one.
    if (!image_) return;
    image_->setSize(size);
    setNeedsDisplay(true);
}

void ImageView::setImageScaling(ImageScaling s) {
    scaling_ = s;
    setNeedsDisplay(true);
}

void ImageView::setImageAlignment(ImageAlignment a) {
    alignment_ = a;
    setNeedsDisplay(true);
}

Rect ImageView::imageRect() const {
    Rect b = bounds();
    if (!image_) return {};
    Size s = image_->size();
    // A zero or negative size would make the ratios below divide by zero or flip the image, so
    // nothing is placed.
    if (s.width <= 0 || s.height <= 0) return {};
    switch (scaling_) {
        case ImageScaling::none: break;
        case ImageScaling::axesIndependently: s = b.size; break;
        case ImageScaling::proportionallyDown:
        case ImageScaling::proportionallyUpOrDown: {
            // The smaller ratio keeps the whole image inside. An 80×40 image in 200×200 bounds
            // gives k = min(2.5, 5) = 2.5, so 200×100. proportionallyDown then caps k at 1, which
            // leaves 80×40.
            double k = std::min(b.width() / s.width, b.height() / s.height);
            if (scaling_ == ImageScaling::proportionallyDown) k = std::min(k, 1.0);
            s = {s.width * k, s.height * k};
            break;
        }
    }
    // Positions with y up; a flipped view turns top and bottom around.
    double left = b.minX(), midX = b.midX() - s.width / 2, right = b.maxX() - s.width;
    double low = b.minY(), midY = b.midY() - s.height / 2, high = b.maxY() - s.height;
    if (isFlipped()) std::swap(low, high);
    double x = midX, y = midY;
    switch (alignment_) {
        case ImageAlignment::center: break;
        case ImageAlignment::top: y = high; break;
        case ImageAlignment::topLeft: x = left, y = high; break;
        case ImageAlignment::topRight: x = right, y = high; break;
        case ImageAlignment::left: x = left; break;
        case ImageAlignment::bottom: y = low; break;
        case ImageAlignment::bottomLeft: x = left, y = low; break;
        case ImageAlignment::bottomRight: x = right, y = low; break;
        case ImageAlignment::right: x = right; break;
    }
    return {x, y, s.width, s.height};
}

void ImageView::draw(GraphicsContext& g, const Rect&) {
    if (!image_ || image_->isEmpty()) return;
    image_->draw(g, imageRect());
}

}  // namespace kit
