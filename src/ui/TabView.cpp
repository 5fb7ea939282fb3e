/*
 * A control that shows one of several items, each with a label, an identifier, an optional symbol
 * and an optional content view, only the selected item's view being visible. Two styles share the
 * item list: tabs drawn as a centred row straddling the top of a bordered panel, and a toolbar
 * band with icon tiles laid out by an optional list of identifiers and flexible spaces. Every
 * change of selection goes through selectItemAtIndex, which ends any editing in the shown view,
 * asks shouldSelect, calls willSelect and didSelect, and shows the new view. contentRect and
 * tabRect give the geometry used for laying out views, drawing and hit testing. A click selects a
 * tab only when the button goes down and up inside the same tab.
 */
#include "ui/TabView.h"

#include "ui/Window.h"

namespace kit {

namespace {
// Height of a tab in the tabs style; half of it sits above the content panel.
constexpr double kTabHeight = 22;
// Horizontal space added on each side of a tab's label.
constexpr double kTabPadding = 14;
}  // namespace

TabView::TabView(Rect frame) : Control(frame) {}

void TabView::addItem(TabViewItem item) {
    if (item.view) {
        // The view starts hidden; showSelected reveals it once its item is selected.
        item.view->setFrame(contentRect());
        item.view->setAutoresizingMask(viewWidthSizable | viewHeightSizable);
        item.view->setHidden(true);
        addSubview(item.view);
    }
    items_.push_back(std::move(item));
    // The first item added is selected; if shouldSelect refuses, selected_ stays -1 and the next
    // addItem tries again.
    if (selected_ < 0) selectItemAtIndex(0);
    setNeedsDisplay(true);
}

void TabView::removeItemAtIndex(std::size_t index) {
    if (index >= items_.size()) return;
    if (items_[index].view) items_[index].view->removeFromSuperview();
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    // The selection is reset before selecting the new first item, so selectItemAtIndex does not
    // return early on a matching index and leave that item's view hidden.
    if (selected_ == static_cast<int>(index)) {
        selected_ = -1;
        if (!items_.empty()) selectItemAtIndex(0);
    } else if (selected_ > static_cast<int>(index)) {
        // Items after the removed one shift down by one, so the selection index follows its item.
        --selected_;
    }
    setNeedsDisplay(true);
}

bool TabView::setItemView(std::size_t index, std::shared_ptr<View> view) {
    if (index >= items_.size()) return false;
    auto& item = items_[index];
    if (item.view) item.view->removeFromSuperview();
    item.view = std::move(view);
    if (item.view) {
        item.view->setFrame(contentRect());
        item.view->setAutoresizingMask(viewWidthSizable | viewHeightSizable);
        addSubview(item.view);
    }
    // Rechecks visibility so the new view is shown only when its item is selected.
    showSelected();
    return true;
}

bool TabView::setItemLabel(std::size_t index, std::string label) {
    if (index >= items_.size()) return false;
    items_[index].label = std::move(label);
    setNeedsDisplay(true);
    return true;
}

int TabView::indexOfItemWithIdentifier(std::string_view identifier) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].identifier == identifier) return static_cast<int>(i);
    // -1 when no item has that identifier; an empty identifier matches items added without one.
    return -1;
}

const TabViewItem* TabView::selectedItem() const {
    return selected_ < 0 ? nullptr : &items_[static_cast<std::size_t>(selected_)];
}

bool TabView::selectItemAtIndex(int index) {
    if (index < 0 || index >= static_cast<int>(items_.size())) return false;
    // Selecting the current item succeeds without calling any callback.
    if (index == selected_) return true;
    // Keeps the tab view alive while the callbacks run, in case one of them drops the last
    // reference.
    auto keep = shared_from_this();
    // A copy, so the callbacks get a stable item even if they change items_.
    TabViewItem item = items_[static_cast<std::size_t>(index)];
    // The item on show is left only once the editing in it has ended.
    if (const auto* shown = selectedItem(); shown && shown->view)
        if (auto w = window())
            if (auto responder = w->firstResponder(); responder && responder->isDescendantOf(*shown->view))
                if (!w->makeFirstResponder(nullptr)) return false;
    // shouldSelect may veto; willSelect then runs before selected_ changes and didSelect after the
    // new view is shown.
    if (shouldSelect && !shouldSelect(*this, item)) return false;
    if (willSelect) willSelect(*this, item);
    selected_ = index;
    showSelected();
    if (didSelect) didSelect(*this, item);
    return true;
}

