#include "ui/PopUpButton.h"

#include <algorithm>

#include "kit/Path.h"
#include "platform/Shortcut.h"
#include "ui/Application.h"
#include "ui/Window.h"

namespace kit {

namespace {
constexpr double kItemHeight = 22;
constexpr double kSeparatorHeight = 11;
constexpr double kMenuPadding = 5;   // above the first item and below the last
constexpr double kArrowWidth = 22;   // the arrows' part at the right end
constexpr std::int32_t kPopUpMenuLevel = 101;
}  // namespace

// The list of a pop-up button in its menu window: items top to bottom.
class PopUpMenuView : public View {
public:
    PopUpMenuView(Rect frame, std::weak_ptr<PopUpButton> owner) : View(frame), owner_(std::move(owner)) {}

    static double heightOf(const MenuItem& item) { return item.isSeparatorItem() ? kSeparatorHeight : kItemHeight; }

    // The rect of item `index` in this view's coordinates.
    static Rect itemRect(const std::vector<std::shared_ptr<MenuItem>>& items, std::size_t index, Size size) {
        double top = size.height - kMenuPadding;
        for (std::size_t i = 0; i < items.size(); ++i) {
            double h = heightOf(*items[i]);
            if (i == index) return {0, top - h, size.width, h};
            top -= h;
        }
        return {};
    }

    void draw(GraphicsContext& g, const Rect&) override {
        auto owner = owner_.lock();
        if (!owner) return;
        Rect b = bounds();
        g.saveGraphicsState();
        g.setFillColor(Color::rgb255(250, 250, 250));
        g.fillRoundedRect(b.insetBy(0.5, 0.5), 6, 6);
        g.setStrokeColor(Color(0, 0, 0, 0.2));
        g.setLineWidth(1);
        g.strokeRoundedRect(b.insetBy(0.5, 0.5), 6, 6);
        const auto& items = owner->items();
        for (std::size_t i = 0; i < items.size(); ++i) {
            Rect r = itemRect(items, i, b.size);
            const auto& item = *items[i];
            if (item.isSeparatorItem()) {
                g.setFillColor(Color(0, 0, 0, 0.1));
                g.fillRect({r.minX() + 10, r.midY(), r.width() - 20, 1});
                continue;
            }
            bool hot = static_cast<int>(i) == hover_ && item.isEnabled();
            if (hot) {
                g.setFillColor(Color::selectedMenuItem());
                g.fillRoundedRect(r.insetBy(5, 0), 4, 4);
            }
            Color c = !item.isEnabled() ? Color(0, 0, 0, 0.25) : hot ? Color::white() : Color::label();
            if (static_cast<int>(i) == owner->indexOfSelectedItem())
                ControlStyle::drawLine(g, "\u2713", {r.minX() + 8, r.minY(), 14, r.height()}, owner->font(), c);
            ControlStyle::drawLine(g, item.title(), {r.minX() + 24, r.minY(), r.width() - 32, r.height()},
                                   owner->font(), c);
        }
        g.restoreGraphicsState();
    }

    int itemAt(Point p) const {
        auto owner = owner_.lock();
        if (!owner) return -1;
        const auto& items = owner->items();
        for (std::size_t i = 0; i < items.size(); ++i)
            if (itemRect(items, i, bounds().size).contains(p)) return static_cast<int>(i);
        return -1;
    }

    void mouseDown(const Event& e) override {
        hover_ = itemAt(convertPointFromView(e.locationInWindow(), nullptr));
        setNeedsDisplay(true);
    }
    void mouseDragged(const Event& e) override { mouseDown(e); }
    void mouseUp(const Event& e) override {
        auto owner = owner_.lock();
        int index = itemAt(convertPointFromView(e.locationInWindow(), nullptr));
        if (!owner) return;
        if (index < 0) return;
        const auto& item = owner->items()[static_cast<std::size_t>(index)];
        if (item->isSeparatorItem() || !item->isEnabled()) return;
        owner->chooseFromMenu(static_cast<std::size_t>(index));
    }
    bool mouseDownCanMoveWindow() const override { return false; }
    bool isOpaque() const override { return false; }

private:
    std::weak_ptr<PopUpButton> owner_;
    int hover_ = -1;
};

PopUpButton::PopUpButton(Rect frame) : Control(frame) {}

PopUpButton::~PopUpButton() {
    if (monitor_ && Application::shared().isStarted()) Application::shared().removeMonitor(monitor_);
    if (menuWindow_) menuWindow_->close();
}

std::shared_ptr<MenuItem> PopUpButton::addItem(std::string title, int tag) {
    auto item = std::make_shared<MenuItem>(std::move(title), "", nullptr);
    item->setTag(tag);
    items_.push_back(item);
    if (selected_ < 0) selected_ = static_cast<int>(items_.size()) - 1;
    setNeedsDisplay(true);
    return item;
}

void PopUpButton::addItems(const std::vector<std::string>& titles) {
    for (const auto& t : titles) addItem(t);
}

void PopUpButton::addSeparator() {
    items_.push_back(MenuItem::separatorItem());
    setNeedsDisplay(true);
}

void PopUpButton::insertItem(std::shared_ptr<MenuItem> item, std::size_t index) {
    if (!item) return;
    index = std::min(index, items_.size());
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(index), std::move(item));
    if (selected_ >= static_cast<int>(index)) ++selected_;
    if (selected_ < 0 && !items_[index]->isSeparatorItem()) selected_ = static_cast<int>(index);
    setNeedsDisplay(true);
}

