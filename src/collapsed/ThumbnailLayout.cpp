#include "collapsed/ThumbnailLayout.h"

#include <algorithm>
#include <memory>

#include "collapsed/CollapsedWindow.h"
#include "collapsed/ImageView.h"
#include "collapsed/ScreenGridController.h"
#include "kit/UserDefaults.h"
#include "model/AppUtilities.h"
#include "model/AxWindowData.h"
#include "ui/Application.h"

namespace tuckaway {

namespace {

// Whether the window's top-left corner is on no screen any more (its screen
// was removed).
bool thumbnailLayoutIsStranded(const kit::Window& window) {
    const kit::Rect f = window.frame();
    return !screen(kit::Point{f.minX(), f.maxY() - 1});
}

// The system has moved the real window of a stranded thumbnail onto a screen
// that is still there: the record takes its frame from there again.
void thumbnailLayoutFollowRealWindow(AxWindowData& record) {
    const kit::Rect real = record.topLeftFrameOfUIElement();
    auto first = firstScreen();
    if (!(real.width() > 0) || !(real.height() > 0) || !first) return;
    const kit::Rect s = first->frame;
    record.setAxFrameRect({real.minX(), s.minY() + s.height() - (real.minY() + real.height()), real.width(),
                           real.height()});
}

// The frame grown downward by the lost title strip. It stays inside the
// visible frame of its screen: a thumbnail whose bottom edge sits on the
// visible frame's (a cell at the bottom of the grid, a margin of 0) grows
// upward instead. A thumbnail already below that edge moves no higher than
// its own bottom edge.
kit::Rect thumbnailLayoutGrown(const kit::Rect& frame, double lost) {
    kit::Rect grown{frame.minX(), frame.minY() - lost, frame.width(), frame.height() + lost};
    if (auto s = screen(kit::Point{frame.minX(), frame.maxY() - 1})) {
        const double floor = std::min(frame.minY(), s->visibleFrame.minY());
        if (grown.minY() < floor) grown.origin.y = floor;
    }
    return grown;
}

}  // namespace

void updateThumbnailWindows() {
    auto& defaults = kit::UserDefaults::standard();
    const auto windows = kit::Application::shared().orderedWindows();
    const bool arrange = defaults.boolForKey("thumbnailArrange");
    if (arrange || defaults.boolForKey("thumbnailShowIcon")) ScreenGridController::shared().rebuildScreenGrids();

    for (const auto& window : windows) {
        auto cw = std::dynamic_pointer_cast<CollapsedWindow>(window);
        if (!cw || !cw->isVisible() || !cw->axData() || cw->axData()->tkAction() != 1) continue;
        auto view = std::dynamic_pointer_cast<ImageView>(cw->childContentView());
        if (!view) continue;

        // The label stood over the old frame: it closes (the next hover
        // makes a new one at the new place).
        view->closeHoverWindow();
        // Stranded: the thumbnail, or the real window it stands for, lies on
        // a screen that went away (the system may have moved the thumbnail
        // already).
        const kit::Rect real = cw->axData()->axFrameRect();
        const bool stranded =
            thumbnailLayoutIsStranded(*cw) || !screen(kit::Point{real.minX(), real.maxY() - 1});
        if (stranded) thumbnailLayoutFollowRealWindow(*cw->axData());
        const kit::Rect thumbnail = cw->thumbnailFrame(true);
        double x = thumbnail.minX(), y = thumbnail.minY();
        const double w = thumbnail.width(), h = thumbnail.height();
        if (!arrange && !stranded) {
            // Keep the top-left corner where it is.
            const kit::Rect current = cw->frame();
            x = current.minX();
            y = current.minY() - (h - current.height());
        }
        cw->setFrame({x, y, w, h}, true, false);

        if (view->image()) {
            const double d = ImageView::thumbnailIconDimension();
            const kit::Size size = cw->frame().size;
            const kit::Size shown{size.width - d / 2, size.height - d / 2};
            // Grown beyond what the picture holds: taken again at the new
            // size, not enlarged from the smaller one.
            view->retakePictureIfTooSmall(shown);
            view->setImageSize(shown);
        }
        const double lost = view->updateSludge().first;
        cw->setFrame(thumbnailLayoutGrown({x, y, w, h}, lost), true, false);

        for (const auto& area : std::vector(view->trackingAreas())) view->removeTrackingArea(area);
        view->addThumbnailTrackingAreas();
        view->setNeedsDisplay(true);
    }
}

}  // namespace tuckaway
