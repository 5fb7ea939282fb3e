#pragma once
// The list that a pop-up opens: a borderless window of its own above normal
// windows (level 101) listing items top to bottom, the selected one (ticked)
// lying over the part that opened it. A click on an enabled item chooses it
// and closes the list; a press anywhere else, or Escape, closes it without a
// choice. A press on the part that opened it closes the list and goes no
// further (so that it does not open again at once).
//
// Like every menu of ours it closes when we stop being the active
// application (Application::closeOpenMenus).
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
#include "ui/MenuItem.h"

namespace kit {

class Window;

class PopUpList : public std::enable_shared_from_this<PopUpList> {
public:
    using Chosen = std::function<void(std::size_t index)>;
    using Closed = std::function<void()>;

    // Opens the list over `anchor` (global bottom-left coordinates) of
    // `anchorWindow`. `chosen` is told the index of a chosen item after the
    // list has closed; `closed` is told whenever the list closes.
    static std::shared_ptr<PopUpList> open(std::vector<std::shared_ptr<MenuItem>> items, int selected, Font font,
                                           Rect anchor, const std::shared_ptr<Window>& anchorWindow, Chosen chosen,
                                           Closed closed);
    ~PopUpList();
    PopUpList(const PopUpList&) = delete;
    PopUpList& operator=(const PopUpList&) = delete;

    bool isOpen() const { return window_ != nullptr; }
    void close();
    // Closes every open list without a choice (Application::closeOpenMenus:
    // when we stop being the active application, or end).
    static void closeOpenLists();
    std::shared_ptr<Window> window() const { return window_; }
    // An item's rectangle in the list window's coordinates.
    std::optional<Rect> rectOfItem(std::size_t index) const;

    const std::vector<std::shared_ptr<MenuItem>>& items() const { return items_; }
    int selectedIndex() const { return selected_; }
    const Font& font() const { return font_; }

private:
    PopUpList() = default;
    friend class PopUpListView;
    void choose(std::size_t index);

    std::vector<std::shared_ptr<MenuItem>> items_;
    int selected_ = -1;
    Font font_;
    std::shared_ptr<Window> window_;
    std::weak_ptr<Window> anchorWindow_;
    Rect anchor_;
    Chosen chosen_;
    Closed closed_;
    std::uint64_t monitor_ = 0;
};

}  // namespace kit
