/*
 * Tests the simulated window server against a desktop with one application's five windows, plus
 * windows the tests create through createWindow. Every query goes through platform_->windowServer,
 * and the list helper reduces windowList answers to window numbers, front to back. A few checks
 * read the desktop's own records, and they take desktop_->lock() first. Several tests run a table
 * of cases in sequence on one window server, so each case starts from the order the case before it
 * left.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "sim/DesktopFixture.h"
#include "sim/SimWindowServer.h"

namespace simtest {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using platform::WindowNumber;

// Windows of Editor (500), front to back: 1, 2 (minimised), 3, 4 (space 2),
// 5 (the desktop picture, far below); screen 1440 x 900, space 1 current.
class WindowServerTest : public DesktopFixture {
protected:
    // The base fixture's SetUp must run before bareDesktop and start. Every window must be pushed
    // into d before start(d) hands the description over.
    void SetUp() override {
        DesktopFixture::SetUp();
        auto d = bareDesktop();
        d.spaces = {platform::Space{1, "Desktop 1"}, platform::Space{2, "Desktop 2"}};
        for (WindowNumber n = 1; n <= 5; ++n) {
            // Frames are in top-left coordinates: for n = 3 this is (150, 120, 300, 200), the
            // bounds EntriesDescribeTheWindows expects for W3.
            auto w = makeWindow(n, 500, "W" + std::to_string(n), {double(n) * 50, double(n) * 40, 300, 200});
            w.space = 1;
            if (n == 2) w.minimized = true;
            if (n == 4) w.space = 2;
            if (n == 5) {
                // The desktop level keeps window 5 under every normal window. Being on all spaces
                // and as large as the screen, it is on screen on either space and answers hit
                // tests wherever nothing else lies.
                w.level = platform::kDesktopWindowLevel;
                w.space = platform::kAllSpaces;
                w.frame = {0, 0, 1440, 900};
            }
            d.windows.push_back(w);
        }
        start(d);
    }
    // Keeps windowList's order, so the expectations check order as well as membership.
    std::vector<WindowNumber> list(std::uint32_t options, WindowNumber relativeTo) {
        std::vector<WindowNumber> out;
        for (auto& info : platform_->windowServer->windowList(options, relativeTo)) out.push_back(info.number);
        return out;
    }
};

TEST_F(WindowServerTest, ListOptions) {
    using namespace platform;
    struct Case {
        const char* name;
        std::uint32_t options;
        WindowNumber relativeTo;
        std::vector<WindowNumber> expected;
    } cases[] = {
        {"all: on screen first, then the rest", kWindowListOptionAll, 0, {1, 3, 5, 2, 4}},
        {"all ignores the relative window", kWindowListOptionAll, 3, {1, 3, 5, 2, 4}},
        {"on screen only", kWindowListOptionOnScreenOnly, 0, {1, 3, 5}},
        {"on screen, no desktop elements", kWindowListOptionOnScreenOnly | kWindowListExcludeDesktopElements, 0,
         {1, 3}},
        {"all, no desktop elements", kWindowListOptionAll | kWindowListExcludeDesktopElements, 0, {1, 3, 2, 4}},
        {"above 3", kWindowListOptionOnScreenAboveWindow, 3, {1}},
        {"above 3 including it", kWindowListOptionOnScreenAboveWindow | kWindowListOptionIncludingWindow, 3, {1, 3}},
        {"below 1", kWindowListOptionOnScreenBelowWindow, 1, {3, 5}},
        {"below 1 including it", kWindowListOptionOnScreenBelowWindow | kWindowListOptionIncludingWindow, 1,
         {1, 3, 5}},
        {"above 0: every on-screen window", kWindowListOptionOnScreenAboveWindow, 0, {1, 3, 5}},
        {"the window alone, even off screen", kWindowListOptionIncludingWindow, 2, {2}},
        {"an unknown relative window", kWindowListOptionOnScreenBelowWindow, 99, {}},
        {"including an unknown window", kWindowListOptionIncludingWindow, 99, {}},
    };
    // None of these cases changes the desktop, so they share the fixture state. The All option
    // lists on-screen windows first, then minimised 2 and 4 from space 2. Above and Below leave
    // out the relative window unless IncludingWindow is added, and an unknown relative window
    // gives an empty list. The case name goes into the failure message.
    for (auto& c : cases) EXPECT_THAT(list(c.options, c.relativeTo), ElementsAreArray(c.expected)) << c.name;
}

TEST_F(WindowServerTest, EntriesDescribeTheWindows) {
    auto entries = platform_->windowServer->windowList(platform::kWindowListOptionIncludingWindow, 3);
    ASSERT_EQ(entries.size(), 1u);
    auto& e = entries[0];
    EXPECT_EQ(e.ownerPid, 500);
    EXPECT_EQ(e.ownerName, "Editor");
    EXPECT_EQ(e.name, "W3");
    // Normal windows report layer 0; compare the level-16 window in
    // OwnWindowsStandByLevelAndOrder.
    EXPECT_EQ(e.layer, 0);
    EXPECT_EQ(e.bounds, kit::Rect(150, 120, 300, 200));
    EXPECT_TRUE(e.isOnScreen);
    EXPECT_EQ(e.space, 1u);
    // The dictionary form carries the same facts under the kCGWindow keys.
    auto d = e.dictionary();
    EXPECT_EQ(*kit::integerIn(d, "kCGWindowNumber"), 3);
    EXPECT_EQ(*kit::integerIn(d, "kCGWindowOwnerPID"), 500);

    // Window 4 is still listed by number, only marked off screen.
    auto off = platform_->windowServer->windowList(platform::kWindowListOptionIncludingWindow, 4);
    EXPECT_FALSE(off[0].isOnScreen) << "another space";
}

TEST_F(WindowServerTest, WindowNumbersOfOursOrEveryoneOnThisSpaceOrAll) {
    // A created window is absent from windowNumbers until it is ordered in, as the first
    // expectation shows.
    platform::OwnWindowConfiguration c;
    c.frame = {0, 0, 100, 100};
    auto mine = platform_->windowServer->createWindow(c);
    auto ws = platform_->windowServer;
    EXPECT_THAT(ws->windowNumbers(0), ElementsAre()) << "not ordered in yet";
    mine->orderFront();
    EXPECT_THAT(ws->windowNumbers(0), ElementsAre(mine->number()));
    // Option 0 gives only our own windows. With AllApplications, the others' on-screen windows
    // follow in front-to-back order, and minimised window 2 is left out.
    EXPECT_THAT(ws->windowNumbers(platform::kWindowNumberListAllApplications), ElementsAre(mine->number(), 1, 3, 5));
    EXPECT_THAT(ws->windowNumbers(platform::kWindowNumberListAllApplications | platform::kWindowNumberListAllSpaces),
                ElementsAre(mine->number(), 1, 3, 4, 5));
    // Our window stays on the space it joined.
    desktop_->switchSpace(2);
    // Our window stays on space 1, so on space 2 it counts as ordered in yet not on screen.
    EXPECT_THAT(ws->windowNumbers(0), ElementsAre());
    EXPECT_THAT(ws->windowNumbers(platform::kWindowNumberListAllSpaces), ElementsAre(mine->number()));
    EXPECT_FALSE(mine->isOnScreen());
    EXPECT_TRUE(mine->isOrderedIn());
}

TEST_F(WindowServerTest, OwnWindowsStandByLevelAndOrder) {
    auto ws = platform_->windowServer;
    platform::OwnWindowConfiguration c;
    c.frame = {600, 100, 200, 200};  // bottom-left
    c.title = "collapsed";
    auto a = ws->createWindow(c);
    auto b = ws->createWindow(c);
    EXPECT_NE(a->number(), b->number());
    // Own windows take and report frames bottom-left, while windowList reports them top-left; see
    // the bounds check further down.
    EXPECT_EQ(a->frame(), kit::Rect(600, 100, 200, 200)) << "frames stay bottom-left for the kit";
    a->orderFront();
    b->orderFront();
    EXPECT_THAT(list(platform::kWindowListOptionOnScreenOnly, 0), ElementsAre(b->number(), a->number(), 1, 3, 5));
    // Ordering above b puts a directly over b.
    a->order(platform::WindowOrderingMode::above, b->number());
    EXPECT_THAT(list(platform::kWindowListOptionOnScreenOnly, 0), ElementsAre(a->number(), b->number(), 1, 3, 5));
    // Ordering below 3 puts b between 3 and the desktop window.
    b->order(platform::WindowOrderingMode::below, 3);
    EXPECT_THAT(list(platform::kWindowListOptionOnScreenOnly, 0), ElementsAre(a->number(), 1, 3, b->number(), 5));
    // Level 16 lifts b in front of every normal-level window, whatever its place before.
    b->setLevel(16);
    EXPECT_THAT(list(platform::kWindowListOptionOnScreenOnly, 0), ElementsAre(b->number(), a->number(), 1, 3, 5));
    // orderBack sends a behind the other normal-level windows only; desktop window 5, at a lower
    // level, stays beneath it.
    a->orderBack();
    EXPECT_THAT(list(platform::kWindowListOptionOnScreenOnly, 0), ElementsAre(b->number(), 1, 3, a->number(), 5));
    a->orderOut();
    EXPECT_THAT(list(platform::kWindowListOptionOnScreenOnly, 0), ElementsAre(b->number(), 1, 3, 5));
    auto entry = ws->windowList(platform::kWindowListOptionIncludingWindow, b->number());
    ASSERT_EQ(entry.size(), 1u);
    EXPECT_EQ(entry[0].ownerPid, 1000);
    EXPECT_EQ(entry[0].ownerName, "Tuckaway");
    EXPECT_EQ(entry[0].name, "collapsed");
    EXPECT_EQ(entry[0].layer, 16);
    // Top-left y = screen height - (bottom-left y + height) = 900 - (100 + 200) = 600.
    EXPECT_EQ(entry[0].bounds, kit::Rect(600, 900 - 300, 200, 200)) << "listed in top-left coordinates";
    // Closing removes the window from windowList even by explicit number, and it cannot be ordered
    // in again.
    a->close();
    EXPECT_TRUE(a->isClosed());
    EXPECT_TRUE(ws->windowList(platform::kWindowListOptionIncludingWindow, a->number()).empty());
    a->orderFront();  // does nothing any more
    EXPECT_FALSE(a->isOrderedIn());
}

// A child window (a sheet) stands directly above its parent and goes with
// it: each ordering below, of the parent, the child or another window,
// leaves the pair together with nothing between them.
TEST_F(WindowServerTest, AChildWindowStandsDirectlyAboveItsParent) {
    auto ws = platform_->windowServer;
    platform::OwnWindowConfiguration c;
    c.frame = {600, 100, 200, 200};
    auto parent = ws->createWindow(c);
    // Ordered to the front before setParentWindow, the child is already directly above its parent,
    // so the first expectation shows other above the pair.
    c.level = platform::kModalPanelWindowLevel;  // its own level does not place it
    auto child = ws->createWindow(c);
    c.level = platform::kNormalWindowLevel;
    auto other = ws->createWindow(c);
    // Short names for the numbers keep the expected lists readable.
    const WindowNumber p = parent->number(), s = child->number(), o = other->number();
    parent->orderFront();
    child->orderFront();
    child->setParentWindow(p);
    other->orderFront();
    EXPECT_THAT(list(platform::kWindowListOptionOnScreenOnly, 0), ElementsAre(o, s, p, 1, 3, 5));

    struct Case {
        const char* what;
        std::function<void()> order;
        std::vector<WindowNumber> expected;
    };
    const Case cases[] = {
        {"the parent in front takes its child along", [&] { parent->orderFront(); }, {s, p, o, 1, 3, 5}},
        {"another window above the parent goes above the child",
         [&] { other->order(platform::WindowOrderingMode::above, p); }, {o, s, p, 1, 3, 5}},
        {"the child in front brings its parent", [&] { child->orderFront(); }, {s, p, o, 1, 3, 5}},
        {"another window below the child goes below the parent",
         [&] { other->order(platform::WindowOrderingMode::below, s); }, {s, p, o, 1, 3, 5}},
        {"the parent behind everything of its level", [&] { parent->orderBack(); }, {o, 1, 3, s, p, 5}},
        {"the child below another window takes its parent", [&] { child->order(platform::WindowOrderingMode::below, 1); },
         {o, 1, s, p, 3, 5}},
        {"the parent on the floating level, its child with it", [&] { parent->setLevel(16); }, {s, p, o, 1, 3, 5}},
        {"a child's own level changes nothing", [&] { child->setLevel(platform::kNormalWindowLevel); },
         {s, p, o, 1, 3, 5}},
    };
    // The cases run in table order on the same windows, and each expected list is the one left by
    // every case before it, so reordering the table changes the expectations.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        k.order();
        EXPECT_THAT(list(platform::kWindowListOptionOnScreenOnly, 0), ElementsAreArray(k.expected));
    }

    // Freed, it keeps its place and goes its own way; a parent that would be
    // its own child's child is refused.
    parent->setLevel(platform::kNormalWindowLevel);
    // The parent is refused as the child of its own child, so the orderFront that follows still
    // moves the pair together.
    parent->setParentWindow(s);
    parent->orderFront();
    EXPECT_THAT(list(platform::kWindowListOptionOnScreenOnly, 0), ElementsAre(s, p, o, 1, 3, 5));
    // Clearing the parent leaves the current order as it is.
    child->setParentWindow(platform::kNullWindow);
    EXPECT_THAT(list(platform::kWindowListOptionOnScreenOnly, 0), ElementsAre(s, p, o, 1, 3, 5));
    other->orderFront();
    parent->orderFront();
    // Unlinked, parent comes to the front alone, and the former child stays behind other.
    EXPECT_THAT(list(platform::kWindowListOptionOnScreenOnly, 0), ElementsAre(p, o, s, 1, 3, 5));
    // A parent that closes frees its child.
    child->setParentWindow(p);
    // Setting the parent again moves the child directly above it at once.
    EXPECT_THAT(list(platform::kWindowListOptionOnScreenOnly, 0), ElementsAre(s, p, o, 1, 3, 5));
    parent->close();
    other->orderFront();
    // After the parent closes, other comes in front of the former child, so the child no longer
    // has its place tied to anything.
    EXPECT_THAT(list(platform::kWindowListOptionOnScreenOnly, 0), ElementsAre(o, s, 1, 3, 5));
}

// Whether a window took its parent is the answer of setParentWindow: a
// parent that would become its own ancestor, one that is not ours or not
// there, and any parent of a closed window are refused, changing nothing.
TEST_F(WindowServerTest, SettingAParentAnswersWhetherItTook) {
    auto ws = platform_->windowServer;
    platform::OwnWindowConfiguration c;
    c.frame = {600, 100, 200, 200};
    // Five windows of our own, all ordered in; closed is closed before the cases run.
    auto a = ws->createWindow(c), b = ws->createWindow(c), s = ws->createWindow(c), free = ws->createWindow(c),
         closed = ws->createWindow(c);
    for (auto* w : {&a, &b, &s, &free, &closed}) (*w)->orderFront();
    // a carries b, b carries s.
    ASSERT_TRUE(b->setParentWindow(a->number()));
    ASSERT_TRUE(s->setParentWindow(b->number()));
    closed->close();
    // Reads the parent from the desktop's record of the window, under its lock, rather than
    // through the window object.
    const auto parentOf = [&](const std::shared_ptr<platform::OwnWindow>& w) {
        auto l = desktop_->lock();
        return desktop_->window(w->number())->parent;
    };

    struct Case {
        const char* what;
        std::shared_ptr<platform::OwnWindow> child;
        WindowNumber parent;
        bool took;
        WindowNumber parentAfter;
    };
    const Case cases[] = {
        {"its own parent", a, a->number(), false, platform::kNullWindow},
        {"its child's", a, b->number(), false, platform::kNullWindow},
        {"its child's child's", a, s->number(), false, platform::kNullWindow},
        {"a child's child under its own child", b, s->number(), false, a->number()},
        {"another application's window", free, 1, false, platform::kNullWindow},
        {"a window that is not there", free, 999, false, platform::kNullWindow},
        {"a closed window's parent", closed, a->number(), false, platform::kNullWindow},
        {"the parent it has", s, b->number(), true, b->number()},
        {"a free window under the last of a chain", free, s->number(), true, s->number()},
        {"freed", free, platform::kNullWindow, true, platform::kNullWindow},
    };
    // The cases run in order: "freed" undoes the parent set by the case before it. For the closed
    // window the parent is not read back.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        const auto before = list(platform::kWindowListOptionAll, 0);
        EXPECT_EQ(k.child->setParentWindow(k.parent), k.took);
        if (k.child != closed) {
            EXPECT_EQ(parentOf(k.child), k.parentAfter);
        }
        if (!k.took) {
            // A refusal must also leave the whole window list, order included, unchanged.
            EXPECT_EQ(list(platform::kWindowListOptionAll, 0), before);
        }
        // No case may break the chain in which a carries b and b carries s.
        EXPECT_EQ(parentOf(b), a->number());
        EXPECT_EQ(parentOf(s), b->number());
    }
}

TEST_F(WindowServerTest, WindowNumberAtTakesBottomLeftPoints) {
    auto ws = platform_->windowServer;
    // W1 is at top-left (50, 40, 300, 200): bottom-left y from 660 to 860.
    EXPECT_EQ(ws->windowNumberAt({60, 850}, 0), 1u);
    // The second argument 1 is W1's number, and the answer becomes the window under W1 at that
    // point.
    EXPECT_EQ(ws->windowNumberAt({60, 850}, 1), 5u) << "below W1 lies the desktop picture";
    EXPECT_EQ(ws->windowNumberAt({1430, 10}, 0), 5u);
    // A point outside every window answers 0.
    EXPECT_EQ(ws->windowNumberAt({5000, 10}, 0), 0u);
}

TEST_F(WindowServerTest, ImagesComeFromTheImageMaker) {
    auto ws = platform_->windowServer;
    // createImage goes through desktop_->imageMaker; with none set, it answers nullptr.
    desktop_->imageMaker = nullptr;
    EXPECT_EQ(ws->createImage(std::nullopt, platform::kWindowListOptionIncludingWindow, 1, 0), nullptr);
    desktop_->imageMaker = [](std::optional<kit::Rect>, std::uint32_t, WindowNumber n, std::uint32_t,
                              std::optional<double>) {
        // The maker puts the window number into the bitmap's width, so the width check shows that
        // window 3 reached it.
        return std::make_shared<const kit::Bitmap>(int(n), 1);
    };
    auto image = ws->createImage(std::nullopt, platform::kWindowListOptionIncludingWindow, 3, 0);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->width(), 3);
}

TEST_F(WindowServerTest, SelectWindowsIsSharedWithTheRenderer) {
    auto l = desktop_->lock();
    // selectWindows needs the desktop lock held and gives the same on-screen selection as
    // windowList.
    EXPECT_THAT(sim::selectWindows(*desktop_, platform::kWindowListOptionOnScreenOnly, 0), ElementsAre(1, 3, 5));
}

}  // namespace
}  // namespace simtest
