/*
 * Opens the list in a borderless window and keeps it working until it closes. open measures the
 * items, lets a MenuScroller place the selected item over the anchor, builds the window with a
 * PopUpListView as its content, and installs a local event monitor for keys and for presses
 * outside the list. The view and the monitor reach the list only through weak pointers, and the
 * openLists registry, also weak, lets the static calls close lists in bulk. The scroller works in
 * top-left coordinates and the windows in bottom-left ones; toWindow and toTopLeft convert between
 * them by flipping about screenFrame_.
 */
#include "ui/PopUpList.h"

#include <algorithm>

#include "platform/Shortcut.h"
#include "ui/Application.h"
#include "ui/Control.h"
#include "ui/TrackingArea.h"
#include "ui/Window.h"

namespace kit {

namespace {
constexpr double kItemHeight = 22;
constexpr double kSeparatorHeight = 11;
constexpr double kListPadding = 5;  // above the first item and below the last
constexpr std::int32_t kPopUpMenuLevel = 101;
constexpr std::uint16_t kEnterKey = 76;  // the keypad's Enter

// These heights go to MenuScroller in item order, so scroller index i always means items_[i].
double heightOf(const MenuItem& item) { return item.isSeparatorItem() ? kSeparatorHeight : kItemHeight; }

// Only selectable items can be chosen, by mouseUp or Return, or reached by moveHighlight; the
// pointer may still highlight a separator or a disabled item.
bool selectable(const MenuItem& item) { return !item.isSeparatorItem() && item.isEnabled(); }

// The lists that are open now.
std::vector<std::weak_ptr<PopUpList>>& openLists() {
    // Allocated and never deleted, so the registry is never destroyed, even while static objects
    // are torn down.
    static auto* lists = new std::vector<std::weak_ptr<PopUpList>>;
    return *lists;
}
}  // namespace

// The items, drawn and clicked.
class PopUpListView : public View {
public:
    // Held weakly because the list owns the window and the window owns this view; a strong pointer
    // here would make a cycle. Every handler does nothing once the list has gone.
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
        // The arrows of a list that scrolls, pointing the way hidden items lie.
        // (The window's y grows upwards: the top arrow points to its maxY.)
        for (const bool up : {true, false})
            if (auto strip = list->arrowRect(up)) {
                g.setFillColor(Color::label());
                g.fill(MenuScroller::arrowShape(*strip, !up));
            }
        // The items between the arrows, those out of sight skipped.
        const Rect shown = list->toWindow(list->scroller_.itemsRect());
        // Clipping to the strip between the arrows keeps a partly hidden item from drawing over an
        // arrow.
        g.clipToRect(shown);
        const auto& items = list->items();
        for (std::size_t i = 0; i < items.size(); ++i) {
            Rect r = list->toWindow(list->scroller_.itemRect(i));
            if (!r.intersects(shown)) continue;
            const auto& item = *items[i];
            if (item.isSeparatorItem()) {
                g.setFillColor(Color(0, 0, 0, 0.1));
                g.fillRect({r.minX() + 10, r.midY(), r.width() - 20, 1});
                continue;
            }
            // A disabled item under the pointer may be highlighted, but it gets no highlight fill.
            bool hot = static_cast<int>(i) == list->highlightedIndex() && item.isEnabled();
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

    int itemAt(Point inWindow) const {
        auto list = list_.lock();
        if (!list) return -1;
        // Returns -1 for the padding, the arrows and anything outside the items.
        auto index = list->scroller_.itemAt(list->toTopLeft(inWindow));
        return index ? static_cast<int>(*index) : -1;
    }
    void mouseDown(const Event& e) override {
        // A press and a drag only move the highlight; the choice waits for mouseUp, so a drag
        // across the list follows the pointer.
        if (auto list = list_.lock()) list->setHighlighted(itemAt(e.locationInWindow()));
    }
    void mouseDragged(const Event& e) override { mouseDown(e); }
    void mouseUp(const Event& e) override {
        auto list = list_.lock();
        int index = itemAt(e.locationInWindow());
        if (!list || index < 0) return;
        // A release on a separator or a disabled item leaves the list open.
        if (!selectable(*list->items()[static_cast<std::size_t>(index)])) return;
        list->choose(static_cast<std::size_t>(index));
    }
    void mouseEntered(const Event& e) override { mouseMoved(e); }
    void mouseMoved(const Event& e) override {
        if (auto list = list_.lock()) list->pointerMoved(e.locationInWindow());
    }
    void mouseExited(const Event&) override {
        if (auto list = list_.lock()) list->pointerMoved(std::nullopt);
    }
    // The wheel's lines as data1 when the event carries them (positive: up);
    // else three.
    void scrollWheel(const Event& e) override {
        auto list = list_.lock();
        if (!list) return;
        // Positive lines scroll up, so the offset shrinks: data1 = 2 gives scrollBy(-44). The view
        // redraws only when scrollBy reports that the list moved.
        const double lines = e.data1() != 0 ? double(e.data1()) : 3;
        if (list->scroller_.scrollBy(-lines * kItemHeight)) list->shown();
    }
    // Keeps a press on the borderless window from being taken as a drag of the window.
    bool mouseDownCanMoveWindow() const override { return false; }

private:
    std::weak_ptr<PopUpList> list_;
};

std::shared_ptr<PopUpList> PopUpList::open(std::vector<std::shared_ptr<MenuItem>> items, int selected, Font font,
                                           Rect anchor, const std::shared_ptr<Window>& anchorWindow, Chosen chosen,
                                           Closed closed, View* anchorView) {
    // The constructor is private, so make_shared cannot be used here.
    std::shared_ptr<PopUpList> list(new PopUpList());
    list->items_ = std::move(items);
    list->selected_ = selected;
    list->font_ = font;
    list->anchor_ = anchor;
    list->anchorWindow_ = anchorWindow;
    list->over_ = MenuAnchor(anchorView, anchorWindow, {anchor.midX(), anchor.midY()});
    list->chosen_ = std::move(chosen);
    list->closed_ = std::move(closed);
    // With no items no window is made and no monitor is installed, so isOpen is false, close does
    // nothing and closed is never called.
    if (list->items_.empty()) return list;

    std::vector<double> heights;
    for (const auto& i : list->items_) heights.push_back(heightOf(*i));
    // Width example: an anchor 100 wide gives max(112, 80) = 112; a title 150 wide widens that to
    // 198 (48 leaves room for the tick column and the margins).
    double width = std::max(anchor.width() + 12, 80.0);
    for (const auto& i : list->items_) width = std::max(width, font.widthOfText(i->title()) + 48);
    list->scroller_ = MenuScroller(heights, kListPadding, width);
    // The selected item lies over the anchor, inside the visible frame of
    // the anchor's screen (the scroller counts from the top).
    Rect visible;
    if (anchorWindow)
        if (auto screen = anchorWindow->screen()) {
            list->screenFrame_ = screen->frame;
            visible = flipRect(screen->visibleFrame, list->screenFrame_);
        }
    // Any selection outside 1..size-1, including -1 and 0, puts item 0 over the anchor.
    const std::size_t over = selected > 0 && std::size_t(selected) < heights.size() ? std::size_t(selected) : 0;
    const Rect anchorTopLeft = flipRect(anchor, list->screenFrame_);
    // Centres the item on the anchor: with the anchor's middle at top-left y 300 and an item 22
    // high, the item starts at 289.
    list->scroller_.placeItemAt(over, {anchor.minX() - 6, anchorTopLeft.midY() - heights[over] / 2}, visible);
    // The scroller's top-left frame is flipped back to global bottom-left for the window.
    const Rect frame = flipRect(list->scroller_.frame(), list->screenFrame_);

    auto window = std::make_shared<Window>(frame, windowStyleBorderless);
    window->setLevel(kPopUpMenuLevel);
    window->setOpaque(false);
    window->setBackgroundColor(Color::clear());
    window->setHasShadow(true);
    window->setExcludedFromWindowsMenu(true);
    std::weak_ptr<PopUpList> weak = list;
    auto view = std::make_shared<PopUpListView>(Rect{0, 0, frame.width(), frame.height()}, weak);
    // The empty rectangle together with inVisibleRect makes the area follow the view's visible
    // rectangle.
    view->addTrackingArea(std::make_shared<TrackingArea>(
        Rect{}, TrackingArea::mouseEnteredAndExited | TrackingArea::mouseMoved | TrackingArea::activeAlways |
                    TrackingArea::inVisibleRect));
    window->setContentView(view);
    list->window_ = window;
    window->orderFront();
    openLists().push_back(list);

    using platform::EventType;
    // Only presses and keys pass through the monitor; pointer motion reaches the list through the
    // tracking area.
    auto mask = platform::eventMaskBit(EventType::leftMouseDown) | platform::eventMaskBit(EventType::rightMouseDown) |
                platform::eventMaskBit(EventType::keyDown);
    // The monitor captures the list weakly, so the application's monitor does not keep the list
    // alive.
    list->monitor_ = Application::shared().addLocalMonitor(mask, [weak](const Event& e) -> std::optional<Event> {
        auto self = weak.lock();
        // Once the list has closed, events pass on untouched.
        if (!self || !self->window_) return e;
        if (e.type() == EventType::keyDown) {
            switch (e.keyCode()) {
                case platform::KeyCode::escape: self->close(); break;
                case platform::KeyCode::upArrow: self->moveHighlight(-1); break;
                case platform::KeyCode::downArrow: self->moveHighlight(1); break;
                case platform::KeyCode::returnKey:
                case kEnterKey:
                    if (self->highlighted_ >= 0 && selectable(*self->items_[std::size_t(self->highlighted_)]))
                        self->choose(std::size_t(self->highlighted_));
                    break;
                // Keys the list does not handle go on to the application; handled keys are
                // swallowed.
                default: return e;
            }
            return std::nullopt;
        }
        // Presses inside the list window go on to its view.
        if (e.window() == self->window_) return e;
        self->close();
        // The press on the part that opened the list ends here.
        if (auto anchorWindow = self->anchorWindow_.lock(); anchorWindow && e.window() == anchorWindow) {
            Point global = e.location();
            // anchor_ and the event location are both in global bottom-left coordinates.
            if (self->anchor_.contains(global)) return std::nullopt;
        }
        return e;
    });
    return list;
}

PopUpList::~PopUpList() {
    if (scrollTimer_) scrollTimer_->invalidate();
    // Without a started application the monitor is not removed. The destructor does not call
    // close, so closed_ is not called from here.
    if (monitor_ && Application::shared().isStarted()) Application::shared().removeMonitor(monitor_);
    if (window_) window_->close();
}

void PopUpList::closeOpenLists() {
    // The registry is emptied first, so each close's erase_if runs on an empty vector instead of
    // the one being iterated.
    for (auto& weak : std::exchange(openLists(), {}))
        if (auto list = weak.lock()) list->close();
}

std::vector<std::shared_ptr<PopUpList>> PopUpList::currentlyOpen() {
    std::vector<std::shared_ptr<PopUpList>> lists;
    for (auto& weak : openLists())
        if (auto list = weak.lock(); list && list->isOpen()) lists.push_back(std::move(list));
    return lists;
}

void PopUpList::closeListsOverWhatWent() {
    // Iterates over a copy because close erases entries from openLists.
    for (auto& weak : std::vector<std::weak_ptr<PopUpList>>(openLists()))
        if (auto list = weak.lock(); list && list->over_.hasGone()) list->close();
}

void PopUpList::close() {
    if (!window_) return;
    // Holds this until close returns, in case the registry change or closed_ drops the last owner.
    auto keep = shared_from_this();
    std::erase_if(openLists(), [this](const std::weak_ptr<PopUpList>& w) {
        auto list = w.lock();
        // Also prunes entries whose list has already gone.
        return !list || list.get() == this;
    });
    if (scrollTimer_) scrollTimer_->invalidate();
    scrollTimer_.reset();
    if (monitor_) Application::shared().removeMonitor(monitor_);
    monitor_ = 0;
    auto window = std::move(window_);
    // window_ is cleared before the window closes, so isOpen is false and a close reached again
    // from inside returns at once.
    window_.reset();
    window->close();
    // closed_ runs last, once timer, monitor and window are gone.
    if (closed_) closed_();
}

Rect PopUpList::toWindow(const Rect& topLeft) const {
    const Rect global = flipRect(topLeft, screenFrame_);
    const Rect frame = flipRect(scroller_.frame(), screenFrame_);
    // Flips to global coordinates, then subtracts the window's origin to get window coordinates.
    return global.offsetBy(-frame.minX(), -frame.minY());
}

Point PopUpList::toTopLeft(Point inWindow) const {
    const Rect frame = flipRect(scroller_.frame(), screenFrame_);
    // The inverse of toWindow: window point to global, then flipped to top-left.
    return flipPoint({frame.minX() + inWindow.x, frame.minY() + inWindow.y}, screenFrame_);
}

std::optional<Rect> PopUpList::rectOfItem(std::size_t index) const {
    // None while the list is closed or the index is past the end.
    if (!window_ || index >= items_.size()) return std::nullopt;
    return toWindow(scroller_.itemRect(index));
}

bool PopUpList::isItemInSight(std::size_t index) const { return window_ && scroller_.isItemInSight(index); }

std::optional<Rect> PopUpList::arrowRect(bool up) const {
    const Rect strip = up ? scroller_.upArrowRect() : scroller_.downArrowRect();
    if (!window_ || strip.isEmpty()) return std::nullopt;
    return toWindow(strip);
}

void PopUpList::shown() {
    if (window_ && window_->contentView()) window_->contentView()->setNeedsDisplay(true);
}

void PopUpList::setHighlighted(int index) {
    // An unchanged highlight causes no redraw.
    if (index == highlighted_) return;
    highlighted_ = index;
    shown();
}

void PopUpList::pointerMoved(std::optional<Point> inWindow) {
    pointer_ = inWindow ? std::optional<Point>(toTopLeft(*inWindow)) : std::nullopt;
    if (!pointer_) {
        setHighlighted(-1);
        return;
    }
    auto index = scroller_.itemAt(*pointer_);
    setHighlighted(index ? static_cast<int>(*index) : -1);
    // Starts at most one timer, and only while the pointer rests on an arrow.
    if (scrollTimer_ || scroller_.arrowAt(*pointer_) == MenuScroller::Arrow::none) return;
    std::weak_ptr<PopUpList> weak = weak_from_this();
    scrollTimer_ = RunLoop::main().scheduleTimer(MenuScroller::kScrollInterval, true, [weak](Timer&) {
        if (auto self = weak.lock()) self->scrollStep();
    });
}

// A step while the pointer rests on an arrow; the timer ends when it rests
// there no more, or the arrow has gone (then the pointer is over an item).
void PopUpList::scrollStep() {
    const bool stepped = pointer_ && scroller_.scrollStep(scroller_.arrowAt(*pointer_));
    if (stepped) shown();
    if (!stepped || !pointer_ || scroller_.arrowAt(*pointer_) == MenuScroller::Arrow::none) {
        if (scrollTimer_) scrollTimer_->invalidate();
        scrollTimer_.reset();
        // pointer_ is turned back into window coordinates and fed to pointerMoved. The highlight
        // then matches the item now under the pointer, and a new timer starts if the pointer lies
        // on an arrow again.
        if (pointer_) pointerMoved(toWindow(Rect(*pointer_, Size())).origin);
    }
}

// From the highlighted item to the next enabled one that way (none past
// the ends); with none highlighted, the selected item first.
void PopUpList::moveHighlight(int step) {
    const int n = static_cast<int>(items_.size());
    // Examples: with none highlighted and selected 3, Down starts at 3 itself, not 4. With none
    // highlighted and no valid selection, Down starts at 0 and Up at n-1. With item 2 highlighted,
    // Up starts at 1.
    int i = highlighted_ >= 0 ? highlighted_ + step : selected_ >= 0 && selected_ < n ? selected_ : step > 0 ? 0 : n - 1;
    // If no selectable item lies that way, the loop ends and the highlight stays where it was.
    for (; i >= 0 && i < n; i += step) {
        if (!selectable(*items_[std::size_t(i)])) continue;
        setHighlighted(i);
        // The highlighted item comes into sight.
        scroller_.scrollToShow(std::size_t(i));
        shown();
        return;
    }
}

void PopUpList::choose(std::size_t index) {
    // Keeps this alive through close, which may drop the last outside owner.
    auto keep = shared_from_this();
    auto chosen = chosen_;
    close();
    // chosen is called after close has finished, so closed_ always runs before it.
    if (chosen) chosen(index);
}

}  // namespace kit
