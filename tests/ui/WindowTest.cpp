// Windows on the simulated desktop: registration, order, key and main status,
// synchronous delegate calls, closing, hiding, autosave and rendering.

#include <gtest/gtest.h>

#include "UiFixture.h"
#include "kit/NotificationCenter.h"
#include "kit/PngCodec.h"
#include "ui/Button.h"
#include "ui/View.h"
#include "ui/WindowController.h"

namespace {

using kit::Rect;
using kit::Window;
using uitest::Journal;

// Adds miniaturize and resize to the titled, closable style, so windows made with it carry a title
// bar holding the standard buttons that the later tests read, such as close and the document icon.
constexpr unsigned kTitled = kit::windowStyleTitled | kit::windowStyleClosable | kit::windowStyleMiniaturizable |
                             kit::windowStyleResizable;

// A window that says what happens to its key and main status.
class LoggingWindow : public Window {
public:
    // Each override logs under the window's title, so each window must get a distinct name for the
    // journal entries to be told apart. canKey and canMain default to true and only feed the two
    // can-become predicates.
    LoggingWindow(Journal& j, std::string name, unsigned style, bool canKey = true, bool canMain = true)
        : Window({100, 100, 200, 100}, style), j_(j), canKey_(canKey), canMain_(canMain) {
        setTitle(std::move(name));
    }
    // The window system consults these before it grants status. With false, makeKeyAndOrderFront
    // still orders the window front but changes no status, as the Panel case shows.
    bool canBecomeKeyWindow() const override { return canKey_; }
    bool canBecomeMainWindow() const override { return canMain_; }
    // Logging comes before the base call, so the journal keeps the order in which the window
    // system sends become and resign calls. The key-and-main test compares that order entry by
    // entry.
    void becomeKeyWindow() override {
        j_.add(title() + " becomeKey");
        Window::becomeKeyWindow();
    }
    void resignKeyWindow() override {
        j_.add(title() + " resignKey");
        Window::resignKeyWindow();
    }
    // Same pattern for main status; a window whose canMain is false never reaches this.
    void becomeMainWindow() override {
        j_.add(title() + " becomeMain");
        Window::becomeMainWindow();
    }
    void resignMainWindow() override {
        j_.add(title() + " resignMain");
        Window::resignMainWindow();
    }

private:
    // Held by reference: the Journal belongs to the test and must outlive every call that can log.
    Journal& j_;
    bool canKey_, canMain_;
};

// Keeps its own key flag and ignores the window system's become/resign calls,
// but can still run the base behaviour on purpose.
class OwnFlagWindow : public Window {
public:
    // Borderless, and it refuses key through canBecomeKeyWindow, so the window system never hands
    // it the keys; its key state lives only in `key`.
    OwnFlagWindow() : Window({300, 300, 100, 50}, kit::windowStyleBorderless) {}
    bool canBecomeKeyWindow() const override { return false; }
    // Reports the own flag rather than the base state. This is why the test sees the window as key
    // while the Application's keyWindow stays null.
    bool isKeyWindow() const override { return key; }
    // Empty, so any becomeKeyWindow the window system sends is dropped.
    void becomeKeyWindow() override {}
    // Sets the flag first, then calls the base becomeKeyWindow directly, bypassing the empty
    // override. The test shows that this base call tells the delegate and posts the notification.
    void activate() {
        key = true;
        Window::becomeKeyWindow();
    }
    bool key = false;
};

// Writes each delegate callback to the Journal in call order. Moves log the origin and resizes log
// the size, so each setFrame shows which of the two fired.
class Recorder : public kit::WindowDelegate {
public:
    explicit Recorder(Journal& j) : j_(j) {}
    void windowDidMove(Window& w) override { j_.add("move " + kit::toString(w.frame().origin)); }
    void windowDidResize(Window& w) override { j_.add("resize " + kit::toString(w.frame().size)); }
    // Records visibility at the moment of the call; the delegate test expects "yes", so willClose
    // arrives before the window leaves the screen.
    void windowWillClose(Window& w) override {
        j_.add(std::string("willClose visible=") + (w.isVisible() ? "yes" : "no"));
    }
    // allowClose lets a test refuse performClose; the optional returned here always holds a value.
    std::optional<bool> windowShouldClose(Window&) override {
        j_.add("shouldClose");
        return allowClose;
    }
    void windowDidBecomeKey(Window& w) override { j_.add("didBecomeKey " + w.title()); }
    bool allowClose = true;

private:
    Journal& j_;
};

// Adds nothing to UiFixture; the tests use its app(), time, platform and desktop members as they
// are.
class WindowTest : public uitest::UiFixture {};

TEST_F(WindowTest, NumberIsAssignedAtOnceAndTheServerKnowsTheWindow) {
    auto w = makeWindow(Rect{100, 200, 300, 150}, kTitled);
    // The number exists straight after construction, before the window is ordered in, and
    // windowWithWindowNumber already resolves it.
    EXPECT_NE(w->windowNumber(), platform::kNullWindow);
    // The desktop runs 12.6: a 27-point title bar above the content.
    EXPECT_EQ(w->frame(), Rect(100, 200, 300, 150 + 27));
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(app().windowWithWindowNumber(w->windowNumber()), w);
    w->orderFront();
    // After orderFront the window must be the first entry the server returns for option 0, so it
    // is front-most.
    auto numbers = platform->windowServer->windowNumbers(0);
    ASSERT_FALSE(numbers.empty());
    EXPECT_EQ(numbers.front(), w->windowNumber());
    EXPECT_TRUE(w->isVisible());
}

TEST_F(WindowTest, OrderedWindowsRunFrontToBackAndKeepOrderedOutWindows) {
    // Style 0u is borderless: plain windows with no title bar to affect the ordering.
    auto a = makeWindow(Rect{0, 0, 50, 50}, 0u);
    auto b = makeWindow(Rect{0, 0, 50, 50}, 0u);
    auto c = makeWindow(Rect{0, 0, 50, 50}, 0u);
    a->orderFront();
    b->orderFront();
    c->orderFront();
    // Re-reads orderedWindows on each call, so each check sees the current order.
    auto numbers = [&] {
        std::vector<platform::WindowNumber> n;
        for (auto& w : app().orderedWindows()) n.push_back(w->windowNumber());
        return n;
    };
    using V = std::vector<platform::WindowNumber>;
    EXPECT_EQ(numbers(), (V{c->windowNumber(), b->windowNumber(), a->windowNumber()}));

    // Ordered out, b moves to the end of the list rather than leaving it. Off-screen windows stay
    // listed behind the visible ones.
    b->orderOut();
    EXPECT_EQ(numbers(), (V{c->windowNumber(), a->windowNumber(), b->windowNumber()}));
    // From c, a, b these two calls give a, c, b. Ordering below kNullWindow has brought a in front
    // of c, and c then sits directly below a.
    a->orderWindow(kit::WindowOrdering::below, platform::kNullWindow);
    c->orderWindow(kit::WindowOrdering::below, a->windowNumber());
    EXPECT_EQ(numbers(), (V{a->windowNumber(), c->windowNumber(), b->windowNumber()}));

    // Closed windows are no longer listed; windows() keeps the making order.
    a->close();
    // Only closing removes a window from orderedWindows. windows() was a, b, c in making order, so
    // b is now first.
    EXPECT_EQ(numbers(), (V{c->windowNumber(), b->windowNumber()}));
    ASSERT_EQ(app().windows().size(), 2u);
    EXPECT_EQ(app().windows()[0], b);
}

TEST_F(WindowTest, KeyAndMainMoveBetweenWindowsAndRespectRefusals) {
    Journal j;
    auto a = makeWindow<LoggingWindow>(j, "A", kTitled);
    auto b = makeWindow<LoggingWindow>(j, "B", kTitled, /*canKey=*/true, /*canMain=*/false);
    // Style 0 and both refusals: Panel can never hold key or main.
    auto p = makeWindow<LoggingWindow>(j, "Panel", 0u, /*canKey=*/false, /*canMain=*/false);

    // A accepts both, so it becomes key and then main; these are the first two journal lines.
    a->makeKeyAndOrderFront();
    EXPECT_EQ(app().keyWindow(), a);
    EXPECT_EQ(app().mainWindow(), a);
    EXPECT_EQ(app().activeWindow(), a);
    // The keys move; B refuses to be main, and no other window stays main
    // (drawn active) beside it.
    b->makeKeyAndOrderFront();
    p->makeKeyAndOrderFront();  // refuses both: nothing changes
    EXPECT_EQ(app().keyWindow(), b);
    // B refuses main, so A gives up main and nothing replaces it. activeWindow follows the key
    // window, not the main one.
    EXPECT_EQ(app().mainWindow(), nullptr);
    EXPECT_EQ(app().activeWindow(), b);
    EXPECT_TRUE(b->isKeyWindow());
    EXPECT_FALSE(a->isKeyWindow());
    EXPECT_FALSE(a->isMainWindow());
    EXPECT_TRUE(p->isVisible());  // ordered front all the same
    // A resigns key before B becomes key, but resigns main only after B has the keys. Panel adds
    // no line, because its refusals stop it before any call.
    EXPECT_EQ(j.lines,
              (std::vector<std::string>{"A becomeKey", "A becomeMain", "A resignKey", "B becomeKey", "A resignMain"}));

    // The key window leaves: the front-most visible window that can take
    // the status takes it.
    j.lines.clear();
    // A is the front-most visible window that accepts the keys, so it takes key and also main,
    // since it accepts that too.
    b->close();
    EXPECT_EQ(app().keyWindow(), a);
    EXPECT_EQ(app().activeWindow(), a);
    EXPECT_EQ(j.lines, (std::vector<std::string>{"B resignKey", "A becomeKey", "A becomeMain"}));
    j.lines.clear();
    // With A ordered out, no visible window accepts the status: B is closed and Panel refuses
    // both. So all three queries fall to null.
    a->orderOut();
    EXPECT_EQ(app().keyWindow(), nullptr);
    EXPECT_EQ(app().mainWindow(), nullptr);
    EXPECT_EQ(app().activeWindow(), nullptr);
    EXPECT_EQ(j.lines, (std::vector<std::string>{"A resignKey", "A resignMain"}));
}

TEST_F(WindowTest, OverriddenStatusKeepsTheBaseBehaviourCallable) {
    Journal j;
    auto recorder = std::make_shared<Recorder>(j);
    auto w = makeWindow<OwnFlagWindow>();
    w->setTitle("own");
    w->setDelegate(recorder);
    int posted = 0;
    // Observes only notifications from this window, and is removed at the end so the callback
    // cannot outlive `posted`.
    auto id = kit::NotificationCenter::defaultCenter().addObserver(kit::kWindowDidBecomeKeyNotification, w.get(),
                                                                   [&](auto&) { ++posted; });
    // makeKeyWindow asks canBecomeKeyWindow, which returns false, so the own flag stays false.
    w->makeKeyWindow();  // refused
    EXPECT_FALSE(w->isKeyWindow());
    w->activate();  // the base becomeKeyWindow tells the delegate and posts
    EXPECT_TRUE(w->isKeyWindow());
    EXPECT_EQ(app().keyWindow(), nullptr);  // the Application's key window is untouched
    // The single base call produces one delegate line and one posted notification.
    EXPECT_EQ(j.lines, (std::vector<std::string>{"didBecomeKey own"}));
    EXPECT_EQ(posted, 1);
    kit::NotificationCenter::defaultCenter().removeObserver(id);
}

TEST_F(WindowTest, DelegateHearsOfMovesResizesAndClosingSynchronously) {
    Journal j;
    auto recorder = std::make_shared<Recorder>(j);
    auto w = makeWindow(Rect{10, 10, 100, 100}, kTitled);
    w->setDelegate(recorder);
    w->orderFront();

    // Only the origin changes, so only a move is logged.
    w->setFrameOrigin({20, 30});
    EXPECT_EQ(j.lines, (std::vector<std::string>{"move {20, 30}"}));
    // The origin stays at {20, 30} while the size changes, so only a resize is logged. The next
    // call moves to {5, 5} with the same size and logs only a move.
    w->setFrame({20, 30, 150, 60}, false, true);  // animated: takes no time
    w->setFrame({5, 5, 150, 60});
    w->setFrame({5, 5, 150, 60});  // no change, no call
    EXPECT_EQ(j.lines, (std::vector<std::string>{"move {20, 30}", "resize {150, 60}", "move {5, 5}"}));
    // The server reports bounds against a 900-point height from the top. The frame's top edge at 5
    // + 60 = 65 becomes y = 900 − 65 = 835.
    EXPECT_EQ(platform->windowServer->windowList(platform::kWindowListOptionIncludingWindow, w->windowNumber())
                  .at(0)
                  .bounds,
              Rect(5, 900 - 65, 150, 60));

    // A refused close command leaves the window; close() itself asks nobody.
    j.lines.clear();
    // performClose asks windowShouldClose first; false leaves the window open.
    recorder->allowClose = false;
    w->performClose();
    EXPECT_FALSE(w->isClosed());
    recorder->allowClose = true;
    w->performClose();
    EXPECT_TRUE(w->isClosed());
    EXPECT_FALSE(w->isVisible());
    // Two asks, but only one willClose, and the window is still visible when it arrives.
    EXPECT_EQ(j.lines, (std::vector<std::string>{"shouldClose", "shouldClose", "willClose visible=yes"}));
    w->close();  // closes once
    EXPECT_EQ(j.lines.size(), 3u);
    // windowNumber() still returns the old number, but after the close it no longer resolves.
    EXPECT_EQ(app().windowWithWindowNumber(w->windowNumber()), nullptr);
}

TEST_F(WindowTest, ApplicationHoldsOrderedInWindowsUntilTheyClose) {
    std::weak_ptr<Window> weak;
    platform::WindowNumber n;
    {
        // w is the only local owner, and it ends with the block.
        auto w = makeWindow(Rect{0, 0, 10, 10}, 0u);
        n = w->windowNumber();
        w->orderFront();
        weak = w;
    }
    // The window survives the block because the application holds it while it is ordered in.
    ASSERT_FALSE(weak.expired());
    EXPECT_EQ(app().windowWithWindowNumber(n), weak.lock());
    // close releases the application's hold. With no other owner left once the temporary from
    // lock() is gone, the weak pointer expires.
    weak.lock()->close();
    EXPECT_TRUE(weak.expired());
}

TEST_F(WindowTest, StandardButtonsHaveReplaceableActionsAndTheTitleBarTakesViews) {
    auto w = makeWindow(Rect{100, 100, 200, 100}, kTitled);
    auto close = w->standardWindowButton(kit::WindowButton::close);
    ASSERT_TRUE(close);
    EXPECT_EQ(close->superview(), w->titleBarView());
    // The default action is named performClose:, and the next steps show the closing lives in that
    // action, not in the button.
    EXPECT_EQ(close->actionName(), "performClose:");
    int replaced = 0;
    // A replaced action runs instead of the default, so clicking no longer closes the window.
    close->setAction("axCloseWindow", [&](kit::Button&) { ++replaced; });
    close->performClick();
    EXPECT_EQ(replaced, 1);
    EXPECT_FALSE(w->isClosed());
    // A handler under the default name that calls performClose through the button's window closes
    // it again. The window has no delegate here.
    w->standardWindowButton(kit::WindowButton::close)->setAction("performClose:", [](kit::Button& b) {
        b.window()->performClose();
    });
    w->standardWindowButton(kit::WindowButton::close)->performClick();
    EXPECT_TRUE(w->isClosed());

    // Style 0 has no title bar, so it has neither buttons nor a title bar view.
    auto borderless = makeWindow(Rect{0, 0, 10, 10}, 0u);
    EXPECT_EQ(borderless->standardWindowButton(kit::WindowButton::close), nullptr);
    EXPECT_EQ(borderless->titleBarView(), nullptr);

    auto titled = makeWindow(Rect{0, 0, 100, 10}, kit::windowStyleTitled);
    auto extra = std::make_shared<kit::View>(Rect{0, 0, 100, 22});
    // A view added to the title bar joins the window: its window() becomes the titled window.
    titled->titleBarView()->addSubview(extra);
    EXPECT_EQ(extra->window(), titled);
    EXPECT_FALSE(titled->standardWindowButton(kit::WindowButton::close)->isEnabled());  // not closable
}

TEST_F(WindowTest, DocumentIconFollowsTheRepresentedFile) {
    auto w = makeWindow(Rect{100, 100, 300, 100}, kTitled);
    w->setTitle("a.txt");
    auto icon = w->standardWindowButton(kit::WindowButton::documentIcon);
    ASSERT_TRUE(icon);
    // The icon stays hidden while no file is represented, even when the title looks like a file
    // name.
    EXPECT_TRUE(icon->isHidden());
    w->setRepresentedURL(Window::fileURLWithPath("/tmp/a b.txt"));
    // fileURLWithPath percent-encodes the space, and pathOfFileURL decodes it back to the original
    // path.
    EXPECT_EQ(w->representedURL(), "file:///tmp/a%20b.txt");
    EXPECT_EQ(Window::pathOfFileURL(w->representedURL()), "/tmp/a b.txt");
    EXPECT_FALSE(icon->isHidden());
    EXPECT_EQ(icon->image()->size(), (kit::Size{16, 16}));
    // The icon hides again once both the URL and the filename are empty.
    w->setRepresentedURL("");
    w->setRepresentedFilename("");
    EXPECT_TRUE(icon->isHidden());
}

TEST_F(WindowTest, HidingOrdersOutWindowsThatCanHideAndBringsThemBack) {
    auto a = makeWindow(Rect{0, 0, 50, 50}, 0u);
    auto stays = makeWindow(Rect{0, 0, 50, 50}, 0u);
    // A window with canHide false stays on screen through the application's hide.
    stays->setCanHide(false);
    a->orderFront();
    stays->orderFront();
    app().hide();
    // hide takes effect at once, before any time passes.
    EXPECT_TRUE(app().isHidden());
    EXPECT_FALSE(a->isVisible());
    EXPECT_TRUE(stays->isVisible());
    time.settle();  // the workspace's own notification does not hide twice
    app().unhide();
    time.settle();
    EXPECT_FALSE(app().isHidden());
    // unhide brings back the window that hide ordered out.
    EXPECT_TRUE(a->isVisible());
}

TEST_F(WindowTest, ShowingAfterHidingGivesTheKeysBackToTheWindowThatHadThem) {
    auto back = makeWindow(Rect{0, 0, 50, 50}, kTitled);
    auto keyed = makeWindow(Rect{0, 0, 50, 50}, kTitled);
    back->orderFront();
    keyed->makeKeyAndOrderFront();
    // Ordering front does not move the keys: back is in front while keyed keeps them.
    back->orderFront();  // in front, but without the keys
    ASSERT_EQ(app().keyWindow(), keyed);
    app().hide();
    time.settle();
    // Away with us, the window keeps the keys, drawn inactive.
    EXPECT_EQ(app().keyWindow(), keyed);
    EXPECT_FALSE(keyed->isVisible());
    // While hidden, the key window keeps its status but is not drawn active.
    EXPECT_FALSE(keyed->drawsActive());
    app().unhide();
    time.settle();
    EXPECT_EQ(app().keyWindow(), keyed);

    // A window that took the keys meanwhile keeps them.
    app().hide();
    time.settle();
    // back takes the keys after an unhide without activation, before time settles. The restoring
    // must not take them away from it.
    app().unhideWithoutActivation();
    back->makeKeyWindow();
    time.settle();
    EXPECT_EQ(app().keyWindow(), back);
    // A window closed while hidden gets nothing back.
    app().hide();
    time.settle();
    // Closed while hidden, back is not given the keys back on unhide.
    back->close();
    app().unhide();
    time.settle();
    EXPECT_NE(app().keyWindow(), back);
}

TEST_F(WindowTest, FrameAutosaveStoresAndRestoresTheFrame) {
    auto w = makeWindow(Rect{100, 200, 300, 150}, kTitled);
    w->saveFrameUsingName("Preferences");
    auto stored = kit::UserDefaults::standard().stringForKey("NSWindow Frame Preferences");
    ASSERT_TRUE(stored);
    // Origin and frame size come first, with 177 = 150 + 27 for the title bar. The last four
    // numbers match the visible frame [0, 0, 1440, 878]. The key is "NSWindow Frame " plus the
    // name.
    EXPECT_EQ(*stored, "100 200 300 177 0 0 1440 878");

    auto other = makeWindow(Rect{0, 0, 300, 150}, kTitled);
    // Returns true and applies the stored frame. A name with nothing stored returns false and
    // leaves the frame as it is.
    EXPECT_TRUE(other->setFrameUsingName("Preferences"));
    EXPECT_EQ(other->frame(), w->frame());
    EXPECT_FALSE(other->setFrameUsingName("Nothing stored"));

    // An autosave name follows every move; one name per window.
    EXPECT_TRUE(other->setFrameAutosaveName("Other"));
    // An autosave name belongs to one window, so w cannot take "Other" while other holds it.
    EXPECT_FALSE(w->setFrameAutosaveName("Other"));
    other->setFrameOrigin({7, 8});
    // Each move rewrites the stored string, here with the new origin 7 8.
    EXPECT_EQ(*kit::UserDefaults::standard().stringForKey("NSWindow Frame Other"), "7 8 300 177 0 0 1440 878");

    // A stored value that is not a frame changes nothing.
    kit::UserDefaults::standard().set("NSWindow Frame Preferences", "100 200 -3 4");
    // A width of −3 is not a valid frame, so the call returns false and the origin stays at 7, 8.
    EXPECT_FALSE(other->setFrameUsingName("Preferences"));
    EXPECT_EQ(other->frame().origin, (kit::Point{7, 8}));
}

// A frame restored from the settings may be of any size: the window's
// pixels stay within a bitmap's bound, coarser, and the server's image too.
TEST_F(WindowTest, AStoredFrameTooLargeForABitmapRendersCoarser) {
    kit::UserDefaults::standard().set("NSWindow Frame Wide", "0 0 2000000 10 0 0 1440 900");
    auto w = makeWindow(Rect{0, 0, 300, 150}, kit::windowStyleBorderless | kit::windowStyleResizable);
    w->setBackgroundColor(kit::Color(0, 0, 1));
    // A 2000000-point width passes the descriptor checks and is applied as it stands.
    ASSERT_TRUE(w->setFrameUsingName("Wide"));
    ASSERT_EQ(w->frame().size, (kit::Size{2000000, 10}));
    // 32766 pixels across 2000000 points; the 10 points down kept.
    auto bitmap = w->renderedBitmap();
    ASSERT_TRUE(bitmap);
    // The width is held to 32766 pixels, so each pixel spans about 2000000 / 32766 ≈ 61 points.
    // The height keeps one pixel per point.
    EXPECT_EQ(bitmap->width(), 32766);
    EXPECT_EQ(bitmap->height(), 10);
    // pointSize keeps the frame's size, so pixels can still be mapped back to points.
    EXPECT_EQ(bitmap->pointSize(), (kit::Size{2000000, 10}));
    // Pixel 20000 covers roughly point 1.22 million, well inside the background fill.
    EXPECT_EQ(bitmap->pixel(20000, 5), 0xFF0000FFu);
    w->orderFront();
    auto image = platform->windowServer->createImage(std::nullopt, platform::kWindowListOptionIncludingWindow,
                                                     w->windowNumber(), platform::kWindowImageNominalResolution);
    ASSERT_TRUE(image);
    // The server's image has the same held width as the window's bitmap.
    EXPECT_EQ(image->width(), 32766);
}

TEST(WindowFrameDescriptorTest, ParsesOnlyWellFormedFrames) {
    struct Case {
        const char* text;
        std::optional<Rect> frame;
    };
    const Case cases[] = {
        {"1 2 3 4", Rect(1, 2, 3, 4)},
        {"1 2 3 4 0 0 1440 878", Rect(1, 2, 3, 4)},
        {"-10.5 2e2 300 22.01 ", Rect(-10.5, 200, 300, 22.01)},
        {"1 2 3", std::nullopt},
        {"1 2 0 4", std::nullopt},
        {"1 2 3 -4", std::nullopt},
        {"1 2 3 4 5 6 7 8 9", std::nullopt},
        {"1,2 3 4", std::nullopt},
        {"nan 2 3 4", std::nullopt},
        {"1e300 2 3 4", std::nullopt},
        {"", std::nullopt},
        {"a b c d", std::nullopt},
    };
    // Accepted: four numbers, or eight with the last four ignored, a trailing space, and
    // exponents. Rejected: three or nine numbers, zero or negative size, commas, nan, 1e300
    // although it parses, empty text and letters.
    for (const Case& c : cases) EXPECT_EQ(Window::frameFromDescriptor(c.text), c.frame) << c.text;
}

// A view that fills its bounds with one colour.
class FillView : public kit::View {
public:
    FillView(Rect frame, kit::Color c) : View(frame), color(c) {}
    // Fills its whole bounds whatever the dirty rect, and counts draws so the caching test can
    // tell whether it redrew.
    void draw(kit::GraphicsContext& g, const Rect&) override {
        g.setFillColor(color);
        g.fillRect(bounds());
        ++draws;
    }
    kit::Color color;
    int draws = 0;
};

TEST_F(WindowTest, RenderedWindowShowsItsViewsInItsPng) {
    auto w = makeWindow(Rect{100, 100, 40, 30}, kit::windowStyleBorderless);
    w->setBackgroundColor(kit::Color(0, 0, 1));
    auto red = std::make_shared<FillView>(Rect{0, 0, 10, 10}, kit::Color(1, 0, 0));
    w->contentView()->addSubview(red);
    auto png = w->pngData();
    auto bitmap = kit::PngCodec::decode(png.data(), png.size());
    ASSERT_TRUE(bitmap);
    ASSERT_EQ(bitmap->width(), 40);
    ASSERT_EQ(bitmap->height(), 30);
    // Bitmap rows run from the top and view coordinates from the bottom. The 10×10 view at (0, 0)
    // fills rows 20–29 of the 30-row bitmap.
    EXPECT_EQ(bitmap->pixel(0, 29), 0xFFFF0000u);   // bottom-left: the red view
    EXPECT_EQ(bitmap->pixel(9, 20), 0xFFFF0000u);
    EXPECT_EQ(bitmap->pixel(10, 29), 0xFF0000FFu);  // beside it: the background
    EXPECT_EQ(bitmap->pixel(0, 0), 0xFF0000FFu);

    // The pixels are kept until a view needs display.
    EXPECT_EQ(w->renderedBitmap(), w->renderedBitmap());
    // pngData and both renderedBitmap calls together drew the view only once.
    EXPECT_EQ(red->draws, 1);
    red->color = kit::Color(0, 1, 0);
    // setNeedsDisplay drops the kept pixels, so the next render draws the new colour.
    red->setNeedsDisplay(true);
    EXPECT_EQ(w->renderedBitmap()->pixel(0, 29), 0xFF00FF00u);

    // The window server shows the same pixels.
    w->orderFront();
    auto image = platform->windowServer->createImage(std::nullopt, platform::kWindowListOptionIncludingWindow,
                                                     w->windowNumber(), platform::kWindowImageNominalResolution);
    ASSERT_TRUE(image);
    // The server's bottom-left pixel shows the same green as the window's bitmap.
    EXPECT_EQ(image->pixel(0, image->height() - 1), 0xFF00FF00u);
    EXPECT_EQ(image->pixel(image->width() - 1, 0), 0xFF0000FFu);
}

// The title bar has the running system's height: 22 points before 10.16,
// 27 from 10.16 on.
TEST_F(WindowTest, TitledWindowDrawsItsTitleBarOverTheContent) {
    struct Case {
        platform::OperatingSystemVersion version;
        int bar;
    };
    // Two versions below the 27-point threshold and two at or above it.
    const Case cases[] = {{{10, 13, 6}, 22}, {{10, 15, 7}, 22}, {{10, 16, 0}, 27}, {{12, 6, 0}, 27}};
    const auto white = 0xFFFFFFFFu;
    // Activates the application before the loop, so a key window can draw active.
    app().activate(true);
    time.wait(1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version.toString());
        desktop->setOSVersion(c.version);
        EXPECT_EQ(Window::titleBarHeight(), c.bar);
        auto w = makeWindow(Rect{0, 0, 200, 50}, kTitled);
        w->setTitle("Title");
        w->setContentView(std::make_shared<FillView>(Rect{}, kit::Color(1, 1, 1)));
        // Frame height is the content height plus the bar: 50 + 27 = 77 at the 27-point height.
        EXPECT_EQ(w->frame(), Rect(0, 0, 200, 50 + c.bar));
        EXPECT_EQ(w->contentView()->frame(), Rect(0, 0, 200, 50));
        auto bitmap = w->renderedBitmap();
        ASSERT_EQ(bitmap->height(), 50 + c.bar);
        // Inactive title bar colour at its right end, down to the line along
        // its bottom edge; content white right below.
        EXPECT_EQ(bitmap->pixel(195, 3), kit::Color::titleBar(false).premultipliedPixel());
        EXPECT_EQ(bitmap->pixel(195, c.bar - 2), kit::Color::titleBar(false).premultipliedPixel());
        EXPECT_EQ(bitmap->pixel(100, c.bar), white);
        // The close button's red shows once the window is key, centred in the bar.
        w->makeKeyAndOrderFront();
        bitmap = w->renderedBitmap();
        // The button is centred in the bar: integer bar / 2 gives row 13 for 27 and 11 for 22,
        // while midY is 13.5 or 11.
        EXPECT_EQ(bitmap->pixel(13, c.bar / 2), kit::Color::systemRed().premultipliedPixel());
        EXPECT_EQ(w->standardWindowButton(kit::WindowButton::close)->frame().midY(), c.bar / 2.0);
        EXPECT_EQ(bitmap->pixel(195, 3), kit::Color::titleBar(true).premultipliedPixel());
        // Another application active, the key window draws inactive (its
        // close button grey); active again, it draws active.
        ASSERT_TRUE(desktop->activate(uitest::kEditor));
        time.wait(1);
        EXPECT_TRUE(w->isKeyWindow());
        EXPECT_FALSE(w->drawsActive());
        bitmap = w->renderedBitmap();
        EXPECT_EQ(bitmap->pixel(195, 3), kit::Color::titleBar(false).premultipliedPixel());
        EXPECT_NE(bitmap->pixel(13, c.bar / 2), kit::Color::systemRed().premultipliedPixel());
        app().activate(true);
        time.wait(1);
        EXPECT_TRUE(w->drawsActive());
        EXPECT_EQ(w->renderedBitmap()->pixel(195, 3), kit::Color::titleBar(true).premultipliedPixel());

        // Content follows the frame's size; the title bar stays on top.
        w->setFrame({0, 0, 300, 100});
        // At 300 × 100 with a 27-point bar, the content is 73 high and the bar starts at y 73.
        EXPECT_EQ(w->contentView()->frame(), Rect(0, 0, 300, 100 - c.bar));
        EXPECT_EQ(w->titleBarView()->frame(), Rect(0, 100 - c.bar, 300, c.bar));
        w->close();
    }
}

