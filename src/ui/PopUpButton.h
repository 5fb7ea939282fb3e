#pragma once
// A pop-up button: a list of items (MenuItems: title, tag, enabled state,
// separators, represented object) and the selected one, shown in a bezel with
// the up-and-down arrows. A click opens the list (PopUpList) in a window of
// its own on screen, the selected item over the button; a click on an enabled item
// selects it, closes the list, and the button calls userChangedBinding for
// "selectedIndex", "selectedTag", "selectedObject" and "value", then runs its
// action. A click anywhere else, or Escape, closes the list unchanged.
//
// Items are enabled by hand (no automatic validation): a disabled item shows
// grey and cannot be chosen.
//
// Bindings: "content"/"contentValues" (an array of titles: the items, the
// selection kept by title when it is still there), "selectedIndex" (-1 for
// none), "selectedTag", "selectedObject"/"value" (the selected title), and
// Control's enabled bindings.
//
// Main thread only.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/Control.h"
#include "ui/MenuItem.h"
#include "ui/PopUpList.h"

namespace kit {

class Window;

class PopUpButton : public Control {
public:
    explicit PopUpButton(Rect frame = {});
    ~PopUpButton() override;

    // Items.
    const std::vector<std::shared_ptr<MenuItem>>& items() const { return items_; }
    std::shared_ptr<MenuItem> addItem(std::string title, int tag = 0);
    void addItems(const std::vector<std::string>& titles);
    void addSeparator();
    void insertItem(std::shared_ptr<MenuItem> item, std::size_t index);
    void removeItemAtIndex(std::size_t index);
    void removeAllItems();
    std::size_t numberOfItems() const { return items_.size(); }
    std::shared_ptr<MenuItem> itemAtIndex(std::size_t index) const;
    std::shared_ptr<MenuItem> itemWithTitle(std::string_view title) const;
    int indexOfItemWithTitle(std::string_view title) const;
    int indexOfItemWithTag(int tag) const;
    std::vector<std::string> itemTitles() const;

    // Selection (-1: none).
    int indexOfSelectedItem() const { return selected_; }
    std::shared_ptr<MenuItem> selectedItem() const;
    std::string titleOfSelectedItem() const;
    void selectItemAtIndex(int index);
    bool selectItemWithTitle(std::string_view title);
    bool selectItemWithTag(int tag);

    // The open list, while it shows; its item rectangles in the list window's
    // coordinates (for scripts: where a person clicks an item).
    std::shared_ptr<Window> menuWindow() const;
    std::shared_ptr<PopUpList> popUpList() const { return list_; }
    std::optional<Rect> rectOfItemInMenuWindow(std::size_t index) const;
    bool isMenuOpen() const { return list_ && list_->isOpen(); }
    void closeMenu();

    std::string title() const override { return titleOfSelectedItem(); }
    std::string kind() const override { return "popUp"; }
    Dictionary describe() const override;
    Value bindingValue(std::string_view binding) const override;
    void setBindingValue(std::string_view binding, const Value& value) override;
    void configure(const Dictionary& properties) override;

    void draw(GraphicsContext& context, const Rect& dirtyRect) override;
    void mouseDown(const Event& event) override;

private:
    void openMenu();
    void chooseFromMenu(std::size_t index);

    std::vector<std::shared_ptr<MenuItem>> items_;
    int selected_ = -1;
    std::shared_ptr<PopUpList> list_;
};

}  // namespace kit
