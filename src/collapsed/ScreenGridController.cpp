/*
 * Keeps one ScreenGrid per current screen in a process-wide instance and finds screens, grids and
 * spaces by number and identifier. Grids come from the platform's screen list at first use, in
 * reset() and in rebuildScreenGrids(), which carries space identifiers over by screen number.
 * clearIsOccupied() is the release path of a closing thumbnail: it frees the record's cell in its
 * space and drops the space once nothing there is held.
 */
#include "collapsed/ScreenGridController.h"

#include <fmt/format.h>

#include "collapsed/CollapsedWindow.h"
#include "collapsed/ScreenGrid.h"
#include "collapsed/ScreenSpace.h"
#include "model/AppUtilities.h"
#include "model/AxWindowData.h"
#include "model/Environment.h"
#include "model/Logger.h"

namespace tuckaway {

ScreenGridController& ScreenGridController::shared() {
    // Allocated once and never deleted, so no destructor runs at exit.
    static auto* instance = new ScreenGridController;
    return *instance;
}

ScreenGridController::ScreenGridController() {
    TKLOG_INIT();
    for (auto& screen : currentScreens()) screenGridArray_.push_back(ScreenGrid::create(screen));
}

std::vector<platform::Screen> ScreenGridController::currentScreens() {
    auto p = platformPtr();
    // No platform or no screen service yields no screens, hence no grids.
    if (!p || !p->screens) return {};
    return p->screens->screens();
}

std::optional<platform::Screen> ScreenGridController::screen(std::int64_t forScreenNumber) {
    auto screens = currentScreens();
    for (auto& s : screens)
        if (screenNumber(s) == forScreenNumber) return s;
    if (screens.empty()) return std::nullopt;
    return screens.front();
}

std::shared_ptr<ScreenGrid> ScreenGridController::grid(std::int64_t forScreenNumber) const {
    for (auto& g : screenGridArray_)
        if (g->screenNo() == forScreenNumber) return g;
    return nullptr;
}

std::shared_ptr<ScreenSpace> ScreenGridController::space(const std::string& identifier,
                                                         std::optional<std::int64_t> preferredScreenNumber) const {
    // The preferred grid is tried first; the loop then searches every grid, the preferred one
    // included.
    if (preferredScreenNumber)
        if (auto g = grid(*preferredScreenNumber))
            if (auto s = g->space(identifier)) return s;
    for (auto& g : screenGridArray_)
        if (auto s = g->space(identifier)) return s;
    return nullptr;
}

void ScreenGridController::clearIsOccupied(CollapsedWindow& forWindow) {
    auto& record = *forWindow.axData();
    // Any other tkAction returns at once without touching a space.
    if (record.tkAction() != 1 && record.tkAction() != 4) return;

    const kit::Rect frame = record.axFrameRect();
    std::shared_ptr<ScreenGrid> screenGrid;
    // The screen holding the frame's (minX, maxY) point only sets which grid is searched first.
    if (auto s = tuckaway::screen(kit::Point{frame.minX(), frame.maxY()})) screenGrid = grid(screenNumber(*s));

    // The space is looked up in every grid: a thumbnail that moved to
    // another screen, or whose real window's corner is on no screen, still
    // gives back its cell.
    auto space = this->space(record.spaceIdentifier(),
                             screenGrid ? std::optional<std::int64_t>(screenGrid->screenNo()) : std::nullopt);
    if (!space) {
        if (!screenGrid) {
            TKLOG(LogCategory::application, LogType::error, "screen, grid or dict is nil");
        } else {
            TKLOG(LogCategory::application, LogType::error, "No space for identifier " + record.spaceIdentifier());
        }
        return;
    }

    // freeCell ignores the call unless this record took that cell here, so a stale cellIndex from
    // a replaced space changes nothing.
    space->freeCell(record.cellIndex(), record);
    // The local shared_ptr keeps the space alive while erase reads its identifier and drops the
    // grid's reference.
    if (space->occupancyCount() == 0)
        if (auto owner = space->grid()) owner->spacesDict().erase(space->identifier());
}

void ScreenGridController::rebuildScreenGrids() {
    auto old = std::move(screenGridArray_);
    // A moved-from vector is valid but not guaranteed empty, so it is cleared before refilling.
    screenGridArray_.clear();
    for (auto& screen : currentScreens()) {
        auto g = ScreenGrid::create(screen);
        // Drops the space create() added; its destructor releases the identifier it drew.
        g->spacesDict().clear();
        screenGridArray_.push_back(g);
    }
    for (auto& g : screenGridArray_) {
        std::shared_ptr<ScreenGrid> previous;
        for (auto& o : old)
            if (o->screenNo() == g->screenNo()) {
                previous = o;
                break;
            }
        if (!previous) continue;
        // Each carried-over identifier gets a new, empty space built from the current settings;
        // cells held in the old spaces are not carried over, and those spaces are released with
        // `old`.
        for (auto& [identifier, oldSpace] : previous->spacesDict()) {
            auto space = ScreenSpace::create(g);
            space->setIdentifier(identifier);
            g->spacesDict()[identifier] = space;
        }
    }
}

void ScreenGridController::reset() {
    screenGridArray_.clear();
    for (auto& screen : currentScreens()) screenGridArray_.push_back(ScreenGrid::create(screen));
}

}  // namespace tuckaway
