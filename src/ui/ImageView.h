#pragma once
// A view that shows an image, scaled and aligned in its bounds.
//
// Main thread only.

#include <optional>

#include "kit/Image.h"
#include "ui/View.h"

namespace kit {

// With the window system's values.
enum class ImageScaling { proportionallyDown = 0, axesIndependently = 1, none = 2, proportionallyUpOrDown = 3 };
enum class ImageAlignment {
    center = 0,
    top = 1,
    topLeft = 2,
    topRight = 3,
    left = 4,
    bottom = 5,
    bottomLeft = 6,
    bottomRight = 7,
    right = 8,
};

class ImageView : public View {
public:
    explicit ImageView(Rect frame = {}) : View(frame) {}

    const std::optional<Image>& image() const { return image_; }
    // The image is kept as given; changing a copy's size later does not
    // reach it: set it again (or use setImageSize).
    void setImage(std::optional<Image> image);
    void setImageSize(Size size);
    ImageScaling imageScaling() const { return scaling_; }
    void setImageScaling(ImageScaling s);
    ImageAlignment imageAlignment() const { return alignment_; }
    void setImageAlignment(ImageAlignment a);

    // Where the image is drawn in the bounds, by scaling and alignment.
    Rect imageRect() const;
    void draw(GraphicsContext& context, const Rect& dirtyRect) override;

private:
    std::optional<Image> image_;
    ImageScaling scaling_ = ImageScaling::proportionallyDown;
    ImageAlignment alignment_ = ImageAlignment::center;
};

}  // namespace kit
