/*
 * Builds and runs the picture view of a collapsed window. create captures the picture through
 * takePicture, pixelsPerPointFor and captureWindowImage; for tkAction 1 it first switches the
 * window to its thumbnail frame, then computes the sludge and adds tracking areas. Every geometry
 * method rereads the user defaults on each call, so drawing and hit testing follow setting
 * changes. draw goes through the cached shownImage and, for thumbnails, drawStripButtonsAndTitle.
 * The pointer handlers share inControlRect_ and hoverWindow_. mouseEntered schedules fades keyed
 * on the hover window, which mouseExited, closeHoverWindow and hideAllHoverWindows cancel.
 */
#include "collapsed/ImageView.h"

#include <algorithm>
#include <cmath>

#include "collapsed/CollapsedWindow.h"
#include "collapsed/EngineServices.h"
#include "collapsed/HoverWindow.h"
#include "collapsed/ShellMenus.h"
#include "collapsed/WindowMenuController.h"
#include "kit/Font.h"
#include "kit/RunLoop.h"
#include "kit/TextLayout.h"
#include "kit/UserDefaults.h"
#include "model/RangedSettings.h"
#include "ui/Application.h"
#include "ui/TextView.h"
#include "model/ActionRuleItem.h"
#include "model/AppUtilities.h"
#include "model/AxWindowData.h"
#include "model/Environment.h"
#include "model/Logger.h"
#include "model/ProcessUtils.h"

