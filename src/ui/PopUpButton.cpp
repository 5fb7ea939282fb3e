/*
 * A pop-up button that keeps its own item list and the index of the selected item (-1 for none),
 * and opens a PopUpList window over itself to choose from. The item methods keep selected_ on the
 * same item as the list shifts, and selectItemAtIndex never selects a separator. A choice comes
 * back through chooseFromMenu, which selects the item and reports the change. Bindings and
 * configure dictionaries read and write the same items and selection.
 */
#include "ui/PopUpButton.h"

#include <algorithm>

#include "ui/Window.h"

namespace kit {

namespace {
constexpr double kArrowWidth = 22;  // the arrows' part at the right end
}  // namespace

PopUpButton::PopUpButton(Rect frame) : Control(frame) {}

PopUpButton::~PopUpButton() = default;

std::shared_ptr<Window> PopUpButton::menuWindow() const { return list_ ? list_->window() : nullptr; }

std::shared_ptr<MenuItem> PopUpButton::addItem(std::string title, int tag) {
    auto item = std::make_shared<MenuItem>(std::move(title), "", nullptr);
    item->setTag(tag);
    items_.push_back(item);
    // Whenever nothing is selected, the item just added becomes the selection, so the first
    // addItem on a fresh button selects index 0.
    if (selected_ < 0) selected_ = static_cast<int>(items_.size()) - 1;
    setNeedsDisplay(true);
    return item;
}

void PopUpButton::addItems(const std::vector<std::string>& titles) {
    for (const auto& t : titles) addItem(t);
}

void PopUpButton::addSeparator() {
    // Unlike addItem, this never changes the selection.
    items_.push_back(MenuItem::separatorItem());
    setNeedsDisplay(true);
}

void PopUpButton::insertItem(std::shared_ptr<MenuItem> item, std::size_t index) {
    if (!item) return;
    // An index past the end appends.
    index = std::min(index, items_.size());
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
    // This keeps the same item selected: with selected_ 2, an insert at 1 makes it 3, while an
    // insert at 3 leaves it at 2.
    if (selected_ >= static_cast<int>(index)) ++selected_;
    // With nothing selected, the inserted item becomes the selection unless it is a separator.
    if (selected_ < 0 && !items_[index]->isSeparatorItem()) selected_ = static_cast<int>(index);
    setNeedsDisplay(true);
}

void PopUpButton::removeItemAtIndex(std::size_t index) {
    if (index >= items_.size()) return;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
    // Removing the selected item falls back to index 0, or to -1 when the list is now empty;
    // removing an item before it shifts selected_ down by one.
    if (selected_ == static_cast<int>(index)) selected_ = items_.empty() ? -1 : 0;
    else if (selected_ > static_cast<int>(index)) --selected_;
    setNeedsDisplay(true);
}

void PopUpButton::removeAllItems() {
    items_.clear();
    selected_ = -1;
    setNeedsDisplay(true);
}

std::shared_ptr<MenuItem> PopUpButton::itemAtIndex(std::size_t index) const {
    return index < items_.size() ? items_[index] : nullptr;
}

int PopUpButton::indexOfItemWithTitle(std::string_view title) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (!items_[i]->isSeparatorItem() && items_[i]->title() == title) return static_cast<int>(i);
    return -1;
}

std::shared_ptr<MenuItem> PopUpButton::itemWithTitle(std::string_view title) const {
    int i = indexOfItemWithTitle(title);
    return i < 0 ? nullptr : items_[static_cast<std::size_t>(i)];
}

int PopUpButton::indexOfItemWithTag(int tag) const {
    for (std::size_t i = 0; i < items_.size(); ++i)
        if (!items_[i]->isSeparatorItem() && items_[i]->tag() == tag) return static_cast<int>(i);
    return -1;
}

