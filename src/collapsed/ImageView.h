#pragma once
// The content of every collapsed window: a picture of the real window taken
// once from the window server when the collapsed window is made. For a
// thumbnail it draws more: a 14-point title strip along its top edge with
// close, minimise and zoom buttons and the window's title, and (with
// "thumbnailShowIcon") the application's icon; it shows the title in a hover
// window while the pointer rests on the thumbnail, restores the real window
// on a single click when the user asked for that, carries out its strip
// buttons and offers the contextual menu on a right click.
//
// Geometry, for the view's size W x H and the icon size d:
//   title strip    (i, H - 14, W - d/2 + 0.5, 14)
//   close button   8 x 8 circle in the square at (i + 6, H - 11); minimise
//                  and zoom 14 and 28 points to the right
//   control area   (i + 3, Hw - 14, 39, 11), Hw the window's frame height
//   image area     (i, d/2, W - d/2, H - d/2 - 14)
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>

#include "kit/Image.h"
#include "ui/ImageView.h"

namespace tuckaway {

class AxWindowData;
class CollapsedWindow;
class HoverWindow;

class ImageView : public kit::ImageView {
    struct Passkey {};

public:
    // The picture view of a collapsed window (for a thumbnail this also
    // gives the window its thumbnail frame).
    static std::shared_ptr<ImageView> create(const std::shared_ptr<CollapsedWindow>& withWindow,
                                             const std::shared_ptr<AxWindowData>& axData);

    ImageView(Passkey, kit::Rect frame);
    ~ImageView() override;

    // The icon size d: ("thumbnailIconSize" + 1) * 32 with "thumbnailShowIcon", else 0.
    static double thumbnailIconDimension();
    // The icon inset i: d / 2 with the icon shown at position 0, else 0.
    static double thumbnailIconInset();
    // The smallest thumbnail window: the icon allowance (d / 2 each way) and
    // a picture as wide as the strip's three buttons with their margins and
    // twice as high as the strip, so that its middle lies below the strip and
    // beside the buttons.
    static kit::Size minimumThumbnailSize();
    // "AppleInterfaceStyle" is exactly "Dark".
    static bool isDarkMode();
    // An image of one window over a rectangle in global bottom-left
    // coordinates, one pixel per point or `pixelsPerPoint` (a thumbnail's
    // picture is made at the size it is shown at); absent when none can be
    // made.
    static std::optional<kit::Image> captureWindowImage(std::int64_t windowId, const kit::Rect& rect,
                                                        double pixelsPerPoint = 1);

    // A thumbnail shown larger than its picture holds (the size setting
    // grew) takes the picture again at the new size; the old one stays when
    // no new one can be made.
    void retakePictureIfTooSmall(const kit::Size& shown);

    std::shared_ptr<CollapsedWindow> win() const { return win_.lock(); }
    const std::shared_ptr<HoverWindow>& hoverWindow() const { return hoverWindow_; }
    // Cancels the hover window's pending fades, closes it and drops it
    // (when the collapsed window closes, or its thumbnail is laid out again:
    // no label outlives its thumbnail or stays away from it).
    void closeHoverWindow();
    double sludge() const { return sludge_; }
    bool inControlRect() const { return inControlRect_; }

    // The parts of a 14-point title strip lost and kept at the scale of the
    // picture (the view's height to the real window's); stores the first.
    // What is lost never takes the window below minimumThumbnailSize().
    std::pair<double, double> updateSludge();
    void addThumbnailTrackingAreas();
    // Redraws the title (after the window got a new title).
    void drawTitleText();
    // Where the icon goes in the view, by "thumbnailIconPosition".
    kit::Point thumbnailIconOrigin() const;

    // Geometry (view coordinates; the control area in window coordinates).
    kit::Rect titleStripRect() const;
    kit::Rect closeButtonRect() const;
    kit::Rect minimizeButtonRect() const;
    kit::Rect zoomButtonRect() const;
    kit::Rect controlRect() const;
    kit::Rect imageAreaRect() const;
    // The hover label's frame for its size: centred over the thumbnail (a
    // quarter icon to the left with the icon shown), its top 24 points below
    // the thumbnail's top edge.
    kit::Rect hoverFrame(double width, double height) const;

    void draw(kit::GraphicsContext& context, const kit::Rect& dirtyRect) override;
    bool mouseDownCanMoveWindow() const override { return true; }
    void mouseEntered(const kit::Event& event) override;
    void mouseExited(const kit::Event& event) override;
    void mouseDown(const kit::Event& event) override;
    void mouseUp(const kit::Event& event) override;
    void rightMouseDown(const kit::Event& event) override;
    std::shared_ptr<kit::Menu> menuForEvent(const kit::Event& event) override;

private:
    // Pixels per point for a picture of `realFrame` shown at `shown`: at most 1.
    static double pixelsPerPointFor(const kit::Rect& realFrame, const kit::Size& shown);
    static std::optional<kit::Image> takePicture(const AxWindowData& record, const kit::Rect& realFrame,
                                                 const kit::Size& shown);

    void drawTitleStrip(kit::GraphicsContext& g, bool active) const;
    void drawButton(kit::GraphicsContext& g, int which, bool active) const;
    void drawCloseButton(kit::GraphicsContext& g, bool active) const { drawButton(g, 0, active); }
    void drawMinimizeButton(kit::GraphicsContext& g, bool active) const { drawButton(g, 1, active); }
    void drawZoomButton(kit::GraphicsContext& g, bool active) const { drawButton(g, 2, active); }
    void drawTitleText(kit::GraphicsContext& g) const;
    void drawStripButtonsAndTitle(kit::GraphicsContext& g, const CollapsedWindow& window) const;
    void popUpContextualMenu(const kit::Event& event);
    // The picture at the size it is shown, scaled once and kept until the
    // picture, its size or the drawing scale changes.
    const kit::Image& shownImage(double pixelsPerPoint) const;

    std::weak_ptr<CollapsedWindow> win_;
    std::shared_ptr<HoverWindow> hoverWindow_;
    double sludge_ = 0;
    bool inControlRect_ = false;

    struct ShownImage {
        std::shared_ptr<const kit::Bitmap> source;
        kit::Size size;
        double pixelsPerPoint = 0;
        kit::Image image;
    };
    mutable ShownImage shown_;
};

}  // namespace tuckaway
