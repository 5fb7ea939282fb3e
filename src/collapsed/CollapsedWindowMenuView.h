#pragma once
// The transparent view laid over a title-bar strip's title bar: a right
// click on it shows the collapsed window's contextual menu (the one the
// thumbnail view offers). It takes right clicks only; every other press
// reaches the title bar and its buttons below it.
//
// Main thread only.

#include <memory>

#include "ui/View.h"

namespace tuckaway {

class CollapsedWindow;

class CollapsedWindowMenuView : public kit::View {
    struct Passkey {};

public:
    static std::shared_ptr<CollapsedWindowMenuView> create(kit::Rect frameRect,
                                                           const std::shared_ptr<CollapsedWindow>& forWindow);

    CollapsedWindowMenuView(Passkey, kit::Rect frameRect, const std::shared_ptr<CollapsedWindow>& forWindow);
    ~CollapsedWindowMenuView() override;

    std::shared_ptr<CollapsedWindow> win() const { return win_.lock(); }

    std::shared_ptr<kit::View> hitTest(kit::Point pointInSuperview) override;
    void rightMouseDown(const kit::Event& event) override;
    // Shows the contextual menu itself and answers no menu.
    std::shared_ptr<kit::Menu> menuForEvent(const kit::Event& event) override;

private:
    std::weak_ptr<CollapsedWindow> win_;
};

}  // namespace tuckaway
