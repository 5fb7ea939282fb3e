// Events from the simulated desktop's input through the Application to
// windows and views: hit-testing, local monitors, window drags, live resizes,
// tracking areas, contextual menus, key equivalents and posted events.

#include <gtest/gtest.h>

#include <thread>

#include "UiFixture.h"
#include "kit/RunLoop.h"
#include "ui/Menu.h"
#include "ui/TextField.h"
#include "ui/View.h"

namespace {

using kit::Event;
using kit::Point;
using kit::Rect;
using kit::Window;
using uitest::Journal;

std::string where(Point p) { return kit::toString(p); }

// A view that writes down the mouse events it gets, in its own coordinates.
class Probe : public kit::View {
public:
    Probe(Journal& j, std::string name, Rect frame) : View(frame), j_(j), name_(std::move(name)) {}
    void mouseDown(const Event& e) override { log("down", e); }
    void mouseUp(const Event& e) override { log("up", e); }
    void mouseDragged(const Event& e) override { log("dragged", e); }
    void mouseEntered(const Event& e) override { j_.add("enter " + name_); (void)e; }
    void mouseExited(const Event&) override { j_.add("exit " + name_); }
    void mouseMoved(const Event& e) override { log("moved", e); }
    std::shared_ptr<kit::Menu> menuForEvent(const Event& e) override {
        log("menuForEvent", e);
        return contextMenu;
    }
    std::shared_ptr<kit::Menu> contextMenu;

private:
    void log(const char* what, const Event& e) {
        j_.add(name_ + " " + what + " " + where(convertPointFromView(e.locationInWindow(), nullptr)));
    }
    Journal& j_;
    std::string name_;
};

class MoveRecorder : public kit::WindowDelegate {
public:
    explicit MoveRecorder(Journal& j) : j_(j) {}
    void windowDidMove(Window& w) override { j_.add("didMove " + where(w.frame().origin)); }
    void windowWillStartLiveResize(Window&) override { j_.add("startResize"); }
    kit::Size windowWillResize(Window&, kit::Size proposed) override {
        return {proposed.width, 50};  // the height stays fixed
    }
    void windowDidEndLiveResize(Window& w) override { j_.add("endResize " + kit::toString(w.frame())); }

private:
    Journal& j_;
};

class EventDispatchTest : public uitest::UiFixture {
protected:
    // A borderless window at (100, 100, 200, 100) with a probe view at
    // (10, 10, 50, 50) of its content.
    std::shared_ptr<Window> windowWithProbe(Journal& j, std::shared_ptr<Probe>* probe = nullptr,
                                            unsigned style = kit::windowStyleBorderless) {
        auto w = makeWindow(Rect{100, 100, 200, 100}, style);
        auto p = std::make_shared<Probe>(j, "probe", Rect{10, 10, 50, 50});
        w->contentView()->addSubview(p);
        w->orderFront();
        if (probe) *probe = p;
        return w;
    }
};

TEST_F(EventDispatchTest, AClickReachesTheViewUnderThePointerInItsCoordinates) {
    Journal j;
    auto w = windowWithProbe(j);
    click({100 + 20, 100 + 25});
    EXPECT_EQ(j.lines, (std::vector<std::string>{"probe down {10, 15}", "probe up {10, 15}"}));
    j.lines.clear();
    click({100 + 150, 100 + 50});  // the content view: nothing listens
    click({50, 50});                // another window's place
    EXPECT_TRUE(j.lines.empty());
    EXPECT_EQ(app().keyWindow(), nullptr);  // a borderless window does not become key
}

TEST_F(EventDispatchTest, AClickMakesATitledWindowKeyAndFront) {
    Journal j;
    auto back = windowWithProbe(j, nullptr, kit::windowStyleTitled);
    auto front = makeWindow(Rect{400, 400, 100, 100}, kit::windowStyleTitled);
    front->makeKeyAndOrderFront();
    ASSERT_EQ(app().keyWindow(), front);
    click({150, 150});
    EXPECT_EQ(app().keyWindow(), back);
    EXPECT_EQ(app().mainWindow(), back);
    EXPECT_EQ(app().orderedWindows().front(), back);
}

TEST_F(EventDispatchTest, APressInOurWindowActivatesUsAndTheKeysFollowUnlessCommandIsHeld) {
    // TextEdit is the active application; our window with a field is in
    // front of its window.
    auto w = makeWindow(Rect{100, 100, 300, 120}, kit::windowStyleTitled);
    auto content = std::make_shared<kit::View>(Rect{0, 0, 300, 120});
    w->setContentView(content);
    auto field = kit::TextField::editableField({20, 40, 260, 24});
    content->addSubview(field);
    w->orderFront();
    time.settle();
    ASSERT_FALSE(app().isActive());

    // Command held leaves a background window, and the active application,
    // as they are.
    click({250, 200}, platform::EventFlags::command);
    EXPECT_FALSE(app().isActive());
    EXPECT_EQ(desktop->activePid(), uitest::kEditor);

    // A press in the field: we are active (the menu bar is ours), the
    // window is key and in front of TextEdit's window, which stands over it
    // now, and the keys typed next come to the field.
    ASSERT_TRUE(desktop->moveWindow(11, {200, 500}));
    ASSERT_TRUE(desktop->raiseWindow(11));
    time.settle();
    w->makeKeyWindow();
    click({150, 152});
    {
        auto l = desktop->lock();
        EXPECT_EQ(desktop->hitTest({250, 900 - 152}), w->windowNumber());
    }
    EXPECT_TRUE(app().isActive());
    EXPECT_EQ(desktop->activePid(), uitest::kUs);
    EXPECT_EQ(app().keyWindow(), w);
    ASSERT_TRUE(user->key("h").ok());
    ASSERT_TRUE(user->key("i").ok());
    time.settle();
    EXPECT_EQ(field->stringValue(), "hi");

    // TextEdit again, then a press on the window's title bar: active again.
    ASSERT_TRUE(desktop->activate(uitest::kEditor));
    time.settle();
    ASSERT_FALSE(app().isActive());
    click({150, 100 + 120 + 5});
    EXPECT_TRUE(app().isActive());
}

TEST_F(EventDispatchTest, LocalMonitorsSeeEventsFirstAndMaySwallowThem) {
    Journal j;
    auto w = windowWithProbe(j);
    std::optional<Event> seenCurrent;
    auto first = app().addLocalMonitor(6, [&](const Event& e) -> std::optional<Event> {
        j.add("monitor " + std::to_string(int(e.type())) + " click " + std::to_string(e.clickCount()) +
              (e.window() == w ? " in w" : ""));
        seenCurrent = app().currentEvent();
        return e;
    });
    auto swallow = app().addLocalMonitor(platform::eventMaskBit(platform::EventType::leftMouseUp),
                                         [&](const Event&) -> std::optional<Event> { return std::nullopt; });
    click({120, 120});
    EXPECT_EQ(j.lines, (std::vector<std::string>{"monitor 1 click 1 in w", "probe down {10, 10}",
                                                 "monitor 2 click 1 in w"}));
    ASSERT_TRUE(seenCurrent);
    EXPECT_EQ(seenCurrent->type(), platform::EventType::leftMouseUp);
    EXPECT_FALSE(app().currentEvent());

    j.lines.clear();
    app().removeMonitor(swallow);
    app().removeMonitor(first);
    click({120, 120});
    EXPECT_EQ(j.lines, (std::vector<std::string>{"probe down {10, 10}", "probe up {10, 10}"}));
}

TEST_F(EventDispatchTest, BackgroundDragMovesTheWindowAndNoMouseUpReachesTheView) {
    Journal j;
    auto recorder = std::make_shared<MoveRecorder>(j);
    auto w = windowWithProbe(j);
    w->setDelegate(recorder);
    w->setMovableByWindowBackground(true);
    drag({120, 120}, {170, 100});
    EXPECT_EQ(w->frame().origin, (Point{150, 80}));
    ASSERT_FALSE(j.lines.empty());
    EXPECT_EQ(j.lines.front(), "probe down {10, 10}");
    EXPECT_EQ(j.lines.back(), "didMove {150, 80}");
    for (auto& line : j.lines) EXPECT_EQ(line.find("probe up"), std::string::npos) << line;
    for (auto& line : j.lines) EXPECT_EQ(line.find("dragged"), std::string::npos) << line;

    // A press that does not move the window is a click.
    j.lines.clear();
    click({170, 95});
    EXPECT_EQ(j.lines, (std::vector<std::string>{"probe down {10, 5}", "probe up {10, 5}"}));
}

TEST_F(EventDispatchTest, WindowsThatDoNotMoveByBackgroundSendDragsToTheView) {
    Journal j;
    std::shared_ptr<Probe> probe;
    auto w = windowWithProbe(j, &probe);
    drag({120, 120}, {140, 120});
    EXPECT_EQ(w->frame().origin, (Point{100, 100}));
    EXPECT_EQ(j.lines.front(), "probe down {10, 10}");
    EXPECT_EQ(j.lines.back(), "probe up {30, 10}");

    // An opaque view does not let the window be dragged by it, a movable
    // window's title bar does.
    auto titled = makeWindow(Rect{500, 100, 200, 100}, kit::windowStyleTitled);
    titled->makeKeyAndOrderFront();
    drag({600, 210}, {650, 260});
    EXPECT_EQ(titled->frame().origin, (Point{550, 150}));
    titled->setMovable(false);
    drag({650, 260}, {700, 300});
    EXPECT_EQ(titled->frame().origin, (Point{550, 150}));
}

TEST_F(EventDispatchTest, DraggingTheRightEdgeIsALiveResizeThatTheDelegateShapes) {
    Journal j;
    auto recorder = std::make_shared<MoveRecorder>(j);
    auto w = makeWindow(Rect{100, 100, 200, 100}, kit::windowStyleTitled | kit::windowStyleResizable);
    w->setDelegate(recorder);
    w->makeKeyAndOrderFront();
    drag({298, 150}, {348, 120});
    EXPECT_EQ(w->frame(), Rect(100, 177, 250, 50));  // top edge kept (a 27-point title bar), height from the delegate
    EXPECT_EQ(j.lines.front(), "startResize");
    EXPECT_EQ(j.lines.back(), "endResize {{100, 177}, {250, 50}}");
    EXPECT_FALSE(w->inLiveResize());
}

TEST_F(EventDispatchTest, TrackingAreasSendExitsBeforeEntries) {
    Journal j;
    auto left = makeWindow(Rect{100, 100, 100, 100}, kit::windowStyleBorderless);
    auto right = makeWindow(Rect{200, 100, 100, 100}, kit::windowStyleBorderless);
    auto a = std::make_shared<Probe>(j, "A", Rect{0, 0, 100, 100});
    auto b = std::make_shared<Probe>(j, "B", Rect{0, 0, 100, 100});
    auto b2 = std::make_shared<Probe>(j, "B2", Rect{50, 0, 50, 100});
    left->contentView()->addSubview(a);
    right->contentView()->addSubview(b);
    right->contentView()->addSubview(b2);
    const unsigned opts = kit::TrackingArea::mouseEnteredAndExited | kit::TrackingArea::activeAlways;
    a->addTrackingArea(std::make_shared<kit::TrackingArea>(a->bounds(), opts));
    b->addTrackingArea(std::make_shared<kit::TrackingArea>(b->bounds(), opts | kit::TrackingArea::mouseMoved));
    b2->addTrackingArea(std::make_shared<kit::TrackingArea>(b2->bounds(), opts, nullptr, std::string("info")));
    left->orderFront();
    right->orderFront();

    moveTo({150, 150});
    EXPECT_EQ(j.lines, (std::vector<std::string>{"enter A"}));
    j.lines.clear();
    moveTo({220, 150});  // from the left window into the right one
    EXPECT_EQ(j.lines, (std::vector<std::string>{"exit A", "enter B", "B moved {20, 50}"}));
    j.lines.clear();
    moveTo({280, 150});  // into B2, still in B
    EXPECT_EQ(j.lines, (std::vector<std::string>{"enter B2", "B moved {80, 50}"}));
    j.lines.clear();
    moveTo({150, 150});
    EXPECT_EQ(j.lines, (std::vector<std::string>{"exit B", "exit B2", "enter A"}));

    // A window in front covers the areas behind it.
    j.lines.clear();
    auto cover = makeWindow(Rect{120, 120, 60, 60}, kit::windowStyleBorderless);
    cover->orderFront();
    moveTo({151, 151});
    EXPECT_EQ(j.lines, (std::vector<std::string>{"exit A"}));
}

// A menu whose delegate fills it before it opens and whose target enables
// only some items.
class Filler : public kit::MenuDelegate, public kit::MenuItemValidation {
public:
    explicit Filler(Journal& j) : j_(j) {}
    void menuNeedsUpdate(kit::Menu& m) override {
        j_.add("needsUpdate");
        m.removeAllItems();
        for (std::string t : {"Alpha", "Beta"}) {
            auto item = m.addItem(t, "choose:", [this](kit::MenuItem& sender) { j_.add("chose " + sender.title()); });
            item->setTarget(self.lock());
        }
    }
    void menuWillOpen(kit::Menu&) override { j_.add("willOpen"); }
    void menuDidClose(kit::Menu&) override { j_.add("didClose"); }
    bool validateMenuItem(kit::MenuItem& item) override {
        j_.add("validate " + item.title());
        return item.title() != "Beta";
    }
    std::weak_ptr<Filler> self;

private:
    Journal& j_;
};

TEST_F(EventDispatchTest, RightClickPopsUpTheViewsMenuAndAnItemIsChosenByTitle) {
    Journal j;
    std::shared_ptr<Probe> probe;
    auto w = windowWithProbe(j, &probe);
    auto filler = std::make_shared<Filler>(j);
    filler->self = filler;
    auto menu = std::make_shared<kit::Menu>("context");
    menu->setDelegate(filler);
    probe->contextMenu = menu;

    rightClick({130, 130});
    EXPECT_EQ(j.lines, (std::vector<std::string>{"probe menuForEvent {20, 20}", "needsUpdate", "willOpen",
                                                 "validate Alpha", "validate Beta"}));
    EXPECT_EQ(app().lastPoppedUpMenu(), menu);
    EXPECT_EQ(app().lastPoppedUpItemTitles(), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(app().lastPopUpView(), probe);
    EXPECT_TRUE(menu->itemWithTitle("Alpha")->isEnabled());
    EXPECT_FALSE(menu->itemWithTitle("Beta")->isEnabled());

    j.lines.clear();
    EXPECT_FALSE(app().chooseItemInPoppedUpMenu("Gamma"));
    EXPECT_FALSE(app().chooseItemInPoppedUpMenu("Beta"));  // validated again: disabled
    EXPECT_EQ(j.lines, (std::vector<std::string>{"didClose", "validate Beta"}));
    EXPECT_FALSE(app().lastPoppedUpMenu());

    rightClick({130, 130});
    j.lines.clear();
    EXPECT_TRUE(app().chooseItemInPoppedUpMenu("Alpha"));
    EXPECT_EQ(j.lines, (std::vector<std::string>{"didClose", "validate Alpha", "chose Alpha"}));

    // A view without a menu passes the right click up; nothing pops up.
    probe->contextMenu = nullptr;
    rightClick({130, 130});
    EXPECT_FALSE(app().lastPoppedUpMenu());
}

TEST_F(EventDispatchTest, KeyEquivalentsAreValidatedBeforeTheyFire) {
    Journal j;
    auto filler = std::make_shared<Filler>(j);
    auto main = std::make_shared<kit::Menu>("Main");
    auto fileItem = main->addItem("File", "", nullptr);
    auto file = std::make_shared<kit::Menu>("File");
    fileItem->setSubmenu(file);
    auto closeItem = file->addItem("Beta", "performClose:", [&](kit::MenuItem&) { j.add("close"); }, "w");
    closeItem->setTarget(filler);  // Beta: disabled by the validator
    auto nextItem = file->addItem("Alpha", "next:", [&](kit::MenuItem&) { j.add("next"); }, "W");
    nextItem->setTarget(filler);
    app().setMainMenu(main);
    auto w = makeWindow(Rect{100, 100, 100, 100}, kit::windowStyleTitled);
    w->makeKeyAndOrderFront();
    app().activate(true);
    time.settle();

    ASSERT_TRUE(user->key("cmd+w"));
    time.settle();
    ASSERT_TRUE(user->key("cmd+shift+w"));
    time.settle();
    ASSERT_TRUE(user->key("cmd+q"));  // no item: nothing
    time.settle();
    EXPECT_EQ(j.lines, (std::vector<std::string>{"validate Beta", "validate Alpha", "next"}));
}

// A handler that runs the run loop (as an activation does) must not let the
// events queued behind its own reach the window first.
TEST_F(EventDispatchTest, EventsQueuedBehindAHandlerThatRunsTheLoopWaitForIt) {
    Journal j;
    auto w = windowWithProbe(j);
    auto mouse = [&](platform::EventType type, Point inWindow) {
        platform::AppEvent e;
        e.type = type;
        e.clickCount = 1;
        e.ownWindow = w->windowNumber();
        e.location = {w->frame().minX() + inWindow.x, w->frame().minY() + inWindow.y};
        e.locationInWindow = inWindow;
        return Event(e);
    };
    auto id = app().addLocalMonitor(platform::eventMaskBit(platform::EventType::leftMouseDown),
                                    [&](const Event& e) -> std::optional<Event> {
                                        kit::RunLoop::main().runOnce();
                                        j.add("monitor done");
                                        return e;
                                    });
    app().postEvent(mouse(platform::EventType::leftMouseDown, {20, 20}), false);
    app().postEvent(mouse(platform::EventType::leftMouseUp, {20, 20}), false);
    time.settle();
    EXPECT_EQ(j.lines, (std::vector<std::string>{"monitor done", "probe down {10, 10}", "probe up {10, 10}"}));

    // Also through the window server's delivery: a click on the window.
    j.lines.clear();
    click({100 + 20, 100 + 20});
    EXPECT_EQ(j.lines, (std::vector<std::string>{"monitor done", "probe down {10, 10}", "probe up {10, 10}"}));
    app().removeMonitor(id);
}

TEST_F(EventDispatchTest, PostedEventsWakeTheLoopInOrder) {
    std::vector<std::int64_t> seen;
    app().setApplicationDefinedEventHandler([&](const Event& e) { seen.push_back(e.data1()); });
    app().postEvent(Event::applicationDefined(0, 1), false);
    std::thread other([] { kit::Application::shared().postEvent(Event::applicationDefined(0, 2), false); });
    other.join();
    app().postEvent(Event::applicationDefined(0, 0), true);  // at the start of the queue
    EXPECT_TRUE(seen.empty());
    time.settle();
    EXPECT_EQ(seen, (std::vector<std::int64_t>{0, 1, 2}));
}

}  // namespace
