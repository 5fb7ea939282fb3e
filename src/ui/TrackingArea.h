#pragma once
// A rectangle of a view in which the window system reports the pointer's
// entering, leaving and moving to an owner view (mouseEntered, mouseExited,
// mouseMoved), from the platform's mouse-moved events. Across all windows,
// the exits of one pointer move are delivered before its entries.

#include <any>
#include <memory>

#include "kit/Geometry.h"

namespace kit {

class View;

class TrackingArea {
public:
    // Options, with the window system's bits.
    enum Options : unsigned {
        mouseEnteredAndExited = 0x01,
        mouseMoved = 0x02,
        cursorUpdate = 0x04,
        activeWhenFirstResponder = 0x10,
        activeInKeyWindow = 0x20,
        activeInActiveApp = 0x40,
        activeAlways = 0x80,
        assumeInside = 0x100,
        inVisibleRect = 0x200,
        enabledDuringMouseDrag = 0x400,
    };

    // The rectangle is in the coordinates of the view the area is added to;
    // the owner receives the events (the view it is added to when none).
    TrackingArea(Rect rect, unsigned options, const std::shared_ptr<View>& owner = nullptr, std::any userInfo = {})
        : rect_(rect), options_(options), owner_(owner), userInfo_(std::move(userInfo)),
          inside_((options & assumeInside) != 0) {}

    const Rect& rect() const { return rect_; }
    unsigned options() const { return options_; }
    std::shared_ptr<View> owner() const { return owner_.lock(); }
    const std::any& userInfo() const { return userInfo_; }

    // Whether the pointer was inside at the last mouse move (kit bookkeeping).
    bool isInside() const { return inside_; }
    void setInside(bool inside) { inside_ = inside; }

private:
    Rect rect_;
    unsigned options_;
    std::weak_ptr<View> owner_;
    std::any userInfo_;
    bool inside_;
};

}  // namespace kit
