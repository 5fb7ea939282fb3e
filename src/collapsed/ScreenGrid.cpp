/*
 * Makes the thumbnail grid of one screen: create() computes the usable rectangle from the screen
 * frame and four margin settings, then adds one fresh space, which refers back to the grid only
 * weakly.
 */
#include "collapsed/ScreenGrid.h"

#include <fmt/format.h>

#include "collapsed/ScreenSpace.h"
#include "kit/UserDefaults.h"
#include "model/AppUtilities.h"
#include "model/Logger.h"
#include "model/RangedSettings.h"

namespace tuckaway {

ScreenGrid::ScreenGrid(Passkey) {}

ScreenGrid::~ScreenGrid() { TKLOG_DEINIT(); }

std::shared_ptr<ScreenGrid> ScreenGrid::create(const platform::Screen& withScreen) {
    // The passkey keeps construction inside create(), so the grid is already in a shared_ptr when
    // ScreenSpace::create takes a weak reference to it.
    auto grid = std::make_shared<ScreenGrid>(Passkey{});
    grid->screenNo_ = screenNumber(withScreen);
    TKLOG_AT(LogCategory::memory, LogType::info, "init(withScreen:)", fmt::format("\u2713 {}", grid->screenNo_));

    const double top = double(rangedInteger("thumbnailScreenMarginTop"));
    const double bottom = double(rangedInteger("thumbnailScreenMarginBottom"));
    const double left = double(rangedInteger("thumbnailScreenMarginLeft"));
    const double right = double(rangedInteger("thumbnailScreenMarginRight"));
    const kit::Rect& frame = withScreen.frame;
    // E.g. frame (0, 0, 1440, 900) with left and right margins 20, top and bottom 10: (20, 10,
    // 1400, 858), 858 being 900 - 22 - 20.
    grid->layoutRect_ = {frame.minX() + left, frame.minY() + bottom, frame.width() - (left + right),
                         frame.height() - 22 - (top + bottom)};

    auto space = ScreenSpace::create(grid);
    grid->spacesDict_[space->identifier()] = space;
    return grid;
}

std::shared_ptr<ScreenSpace> ScreenGrid::space(const std::string& identifier) const {
    auto it = spacesDict_.find(identifier);
    return it == spacesDict_.end() ? nullptr : it->second;
}

}  // namespace tuckaway