bool TabView::selectItemWithIdentifier(std::string_view identifier) {
    // An unknown identifier gives -1, which selectItemAtIndex rejects with false.
    return selectItemAtIndex(indexOfItemWithIdentifier(identifier));
}

void TabView::showSelected() {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (items_[i].view) items_[i].view->setHidden(static_cast<int>(i) != selected_);
    setNeedsDisplay(true);
}

Rect TabView::contentRect() const {
    Rect b = bounds();
    if (style_ == TabViewStyle::toolbar) {
        // Below the band, with a margin at the sides and the bottom.
        constexpr double side = 13, bottom = 8;
        // The content sits below the toolbar band, 13 in from each side and 8 up from the bottom;
        // sizes never go negative.
        return {b.minX() + side, b.minY() + bottom, std::max(0.0, b.width() - 2 * side),
                std::max(0.0, b.height() - kToolbarHeight - bottom)};
    }
    // For bounds of 300 by 200 at the origin this gives {1, 1, 298, 187}: the panel top at 188
    // crosses the middle of the tab row, which spans 178 to 200.
    return {b.minX() + 1, b.minY() + 1, std::max(0.0, b.width() - 2), std::max(0.0, b.height() - kTabHeight / 2 - 2)};
}

Rect TabView::tabRect(std::size_t index) const {
    if (style_ == TabViewStyle::toolbar) return toolbarItemRect(index);
    double total = 0;
    std::vector<double> widths;
    for (const auto& i : items_) {
        // Each tab is its label's width plus the padding on both sides, so the row's width depends
        // on the font.
        widths.push_back(font().widthOfText(i.label) + 2 * kTabPadding);
        total += widths.back();
    }
    Rect b = bounds();
    // The row is centred: two tabs of 68 and 88 in bounds 300 wide start at 150 - 78 = 72, the
    // second at 140.
    double x = b.midX() - total / 2;
    for (std::size_t i = 0; i < index && i < widths.size(); ++i) x += widths[i];
    // An index past the last item gives an empty rect.
    if (index >= widths.size()) return {};
    return {x, b.maxY() - kTabHeight, widths[index], kTabHeight};
}

std::string TabView::title() const {
    auto item = selectedItem();
    return item ? item->label : std::string();
}

Dictionary TabView::describe() const {
    Dictionary d = Control::describe();
    d["selectedIndex"] = selected_;
    if (auto item = selectedItem()) d["selectedIdentifier"] = item->identifier;
    Array tabs;
    for (const auto& i : items_) {
        Dictionary tab;
        tab["identifier"] = i.identifier;
        tab["label"] = i.label;
        tabs.emplace_back(std::move(tab));
    }
    d["items"] = std::move(tabs);
    return d;
}

Value TabView::bindingValue(std::string_view binding) const {
    if (binding == "selectedIndex") return Value(selected_);
    if (binding == "selectedIdentifier") {
        auto item = selectedItem();
        return item ? Value(item->identifier) : Value();
    }
    return Control::bindingValue(binding);
}

void TabView::setBindingValue(std::string_view binding, const Value& value) {
    if (binding == "selectedIndex") {
        // A value that does not convert to an integer leaves the selection as it is.
        if (auto i = value.toInteger()) selectItemAtIndex(static_cast<int>(*i));
    } else if (binding == "selectedIdentifier") {
        if (auto s = value.asString()) selectItemWithIdentifier(*s);
    } else {
        Control::setBindingValue(binding, value);
    }
}