namespace tuckaway {

namespace {

// The strip height shared by the title strip, the control and image areas, the minimum thumbnail
// height and the sludge.
constexpr double kStripHeight = 14;

// The colours of one active strip button: its body, its outline and the glyph drawn while the
// pointer is in the control area.
struct ButtonStyle {
    kit::Color fill;
    kit::Color rim;
    kit::Color glyph;
};

// Indexed by drawButton's which: 0 close, 1 minimise, 2 zoom.
const ButtonStyle kButtonStyles[3] = {
    {kit::Color::systemRed(), kit::Color::rgb255(209, 57, 74), kit::Color::rgb255(156, 26, 43)},
    {kit::Color::systemYellow(), kit::Color::rgb255(226, 183, 26), kit::Color::rgb255(163, 109, 25)},
    {kit::Color::systemGreen(), kit::Color::rgb255(72, 216, 32), kit::Color::rgb255(45, 142, 5)},
};

// Read from the defaults on every call, so a change of interface style shows on the next redraw.
kit::Appearance appearance() { return ImageView::isDarkMode() ? kit::Appearance::dark : kit::Appearance::light; }

}  // namespace

// The private Passkey lets make_shared call this public constructor while only create can supply
// the key.
ImageView::ImageView(Passkey, kit::Rect frame) : kit::ImageView(frame) {}

ImageView::~ImageView() {
    TKLOG_AT(LogCategory::memory, LogType::info, "deinit", "\u2713 Window successfully released");
    // Closing here cancels the label's queued fades and closes it, so no label outlives its view.
    closeHoverWindow();
    win_.reset();
}

void ImageView::closeHoverWindow() {
    // The member is cleared before anything else, so a second call, including the one from the
    // destructor, returns at once.
    auto hover = std::exchange(hoverWindow_, nullptr);
    if (!hover) return;
    kit::RunLoop::main().cancelPreviousPerformRequests(hover.get());
    hover->close();
}

std::shared_ptr<ImageView> ImageView::create(const std::shared_ptr<CollapsedWindow>& withWindow,
                                             const std::shared_ptr<AxWindowData>& axData) {
    TKLOG_AT(LogCategory::memory, LogType::info, "init(withWindow:axData:)", "\u2713");
    // The view starts with the window's real frame; a thumbnail's frame is only set below.
    auto view = std::make_shared<ImageView>(Passkey{}, withWindow->frame());
    view->win_ = withWindow;

    // Taken before setFrame, because the picture must cover the real window's area on screen and
    // not the thumbnail's.
    const kit::Rect realFrame = withWindow->frame();
    const bool thumbnail = axData->tkAction() == 1;
    if (thumbnail) withWindow->setFrame(withWindow->thumbnailFrame(false), true, true);
    // The icon allowance. It is 0 outside thumbnails, so there the picture is shown at the
    // window's full size.
    const double d = thumbnail ? thumbnailIconDimension() : 0;
    const kit::Size size = withWindow->frame().size;
    // Half the icon is taken off each way. For a 200 x 150 thumbnail with d = 64, the picture is
    // shown at 168 x 118.
    const kit::Size shown{size.width - d / 2, size.height - d / 2};

    std::optional<kit::Image> picture = takePicture(*axData, realFrame, shown);

    if (picture) {
        // The image size is set in points, while its bitmap keeps the pixels it was captured with.
        picture->setSize(shown);
        view->setImage(picture);
        view->setImageScaling(kit::ImageScaling::none);
        view->setImageAlignment(kit::ImageAlignment::bottom);
    } else {
        TKLOG_AT(LogCategory::overlay, LogType::error, "init(withWindow:axData:)", "No image");
    }

    if (thumbnail) {
        // Run only after the thumbnail frame is set, because both the sludge and the tracking
        // rects are derived from the current frame.
        view->updateSludge();
        view->addThumbnailTrackingAreas();
    }
    return view;
}

double ImageView::pixelsPerPointFor(const kit::Rect& realFrame, const kit::Size& shown) {
    // A real frame with no positive width or height, NaN included, falls back to one pixel per
    // point.
    if (!(realFrame.width() > 0) || !(realFrame.height() > 0)) return 1;
    // The larger ratio is used so that neither axis is undersampled, capped at 1. For a real
    // window of 1600 x 1000 shown at 200 x 150, max(0.125, 0.15) gives 0.15.
    return std::min(1.0, std::max(shown.width / realFrame.width(), shown.height / realFrame.height()));
}

// The picture of the real window, taken at the size it is shown at (a
// thumbnail's at its scale, never larger than one pixel per point): a large
// window's thumbnail never needs the window's full size in pixels.
std::optional<kit::Image> ImageView::takePicture(const AxWindowData& record, const kit::Rect& realFrame,
                                                 const kit::Size& shown) {
    const std::int64_t windowId = record.axWindowID();
    const double pixelsPerPoint = pixelsPerPointFor(realFrame, shown);
    // The id is cast to a WindowNumber below, so ids outside 0 to 4294967295 are rejected first;
    // !(x > 0) also rejects a zero or NaN scale.
    if (windowId < 0 || windowId > 4294967295LL || !(pixelsPerPoint > 0)) return std::nullopt;
    return captureWindowImage(windowId, realFrame, pixelsPerPoint);
}

void ImageView::retakePictureIfTooSmall(const kit::Size& shown) {
    // Nothing happens without a window, a picture or its bitmap.
    const auto w = win();
    const auto& current = image();
    if (!w || !current || !current->bitmap()) return;
    const kit::Rect real = w->axData()->axFrameRect();
    // Pixels needed across. For a real window of 1600 x 1000, growing the shown size from 200 x
    // 125 to 400 x 250 raises the need from 200 to 400 pixels. Width alone is checked because one
    // scale serves both axes.
    const double needed = pixelsPerPointFor(real, shown) * real.width();
    // Half a pixel of slack: the width in pixels was rounded when taken.
    if (double(current->bitmap()->width()) + 0.5 >= needed) return;
    auto picture = takePicture(*w->axData(), real, shown);
    if (!picture) return;  // the old picture stays, enlarged
    picture->setSize(shown);
    setImage(picture);
}

// --- Settings-derived sizes --------------------------------------------------

double ImageView::thumbnailIconDimension() {
    auto& defaults = kit::UserDefaults::standard();
    if (!defaults.boolForKey("thumbnailShowIcon")) return 0;
    // A size setting of 0 gives 32 points and 1 gives 64.
    return double(rangedInteger("thumbnailIconSize") + 1) * 32;
}

double ImageView::thumbnailIconInset() {
    auto& defaults = kit::UserDefaults::standard();
    if (defaults.boolForKey("thumbnailShowIcon") && rangedInteger("thumbnailIconPosition") == 0)
        return thumbnailIconDimension() / 2;
    return 0;
}

kit::Size ImageView::minimumThumbnailSize() {
    const double d = thumbnailIconDimension();
    // With d = 64 the minimum is 80 x 60, and with no icon it is 48 x 28.
    return {d / 2 + 48, d / 2 + 2 * kStripHeight};
}

// Any other value, or none, counts as light.
bool ImageView::isDarkMode() { return kit::UserDefaults::standard().stringForKey("AppleInterfaceStyle") == "Dark"; }

std::optional<kit::Image> ImageView::captureWindowImage(std::int64_t windowId, const kit::Rect& rect,
                                                       double pixelsPerPoint) {
    auto p = platformPtr();
    // Without a platform or window server no picture is made.
    if (!p || !p->windowServer) return std::nullopt;
    kit::Rect reference;
    // The reference is the screen holding the global origin, else the first screen. Its top edge
    // anchors the flip below.
    if (auto s = screen(kit::Point{0, 0})) reference = s->frame;
    else if (auto f = firstScreen()) reference = f->frame;
    const double top = reference.minY() + reference.height();
    // Turns bottom-up y into distance down from the reference top. On a 900-point screen at 0, a
    // rect at y = 100 with height 200 becomes y = 600.
    const kit::Rect serverRect{rect.minX(), top - rect.minY() - rect.height(), rect.width(), rect.height()};
    // Exactly one pixel per point uses the nominal-resolution capture; any other scale uses the
    // scaled capture.
    auto bitmap = pixelsPerPoint == 1
                      ? p->windowServer->createImage(serverRect, platform::kWindowListOptionIncludingWindow,
                                                     platform::WindowNumber(windowId),
                                                     platform::kWindowImageNominalResolution)
                      : p->windowServer->createImageAtScale(serverRect, platform::kWindowListOptionIncludingWindow,
                                                            platform::WindowNumber(windowId), pixelsPerPoint);
    if (!bitmap) return std::nullopt;
    // The image is sized in pixels here; callers set its size in points afterwards.
    return kit::Image(bitmap, kit::Size{double(bitmap->width()), double(bitmap->height())});
}

// --- Geometry -------------------------------------------------------------------

kit::Rect ImageView::titleStripRect() const {
    const double d = thumbnailIconDimension(), i = thumbnailIconInset();
    const kit::Size s = frame().size;
    // The extra half point on the width closes a seam at the right edge. With W = 200 and d = 64,
    // the strip is 168.5 wide.
    return {i, s.height - kStripHeight, s.width - d / 2 + 0.5, kStripHeight};
}

kit::Rect ImageView::closeButtonRect() const {
    // The 8-point buttons span H - 11 to H - 3, leaving 3 points of the 14-point strip above and
    // below them.
    return {thumbnailIconInset() + 6, frame().height() - 11, 8, 8};
}

// The 14 and 28 point offsets match drawButton's 14 * which, so hit testing and drawing agree.
kit::Rect ImageView::minimizeButtonRect() const { return closeButtonRect().offsetBy(14, 0); }

kit::Rect ImageView::zoomButtonRect() const { return closeButtonRect().offsetBy(28, 0); }

kit::Rect ImageView::controlRect() const {
    const auto w = win();
    // The height is the window's, because this rect is compared with window locations and used as
    // a tracking rect; without a window the view's own height is used.
    const double hw = w ? w->frame().height() : frame().height();
    // It spans i + 3 to i + 42, which covers all three buttons: close from i + 6, zoom ending at i
    // + 6 + 28 + 8.
    return {thumbnailIconInset() + 3, hw - kStripHeight, 39, 11};
}

kit::Rect ImageView::imageAreaRect() const {
    const double d = thumbnailIconDimension();
    const kit::Rect b = bounds();
    // The picture area lies right of the inset, above the bottom icon allowance and below the
    // strip.
    return {thumbnailIconInset(), d / 2, b.width() - d / 2, b.height() - d / 2 - kStripHeight};
}

kit::Point ImageView::thumbnailIconOrigin() const {
    const double d = thumbnailIconDimension();
    const kit::Rect b = bounds();
    // Position 0 puts the icon bottom-left, 1 centred under the picture, 2 bottom-right, and any
    // other value centred both ways. With W = 200 and d = 64, position 1 gives x = 52, so the
    // icon's centre at 84 is the picture's centre.
    switch (rangedInteger("thumbnailIconPosition")) {
        case 0: return {0, 0};
        case 1: return {(b.width() - d / 2) / 2 - d / 2, 0};
        case 2: return {b.width() - d, 0};
        default: return {(b.width() - d / 2) / 2 - d / 2, (b.height() - d / 2) / 2};
    }
}

kit::Rect ImageView::hoverFrame(double width, double height) const {
    const auto w = win();
    if (!w) return {0, 0, width, height};
    const kit::Rect f = w->frame();
    double x = f.minX() + (f.width() - width) / 2;
    if (w->axData()->tkAction() == 1 && kit::UserDefaults::standard().boolForKey("thumbnailShowIcon"))
        x -= thumbnailIconDimension() / 4;
    // For a frame of (100, 500, 200, 150) and a 120 x 20 label, x = 140 (124 with a 64-point icon)
    // and y = 606, so the label's top at 626 sits 24 below the thumbnail's top at 650.
    return {x, f.minY() + f.height() - height - 24, width, height};
}

std::pair<double, double> ImageView::updateSludge() {
    const auto w = win();
    const double realHeight = w ? w->axData()->axFrameRect().height() : 0;
    // A real window without height has no scale: nothing of the strip is lost.
    if (!(realHeight > 0)) {
        sludge_ = 0;
        return {0, kStripHeight};
    }
    // Scale of the shown picture to the real window. For a real height of 1000 and a view height
    // of 150, scale is 0.15, kept is 2.1 and lost is 11.9.
    const double scale = bounds().height() / realHeight;
    double lost = kStripHeight - kStripHeight * scale;
    const double kept = kStripHeight * scale;
    // A picture larger than its window "loses" a negative part: the window
    // shrinks by it, but not below the smallest thumbnail.
    if (w && w->axData()->tkAction() == 1) lost = std::max(lost, minimumThumbnailSize().height - w->frame().height());
    sludge_ = lost;
    return {lost, kept};
}

void ImageView::addThumbnailTrackingAreas() {
    // activeAlways delivers enter, exit and move events while the application is inactive too.
    const unsigned options = kit::TrackingArea::mouseEnteredAndExited | kit::TrackingArea::mouseMoved |
                             kit::TrackingArea::activeAlways;
    // The view registers itself as the owner of both areas.
    auto self = std::static_pointer_cast<kit::View>(shared_from_this());
    // Both rects are computed now, so the tracking areas keep the geometry of this moment.
    addTrackingArea(std::make_shared<kit::TrackingArea>(controlRect(), options, self));
    addTrackingArea(std::make_shared<kit::TrackingArea>(imageAreaRect(), options, self));
}

// --- Drawing --------------------------------------------------------------------

const kit::Image& ImageView::shownImage(double pixelsPerPoint) const {
    // The caller must make sure image() is set; both calls in draw check it first.
    const kit::Image& picture = *image();
    const auto source = picture.bitmap();
    // The cache key is the bitmap's identity, the image size and the context scale; if all three
    // match, the stored copy is reused.
    if (shown_.source == source && shown_.size == picture.size() && shown_.pixelsPerPoint == pixelsPerPoint)
        return shown_.image;
    shown_ = {source, picture.size(), pixelsPerPoint, picture.reducedCopy(pixelsPerPoint)};
    return shown_.image;
}

void ImageView::draw(kit::GraphicsContext& g, const kit::Rect&) {
    // The owning window is looked up through the view hierarchy here, not through win_, and
    // nothing is drawn outside a collapsed window.
    auto cw = std::dynamic_pointer_cast<CollapsedWindow>(window());
    if (!cw) return;
    const auto& record = *cw->axData();
    const bool thumbnail = record.tkAction() == 1;
    const bool showIcon = kit::UserDefaults::standard().boolForKey("thumbnailShowIcon");

    if (thumbnail && showIcon) {
        const double d = thumbnailIconDimension(), i = thumbnailIconInset();
        // The picture is drawn at (i, d / 2), which leaves room for the icon below it and to its
        // left.
        if (image()) shownImage(g.scale()).draw(g, kit::Point{i, d / 2}, kit::CompositingOperation::sourceOver, 1);
        drawStripButtonsAndTitle(g, *cw);
        auto app = runningApplication(record.axPID());
        auto p = platformPtr();
        // The icon needs the running application, its bundle path and a workspace icon; if any of
        // these is missing, the icon is skipped.
        if (app && p && p->workspace)
            if (auto path = app->bundlePath())
                if (auto icon = p->workspace->iconForFile(*path)) {
                    // The icon is drawn after the strip and picture, so it overlaps them at its
                    // position.
                    const kit::Point o = thumbnailIconOrigin();
                    kit::Image(icon, {d, d}).draw(g, kit::Rect{o.x, o.y, d, d}, std::nullopt,
                                                  kit::CompositingOperation::sourceOver, 1);
                }
        return;
    }
    // Outside thumbnail-with-icon mode the picture fills from the origin, and only a thumbnail
    // gets the strip.
    if (image()) shownImage(g.scale()).draw(g, kit::Point{0, 0}, kit::CompositingOperation::sourceOver, 1);
    if (thumbnail) drawStripButtonsAndTitle(g, *cw);
}

void ImageView::drawStripButtonsAndTitle(kit::GraphicsContext& g, const CollapsedWindow& window) const {
    const bool active = window.drawsActive();
    // The buttons take colour when the window draws active or when the pointer is in the control
    // area; drawButton adds glyphs only in the second case.
    const bool buttonsActive = active || inControlRect_;
    drawTitleStrip(g, active);
    drawCloseButton(g, buttonsActive);
    drawMinimizeButton(g, buttonsActive);
    drawZoomButton(g, buttonsActive);
    drawTitleText(g);
}

void ImageView::drawTitleStrip(kit::GraphicsContext& g, bool active) const {
    const kit::Appearance a = appearance();
    const kit::Rect strip = titleStripRect();
    // The state is saved and restored around the strip so its colours and line width do not leak
    // into the buttons drawn next.
    g.saveGraphicsState();
    g.setFillColor(kit::Color::titleBar(active, a));
    g.fillRect(strip);
    g.setStrokeColor(kit::Color::headerText(a));
    g.setLineWidth(0.25);
    g.strokeRect(strip);
    g.restoreGraphicsState();
}

void ImageView::drawButton(kit::GraphicsContext& g, int which, bool active) const {
    const ButtonStyle& style = kButtonStyles[which];
    // The rect matches minimizeButtonRect and zoomButtonRect for which 1 and 2.
    const kit::Rect r = closeButtonRect().offsetBy(14.0 * which, 0);
    const double x = r.minX(), y = r.minY();
    g.saveGraphicsState();
    g.setCompositingOperation(kit::CompositingOperation::sourceOver);
    if (active) {
        g.setFillColor(style.fill);
        g.fillOval(r);
        g.setStrokeColor(style.rim);
        g.setLineWidth(0.5);
        g.strokeOval(r);
        if (inControlRect_) {
            g.setStrokeColor(style.glyph);
            g.setLineWidth(1.5);
            // The glyphs are drawn within the 8-point square: an X for close, a bar for minimise
            // and a plus for zoom.
            switch (which) {
                case 0:
                    g.strokeLine({x + 1.5, y + 6.5}, {x + 6.5, y + 1.5});
                    g.strokeLine({x + 6.5, y + 6.5}, {x + 1.5, y + 1.5});
                    break;
                case 1: g.strokeLine({x + 1, y + 4}, {x + 7, y + 4}); break;
                default:
                    g.strokeLine({x + 1, y + 4}, {x + 7, y + 4});
                    g.strokeLine({x + 4, y + 1}, {x + 4, y + 7});
                    break;
            }
        }
    } else {
        // Inactive buttons are outlined only, with a dark grey fill added in dark mode.
        if (isDarkMode()) {
            g.setFillColor(kit::Color::darkGray());
            g.fillOval(r);
        }
        g.setStrokeColor(kit::Color::darkGray());
        g.setLineWidth(0.5);
        g.strokeOval(r);
    }
    g.restoreGraphicsState();
}

// Only marks the view dirty; the title is painted during the next draw.
void ImageView::drawTitleText() { setNeedsDisplay(true); }

void ImageView::drawTitleText(kit::GraphicsContext& g) const {
    auto cw = win();
    if (!cw) return;
    // The strip shows the accessibility title, while the hover label uses the window's own title.
    const std::string& text = cw->axData()->axTitle();
    kit::TextAttributes attributes;
    attributes.font = kit::Font::systemFont(9);
    attributes.color = kit::Color::headerText(appearance());
    attributes.alignment = kit::TextAlignment::center;
    attributes.lineBreakMode = kit::LineBreakMode::clipping;

    const double d = thumbnailIconDimension(), i = thumbnailIconInset();
    const double available = frame().width() - d / 2 + 0.5;
    double x = i, width = available;
    // Text that leaves less than 48 points each side is left-aligned from i + 48, clear of the
    // buttons ending at i + 42. With W = 200 and d = 64, available is 168.5, so text wider than
    // 72.5 starts at i + 48 with 120.5 points of width.
    if (attributes.font.widthOfText(text) > available - 96) {
        x = i + 48;
        width = available - 48;
        attributes.alignment = kit::TextAlignment::left;
    }
    kit::drawText(g, text, {x, frame().height() - kStripHeight, width, kStripHeight}, attributes);
}

// --- Pointer ---------------------------------------------------------------------

void ImageView::mouseEntered(const kit::Event& event) {
    const kit::Point p = event.locationInWindow();
    // Entering through the control area only lights the buttons and never shows the label.
    if (controlRect().contains(p)) {
        inControlRect_ = true;
        setNeedsDisplay(true);
        return;
    }
    auto& defaults = kit::UserDefaults::standard();
    if (!defaults.boolForKey("thumbnailHoverShowsName")) return;
    auto cw = std::dynamic_pointer_cast<CollapsedWindow>(window());
    if (!cw) return;

    if (!hoverWindow_) {
        const std::string text = cw->title();
        const kit::Font font = kit::Font::systemFont(12);
        const kit::Size textSize = font.sizeOfText(text);
        const double tw = textSize.width, th = textSize.height;
        const kit::Rect f = cw->frame();
        const double lines = std::ceil(tw / (f.width() + 36));
        double width, height;
        if (lines > 1) {
            width = f.width() + 40;
            height = th * lines + 4;
        } else {
            width = tw + 20;
            height = th + 4;
        }
        auto label = std::make_shared<kit::TextView>(kit::Rect{0, 0, width, height}, text);
        label->setFont(font);
        label->setDrawsBackground(false);
        label->setWidthTracksTextView(true);
        label->setHeightTracksTextView(true);
        label->setTextContainerInset({2, 2});
        label->setContainerSize({width, height});
        label->setToolTip("");
        // The hover window is created on the first entry and kept for later ones.
        hoverWindow_ = std::make_shared<HoverWindow>(hoverFrame(width, height), kit::windowStyleTexturedBackground,
                                                     kit::BackingStoreType::buffered, false);
        if (auto content = hoverWindow_->contentView()) content->addSubview(label);
    } else {
        const kit::Rect hf = hoverWindow_->frame();
        double labelHeight = hf.height();
        if (auto content = hoverWindow_->contentView(); content && !content->subviews().empty())
            if (auto label = std::dynamic_pointer_cast<kit::TextView>(content->subviews().front()))
                labelHeight = label->containerSize().height;
        // Later entries only move the label to the thumbnail's current frame. The label height
        // sets the vertical position, and the window keeps its first size.
        kit::Rect next = hoverFrame(hf.width(), labelHeight);
        next.size = hf.size;
        hoverWindow_->setFrame(next, true, false);
    }

    // Every pending fade, this label's included, is cancelled first, so repeated entries restart
    // the timers instead of stacking them.
    HoverWindow::hideAllHoverWindows();
    // The delay is in milliseconds. A setting of 500 fades in at 0.5 seconds and out at 3.5.
    const double t = double(rangedInteger("tooltipDelay")) / 1000;
    std::weak_ptr<HoverWindow> weak = hoverWindow_;
    auto& loop = kit::RunLoop::main();
    // Both performs are keyed on the hover window so they can be cancelled, and hold weak pointers
    // so a label that has been closed and dropped is not kept alive.
    loop.performAfterDelay(hoverWindow_.get(), t, [weak] {
        if (auto h = weak.lock()) h->fadeInBringToFront(true);
    });
    loop.performAfterDelay(hoverWindow_.get(), t + 3, [weak] {
        if (auto h = weak.lock()) h->fadeOutWithHide(true);
    });
}

void ImageView::mouseExited(const kit::Event& event) {
    const kit::Point p = event.locationInWindow();
    // The highlight clears only when the exit location lies outside the control area.
    if (!controlRect().contains(p)) {
        inControlRect_ = false;
        setNeedsDisplay(true);
    }
    if (!hoverWindow_) return;
    // An exit that lands inside the picture area, such as leaving the control area downwards,
    // keeps the label.
    if (imageAreaRect().contains(p)) return;
    kit::RunLoop::main().cancelPreviousPerformRequests(hoverWindow_.get());
    hoverWindow_->fadeOutWithHide(true);
}

// Any press hides every label at once.
void ImageView::mouseDown(const kit::Event&) { HoverWindow::hideAllHoverWindows(); }

void ImageView::mouseUp(const kit::Event& event) {
    auto cw = std::dynamic_pointer_cast<CollapsedWindow>(event.window());
    if (!cw) return;
    // Keeps the view alive while a restore or close below may release its window and, with it,
    // this view.
    auto keep = shared_from_this();
    // Single-click restore applies only to thumbnails with the setting on, and needs the
    // reduce-to-thumbnail rule; without that rule nothing is restored.
    if (kit::UserDefaults::standard().boolForKey("thumbnailSingleClickRestore") && cw->axData()->tkAction() == 1) {
        if (auto rule = ActionRuleItem::actionRuleItem(ActionRuleItem::TargetedAction::reduceToThumbnailOne)) {
            engineServices()->doRestore(cw, rule);
            activateWithOptions(cw->axData()->axPID(), platform::kActivateIgnoringOtherApps);
        }
    }
    const kit::Point p = event.locationInWindow();
    // Strip buttons are checked after any restore, and at most one of close, minimise or zoom
    // runs.
    if (closeButtonRect().contains(p)) cw->performClose();
    else if (minimizeButtonRect().contains(p)) cw->performMiniaturize();
    else if (zoomButtonRect().contains(p)) cw->performZoom();
}

void ImageView::rightMouseDown(const kit::Event& event) { popUpContextualMenu(event); }

std::shared_ptr<kit::Menu> ImageView::menuForEvent(const kit::Event& event) {
    // Opens the menu itself and returns null, so no menu is handed back.
    popUpContextualMenu(event);
    return nullptr;
}

void ImageView::popUpContextualMenu(const kit::Event& event) {
    HoverWindow::hideAllHoverWindows();
    // Labels are hidden even when contextual menus are turned off.
    if (!kit::UserDefaults::standard().boolForKey("enableContextualMenus")) return;
    auto windowsMenu = kit::Application::shared().windowsMenu();
    if (!windowsMenu) return;
    auto controller = std::dynamic_pointer_cast<WindowMenuController>(windowsMenu->delegate());
    if (!controller) return;
    // The Windows menu's controller fills the shared menu for the clicked window before the
    // contextual menu is popped up from it.
    controller->populateWindowMenu(event.window());
    if (auto& menu = shellMenus().contextualMenu) kit::Menu::popUpContextMenu(menu, event, this);
}

}  // namespace tuckaway
