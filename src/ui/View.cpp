/*
 * Implements the view tree: strong links from a view to its subviews and a weak link back to its
 * superview, frame changes that autoresize subviews, coordinate conversion between a view, its
 * superview and the window, drawing, hit testing, and default event handlers. A view reaches its
 * window by walking superview_ up to the root, whose rootWindow_ is set, and setNeedsDisplay marks
 * the window that way. Adding or removing a view asks SystemMenus to close menus over views that
 * went.
 */
#include "ui/View.h"

#include <algorithm>

#include "ui/Application.h"
#include "ui/Menu.h"
#include "ui/SystemMenus.h"
#include "ui/Window.h"

namespace kit {

View::View(Rect frame) : frame_(frame) {}

View::~View() = default;

// An unchanged frame returns at once. Subviews autoresize and frameSizeChanged runs only when the
// size differs; a pure move skips both but still redisplays. Subviews are resized before the hook
// runs.
void View::setFrame(const Rect& frame) {
    if (frame == frame_) return;
    Size oldSize = frame_.size;
    frame_ = frame;
    if (oldSize != frame.size) {
        if (autoresizesSubviews_) resizeSubviewsWithOldSize(oldSize);
        frameSizeChanged(oldSize);
    }
    setNeedsDisplay(true);
}

void View::setBoundsOrigin(Point origin) {
    if (origin == boundsOrigin_) return;
    boundsOrigin_ = origin;
    setNeedsDisplay(true);
}

void View::addSubview(const std::shared_ptr<View>& view) {
    addSubview(view, WindowOrdering::above, nullptr);
}

void View::addSubview(const std::shared_ptr<View>& view, WindowOrdering place,
                      const std::shared_ptr<View>& relativeTo) {
    // Null is ignored, and adding the view itself or an ancestor of this view would make the tree
    // a cycle.
    if (!view || view.get() == this || isDescendantOf(*view)) return;
    auto keep = view;  // removeFromSuperview may drop the last other hold
    // Detaching first lets a view re-added to its own superview move instead of being listed
    // twice; the insertion point is searched only after the old entry is gone.
    view->detachFromSuperview();
    auto it = subviews_.end();
    if (relativeTo) {
        it = std::find(subviews_.begin(), subviews_.end(), relativeTo);
        // Above a sibling means just after it; below means at its index. A sibling that is not
        // listed leaves the end, the top.
        if (it != subviews_.end() && place == WindowOrdering::above) ++it;
    } else if (place == WindowOrdering::below) {
        it = subviews_.begin();
    }
    // Order in subviews_ is stacking order: later entries draw over earlier ones and are
    // hit-tested first.
    subviews_.insert(it, view);
    view->superview_ = weak_from_this();
    view->setNeedsDisplay(true);
    // Moved into another window (or out of any), a view takes the menus
    // that popped up over it along.
    SystemMenus::shared().closeMenusOverWhatWent();
}

void View::removeFromSuperview() {
    if (!detachFromSuperview()) return;
    // A menu that popped up over this view or one inside it goes with it.
    SystemMenus::shared().closeMenusOverWhatWent();
}

bool View::detachFromSuperview() {
    auto parent = superview_.lock();
    if (!parent) return false;
    parent->setNeedsDisplay(true);
    // keep holds the view while it is erased from a list that may hold its last strong reference.
    auto keep = shared_from_this();
    auto& siblings = parent->subviews_;
    siblings.erase(std::remove(siblings.begin(), siblings.end(), keep), siblings.end());
    superview_.reset();
    return true;
}

bool View::isDescendantOf(const View& other) const {
    for (const View* v = this; v; v = v->superview_.lock().get())
        if (v == &other) return true;
    return false;
}

std::shared_ptr<Window> View::window() const {
    const View* v = this;
    // hold keeps each ancestor alive while its superview_ is read. The root's window comes back
    // only if set on the root and owned by a shared_ptr.
    std::shared_ptr<View> hold;
    while (true) {
        auto parent = v->superview_.lock();
        if (!parent) return v->rootWindow_ ? v->rootWindow_->weak_from_this().lock() : nullptr;
        hold = parent;
        v = hold.get();
    }
}

void View::resizeSubviewsWithOldSize(Size oldSize) {
    // A copy, so a subview that edits its siblings while resizing does not break the loop.
    for (auto& v : std::vector<std::shared_ptr<View>>(subviews_)) v->resizeWithOldSuperviewSize(oldSize);
}

void View::resizeWithOldSuperviewSize(Size oldSuperviewSize) {
    auto parent = superview_.lock();
    if (!parent || autoresizingMask_ == viewNotSizable) return;
    Size now = parent->frame().size;
    // The change is shared equally between the flexible parts of each axis.
    auto share = [](double delta, bool minFlexible, bool sizeFlexible, bool maxFlexible, double& origin,
                    double& size) {
        // Only origin and size move; the max margin gets what is left. Example: width grows by 30
        // with both margins and width flexible: each part 10, origin.x +10, width +10, right
        // margin +10.
        int parts = int(minFlexible) + int(sizeFlexible) + int(maxFlexible);
        if (parts == 0 || delta == 0) return;
        double each = delta / parts;
        if (minFlexible) origin += each;
        if (sizeFlexible) size += each;
    };
    Rect f = frame_;
    unsigned m = autoresizingMask_;
    share(now.width - oldSuperviewSize.width, m & viewMinXMargin, m & viewWidthSizable, m & viewMaxXMargin,
          f.origin.x, f.size.width);
    share(now.height - oldSuperviewSize.height, m & viewMinYMargin, m & viewHeightSizable, m & viewMaxYMargin,
          f.origin.y, f.size.height);
    // A shrinking superview can push the size below zero. setFrame then autoresizes this view's
    // own subviews.
    f.size.width = std::max(0.0, f.size.width);
    f.size.height = std::max(0.0, f.size.height);
    setFrame(f);
}

void View::setNeedsDisplay(bool needs) {
    // Clearing only resets this view's flag; only marking reaches the window.
    needsDisplay_ = needs;
    if (needs)
        if (auto w = window()) w->setViewsNeedDisplay(true);
}

void View::setHidden(bool hidden) {
    if (hidden_ == hidden) return;
    hidden_ = hidden;
    // The parent is marked because it draws the area the view leaves or takes.
    if (auto parent = superview_.lock()) parent->setNeedsDisplay(true);
    else setNeedsDisplay(true);
}

void View::draw(GraphicsContext&, const Rect&) {}

void View::drawHierarchy(GraphicsContext& g) {
    if (hidden_) return;
    g.saveGraphicsState();
    auto parent = superview_.lock();
    bool parentFlipped = parent ? parent->isFlipped() : false;
    // From superview coordinates to this view's: frame origin, a flip over the frame height when
    // flippedness differs from the parent's, then the bounds origin. A hidden view skips its whole
    // subtree.
    g.translate(frame_.origin.x, frame_.origin.y);
    if (isFlipped() != parentFlipped) g.flip(frame_.size.height);
    g.translate(-boundsOrigin_.x, -boundsOrigin_.y);
    Rect b = bounds();
    g.clipToRect(b);
    draw(g, b);
    needsDisplay_ = false;
    for (auto& v : std::vector<std::shared_ptr<View>>(subviews_)) v->drawHierarchy(g);
    g.restoreGraphicsState();
}

Point View::convertFromSuperview(Point p) const {
    auto parent = superview_.lock();
    bool parentFlipped = parent ? parent->isFlipped() : false;
    // Example: frame origin (10, 20), height 100, a flipped view in an unflipped parent: (15, 30)
    // becomes (5, 10), then (5, 90).
    Point local{p.x - frame_.origin.x, p.y - frame_.origin.y};
    if (isFlipped() != parentFlipped) local.y = frame_.size.height - local.y;
    return {local.x + boundsOrigin_.x, local.y + boundsOrigin_.y};
}

Point View::convertToSuperview(Point p) const {
    auto parent = superview_.lock();
    bool parentFlipped = parent ? parent->isFlipped() : false;
    Point local{p.x - boundsOrigin_.x, p.y - boundsOrigin_.y};
    if (isFlipped() != parentFlipped) local.y = frame_.size.height - local.y;
    return {local.x + frame_.origin.x, local.y + frame_.origin.y};
}

Point View::convertPointFromView(Point p, const View* from) const {
    // Up from `from` to the window, then down to this view.
    for (const View* v = from; v;) {
        p = v->convertToSuperview(p);
        auto parent = v->superview_.lock();
        v = parent.get();
    }
    std::vector<const View*> chain;
    std::shared_ptr<View> hold;
    // The chain runs from this view up to the root; converting back down applies each level's
    // convertFromSuperview, starting at the root.
    for (const View* v = this; v;) {
        chain.push_back(v);
        hold = v->superview_.lock();
        v = hold.get();
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) p = (*it)->convertFromSuperview(p);
    return p;
}

Point View::convertPointToView(Point p, const View* to) const {
    for (const View* v = this; v;) {
        p = v->convertToSuperview(p);
        auto parent = v->superview_.lock();
        v = parent.get();
    }
    if (!to) return p;
    return to->convertPointFromView(p, nullptr);
}

Rect View::convertRectFromView(const Rect& r, const View* from) const {
    Point a = convertPointFromView(r.origin, from);
    Point b = convertPointFromView({r.maxX(), r.maxY()}, from);
    // Both corners are converted and the rect rebuilt, as a flip swaps which corner is lower:
    // under a flip over height 100, y 10 height 20 gives y 70 height 20.
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

Rect View::convertRectToView(const Rect& r, const View* to) const {
    Point a = convertPointToView(r.origin, to);
    Point b = convertPointToView({r.maxX(), r.maxY()}, to);
    return {std::min(a.x, b.x), std::min(a.y, b.y), std::abs(b.x - a.x), std::abs(b.y - a.y)};
}

std::shared_ptr<View> View::hitTest(Point pointInSuperview) {
    if (hidden_) return nullptr;
    auto parent = superview_.lock();
    bool parentFlipped = parent ? parent->isFlipped() : false;
    // A miss on the frame ends the search for the whole subtree.
    if (!mouseInRect(pointInSuperview, frame_, parentFlipped)) return nullptr;
    Point local = convertFromSuperview(pointInSuperview);
    // Last-listed subviews are asked first; with none hit, the view itself answers.
    for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
        auto sub = *it;  // the view may change its subviews later; hold this one
        if (auto hit = sub->hitTest(local)) return hit;
    }
    return shared_from_this();
}

// Each default handler passes the event one step up; a view without superview drops it.
#define KIT_FORWARD_TO_SUPERVIEW(name)                           \
    void View::name(const Event& event) {                        \
        if (auto parent = superview_.lock()) parent->name(event); \
    }
KIT_FORWARD_TO_SUPERVIEW(mouseDown)
KIT_FORWARD_TO_SUPERVIEW(mouseUp)
KIT_FORWARD_TO_SUPERVIEW(mouseDragged)
KIT_FORWARD_TO_SUPERVIEW(rightMouseUp)
KIT_FORWARD_TO_SUPERVIEW(otherMouseDown)
KIT_FORWARD_TO_SUPERVIEW(otherMouseUp)
KIT_FORWARD_TO_SUPERVIEW(scrollWheel)
KIT_FORWARD_TO_SUPERVIEW(keyDown)
KIT_FORWARD_TO_SUPERVIEW(keyUp)
#undef KIT_FORWARD_TO_SUPERVIEW

void View::mouseMoved(const Event&) {}
// Moved, entered and exited events stop at the view and never reach the superview.
void View::mouseEntered(const Event&) {}
void View::mouseExited(const Event&) {}

void View::rightMouseDown(const Event& event) {
    // A view with a menu pops it up and the superview never sees the press; without one an
    // ancestor's menu may answer.
    if (auto m = menuForEvent(event)) {
        Menu::popUpContextMenu(m, event, this);
        return;
    }
    if (auto parent = superview_.lock()) parent->rightMouseDown(event);
}

std::shared_ptr<Menu> View::menuForEvent(const Event&) { return menu_; }

void View::addTrackingArea(const std::shared_ptr<TrackingArea>& area) {
    if (area && std::find(trackingAreas_.begin(), trackingAreas_.end(), area) == trackingAreas_.end())
        trackingAreas_.push_back(area);
}

void View::removeTrackingArea(const std::shared_ptr<TrackingArea>& area) {
    trackingAreas_.erase(std::remove(trackingAreas_.begin(), trackingAreas_.end(), area), trackingAreas_.end());
}

bool View::isFirstResponder() const {
    auto w = window();
    return w && w->firstResponder().get() == this;
}

bool View::hasKeyboardFocus() const {
    auto w = window();
    if (!w || w->firstResponder().get() != this) return false;
    auto& app = Application::shared();
    return app.keyWindow() == w && app.isActive() && !app.isHidden();
}

}  // namespace kit
