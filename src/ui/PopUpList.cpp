#include "ui/PopUpList.h"

#include <algorithm>

#include "platform/Shortcut.h"
#include "ui/Application.h"
#include "ui/Control.h"
#include "ui/Window.h"

namespace kit {

namespace {
constexpr double kItemHeight = 22;
constexpr double kSeparatorHeight = 11;
constexpr double kListPadding = 5;  // above the first item and below the last
constexpr std::int32_t kPopUpMenuLevel = 101;

double heightOf(const MenuItem& item) { return item.isSeparatorItem() ? kSeparatorHeight : kItemHeight; }

// The lists that are open now.
std::vector<std::weak_ptr<PopUpList>>& openLists() {
    static auto* lists = new std::vector<std::weak_ptr<PopUpList>>;
    return *lists;
}

Rect itemRect(const std::vector<std::shared_ptr<MenuItem>>& items, std::size_t index, Size size) {
    double top = size.height - kListPadding;
    for (std::size_t i = 0; i < items.size(); ++i) {
        double h = heightOf(*items[i]);
        if (i == index) return {0, top - h, size.width, h};
        top -= h;
    }
    return {};
}
}  // namespace

// The items, drawn and clicked.
class PopUpListView : public View {
public:
    PopUpListView(Rect frame, std::weak_ptr<PopUpList> list) : View(frame), list_(std::move(list)) {}

    void draw(GraphicsContext& g, const Rect&) override {
        auto list = list_.lock();
        if (!list) return;
        Rect b = bounds();
        g.saveGraphicsState();
        g.setFillColor(Color::rgb255(250, 250, 250));
        g.fillRoundedRect(b.insetBy(0.5, 0.5), 6, 6);
        g.setStrokeColor(Color(0, 0, 0, 0.2));
        g.setLineWidth(1);
        g.strokeRoundedRect(b.insetBy(0.5, 0.5), 6, 6);
        const auto& items = list->items();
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
            if (static_cast<int>(i) == list->selectedIndex())
                ControlStyle::drawLine(g, "\u2713", {r.minX() + 8, r.minY(), 14, r.height()}, list->font(), c);
            ControlStyle::drawLine(g, item.title(), {r.minX() + 24, r.minY(), r.width() - 32, r.height()},
                                   list->font(), c);
        }
        g.restoreGraphicsState();
    }

    int itemAt(Point p) const {
        auto list = list_.lock();
        if (!list) return -1;
        for (std::size_t i = 0; i < list->items().size(); ++i)
            if (itemRect(list->items(), i, bounds().size).contains(p)) return static_cast<int>(i);
        return -1;
    }
    void mouseDown(const Event& e) override {
        hover_ = itemAt(convertPointFromView(e.locationInWindow(), nullptr));
        setNeedsDisplay(true);
    }
    void mouseDragged(const Event& e) override { mouseDown(e); }
    void mouseUp(const Event& e) override {
        auto list = list_.lock();
        int index = itemAt(convertPointFromView(e.locationInWindow(), nullptr));
        if (!list || index < 0) return;
        const auto& item = list->items()[static_cast<std::size_t>(index)];
        if (item->isSeparatorItem() || !item->isEnabled()) return;
        list->choose(static_cast<std::size_t>(index));
    }
    bool mouseDownCanMoveWindow() const override { return false; }

private:
    std::weak_ptr<PopUpList> list_;
    int hover_ = -1;
};

std::shared_ptr<PopUpList> PopUpList::open(std::vector<std::shared_ptr<MenuItem>> items, int selected, Font font,
                                           Rect anchor, const std::shared_ptr<Window>& anchorWindow, Chosen chosen,
                                           Closed closed) {
    std::shared_ptr<PopUpList> list(new PopUpList());
    list->items_ = std::move(items);
    list->selected_ = selected;
    list->font_ = font;
    list->anchor_ = anchor;
    list->anchorWindow_ = anchorWindow;
    list->chosen_ = std::move(chosen);
    list->closed_ = std::move(closed);
    if (list->items_.empty()) return list;

    double height = 2 * kListPadding;
    for (const auto& i : list->items_) height += heightOf(*i);
    double width = std::max(anchor.width() + 12, 80.0);
    for (const auto& i : list->items_) width = std::max(width, font.widthOfText(i->title()) + 48);
    // The selected item lies over the anchor.
    double selectedTop = kListPadding;
    for (int i = 0; i < selected && i < static_cast<int>(list->items_.size()); ++i)
        selectedTop += heightOf(*list->items_[static_cast<std::size_t>(i)]);
    double itemMid = selectedTop + kItemHeight / 2;
    Rect frame{anchor.minX() - 6, anchor.midY() + itemMid - height, width, height};
    if (anchorWindow)
        if (auto screen = anchorWindow->screen()) {
            const Rect& v = screen->visibleFrame;
            frame.origin.y = std::clamp(frame.minY(), v.minY(), std::max(v.minY(), v.maxY() - height));
            frame.origin.x = std::clamp(frame.minX(), v.minX(), std::max(v.minX(), v.maxX() - width));
        }
    auto window = std::make_shared<Window>(frame, windowStyleBorderless);
    window->setLevel(kPopUpMenuLevel);
    window->setOpaque(false);
    window->setBackgroundColor(Color::clear());
    window->setHasShadow(true);
    window->setExcludedFromWindowsMenu(true);
    std::weak_ptr<PopUpList> weak = list;
    window->setContentView(std::make_shared<PopUpListView>(Rect{0, 0, width, height}, weak));
    list->window_ = window;
    window->orderFront();
    openLists().push_back(list);

    using platform::EventType;
    auto mask = platform::eventMaskBit(EventType::leftMouseDown) | platform::eventMaskBit(EventType::rightMouseDown) |
                platform::eventMaskBit(EventType::keyDown);
    list->monitor_ = Application::shared().addLocalMonitor(mask, [weak](const Event& e) -> std::optional<Event> {
        auto self = weak.lock();
        if (!self || !self->window_) return e;
        if (e.type() == EventType::keyDown) {
            if (e.keyCode() != platform::KeyCode::escape) return e;
            self->close();
            return std::nullopt;
        }
        if (e.window() == self->window_) return e;
        self->close();
        // The press on the part that opened the list ends here.
        if (auto anchorWindow = self->anchorWindow_.lock(); anchorWindow && e.window() == anchorWindow) {
            Point global = e.location();
            if (self->anchor_.contains(global)) return std::nullopt;
        }
        return e;
    });
    return list;
}

PopUpList::~PopUpList() {
    if (monitor_ && Application::shared().isStarted()) Application::shared().removeMonitor(monitor_);
    if (window_) window_->close();
}

void PopUpList::closeOpenLists() {
    for (auto& weak : std::exchange(openLists(), {}))
        if (auto list = weak.lock()) list->close();
}

void PopUpList::close() {
    if (!window_) return;
    auto keep = shared_from_this();
    std::erase_if(openLists(), [this](const std::weak_ptr<PopUpList>& w) {
        auto list = w.lock();
        return !list || list.get() == this;
    });
    if (monitor_) Application::shared().removeMonitor(monitor_);
    monitor_ = 0;
    auto window = std::move(window_);
    window_.reset();
    window->close();
    if (closed_) closed_();
}

std::optional<Rect> PopUpList::rectOfItem(std::size_t index) const {
    if (!window_ || index >= items_.size()) return std::nullopt;
    return itemRect(items_, index, window_->frame().size);
}

void PopUpList::choose(std::size_t index) {
    auto keep = shared_from_this();
    auto chosen = chosen_;
    close();
    if (chosen) chosen(index);
}

}  // namespace kit