std::vector<std::string> PopUpButton::itemTitles() const {
    std::vector<std::string> titles;
    // Separators appear as empty strings so the indexes line up with items_.
    for (const auto& i : items_) titles.push_back(i->isSeparatorItem() ? std::string() : i->title());
    return titles;
}

std::shared_ptr<MenuItem> PopUpButton::selectedItem() const {
    return selected_ < 0 ? nullptr : itemAtIndex(static_cast<std::size_t>(selected_));
}

std::string PopUpButton::titleOfSelectedItem() const {
    auto item = selectedItem();
    return item ? item->title() : std::string();
}

void PopUpButton::selectItemAtIndex(int index) {
    // Out-of-range indexes and separators both clear the selection to -1 rather than being
    // ignored.
    if (index < 0 || index >= static_cast<int>(items_.size()) || items_[static_cast<std::size_t>(index)]->isSeparatorItem())
        index = -1;
    selected_ = index;
    setNeedsDisplay(true);
}

bool PopUpButton::selectItemWithTitle(std::string_view title) {
    int i = indexOfItemWithTitle(title);
    // When nothing matches, -1 is passed, so the selection is cleared as well as false being
    // answered.
    selectItemAtIndex(i);
    return i >= 0;
}

bool PopUpButton::selectItemWithTag(int tag) {
    int i = indexOfItemWithTag(tag);
    selectItemAtIndex(i);
    return i >= 0;
}

Dictionary PopUpButton::describe() const {
    Dictionary d = Control::describe();
    d["selectedIndex"] = selected_;
    d["value"] = titleOfSelectedItem();
    Array items;
    for (const auto& i : items_) {
        if (i->isSeparatorItem()) {
            // A separator is described as "-", the same token configure() reads as a separator.
            items.push_back(Value("-"));
            continue;
        }
        Dictionary item{{"title", i->title()}, {"enabled", i->isEnabled()}};
        // Tag 0 is the default and is left out.
        if (i->tag() != 0) item["tag"] = i->tag();
        items.push_back(std::move(item));
    }
    d["items"] = std::move(items);
    d["open"] = isMenuOpen();
    return d;
}

Value PopUpButton::bindingValue(std::string_view binding) const {
    if (binding == "selectedIndex") return Value(selected_);
    if (binding == "selectedTag") {
        auto item = selectedItem();
        return item ? Value(item->tag()) : Value();
    }
    if (binding == "selectedObject" || binding == "value" || binding == "selectedValue") {
        auto item = selectedItem();
        return item ? Value(item->title()) : Value();
    }
    if (binding == "content" || binding == "contentValues") {
        Array a;
        for (const auto& t : itemTitles()) a.push_back(Value(t));
        return Value(std::move(a));
    }
    return Control::bindingValue(binding);
}

void PopUpButton::setBindingValue(std::string_view binding, const Value& value) {
    if (binding == "selectedIndex") {
        // A value that is not an integer selects -1, which clears the selection.
        selectItemAtIndex(static_cast<int>(value.toInteger().value_or(-1)));
    } else if (binding == "selectedTag") {
        if (auto t = value.toInteger()) selectItemWithTag(static_cast<int>(*t));
        else selectItemAtIndex(-1);
    } else if (binding == "selectedObject" || binding == "value" || binding == "selectedValue") {
        if (auto s = value.asString()) selectItemWithTitle(*s);
        else selectItemAtIndex(-1);
    } else if (binding == "content" || binding == "contentValues") {
        // Replacing the content keeps the old selection by title when a new item has that title;
        // otherwise addItem leaves the first new item selected.
        std::string keep = titleOfSelectedItem();
        removeAllItems();
        if (auto a = value.asArray())
            for (const auto& v : *a) addItem(v.asString() ? *v.asString() : v.description());
        if (!keep.empty() && indexOfItemWithTitle(keep) >= 0) selectItemWithTitle(keep);
    } else {
        Control::setBindingValue(binding, value);
    }
}

