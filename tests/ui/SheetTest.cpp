// Sheets of our own windows: hung from the top of the parent's content, in
// front and key, ended once with the code the completion receives, and
// usable again afterwards.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "sim/SimModalResponder.h"
#include "ui/Alert.h"
#include "ui/Sheet.h"
#include "ui/UiFixture.h"

namespace uitest {
namespace {

// The fixture's desktop with a second space.
class SheetTest : public UiFixture {
protected:
    SheetTest() {
        app().stop();
        auto d = desktopDescription();
        d.spaces = {platform::Space{1, "Desktop 1"}, platform::Space{2, "Desktop 2"}};
        desktop = sim::Desktop::create(d);
        platform = sim::makePlatform(desktop);
        app().start(platform);
        user = std::make_unique<sim::UserInput>(desktop, platform->input);
    }
    // What the window server keeps of one of our windows.
    platform::WindowNumber serverParent(const kit::Window& w) {
        auto l = desktop->lock();
        return desktop->window(w.windowNumber())->parent;
    }
    platform::SpaceId serverSpace(const kit::Window& w) {
        auto l = desktop->lock();
        return desktop->window(w.windowNumber())->space;
    }
    sim::SimModalResponder& responder() {
        return *std::dynamic_pointer_cast<sim::SimModalResponder>(platform->modalResponder);
    }
};

TEST_F(SheetTest, ASheetHangsFromItsParentAndEndsOnceWithItsCode) {
    auto parent = makeWindow(kit::Rect{100, 200, 600, 400}, unsigned(kit::windowStyleTitled));
    parent->makeKeyAndOrderFront();
    auto sheet = makeWindow<kit::SheetWindow>(kit::Rect{0, 0, 300, 120});
    EXPECT_EQ(sheet->styleMask(), unsigned(kit::windowStyleBorderless));
    EXPECT_FALSE(sheet->isVisible());

    std::vector<long> codes;
    ASSERT_TRUE(kit::beginSheet(parent, sheet, [&](long code) { codes.push_back(code); }));
    // Centred on the content's top edge: content 100..700 wide, top at 600.
    EXPECT_EQ(sheet->frame(), kit::Rect(250, 480, 300, 120));
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_TRUE(sheet->isKeyWindow());
    EXPECT_EQ(kit::sheetParent(*sheet), parent);
    // Not attached twice; a window is no sheet of itself.
    EXPECT_FALSE(kit::beginSheet(parent, sheet, [&](long code) { codes.push_back(100 + code); }));
    EXPECT_FALSE(kit::beginSheet(parent, parent, {}));

    kit::endSheet(sheet, 1);
    EXPECT_EQ(codes, std::vector<long>{1});
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_FALSE(sheet->isClosed());
    EXPECT_TRUE(parent->isKeyWindow());
    EXPECT_EQ(kit::sheetParent(*sheet), nullptr);
    kit::endSheet(sheet, 0);  // no longer attached: nothing
    EXPECT_EQ(codes, std::vector<long>{1});

    // The same sheet again, cancelled.
    ASSERT_TRUE(kit::beginSheet(parent, sheet, [&](long code) { codes.push_back(code); }));
    kit::endSheet(sheet, 0);
    EXPECT_EQ(codes, (std::vector<long>{1, 0}));
}

TEST_F(SheetTest, AWindowDoesNotCloseUnderItsSheet) {
    auto parent = makeWindow(kit::Rect{100, 200, 600, 400},
                             unsigned(kit::windowStyleTitled | kit::windowStyleClosable));
    parent->makeKeyAndOrderFront();
    auto sheet = makeWindow<kit::SheetWindow>(kit::Rect{0, 0, 300, 120});
    ASSERT_TRUE(kit::beginSheet(parent, sheet, {}));
    parent->performClose();
    EXPECT_FALSE(parent->isClosed());
    EXPECT_TRUE(parent->isVisible());
    EXPECT_TRUE(sheet->isVisible());
    // Once the sheet has ended, the window closes.
    kit::endSheet(sheet, 0);
    parent->performClose();
    EXPECT_TRUE(parent->isClosed());
}


// Wherever its window goes, a sheet hangs from the top centre of the
// window's content: a frame set by code (moved, or resized too), the window
// server moving the window off a screen that went away, a queued sheet that
// shows after the window moved.
TEST_F(SheetTest, ASheetGoesWhereItsWindowGoes) {
    // Content 600 x 400 at (100, 200): the frame is 27 points higher.
    auto parent = makeWindow(kit::Rect{100, 200, 600, 400}, unsigned(kit::windowStyleTitled));
    parent->makeKeyAndOrderFront();
    auto sheet = makeWindow<kit::SheetWindow>(kit::Rect{0, 0, 300, 120});
    auto queued = makeWindow<kit::SheetWindow>(kit::Rect{0, 0, 200, 80});
    ASSERT_TRUE(kit::beginSheet(parent, sheet, {}));
    ASSERT_EQ(sheet->frame(), kit::Rect(250, 480, 300, 120));

    // Moved: content 300..900, top at 500.
    parent->setFrameOrigin({300, 100});
    EXPECT_EQ(sheet->frame(), kit::Rect(450, 380, 300, 120));
    // Moved and resized: content 300..1100, top at 100 + 500 - 27 = 573.
    parent->setFrame({300, 100, 800, 500});
    EXPECT_EQ(sheet->frame(), kit::Rect(550, 453, 300, 120));

    // On a second screen that goes away: the server moves the window 20
    // points into the first screen's visible frame (top-left 20, 42 of a
    // 900 high screen whose visible frame ends at 878), so its top lies at
    // 858 and its content's top at 831; the sheet comes along, wherever the
    // server put it.
    desktop->addScreen({1440, 0, 1280, 800});
    parent->setFrameOrigin({1600, 100});
    EXPECT_EQ(sheet->frame(), kit::Rect(1850, 453, 300, 120));
    desktop->removeScreen(1);
    time.wait(0.1);
    EXPECT_EQ(parent->frame(), kit::Rect(20, 358, 800, 500));
    EXPECT_EQ(sheet->frame(), kit::Rect(270, 711, 300, 120));

    // A sheet queued meanwhile hangs where the window is when its turn comes.
    kit::queueSheet(parent, queued, {});
    parent->setFrameOrigin({40, 300});
    kit::endSheet(sheet, 0);
    ASSERT_EQ(kit::attachedSheet(*parent), queued);
    EXPECT_EQ(queued->frame(), kit::Rect(340, 693, 200, 80));
}

// A sheet is its window's child: at the window's level, directly above it,
// and in order with it. Another window brought forward stands in front of
// both and takes the keys; the window brought forward again brings its sheet,
// which has the keys back. Ended, the sheet is free and at its own level.
TEST_F(SheetTest, ASheetIsAChildOfItsWindow) {
    auto onScreen = [&] {
        std::vector<platform::WindowNumber> out;
        for (auto& w : app().orderedWindows())
            if (w->isVisible()) out.push_back(w->windowNumber());
        return out;
    };
    app().activate(true);
    time.wait(0.1);
    auto parent = makeWindow(kit::Rect{100, 200, 600, 400}, unsigned(kit::windowStyleTitled));
    auto other = makeWindow(kit::Rect{150, 250, 400, 300}, unsigned(kit::windowStyleTitled));
    auto sheet = makeWindow<kit::SheetWindow>(kit::Rect{0, 0, 300, 120});
    sheet->setLevel(platform::kModalPanelWindowLevel);
    parent->makeKeyAndOrderFront();
    ASSERT_TRUE(kit::beginSheet(parent, sheet, {}));
    EXPECT_EQ(sheet->level(), parent->level());
    EXPECT_EQ(kit::sheetParent(*sheet), parent);
    using V = std::vector<platform::WindowNumber>;
    EXPECT_EQ(onScreen(), (V{sheet->windowNumber(), parent->windowNumber()}));
    EXPECT_TRUE(sheet->isKeyWindow());
    EXPECT_EQ(app().activeWindow(), parent);
    EXPECT_TRUE(parent->drawsActive());

    other->makeKeyAndOrderFront();
    EXPECT_EQ(onScreen(), (V{other->windowNumber(), sheet->windowNumber(), parent->windowNumber()}));
    EXPECT_EQ(app().activeWindow(), other);
    EXPECT_FALSE(parent->drawsActive());
    EXPECT_FALSE(sheet->drawsActive());

    parent->makeKeyAndOrderFront();
    EXPECT_EQ(onScreen(), (V{sheet->windowNumber(), parent->windowNumber(), other->windowNumber()}));
    EXPECT_TRUE(sheet->isKeyWindow());
    EXPECT_EQ(app().activeWindow(), parent);
    EXPECT_FALSE(other->drawsActive());

    kit::endSheet(sheet, 1);
    EXPECT_EQ(kit::sheetParent(*sheet), nullptr);
    EXPECT_EQ(sheet->level(), platform::kModalPanelWindowLevel);
    EXPECT_TRUE(parent->isKeyWindow());
}

// The window's title bar still moves it while a sheet hangs (the sheet
// moving along), quietly; the content under the sheet takes no press.
TEST_F(SheetTest, ATitleBarDragMovesTheWindowWithItsSheet) {
    auto parent = makeWindow(kit::Rect{100, 200, 600, 400}, unsigned(kit::windowStyleTitled));
    parent->makeKeyAndOrderFront();
    auto sheet = makeWindow<kit::SheetWindow>(kit::Rect{0, 0, 300, 120});
    ASSERT_TRUE(kit::beginSheet(parent, sheet, {}));
    ASSERT_EQ(sheet->frame(), kit::Rect(250, 480, 300, 120));

    // The title bar runs from 600 to 627: pressed left of the title.
    drag({200, 615}, {500, 515});
    EXPECT_EQ(parent->frame(), kit::Rect(400, 100, 600, 427));
    EXPECT_EQ(sheet->frame(), kit::Rect(550, 380, 300, 120));
    EXPECT_EQ(beeps(), 0);
    EXPECT_TRUE(sheet->isKeyWindow());

    // A drag from the content beeps and moves nothing.
    drag({450, 200}, {650, 250});
    EXPECT_EQ(parent->frame(), kit::Rect(400, 100, 600, 427));
    EXPECT_EQ(sheet->frame(), kit::Rect(550, 380, 300, 120));
    EXPECT_EQ(beeps(), 1);
}

// A sheet never hangs on its own sheet, nor on a sheet further down the
// chain of sheets that hang from it: beginSheet answers false and the window
// is left as it was (no look, level, frame or key change), the window server
// keeping no parent for it either.
TEST_F(SheetTest, AWindowDoesNotHangOnItsOwnSheet) {
    struct Case {
        const char* what;
        int chain;  // windows hung one from the other: w[0] carries w[1], ...
        int parent;  // asked to carry w[0]
    };
    const Case cases[] = {
        {"its sheet", 2, 1},
        {"its sheet's sheet", 3, 2},
        {"the sheet in the middle of a chain", 3, 1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        std::vector<std::shared_ptr<kit::Window>> w;
        w.push_back(makeWindow(kit::Rect{100, 200, 600, 400}, unsigned(kit::windowStyleTitled)));
        w[0]->makeKeyAndOrderFront();
        for (int i = 1; i < k.chain; ++i) {
            w.push_back(makeWindow(kit::Rect{0, 0, 400 - 60.0 * i, 200 - 40.0 * i}, unsigned(kit::windowStyleTitled)));
            ASSERT_TRUE(kit::beginSheet(w[i - 1], w[i], {}));
        }
        auto& top = w[0];
        const auto key = app().keyWindow();
        ASSERT_EQ(key, w.back());
        const kit::Rect frame = top->frame();
        const auto level = top->level();
        const auto background = top->backgroundColor();

        bool ran = false;
        EXPECT_FALSE(kit::beginSheet(w[k.parent], top, [&](long) { ran = true; }));
        EXPECT_EQ(kit::sheetParent(*top), nullptr);
        EXPECT_EQ(serverParent(*top), platform::kNullWindow);
        EXPECT_FALSE(top->isPresentedAsSheet());
        EXPECT_EQ(top->frame(), frame);
        EXPECT_EQ(top->level(), level);
        EXPECT_EQ(top->backgroundColor(), background);
        EXPECT_EQ(app().keyWindow(), key);
        // The chain stands as it did.
        for (int i = 1; i < k.chain; ++i) {
            EXPECT_EQ(kit::sheetParent(*w[i]), w[i - 1]);
            EXPECT_EQ(serverParent(*w[i]), w[i - 1]->windowNumber());
        }
        EXPECT_EQ(kit::attachedSheet(*w.back()), nullptr);
        for (int i = k.chain - 1; i > 0; --i) kit::endSheet(w[i], 0);
        EXPECT_FALSE(ran);
        for (auto& window : w) window->close();
        time.settle();
    }
}

// What the window owner does around sheets and modal panels: a sheet ordered
// in while its window is on another space joins that space; a sheet once
// ended is no longer its old window's child; the keys come back to the
// active window when a modal panel closes.
TEST_F(SheetTest, SheetsAndPanelsFollowTheirWindows) {
    app().activate(true);
    time.wait(0.1);
    struct Case {
        const char* what;
        std::function<void(const std::shared_ptr<kit::Window>& window, const std::shared_ptr<kit::Window>& sheet)> check;
    };
    const Case cases[] = {
        {"a sheet ordered in while its window is on another space joins that space",
         [&](const auto& window, const auto& sheet) {
             ASSERT_EQ(serverSpace(*window), 1);
             ASSERT_TRUE(desktop->switchSpace(2));
             time.settle();
             ASSERT_TRUE(kit::beginSheet(window, sheet, {}));
             EXPECT_EQ(serverSpace(*sheet), serverSpace(*window));
             EXPECT_EQ(serverSpace(*sheet), 1);
             kit::endSheet(sheet, 0);
             ASSERT_TRUE(desktop->switchSpace(1));
             time.settle();
         }},
        {"a sheet once ended is no longer its old window's child",
         [&](const auto& window, const auto& sheet) {
             auto other = makeWindow(kit::Rect{150, 250, 400, 300}, unsigned(kit::windowStyleTitled));
             ASSERT_TRUE(kit::beginSheet(window, sheet, {}));
             kit::endSheet(sheet, 0);
             EXPECT_EQ(serverParent(*sheet), platform::kNullWindow);
             // The sheet shown by itself, another window in front of it,
             // then the old window in front: the sheet stays behind the other.
             sheet->orderFront();
             other->orderFront();
             window->orderFront();
             using V = std::vector<platform::WindowNumber>;
             V onScreen;
             for (auto& w : app().orderedWindows())
                 if (w->isVisible()) onScreen.push_back(w->windowNumber());
             EXPECT_EQ(onScreen, (V{window->windowNumber(), other->windowNumber(), sheet->windowNumber()}));
             sheet->orderOut();
             other->close();
         }},
        {"the keys come back to the active window when a modal panel closes",
         [&](const auto& window, const auto&) {
             ASSERT_TRUE(window->isKeyWindow());
             responder().enqueue({"OK", false, {}});
             time.settle();
             auto alert = kit::Alert::make();
             alert->setMessageText("Done.");
             alert->addButton("OK");
             EXPECT_EQ(alert->runModal(), kit::kAlertFirstButtonReturn);
             time.settle();
             EXPECT_EQ(app().activeWindow(), window);
             EXPECT_EQ(app().keyWindow(), window);
             EXPECT_TRUE(window->isKeyWindow());
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        auto window = makeWindow(kit::Rect{100, 200, 600, 400}, unsigned(kit::windowStyleTitled));
        auto sheet = makeWindow<kit::SheetWindow>(kit::Rect{0, 0, 300, 120});
        window->makeKeyAndOrderFront();
        time.settle();
        k.check(window, sheet);
        window->close();
        sheet->close();
        time.settle();
    }
}

}  // namespace
}  // namespace uitest
