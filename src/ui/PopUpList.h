#pragma once
// The list that a pop-up opens: a borderless window of its own above normal
// windows (level 101) listing items top to bottom, the selected one (ticked)
// lying over the part that opened it. A click on an enabled item chooses it
// and closes the list; a press anywhere else, or Escape, closes it without a
// choice. A press on the part that opened it closes the list and goes no
// further (so that it does not open again at once). The item under the
// pointer is highlighted; Up and Down move the highlight over the enabled
// items, Return chooses the highlighted one.
//
// The list stays inside the visible frame of its screen (kit::MenuScroller):
// one taller than that frame scrolls, with an arrow at each edge where items
// are hidden. The pointer resting on an arrow scrolls it (a step every
// kit::MenuScroller::kScrollInterval seconds), and so does the wheel; the
// keys keep the highlighted item in sight.
//
// Like every menu of ours it closes when we stop being the active
// application, another application comes forward or the application
// switcher shows (Application::closeOpenMenus), and when what it popped up
// over goes: its window closes or leaves the screen, the part that opened it
// leaves the window, or its screen is detached (ui/MenuAnchor.h).
//
// Used by PopUpButton and by the pop-up cells of TableView.
//
// Main thread only.

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "kit/Font.h"
#include "kit/Geometry.h"
#include "kit/MenuScroller.h"
#include "kit/RunLoop.h"
#include "ui/MenuAnchor.h"
#include "ui/MenuItem.h"

namespace kit {

class View;
class Window;

class PopUpList : public std::enable_shared_from_this<PopUpList> {
public:
    using Chosen = std::function<void(std::size_t index)>;
    using Closed = std::function<void()>;

    // Opens the list over `anchor` (global bottom-left coordinates) of
    // `anchorWindow`, the part of `anchorView` (when given) that opened it.
    // `chosen` is told the index of a chosen item after the list has closed;
    // `closed` is told whenever the list closes.
    static std::shared_ptr<PopUpList> open(std::vector<std::shared_ptr<MenuItem>> items, int selected, Font font,
                                           Rect anchor, const std::shared_ptr<Window>& anchorWindow, Chosen chosen,
                                           Closed closed, View* anchorView = nullptr);
    ~PopUpList();
    PopUpList(const PopUpList&) = delete;
    PopUpList& operator=(const PopUpList&) = delete;

    bool isOpen() const { return window_ != nullptr; }
    void close();
    // Closes every open list without a choice (Application::closeOpenMenus:
    // when our turn as the active application ends, the switcher shows, or we end).
    static void closeOpenLists();
    // Closes without a choice every open list whose window, view or screen
    // has gone (SystemMenus::closeMenusOverWhatWent).
    static void closeListsOverWhatWent();
    // The lists open now (read only: nothing closes).
    static std::vector<std::shared_ptr<PopUpList>> currentlyOpen();
    // What the list popped up over.
    const MenuAnchor& poppedUpOver() const { return over_; }
    std::shared_ptr<Window> window() const { return window_; }
    // An item's rectangle in the list window's coordinates (outside the
    // window, or under an arrow, while it is scrolled out of sight).
    std::optional<Rect> rectOfItem(std::size_t index) const;
    // Whether the whole item shows between the arrows.
    bool isItemInSight(std::size_t index) const;
    // The arrow at the top (up) or the bottom of the list in the window's
    // coordinates; none while it does not show.
    std::optional<Rect> arrowRect(bool up) const;
    // The highlighted item (-1: none).
    int highlightedIndex() const { return highlighted_; }
    // How far the list is scrolled (0: its top shows).
    double scrollOffset() const { return scroller_.offset(); }
    double maxScrollOffset() const { return scroller_.maxOffset(); }

    const std::vector<std::shared_ptr<MenuItem>>& items() const { return items_; }
    int selectedIndex() const { return selected_; }
    const Font& font() const { return font_; }

private:
    PopUpList() = default;
    friend class PopUpListView;
    void choose(std::size_t index);
    // Global bottom-left rectangles and points from and to the scroller's
    // top-left coordinates, and to the window's.
    Rect toWindow(const Rect& topLeft) const;
    Point toTopLeft(Point inWindow) const;
    // The pointer moved to this point of the window (none: it left the
    // list): the item under it is highlighted; resting on an arrow scrolls.
    void pointerMoved(std::optional<Point> inWindow);
    void scrollStep();
    void moveHighlight(int step);
    void setHighlighted(int index);
    void shown();  // redraws after a change of highlight or scroll

    std::vector<std::shared_ptr<MenuItem>> items_;
    int selected_ = -1;
    int highlighted_ = -1;
    Font font_;
    MenuScroller scroller_;
    Rect screenFrame_;  // what the flips between the coordinate systems turn about
    std::optional<Point> pointer_;  // top-left, while over the list
    std::shared_ptr<Timer> scrollTimer_;
    std::shared_ptr<Window> window_;
    std::weak_ptr<Window> anchorWindow_;
    Rect anchor_;
    MenuAnchor over_;  // what the list popped up over
    Chosen chosen_;
    Closed closed_;
    std::uint64_t monitor_ = 0;
};

}  // namespace kit