void PopUpButton::configure(const Dictionary& p) {
    Control::configure(p);
    if (auto a = arrayIn(p, "items")) {
        removeAllItems();
        for (const auto& v : *a) {
            if (auto s = v.asString()) {
                if (*s == "-") addSeparator();
                else addItem(*s);
            } else if (auto d = v.asDictionary()) {
                auto t = stringIn(*d, "title");
                // A dictionary entry gives a title (empty when absent), a tag (0 when absent) and
                // an optional enabled flag.
                auto item = addItem(t ? *t : "", static_cast<int>(integerIn(*d, "tag").value_or(0)));
                if (auto e = boolIn(*d, "enabled")) item->setEnabled(*e);
            }
        }
    }
    // This is applied after the items so the index refers to the new list.
    if (auto i = integerIn(p, "selectedIndex")) selectItemAtIndex(static_cast<int>(*i));
}

void PopUpButton::draw(GraphicsContext& g, const Rect&) {
    Rect b = bounds();
    const bool enabled = isEnabled();
    ControlStyle::drawBezel(g, b, isMenuOpen(), enabled);
    // The arrows sit in a blue cap at the right end.
    Rect cap{b.maxX() - kArrowWidth + 2, b.minY() + 3, kArrowWidth - 5, b.height() - 6};
    g.saveGraphicsState();
    g.setFillColor(enabled ? ControlStyle::accent() : Color::rgb255(200, 200, 200));
    g.fillRoundedRect(cap, 4, 4);
    g.restoreGraphicsState();
    ControlStyle::drawPopUpArrows(g, cap, Color::white());
    // For a width of 100, the title spans x 9 to 75, left of the cap.
    ControlStyle::drawLine(g, titleOfSelectedItem(), {b.minX() + 9, b.minY(), b.width() - kArrowWidth - 12, b.height()},
                           font(), textColor());
}

void PopUpButton::mouseDown(const Event&) {
    if (!isEnabled()) return;
    // A click while the list is open closes it instead of opening it again.
    if (isMenuOpen()) {
        closeMenu();
        return;
    }
    openMenu();
}

std::optional<Rect> PopUpButton::rectOfItemInMenuWindow(std::size_t index) const {
    return list_ ? list_->rectOfItem(index) : std::nullopt;
}

void PopUpButton::openMenu() {
    auto w = window();
    if (!w || items_.empty()) return;
    Rect inWindow = convertRectToView(bounds(), nullptr);
    // The bounds are converted to window coordinates, then offset by the window frame's origin to
    // place the list in global coordinates.
    Rect global{w->frame().minX() + inWindow.minX(), w->frame().minY() + inWindow.minY(), inWindow.width(),
                inWindow.height()};
    // The callbacks hold the button weakly, so the open list does not keep it alive; once the
    // button is gone, a choice or redraw is ignored.
    auto weak = std::weak_ptr<PopUpButton>(std::static_pointer_cast<PopUpButton>(shared_from_this()));
    list_ = PopUpList::open(
        items_, selected_, font(), global, w,
        [weak](std::size_t index) {
            if (auto self = weak.lock()) self->chooseFromMenu(index);
        },
        [weak] {
            if (auto self = weak.lock()) self->setNeedsDisplay(true);
        },
        this);
    setNeedsDisplay(true);
}

void PopUpButton::closeMenu() {
    // list_ is empty before close() runs, so anything close() triggers already sees no open list.
    auto list = std::move(list_);
    list_.reset();
    if (list) list->close();
    setNeedsDisplay(true);
}

void PopUpButton::chooseFromMenu(std::size_t index) {
    // This holds the button for the rest of the call in case dropping list_ or the change
    // notification releases its other references.
    auto keep = shared_from_this();
    list_.reset();
    selectItemAtIndex(static_cast<int>(index));
    // Every selection binding is reported, since one choice moves the index, tag and title
    // together.
    userChanged({"selectedIndex", "selectedTag", "selectedObject", "value"});
}

}  // namespace kit
