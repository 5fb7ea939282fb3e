/*
 * Keeps a stack of open batches through a global pointer: each batch links to the one open before
 * it and puts it back when destroyed, so batches must close in the reverse order of opening.
 * Placed thumbnails are remembered by weak pointer under their screen number and under their cell
 * index. Each lookup checks again that the remembered window still lives, is shown as a thumbnail
 * and still matches.
 */
#include "collapsed/TuckBatch.h"

#include "collapsed/CollapsedWindow.h"
#include "model/AppUtilities.h"
#include "model/AxWindowData.h"

namespace tuckaway {

namespace {

TuckBatch* gBatch = nullptr;

bool shownThumbnail(const CollapsedWindow& cw) {
    return !cw.isGone() && cw.isVisible() && cw.axData()->tkAction() == 1;
}

}  // namespace

TuckBatch::TuckBatch(pid_t pid) : windowList_(pid), previous_(gBatch) { gBatch = this; }

TuckBatch::~TuckBatch() { gBatch = previous_; }

TuckBatch* TuckBatch::current() { return gBatch; }

void TuckBatch::placed(const std::shared_ptr<CollapsedWindow>& thumbnail, std::int64_t screenNumber) {
    if (!thumbnail) return;
    // A later placement on the same screen or cell replaces the earlier entry, so the newest one
    // wins.
    byScreen_[screenNumber] = thumbnail;
    byCell_[thumbnail->axData()->cellIndex()] = thumbnail;
}

std::shared_ptr<CollapsedWindow> TuckBatch::lastOnScreenOf(const CollapsedWindow& window) const {
    const auto mine = window.screen();
    if (!mine) return nullptr;
    auto found = byScreen_.find(mine->number);
    if (found == byScreen_.end()) return nullptr;
    auto cw = found->second.lock();
    if (!cw || cw.get() == &window || !shownThumbnail(*cw)) return nullptr;
    // Judged as the full list judges it: by the screen the window is on now.
    const auto theirs = cw->screen();
    if (!theirs || !(*theirs == *mine)) return nullptr;
    return cw;
}

std::shared_ptr<CollapsedWindow> TuckBatch::lastHolderOf(std::int64_t cellIndex) const {
    auto found = byCell_.find(cellIndex);
    if (found == byCell_.end()) return nullptr;
    auto cw = found->second.lock();
    if (!cw || !shownThumbnail(*cw) || cw->axData()->cellIndex() != cellIndex) return nullptr;
    return cw;
}

}  // namespace tuckaway
