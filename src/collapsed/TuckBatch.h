#pragma once
// One tuck of many windows at once (every window of an application). While a
// batch is open, the questions each new thumbnail asks about the windows
// already on screen are answered from what the batch itself placed, instead
// of reading the whole window list again for every window:
//   - the thumbnail on the current space and this screen whose grid space a
//     new thumbnail shares: the last one this batch placed on that screen,
//     while it is still shown there;
//   - the front-most thumbnail holding a cell (where the cascade starts): the
//     last one this batch placed in that cell, while it is still shown and
//     holds it;
//   - the window id of a real window matched by its data (a snapshot of the
//     application's window list, model/UIElementUtils.h).
// Each new thumbnail of the batch is ordered in front of those before it,
// so (short of a window of a higher level in front of them all) these are
// the answers the full lists give; when the batch has none
// (its first thumbnail, or one closed meanwhile) the full lists are read.
// So a tuck of N windows takes time in step with N.
//
// Main thread only; batches nest (the inner one answers).

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "model/UIElementUtils.h"

namespace tuckaway {

class CollapsedWindow;

class TuckBatch {
public:
    explicit TuckBatch(pid_t pid);
    ~TuckBatch();
    TuckBatch(const TuckBatch&) = delete;
    TuckBatch& operator=(const TuckBatch&) = delete;

    static TuckBatch* current();

    // A thumbnail of the batch took a cell of a grid on that screen.
    void placed(const std::shared_ptr<CollapsedWindow>& thumbnail, std::int64_t screenNumber);
    // The last thumbnail the batch placed on the screen of `window`, still
    // shown there as a thumbnail; null when there is none.
    std::shared_ptr<CollapsedWindow> lastOnScreenOf(const CollapsedWindow& window) const;
    // The last thumbnail the batch placed in that cell, still shown and still
    // holding it; null when there is none.
    std::shared_ptr<CollapsedWindow> lastHolderOf(std::int64_t cellIndex) const;

private:
    WindowListSnapshot windowList_;
    std::unordered_map<std::int64_t, std::weak_ptr<CollapsedWindow>> byScreen_;
    std::unordered_map<std::int64_t, std::weak_ptr<CollapsedWindow>> byCell_;
    TuckBatch* previous_;
};

}  // namespace tuckaway
