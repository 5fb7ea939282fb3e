#pragma once
// The owner of the thumbnail grids: one ScreenGrid per screen, in the
// platform's screen order at the time they were made. Made on first use from
// the screens of the platform object; rebuildScreenGrids() follows a change
// of the screens.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Screens.h"

namespace tuckaway {

class CollapsedWindow;
class ScreenGrid;
class ScreenSpace;

class ScreenGridController {
public:
    static ScreenGridController& shared();

    const std::vector<std::shared_ptr<ScreenGrid>>& screenGridArray() const { return screenGridArray_; }
    // The first grid with that screen number, or null.
    std::shared_ptr<ScreenGrid> grid(std::int64_t forScreenNumber) const;
    // The space with that identifier in any grid (the grid of `preferredScreenNumber`
    // first), or null.
    std::shared_ptr<ScreenSpace> space(const std::string& identifier,
                                       std::optional<std::int64_t> preferredScreenNumber = std::nullopt) const;

    // Releases the cell of a closing thumbnail (tkAction 1 or 4): one holder
    // fewer for the cell in the space named by the record's spaceIdentifier,
    // looked up in every grid (the thumbnail may have moved to another
    // screen); the space goes once nothing holds any of its cells.
    void clearIsOccupied(CollapsedWindow& forWindow);

    // New grids for the screens as they are now: a screen number that had a
    // grid keeps its spaces' identifiers (in new, empty spaces); a new screen
    // gets a grid without spaces; grids of screens that are gone are dropped.
    void rebuildScreenGrids();

    // Drops every grid and makes one per screen as at creation (a settings
    // reset, a new platform between tests).
    void reset();

    // The first screen with that "NSScreenNumber", else the main (first)
    // screen; absent only when there is no screen at all.
    static std::optional<platform::Screen> screen(std::int64_t forScreenNumber);

private:
    ScreenGridController();
    static std::vector<platform::Screen> currentScreens();

    std::vector<std::shared_ptr<ScreenGrid>> screenGridArray_;
};

}  // namespace tuckaway
