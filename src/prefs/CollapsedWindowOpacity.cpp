/*
 * Walks the application's windows in their screen order and picks out the visible collapsed
 * windows. Each one gets an alpha read from the ranged setting that its window data's tkAction
 * selects, and its content view is then marked for redraw.
 */
#include "prefs/CollapsedWindowOpacity.h"

#include <memory>

#include "collapsed/CollapsedWindow.h"
#include "kit/UserDefaults.h"
#include "model/AxWindowData.h"
#include "model/RangedSettings.h"
#include "ui/Application.h"

namespace tuckaway {

void updateCollapsedWindowTransparency() {
    for (const auto& window : kit::Application::shared().orderedWindows()) {
        auto cw = std::dynamic_pointer_cast<CollapsedWindow>(window);
        if (!cw || !cw->isVisible()) continue;
        // The "windowOpacity" value is the fallback; it is also kept when the window has no window
        // data or a tkAction other than 0 or 1.
        double opacity = rangedDouble("windowOpacity");
        if (const auto& data = cw->axData()) {
            if (data->tkAction() == 1) opacity = rangedDouble("thumbnailOpacity");
            else if (data->tkAction() == 0) opacity = rangedDouble("titlebarOpacity");
        }
        cw->setAlphaValue(opacity);
        if (auto content = cw->contentView()) content->setNeedsDisplay(true);
    }
}

}  // namespace tuckaway
