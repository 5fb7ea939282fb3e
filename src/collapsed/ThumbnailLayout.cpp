#include "collapsed/ThumbnailLayout.h"

#include <memory>

#include "collapsed/CollapsedWindow.h"
#include "collapsed/ImageView.h"
#include "collapsed/ScreenGridController.h"
#include "kit/UserDefaults.h"
#include "model/AxWindowData.h"
#include "ui/Application.h"

namespace tuckaway {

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

        view->setHoverWindow(nullptr);
        const kit::Rect thumbnail = cw->thumbnailFrame(true);
        double x = thumbnail.minX(), y = thumbnail.minY();
        const double w = thumbnail.width(), h = thumbnail.height();
        if (!arrange) {
            // Keep the top-left corner where it is.
            const kit::Rect current = cw->frame();
            x = current.minX();
            y = current.minY() - (h - current.height());
        }
        cw->setFrame({x, y, w, h}, true, false);

        if (view->image()) {
            const double d = ImageView::thumbnailIconDimension();
            const kit::Size size = cw->frame().size;
            view->setImageSize({size.width - d / 2, size.height - d / 2});
        }
        const double lost = view->updateSludge().first;
        cw->setFrame({x, y - lost, w, h + lost}, true, false);

        for (const auto& area : std::vector(view->trackingAreas())) view->removeTrackingArea(area);
        view->addThumbnailTrackingAreas();
        view->setNeedsDisplay(true);
    }
}

}  // namespace tuckaway
