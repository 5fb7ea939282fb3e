#pragma once
// A view: a rectangle of a window that draws itself and takes mouse events.
// Views form a tree under a window's frame view; each has a frame in its
// superview's coordinates and bounds in its own. Coordinates are unflipped
// (y up, origin bottom-left) unless isFlipped() answers true.
//
// Views are made with std::make_shared and owned by their superview (and by
// whoever else holds them). A view reaches its window through its superviews.
//
// Event handlers that a view does not override pass the event to the
// superview (the responder chain ends at the window's frame view).
// rightMouseDown's default asks menuForEvent() and pops that menu up.
//
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "kit/Geometry.h"
#include "kit/GraphicsContext.h"
#include "kit/Value.h"
#include "ui/Event.h"
#include "ui/TrackingArea.h"

namespace kit {

class Menu;
class Window;

// Autoresizing mask bits, with the window system's values.
enum AutoresizingMask : unsigned {
    viewNotSizable = 0,
    viewMinXMargin = 1,
    viewWidthSizable = 2,
    viewMaxXMargin = 4,
    viewMinYMargin = 8,
    viewHeightSizable = 16,
    viewMaxYMargin = 32,
};

enum class WindowOrdering { below = -1, out = 0, above = 1 };

class View : public std::enable_shared_from_this<View> {
public:
    explicit View(Rect frame = {});
    virtual ~View();
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Geometry. The bounds have the frame's size; their origin shifts the
    // drawing and the subviews (scrolling).
    Rect frame() const { return frame_; }
    virtual void setFrame(const Rect& frame);
    void setFrameOrigin(Point origin) { setFrame({origin, frame_.size}); }
    void setFrameSize(Size size) { setFrame({frame_.origin, size}); }
    Rect bounds() const { return {boundsOrigin_, frame_.size}; }
    void setBoundsOrigin(Point origin);
    virtual bool isFlipped() const { return false; }

    // The tree.
    std::shared_ptr<View> superview() const { return superview_.lock(); }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    void addSubview(const std::shared_ptr<View>& view);
    // Above or below a sibling (at the top or the bottom without one).
    void addSubview(const std::shared_ptr<View>& view, WindowOrdering place, const std::shared_ptr<View>& relativeTo);
    // Out of the tree; a menu that popped up over the view (or a view inside
    // it) closes (SystemMenus::closeMenusOverWhatWent).
    void removeFromSuperview();
    bool isDescendantOf(const View& other) const;
    std::shared_ptr<Window> window() const;

    // Autoresizing: how the view follows its superview's size changes.
    unsigned autoresizingMask() const { return autoresizingMask_; }
    void setAutoresizingMask(unsigned mask) { autoresizingMask_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }
    virtual void resizeSubviewsWithOldSize(Size oldSize);
    virtual void resizeWithOldSuperviewSize(Size oldSuperviewSize);

    // Display. Marking a view marks its window for redrawing; the window
    // draws the whole tree the next time its pixels are asked for.
    bool needsDisplay() const { return needsDisplay_; }
    void setNeedsDisplay(bool needs = true);
    void setNeedsDisplayInRect(const Rect&) { setNeedsDisplay(true); }
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    virtual bool isOpaque() const { return false; }
    // Draws the view's own content in its bounds coordinates; subviews are
    // drawn afterwards, over it. The default draws nothing.
    virtual void draw(GraphicsContext& context, const Rect& dirtyRect);
    // Draws the view and its subviews; the context is in the superview's
    // coordinates (window coordinates for a view without superview).
    void drawHierarchy(GraphicsContext& context);

    // Coordinates. A null view stands for the window's coordinates.
    Point convertPointFromView(Point p, const View* from) const;
    Point convertPointToView(Point p, const View* to) const;
    Rect convertRectFromView(const Rect& r, const View* from) const;
    Rect convertRectToView(const Rect& r, const View* to) const;
    // From the superview's coordinates into the view's (and back).
    Point convertFromSuperview(Point p) const;
    Point convertToSuperview(Point p) const;

    // The deepest visible view under a point in the superview's coordinates
    // (the window's for a view without superview), or null.
    virtual std::shared_ptr<View> hitTest(Point pointInSuperview);