// A window made before the system's version changed takes the new height
// the next time it draws (or lays out, or takes an event), within its frame.
TEST_F(WindowTest, TitleBarFollowsAChangeOfTheSystemVersion) {
    auto w = makeWindow(Rect{0, 0, 200, 50}, kTitled);
    w->setContentView(std::make_shared<FillView>(Rect{}, kit::Color(1, 1, 1)));
    auto close = w->standardWindowButton(kit::WindowButton::close);
    // A copy of the rendering with the fixture's 27-point bar; row 24 lies in that bar.
    const auto before = *w->renderedBitmap();
    EXPECT_EQ(before.pixel(100, 24), kit::Color::titleBar(false).premultipliedPixel());

    desktop->setOSVersion({10, 13, 6});
    auto bitmap = w->renderedBitmap();
    // The next render lays out again within the unchanged frame of 77. The bar shrinks to 22 at y
    // 55, and the content grows to 55, so row 24 turns white.
    EXPECT_EQ(w->frame(), Rect(0, 0, 200, 77));
    EXPECT_EQ(w->titleBarView()->frame(), Rect(0, 55, 200, 22));
    EXPECT_EQ(w->contentView()->frame(), Rect(0, 0, 200, 55));
    EXPECT_EQ(close->frame().midY(), 11);
    EXPECT_EQ(bitmap->pixel(100, 24), 0xFFFFFFFFu);

    desktop->setOSVersion({12, 6, 0});
    // A move also brings the layout up to date: the bar goes back to 27 at y 50, and the pixels
    // match the first rendering.
    w->setFrameOrigin({10, 10});
    EXPECT_EQ(w->titleBarView()->frame(), Rect(0, 50, 200, 27));
    EXPECT_EQ(w->contentView()->frame(), Rect(0, 0, 200, 50));
    EXPECT_EQ(close->frame().midY(), 13.5);
    EXPECT_EQ(*w->renderedBitmap(), before);
}