void TabView::configure(const Dictionary& p) {
    Control::configure(p);
    // Any style string other than "toolbar" means tabs.
    if (auto style = stringIn(p, "style")) setStyle(*style == "toolbar" ? TabViewStyle::toolbar : TabViewStyle::tabs);
    if (auto a = arrayIn(p, "items"))
        for (const auto& v : *a)
            if (auto d = v.asDictionary()) {
                auto id = stringIn(*d, "identifier");
                auto label = stringIn(*d, "label");
                auto symbol = stringIn(*d, "symbol");
                auto view = std::make_shared<View>(contentRect());
                // Each configured item gets its own empty content view; a missing label falls back
                // to the identifier, and both default to empty.
                addItem({id ? *id : "", label ? *label : (id ? *id : ""), view, symbol ? *symbol : ""});
            }
}

// Item views are framed again because contentRect depends on the bounds.
void TabView::frameSizeChanged(Size) { layOutItemViews(); }

void TabView::setStyle(TabViewStyle style) {
    if (style == style_) return;
    style_ = style;
    // The content rect differs between styles, so the views are framed again.
    layOutItemViews();
    setNeedsDisplay(true);
}

void TabView::setToolbarLayout(std::vector<std::string> identifiers) {
    toolbarLayout_ = std::move(identifiers);
    // Only the drawing changes: the content rect does not depend on the layout.
    setNeedsDisplay(true);
}

void TabView::layOutItemViews() {
    for (auto& i : items_)
        if (i.view) i.view->setFrame(contentRect());
}

Rect TabView::toolbarItemRect(std::size_t index) const {
    if (index >= items_.size()) return {};
    constexpr double minWidth = 64, padding = 10;
    // Every toolbar item is at least 64 wide, or its label plus 10 on each side if wider.
    auto widthOf = [&](std::size_t i) { return std::max(minWidth, font().widthOfText(items_[i].label) + 2 * padding); };
    // The layout: the given one, or the items alone.
    std::vector<int> order;  // item index, or -1 for a flexible space
    if (toolbarLayout_.empty()) {
        for (std::size_t i = 0; i < items_.size(); ++i) order.push_back(int(i));
    } else {
        for (const auto& id : toolbarLayout_) {
            // Identifiers that match no item are skipped; a flexible space is recorded as -1.
            if (id == kToolbarFlexibleSpaceItemIdentifier) order.push_back(-1);
            else if (int i = indexOfItemWithIdentifier(id); i >= 0) order.push_back(i);
        }
    }
    double used = 0;
    int spaces = 0;
    for (int o : order) {
        if (o < 0) ++spaces;
        else used += widthOf(std::size_t(o));
    }
    Rect b = bounds();
    // free is what the items leave of the width, shared among the flexible spaces or split evenly
    // on both sides.
    const double free = std::max(0.0, b.width() - used);
    // Without a flexible space the items sit together in the middle.
    double x = b.minX() + (spaces == 0 ? free / 2 : 0);
    // In a width of 400 with items 64 and 80 wide and no spaces, x starts at 128; with the layout
    // space, a, space, b each space is 128, so a sits at 128 and b at 320.
    const double space = spaces == 0 ? 0 : free / spaces;
    for (int o : order) {
        if (o < 0) {
            x += space;
            continue;
        }
        const double w = widthOf(std::size_t(o));
        // The item fills the band's height less 3 at the top and bottom.
        if (std::size_t(o) == index) return {x, b.maxY() - kToolbarHeight + 3, w, kToolbarHeight - 6};
        x += w;
    }
    return {};  // an item the layout leaves out
}

