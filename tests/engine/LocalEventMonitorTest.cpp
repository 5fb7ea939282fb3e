// The local monitor's single click on a window that is neither a collapsed
// window nor the preference window: the feedback window, known through its
// hook, is brought forward; any other window is only logged.

#include "engine/EngineFixture.h"
#include "engine/FeedbackWindowHook.h"
#include "collapsed/ShellMenus.h"
#include "ui/Window.h"

namespace enginetest {
namespace {

// A window that the toolkit's own click handling does not bring forward (it
// never becomes key), so that only the monitor can.
class PlainWindow : public kit::Window {
public:
    using kit::Window::Window;
    bool canBecomeKeyWindow() const override { return false; }
};

class WindowHook : public tuckaway::FeedbackWindowHook {
public:
    explicit WindowHook(std::weak_ptr<kit::Window> window) : window_(std::move(window)) {}
    bool isFeedbackWindow(const kit::Window& window) const override { return window_.lock().get() == &window; }

private:
    std::weak_ptr<kit::Window> window_;
};

class LocalEventMonitorTest : public EngineFixture {
protected:
    platform::WindowNumber frontAt(kit::Point bottomLeft) {
        auto l = desktop->lock();
        return desktop->hitTest(desktop->toTopLeft(bottomLeft));
    }
};

TEST_F(LocalEventMonitorTest, ASingleClickOnTheFeedbackWindowBringsItForwardThroughItsHook) {
    launch();
    auto feedback = std::make_shared<PlainWindow>(kit::Rect{200, 200, 400, 300}, kit::windowStyleTitled);
    feedback->setTitle("Feedback");
    auto other = std::make_shared<PlainWindow>(kit::Rect{400, 300, 400, 300}, kit::windowStyleTitled);
    feedback->orderFront();
    other->orderFront();
    time.settle();
    const kit::Point overlap{500, 400}, feedbackOnly{250, 250};
    ASSERT_EQ(frontAt(overlap), other->windowNumber());
    auto& menu = tuckaway::shellMenus().applicationMenu;
    ASSERT_TRUE(menu);

    // The placeholder knows no feedback window: the click is only logged.
    menu->setTitle("TextEdit");
    click([&] {
        auto l = desktop->lock();
        return desktop->toTopLeft(feedbackOnly);
    }());
    EXPECT_TRUE(logged("Notice: Not a CollapsedWindow or PrefsWindow."));
    EXPECT_FALSE(logged("Feedback window title: "));
    EXPECT_EQ(frontAt(overlap), other->windowNumber());
    EXPECT_EQ(menu->title(), "TextEdit");

    // With the form's hook the same click brings it forward.
    tuckaway::setFeedbackWindowHook(std::make_shared<WindowHook>(feedback));
    wait(1);  // no double-click
    sink->clear();
    click([&] {
        auto l = desktop->lock();
        return desktop->toTopLeft(feedbackOnly);
    }());
    EXPECT_TRUE(logged("Feedback window title: Feedback"));
    EXPECT_TRUE(logged("========== END SINGLE CLICK =========="));
    EXPECT_FALSE(logged("Notice: Not a CollapsedWindow or PrefsWindow."));
    EXPECT_EQ(frontAt(overlap), feedback->windowNumber());
    EXPECT_EQ(menu->title(), "Application");

    feedback->close();
    other->close();
}

TEST_F(LocalEventMonitorTest, ShuttingDownPutsThePlaceholderHookBack) {
    launch();
    auto window = std::make_shared<PlainWindow>(kit::Rect{200, 200, 400, 300}, kit::windowStyleTitled);
    tuckaway::setFeedbackWindowHook(std::make_shared<WindowHook>(window));
    ASSERT_TRUE(tuckaway::feedbackWindowHook()->isFeedbackWindow(*window));
    shell->shutDown();
    shell.reset();
    EXPECT_FALSE(tuckaway::feedbackWindowHook()->isFeedbackWindow(*window));
    window->close();
}

}  // namespace
}  // namespace enginetest
