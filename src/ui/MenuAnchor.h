#pragma once
// What an open menu of ours popped up over, and where it shows: a view of one
// of our windows (a contextual menu, a title's path menu, the list of a
// pop-up button or of a table's pop-up cell) on one screen. The menu lasts
// no longer than that: it closes without a choice once
// - the window closes, or leaves the screen however it leaves (ordered out,
//   minimised, away with its application, left behind on another space);
// - the view leaves the window (taken out of it, moved into another, or let
//   go of);
// - the screen it shows on is detached.
// SystemMenus::closeMenusOverWhatWent() asks every anchored menu; it runs
// when one of our windows leaves the screen or closes, when a view leaves
// its superview, when the screens change and when the space changes.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <optional>

#include "kit/Geometry.h"

namespace kit {

class View;
class Window;

class MenuAnchor {
public:
    MenuAnchor() = default;
    // Over `view` in `window` (no view: over the window itself), the menu
    // showing on the screen that holds `location` (global bottom-left).
    MenuAnchor(View* view, const std::shared_ptr<Window>& window, Point location);

    std::shared_ptr<View> view() const { return view_.lock(); }
    std::shared_ptr<Window> window() const { return window_.lock(); }

    // Whether what the menu popped up over, or the screen it shows on, has
    // gone. A window that did not show when the menu opened counts as gone
    // only once it closes.
    bool hasGone() const;

private:
    std::weak_ptr<Window> window_;
    std::weak_ptr<View> view_;
    bool hasWindow_ = false;
    bool hasView_ = false;
    bool windowShowed_ = false;
    std::optional<std::int64_t> screen_;  // its number
};

}  // namespace kit
