#pragma once
// The controller and delegate of one collapsed window. It passes the user's
// moves, resizes and zooms of the collapsed window on to the real window
// through the accessibility interface, so that the real window follows the
// collapsed window on screen, and undoes what tucking set up when the
// collapsed window closes: frees the thumbnail's grid cell, removes the
// record from the registry of tucked windows and the real window's
// notifications from its application's observer.
//
// The controller holds its window; the window holds the controller (cwc)
// until it closes.
//
// Main thread only.

#include <memory>

#include "kit/Geometry.h"
#include "ui/WindowController.h"
#include "ui/WindowDelegate.h"

namespace tuckaway {

class CollapsedWindow;

class CollapsedWindowController : public kit::WindowController, public kit::WindowDelegate {
    struct Passkey {};

public:
    // The controller of a collapsed window, made its delegate.
    static std::shared_ptr<CollapsedWindowController> create(const std::shared_ptr<CollapsedWindow>& withCollapsedWindow);

    CollapsedWindowController(Passkey, std::shared_ptr<CollapsedWindow> window);
    ~CollapsedWindowController() override;

    // The real window's size when the controller was made (zero when it
    // could not be read); its width follows live resizes.
    kit::Size originalSize() const { return originalSize_; }
    // The collapsed window's origin at construction and after each move
    // that was sent to the real window.
    kit::Point lastOrigin() const { return lastOrigin_; }

    void windowDidLoad() override;

    kit::Size windowWillResize(kit::Window& window, kit::Size proposedFrameSize) override;
    void windowDidEndLiveResize(kit::Window& window) override;
    void windowDidMove(kit::Window& window) override;
    std::optional<bool> windowShouldClose(kit::Window& window) override;
    void windowWillClose(kit::Window& window) override;
    std::optional<bool> windowShouldZoom(kit::Window& window, const kit::Rect& toFrame) override;
    std::optional<bool> windowShouldPopUpDocumentPathMenu(kit::Window& window, kit::Menu& menu) override;

private:
    // Moves the real window's top-left corner to the collapsed window's and
    // refreshes the record's frame from the real window; false (logged)
    // when the position cannot be set.
    bool sendPosition(CollapsedWindow& window);

    kit::Size originalSize_;
    kit::Point lastOrigin_;
};

}  // namespace tuckaway