void PopUpButton::removeItemAtIndex(std::size_t index) {
    if (index >= items_.size()) return;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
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
    if (index < 0 || index >= static_cast<int>(items_.size()) || items_[static_cast<std::size_t>(index)]->isSeparatorItem())
        index = -1;
    selected_ = index;
    setNeedsDisplay(true);
}

bool PopUpButton::selectItemWithTitle(std::string_view title) {
    int i = indexOfItemWithTitle(title);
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
            items.push_back(Value("-"));
            continue;
        }
        Dictionary item{{"title", i->title()}, {"enabled", i->isEnabled()}};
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
        selectItemAtIndex(static_cast<int>(value.toInteger().value_or(-1)));
    } else if (binding == "selectedTag") {
        if (auto t = value.toInteger()) selectItemWithTag(static_cast<int>(*t));
        else selectItemAtIndex(-1);
    } else if (binding == "selectedObject" || binding == "value" || binding == "selectedValue") {
        if (auto s = value.asString()) selectItemWithTitle(*s);
        else selectItemAtIndex(-1);
    } else if (binding == "content" || binding == "contentValues") {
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
                auto item = addItem(t ? *t : "", static_cast<int>(integerIn(*d, "tag").value_or(0)));
                if (auto e = boolIn(*d, "enabled")) item->setEnabled(*e);
            }
        }
    }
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
    ControlStyle::drawLine(g, titleOfSelectedItem(), {b.minX() + 9, b.minY(), b.width() - kArrowWidth - 12, b.height()},
                           font(), textColor());
}

void PopUpButton::mouseDown(const Event&) {
    if (!isEnabled()) return;
    if (isMenuOpen()) {
        closeMenu();
        return;
    }
    openMenu();
}

std::optional<Rect> PopUpButton::rectOfItemInMenuWindow(std::size_t index) const {
    if (!menuWindow_ || index >= items_.size()) return std::nullopt;
    return PopUpMenuView::itemRect(items_, index, menuWindow_->frame().size);
}

void PopUpButton::openMenu() {
    auto w = window();
    if (!w || items_.empty()) return;
    double height = 2 * kMenuPadding;
    for (const auto& i : items_) height += PopUpMenuView::heightOf(*i);
    double width = std::max(frame().width() + 12, 80.0);
    for (const auto& i : items_) width = std::max(width, font().widthOfText(i->title()) + 48);
    // The selected item lies over the button.
    Rect inWindow = convertRectToView(bounds(), nullptr);
    Point globalOrigin{w->frame().minX() + inWindow.minX(), w->frame().minY() + inWindow.minY()};
    double selectedTop = kMenuPadding;
    for (int i = 0; i < selected_ && i < static_cast<int>(items_.size()); ++i)
        selectedTop += PopUpMenuView::heightOf(*items_[static_cast<std::size_t>(i)]);
    double itemMid = selectedTop + kItemHeight / 2;
    Rect frame{globalOrigin.x - 6, globalOrigin.y + inWindow.height() / 2 + itemMid - height, width, height};
    if (auto screen = w->screen()) {
        const Rect& v = screen->visibleFrame;
        frame.origin.y = std::clamp(frame.minY(), v.minY(), std::max(v.minY(), v.maxY() - height));
        frame.origin.x = std::clamp(frame.minX(), v.minX(), std::max(v.minX(), v.maxX() - width));
    }
    auto menu = std::make_shared<Window>(frame, windowStyleBorderless);
    menu->setLevel(kPopUpMenuLevel);
    menu->setOpaque(false);
    menu->setBackgroundColor(Color::clear());
    menu->setHasShadow(true);
    menu->setExcludedFromWindowsMenu(true);
    menu->setTitle("");
    auto weak = std::weak_ptr<PopUpButton>(std::static_pointer_cast<PopUpButton>(shared_from_this()));
    menu->setContentView(std::make_shared<PopUpMenuView>(Rect{0, 0, width, height}, weak));
    menuWindow_ = menu;
    menu->orderFront();
    // A press outside the list, or Escape, closes it.
    using platform::EventType;
    auto mask = platform::eventMaskBit(EventType::leftMouseDown) | platform::eventMaskBit(EventType::rightMouseDown) |
                platform::eventMaskBit(EventType::keyDown);
    monitor_ = Application::shared().addLocalMonitor(mask, [weak](const Event& e) -> std::optional<Event> {
        auto self = weak.lock();
        if (!self || !self->menuWindow_) return e;
        if (e.type() == EventType::keyDown) {
            if (e.keyCode() == platform::KeyCode::escape) {
                self->closeMenu();
                return std::nullopt;
            }
            return e;
        }
        if (e.window() != self->menuWindow_) {
            self->closeMenu();
            // The press that closed the list does not reach the button again.
            auto hitWindow = e.window();
            if (hitWindow && hitWindow == self->window()) {
                auto hit = hitWindow->frameView()->hitTest(e.locationInWindow());
                if (hit.get() == self.get()) return std::nullopt;
            }
        }
        return e;
    });
    setNeedsDisplay(true);
}

void PopUpButton::closeMenu() {
    if (monitor_) Application::shared().removeMonitor(monitor_);
    monitor_ = 0;
    auto menu = std::move(menuWindow_);
    menuWindow_.reset();
    if (menu) menu->close();
    setNeedsDisplay(true);
}

void PopUpButton::chooseFromMenu(std::size_t index) {
    auto keep = shared_from_this();
    closeMenu();
    int before = selected_;
    selectItemAtIndex(static_cast<int>(index));
    (void)before;
    userChanged({"selectedIndex", "selectedTag", "selectedObject", "value"});
}

}  // namespace kit
