#pragma once
// The window shown in place of one real window of another application while
// the real window sits minimised in the Dock. Its form follows the action
// that tucked the real window (the record's tkAction):
//   0  a title-bar strip: the real window's title bar alone, at its top edge;
//   1  a thumbnail: a scaled picture, placed freely or in a cell of the
//      screen grid ("thumbnailArrange");
//   2  a see-through copy: the picture at full size in a scroll view.
//
// Content geometry: the window's real content view is a plain container that
// covers the whole frame, title bar included; contentView() answers the view
// put into it (childContentView), which follows the container in width (a
// thumbnail's in height too, so that its strip stays at the top). The frame
// is the content rect plus titleBarExtraHeight() in height.
//
// The operations prefixed "ax" act on the real window through the
// accessibility interface. Made only by CollapsedWindow::create() (the
// registry of tucked windows calls it); the window holds its record and its
// controller, the controller holds the window until the window closes.
//
// Main thread only.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "collapsed/BaseWindow.h"
#include "platform/UIElement.h"

namespace tuckaway {

class ActionRuleItem;
class AppInfo;
class AxWindowData;
class CollapsedWindowController;

class CollapsedWindow : public BaseWindow {
    struct Passkey {};

public:
    // Window levels a collapsed window takes while its real window is being
    // minimised, and after a tuck when its application's layering is 2.
    static constexpr std::int32_t kMinimizingLevel = 15;
    static constexpr std::int32_t kLayeringLevel = 16;

    // The collapsed window of a record, with its controller and views; not
    // ordered in. Cannot fail.
    static std::shared_ptr<CollapsedWindow> create(std::shared_ptr<AxWindowData> axData);

    // Level kLayeringLevel when its application layers its collapsed windows
    // as floating windows; otherwise the level stays.
    void applyWindowLayering();

    CollapsedWindow(Passkey, std::shared_ptr<AxWindowData> axData);
    ~CollapsedWindow() override;

    const std::shared_ptr<AxWindowData>& axData() const { return axData_; }
    const std::shared_ptr<CollapsedWindowController>& cwc() const { return cwc_; }
    void setCwc(std::shared_ptr<CollapsedWindowController> controller) { cwc_ = std::move(controller); }
    const std::shared_ptr<kit::View>& childContentView() const { return childContentView_; }
    // The title-bar menu view (title-bar strips only).
    const std::shared_ptr<kit::View>& menuView() const { return menuView_; }
    void setMenuView(std::shared_ptr<kit::View> view) { menuView_ = std::move(view); }
    bool isClosing() const { return isClosing_; }
    // Closing or closed: a wait that ran the loop may have ended the window.
    bool isGone() const { return isClosing_ || isClosed(); }
    // Open, and its record still in the registry of tucked windows: what a
    // restore looks at again after each pass of the run loop.
    bool isStillTucked() const;

    // The content: the view inside the container (see above).
    std::shared_ptr<kit::View> contentView() const override { return childContentView_; }
    void setContentView(std::shared_ptr<kit::View> view) override;

    using kit::Window::contentRectForFrameRect;
    using kit::Window::frameRectForContentRect;
    // (0, 0, frame width, frame height).
    kit::Rect contentRectForFrameRect(const kit::Rect& frame) const override;
    // The content rect with titleBarExtraHeight() more height.
    kit::Rect frameRectForContentRect(const kit::Rect& content) const override;
    // A collapsed window may lie partly or wholly off screen.
    kit::Rect constrainFrameRect(const kit::Rect& frame, const std::optional<platform::Screen>&) const override {
        return frame;
    }
    double animationResizeTime(const kit::Rect&) const override { return 0; }

    // The thumbnail's frame for the current settings (global bottom-left
    // coordinates): scaled from the real window with its top-left corner
    // kept, or with "thumbnailArrange" a cell of the grid of the real
    // window's screen, in the space shared with the thumbnails on the
    // current desktop space (a new one when there are none), or with
    // keepingSpace in the window's own earlier space.
    kit::Rect thumbnailFrame(bool keepingSpace);
    // The numbers of the visible thumbnails on the current desktop space and
    // on this window's screen, front to back.
    std::vector<std::int64_t> currentSpaceWindowNumbers() const;
    // The title bar's represented file or URL and document icon.
    void setTitleBarIcon();

    // --- The real window and closing -------------------------------------
    // The second half of a tuck: shows this window and minimises the real
    // window behind it, closing this window again when that fails.
    void minimizeRealWindow(const std::shared_ptr<AppInfo>& appInfo, const std::shared_ptr<ActionRuleItem>& actionRule);
    // Minimises the real window: the minimised attribute, else its minimise
    // button, else the application's Minimize menu item.
    bool axSetMinimized();
    // Raises the real window (which brings it back from the Dock).
    void axRaiseWindow();
    // Closes this window once; false when it was closing already.
    bool closeWindow();
    // The close button: raises and closes the real window too, then
    // activates the next collapsed window of the application (or the application).
    void axCloseWindow();
    static bool isMinimized(const platform::UIElement& uiElement);
    static void axSendAXPress(const platform::UIElement& element);
    void forwardButtonClick(const std::optional<platform::UIElement>& toElement);
    // The window's own answer to a close command: true.
    bool windowShouldClose();

    void performClose() override;
    void performMiniaturize() override;
    void miniaturize() override;
    void performZoom() override;
    void zoom() override;
    void toggleFullScreen() override;

private:
    void setUp();
    void minimizeBooksWindow(const std::shared_ptr<ActionRuleItem>& actionRule);
    void finishTuck(std::int32_t level);
    // The next visible collapsed window of the same process on the current
    // space, front-most first (null when none), named to the window owner as
    // the one to take over when this one goes (Application::setSuccessor).
    std::shared_ptr<CollapsedWindow> nextOfItsApplication();
    // That window becomes active (and comes forward); without one the
    // process is activated.
    void activateNext(const std::shared_ptr<CollapsedWindow>& next);
    std::shared_ptr<AppInfo> appRecord() const;

    std::shared_ptr<AxWindowData> axData_;
    std::shared_ptr<CollapsedWindowController> cwc_;
    std::shared_ptr<kit::View> container_;
    std::shared_ptr<kit::View> childContentView_;
    std::shared_ptr<kit::View> menuView_;
    bool isClosing_ = false;
};

}  // namespace tuckaway
