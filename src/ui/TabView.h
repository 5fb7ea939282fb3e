#pragma once
// A tab view: items (an identifier, a label and a view each), the tabs drawn
// as a segmented row centred at the top, and the selected item's view shown in
// the panel below. A click on a tab selects its item.
//
// In the toolbar style the tabs are a toolbar band across the top instead:
// each item an icon (its symbol, a short text, drawn in a rounded tile) over
// its label, laid out along a list of item identifiers in which every
// flexible space takes an equal share of the room the items leave; the
// selected item's view fills the area below the band. The delegate hooks run
// around a selection by the user or by code: shouldSelect may refuse it,
// willSelect and didSelect are told. Before any of them, the editing in the
// item on show ends: a first responder inside its view is asked to resign (a
// field commits its text), and when it refuses (a field whose text cannot be
// committed) the selection stays as it is.
//
// Bindings: "selectedIndex" (the selected item's index, -1 for none) and
// "selectedIdentifier"; a click calls userChangedBinding for both, then the
// action.
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ui/Control.h"

namespace kit {

struct TabViewItem {
    std::string identifier;
    std::string label;
    std::shared_ptr<View> view;
    std::string symbol;  // the toolbar style's icon
};

// In a toolbar layout: a space that takes an equal share of the free room.
inline constexpr const char* kToolbarFlexibleSpaceItemIdentifier = "NSToolbarFlexibleSpaceItem";

enum class TabViewStyle { tabs, toolbar };

class TabView : public Control {
public:
    explicit TabView(Rect frame = {});

    const std::vector<TabViewItem>& items() const { return items_; }
    // Adds an item; its view is sized to the content rect. The first item
    // added is selected.
    void addItem(TabViewItem item);
    void removeItemAtIndex(std::size_t index);
    // Replaces an item's view (sized to the content rect, shown when the
    // item is selected) or its label; false when out of range.
    bool setItemView(std::size_t index, std::shared_ptr<View> view);
    bool setItemLabel(std::size_t index, std::string label);
    int indexOfItemWithIdentifier(std::string_view identifier) const;
    int indexOfSelectedItem() const { return selected_; }
    const TabViewItem* selectedItem() const;
    // Select through the delegate hooks; false when refused or out of range.
    bool selectItemAtIndex(int index);
    bool selectItemWithIdentifier(std::string_view identifier);

    // The panel where the selected item's view shows, and a tab's rectangle,
    // in the tab view's coordinates.
    Rect contentRect() const;
    Rect tabRect(std::size_t index) const;

    // The style ("style": "tabs" or "toolbar" in a resource).
    TabViewStyle style() const { return style_; }
    void setStyle(TabViewStyle style);
    // The toolbar style's layout: item identifiers and flexible spaces, in
    // order; empty (the default) lays the items out side by side, centred.
    const std::vector<std::string>& toolbarLayout() const { return toolbarLayout_; }
    void setToolbarLayout(std::vector<std::string> identifiers);
    static constexpr double kToolbarHeight = 60;

    std::function<bool(TabView&, const TabViewItem&)> shouldSelect;
    std::function<void(TabView&, const TabViewItem&)> willSelect;
    std::function<void(TabView&, const TabViewItem&)> didSelect;

    std::string title() const override;
    std::string kind() const override { return "tabView"; }
    Dictionary describe() const override;
    Value bindingValue(std::string_view binding) const override;
    void setBindingValue(std::string_view binding, const Value& value) override;
    void configure(const Dictionary& properties) override;

    void draw(GraphicsContext& context, const Rect& dirtyRect) override;
    void mouseDown(const Event& event) override;
    void mouseUp(const Event& event) override;

protected:
    void frameSizeChanged(Size oldSize) override;

private:
    void showSelected();
    void drawToolbar(GraphicsContext& g);
    Rect toolbarItemRect(std::size_t index) const;
    void layOutItemViews();
    std::vector<TabViewItem> items_;
    std::vector<std::string> toolbarLayout_;
    TabViewStyle style_ = TabViewStyle::tabs;
    int selected_ = -1;
    int pressed_ = -1;
};

}  // namespace kit