    // Events.
    virtual void mouseDown(const Event& event);
    virtual void mouseUp(const Event& event);
    virtual void mouseDragged(const Event& event);
    virtual void rightMouseDown(const Event& event);
    virtual void rightMouseUp(const Event& event);
    virtual void otherMouseDown(const Event& event);
    virtual void otherMouseUp(const Event& event);
    virtual void mouseMoved(const Event& event);
    virtual void mouseEntered(const Event& event);
    virtual void mouseExited(const Event& event);
    virtual void scrollWheel(const Event& event);
    virtual void keyDown(const Event& event);
    virtual void keyUp(const Event& event);
    // Keyboard focus. A view that accepts first responder can take the
    // window's keyboard focus (a click on it, Tab from the previous key view);
    // becomeFirstResponder/resignFirstResponder may refuse with false.
    virtual bool acceptsFirstResponder() const { return false; }
    virtual bool becomeFirstResponder() { return true; }
    virtual bool resignFirstResponder() { return true; }
    // Whether the view is its window's first responder.
    bool isFirstResponder() const;
    // Whether the keys typed now come to it: its window's first responder,
    // in the key window of ours, while we are the active application and
    // not hidden. Only then does a view draw the keyboard focus (a caret, a
    // focus ring, a selection in the accent colour).
    bool hasKeyboardFocus() const;
    // The menu to pop up for a right click; the default answers menu().
    virtual std::shared_ptr<Menu> menuForEvent(const Event& event);
    std::shared_ptr<Menu> menu() const { return menu_; }
    void setMenu(std::shared_ptr<Menu> menu) { menu_ = std::move(menu); }
    // Whether a press on this view may drag a window that is movable by its
    // background. The default: views that are not opaque.
    virtual bool mouseDownCanMoveWindow() const { return !isOpaque(); }

    // Tracking areas, in the view's coordinates.
    void addTrackingArea(const std::shared_ptr<TrackingArea>& area);
    void removeTrackingArea(const std::shared_ptr<TrackingArea>& area);
    const std::vector<std::shared_ptr<TrackingArea>>& trackingAreas() const { return trackingAreas_; }
    virtual void updateTrackingAreas() {}

    const std::string& toolTip() const { return toolTip_; }
    void setToolTip(std::string tip) { toolTip_ = std::move(tip); }
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string id) { identifier_ = std::move(id); }
    int tag() const { return tag_; }
    void setTag(int tag) { tag_ = tag; }

    // Bindings (ui/Binding.h) meet a view through these three members, by
    // binding name ("value", "enabled", "enabled2", "content",
    // "selectedIndex", "selectedTag", "selectedValue", ...).
    //
    // bindingValue answers what the view shows for a binding (Null when the
    // view has no such binding); setBindingValue shows a value that came from
    // the bound object, without running any action and without writing back.
    virtual Value bindingValue(std::string_view /*binding*/) const { return Value(); }
    virtual void setBindingValue(std::string_view /*binding*/, const Value& /*value*/) {}
    // Shows a new value for one row of a list binding ("content") whose other
    // rows stay as they are; false when the view cannot, and is then given
    // the whole list again.
    virtual bool setBindingRowValue(std::string_view /*binding*/, std::size_t /*row*/, const Value& /*value*/) {
        return false;
    }
    // A control calls userChangedBinding after the user changed what it shows
    // for a binding and before it runs its action: the bound object is written
    // at once (the listener reads bindingValue). One listener per view, set by
    // the binding layer; null removes it.
    using BindingListener = std::function<void(View& view, std::string_view binding)>;
    void setBindingListener(BindingListener listener) { bindingListener_ = std::move(listener); }
    void userChangedBinding(std::string_view binding) {
        if (bindingListener_) bindingListener_(*this, binding);
    }
    const BindingListener& bindingListener() const { return bindingListener_; }

    // The window side of the tree: a window's frame view knows its window
    // (set and cleared by the window).
    void setWindowOfRoot(Window* window) { rootWindow_ = window; }

protected:
    // Called after the frame's size changed (also through autoresizing).
    virtual void frameSizeChanged(Size /*oldSize*/) {}

private:
    // Out of the superview's subviews, without asking the menus (a move to
    // another superview asks them once it is in place); false without one.
    bool detachFromSuperview();

    Rect frame_;
    Point boundsOrigin_;
    std::weak_ptr<View> superview_;
    Window* rootWindow_ = nullptr;  // set on a window's frame view only
    std::vector<std::shared_ptr<View>> subviews_;
    std::vector<std::shared_ptr<TrackingArea>> trackingAreas_;
    std::shared_ptr<Menu> menu_;
    unsigned autoresizingMask_ = viewNotSizable;
    bool autoresizesSubviews_ = true;
    bool needsDisplay_ = true;
    bool hidden_ = false;
    std::string toolTip_;
    std::string identifier_;
    int tag_ = 0;
    BindingListener bindingListener_;
};

}  // namespace kit