void TabView::drawToolbar(GraphicsContext& g) {
    Rect b = bounds();
    Rect band{b.minX(), b.maxY() - kToolbarHeight, b.width(), kToolbarHeight};
    g.saveGraphicsState();
    g.setFillColor(Color(0.955, 0.955, 0.955));
    g.fillRect(band);
    g.setFillColor(Color(0, 0, 0, 0.14));
    g.fillRect({band.minX(), band.minY(), band.width(), 1});
    const Font labelFont = Font::systemFont(11);
    const Font symbolFont = Font::systemFont(17);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        Rect r = toolbarItemRect(i);
        // Items left out of the toolbar layout get an empty rect and are not drawn.
        if (r.width() <= 0) continue;
        const bool selected = static_cast<int>(i) == selected_;
        // The selected item gets a stronger tint than one merely pressed.
        if (selected || static_cast<int>(i) == pressed_) {
            g.setFillColor(selected ? Color(0, 0, 0, 0.09) : Color(0, 0, 0, 0.05));
            g.fillRoundedRect(r, 6, 6);
        }
        constexpr double tile = 26;
        Rect icon{r.midX() - tile / 2, r.maxY() - tile - 5, tile, tile};
        g.setFillColor(selected ? ControlStyle::accent() : Color(0.52, 0.53, 0.56));
        g.fillRoundedRect(icon, 6, 6);
        // An item without a symbol shows its label's first char in the tile.
        const std::string symbol = items_[i].symbol.empty() ? items_[i].label.substr(0, 1) : items_[i].symbol;
        ControlStyle::drawLine(g, symbol, icon, symbolFont, Color::white(), TextAlignment::center);
        Rect label{r.minX(), r.minY() + 3, r.width(), 16};
        ControlStyle::drawLine(g, items_[i].label, label, labelFont,
                               selected ? ControlStyle::accent() : textColor(), TextAlignment::center);
    }
    g.restoreGraphicsState();
}

void TabView::draw(GraphicsContext& g, const Rect&) {
    if (style_ == TabViewStyle::toolbar) {
        drawToolbar(g);
        return;
    }
    Rect panel = contentRect();
    g.saveGraphicsState();
    g.setFillColor(Color(0, 0, 0, 0.035));
    // The panel is drawn half a point outside the content rect so its one-point stroke falls on
    // whole pixels around the item view.
    g.fillRoundedRect(panel.insetBy(-0.5, -0.5), 6, 6);
    g.setStrokeColor(Color(0, 0, 0, 0.12));
    g.setLineWidth(1);
    g.strokeRoundedRect(panel.insetBy(-0.5, -0.5), 6, 6);
    if (items_.empty()) {
        g.restoreGraphicsState();
        return;
    }
    // The bezel spans from the first tab's left edge to the last tab's right edge.
    Rect first = tabRect(0), last = tabRect(items_.size() - 1);
    Rect row{first.minX(), first.minY(), last.maxX() - first.minX(), first.height()};
    ControlStyle::drawBezel(g, row, false, isEnabled(), 6);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        Rect r = tabRect(i);
        bool selected = static_cast<int>(i) == selected_;
        if (selected || static_cast<int>(i) == pressed_) {
            g.setFillColor(selected ? ControlStyle::accent() : Color(0, 0, 0, 0.1));
            g.fillRoundedRect(r.insetBy(1.5, 1.5), 5, 5);
        } else if (i > 0 && static_cast<int>(i) - 1 != selected_) {
            g.setFillColor(Color(0, 0, 0, 0.15));
            g.fillRect({r.minX(), r.minY() + 5, 1, r.height() - 10});
        }
        ControlStyle::drawLine(g, items_[i].label, r, font(), selected ? Color::white() : textColor(),
                               TextAlignment::center);
    }
    g.restoreGraphicsState();
}

void TabView::mouseDown(const Event& event) {
    if (!isEnabled()) return;
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    pressed_ = -1;
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (tabRect(i).contains(p)) pressed_ = static_cast<int>(i);
    setNeedsDisplay(true);
}

void TabView::mouseUp(const Event& event) {
    int pressed = pressed_;
    pressed_ = -1;
    setNeedsDisplay(true);
    if (pressed < 0) return;
    Point p = convertPointFromView(event.locationInWindow(), nullptr);
    // Releasing outside the tab that was pressed cancels the click.
    if (!tabRect(static_cast<std::size_t>(pressed)).contains(p)) return;
    int before = selected_;
    // The bindings are told only when the selection really changed, not when it was vetoed or was
    // already this tab.
    if (selectItemAtIndex(pressed) && selected_ != before) userChanged({"selectedIndex", "selectedIdentifier"});
}

}  // namespace kit