TEST_F(WindowTest, WindowsMenuListsWindowsThatAreNotExcluded) {
    auto menu = std::make_shared<kit::Menu>("Window");
    app().setWindowsMenu(menu);
    auto a = makeWindow(Rect{0, 0, 10, 10}, kTitled);
    a->setTitle("Alpha");
    auto b = makeWindow(Rect{0, 0, 10, 10}, kTitled);
    b->setTitle("Beta");
    b->setExcludedFromWindowsMenu(true);
    a->orderFront();
    b->orderFront();
    // b is excluded, so only a is listed.
    ASSERT_EQ(menu->numberOfItems(), 1);
    EXPECT_EQ(menu->itemAtIndex(0)->title(), "Alpha");
    EXPECT_EQ(menu->itemAtIndex(0)->actionName(), "makeKeyAndOrderFront:");
    a->setTitle("Alpha 2");
    // Changing the title updates the menu item at once.
    EXPECT_EQ(menu->itemAtIndex(0)->title(), "Alpha 2");
    b->makeKeyAndOrderFront();
    // The item's makeKeyAndOrderFront: action gives the keys back to a, taking them from b.
    EXPECT_TRUE(menu->performActionForItem(*menu->itemAtIndex(0)));
    EXPECT_EQ(app().keyWindow(), a);
    a->close();
    // Closing a removes its item, leaving the menu empty.
    EXPECT_EQ(menu->numberOfItems(), 0);
}

TEST_F(WindowTest, WindowControllerLoadsOnceAndShows) {
    struct Controller : kit::WindowController {
        using WindowController::WindowController;
        int loads = 0;
        void windowDidLoad() override { ++loads; }
    };
    auto w = makeWindow(Rect{0, 0, 10, 10}, kTitled);
    auto c = std::make_shared<Controller>(w);
    c->showWindow();
    // A second showWindow loads nothing more, and the window becomes key.
    c->showWindow();
    EXPECT_EQ(c->loads, 1);
    EXPECT_EQ(w->windowController(), c);
    EXPECT_EQ(app().keyWindow(), w);
    // Closing through the controller closes its window.
    c->close();
    EXPECT_TRUE(w->isClosed());
}

}  // namespace
