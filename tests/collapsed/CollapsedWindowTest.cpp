// The three forms of a collapsed window made from a real simulated window,
// its content geometry, and the title bar's represented file and icon.

#include "collapsed/CollapsedFixture.h"
#include "collapsed/CollapsedWindowMenuView.h"
#include "collapsed/ImageView.h"
#include "ui/Button.h"
#include "ui/ScrollView.h"

namespace collapsedtest {
namespace {

using tuckaway::CollapsedWindow;

class CollapsedWindowTest : public CollapsedFixture {};

TEST_F(CollapsedWindowTest, ATitleBarStripLiesOverTheRealWindowsTopEdgeWithItsMenuViewInTheTitleBar) {
    description.osVersion = {10, 13, 0};
    auto n = addTextWindow("Notes", {100, 50, 600, 400});
    // The opacity set here must come back unchanged from alphaValue() below.
    defaults().set("titlebarOpacity", 0.8);
    start();
    // The second argument chooses the form: 0 is the title-bar strip, 1 the thumbnail and 2 the
    // see-through copy.
    auto cw = establish(n, 0);
    ASSERT_TRUE(cw);
    // 22 points of title bar and 0.01 of extra height, top edge on the real window's (y 850).
    EXPECT_EQ(cw->frame(), kit::Rect(100, 850 - 22.01, 600, 22.01));
    EXPECT_FLOAT_EQ(cw->alphaValue(), 0.8);
    EXPECT_EQ(cw->title(), "Notes");
    EXPECT_TRUE(std::dynamic_pointer_cast<tuckaway::ImageView>(cw->contentView()));
    auto menuView = std::dynamic_pointer_cast<tuckaway::CollapsedWindowMenuView>(cw->menuView());
    ASSERT_TRUE(menuView);
    auto close = cw->standardWindowButton(kit::WindowButton::close);
    ASSERT_TRUE(close);
    // The menu view shares the close button's superview, so it sits inside the title bar's own
    // button area.
    EXPECT_EQ(menuView->superview(), close->superview());
    EXPECT_EQ(close->actionName(), "axCloseWindow");
    // Establishing only builds the window; it stays ordered out at level 0 until a tuck shows it.
    EXPECT_FALSE(cw->isVisible());
    EXPECT_EQ(cw->level(), 0);
}

TEST_F(CollapsedWindowTest, ATitleBarStripOnARecentSystemWithoutResizingIs27PointsHigh) {
    auto n = addTextWindow("Notes", {100, 50, 600, 400});
    defaults().set("disableWindowResizing", true);
    start();
    auto cw = establish(n, 0);
    ASSERT_TRUE(cw);
    // 823 is 850 − 27, so the strip's top edge still lies on the real window's top edge at y 850.
    EXPECT_EQ(cw->frame(), kit::Rect(100, 823, 600, 27));
    // Titled, closable and miniaturizable: no resizing with "disableWindowResizing".
    EXPECT_EQ(cw->styleMask(), 7u);
}

// The 1200 × 800 window is scaled by 0.16 to 192 × 128. Its top-left corner stays at x 100 and top
// 850, so its bottom is 850 − 128 = 722.
TEST_F(CollapsedWindowTest, AThumbnailWithoutArrangingOrIconIsScaledFromTheRealWindowsTopLeftCorner) {
    auto n = addTextWindow("Report", {100, 50, 1200, 800});
    defaults().set("thumbnailArrange", false);
    defaults().set("thumbnailShowIcon", false);
    start();
    auto cw = establish(n, 1);
    ASSERT_TRUE(cw);
    EXPECT_EQ(cw->frame(), kit::Rect(100, 722, 192, 128));
    // A thumbnail has an empty style mask, so it has no standard buttons.
    EXPECT_EQ(cw->styleMask(), 0u);
    EXPECT_FALSE(cw->standardWindowButton(kit::WindowButton::close));
}

TEST_F(CollapsedWindowTest, ASeeThroughCopyShowsThePictureInAScrollViewAtTheWindowOpacity) {
    auto& w = addWindow(kTextEdit, "Sheet", {300, 100, 500, 400});
    // The simulated window's content is filled with this colour. The pixel check at the end looks
    // for the same colour, without its alpha byte, within a tolerance of 8.
    w.contentColor = 0xFF3366CC;
    auto n = w.number;
    start();
    auto cw = establish(n, 2);
    ASSERT_TRUE(cw);
    // The copy takes exactly the real window's frame, with no title-bar adjustment.
    EXPECT_EQ(cw->frame(), realFrame(n));
    // No opacity is set in this test, yet the copy still draws at 0.7.
    EXPECT_FLOAT_EQ(cw->alphaValue(), 0.7);
    auto scroll = std::dynamic_pointer_cast<kit::ScrollView>(cw->contentView());
    ASSERT_TRUE(scroll);
    EXPECT_TRUE(std::dynamic_pointer_cast<tuckaway::ImageView>(scroll->documentView()));
    EXPECT_TRUE(scroll->hasVerticalScroller() && scroll->hasHorizontalScroller() && scroll->autohidesScrollers());
    // The middle of the copy shows the real window's content.
    EXPECT_TRUE(near(pixelAt(*cw, {250, 150}), kit::Color::rgb255(0x33, 0x66, 0xCC), 8))
        << pixelAt(*cw, {250, 150}).description();
}

TEST_F(CollapsedWindowTest, FrameAndContentRectsFollowTheExtraHeightOfTheSystem) {
    auto n = addTextWindow("Notes", {100, 50, 600, 400});
    start();
    auto cw = establish(n, 0);
    ASSERT_TRUE(cw);
    const kit::Rect content{10, 20, 300, 22};
    struct Case {
        platform::OperatingSystemVersion os;
        bool disableResizing;
        double height;
    };
    // Each case changes the OS version and the resizing setting on the same window. Only the
    // height varies: 10.13 and 12.6 get 22.01, while 10.15 and 11.2 get 22. With resizing
    // disabled, 10.13 also falls back to 22.
    for (auto c : {Case{{10, 13, 0}, false, 22.01}, Case{{10, 15, 0}, false, 22}, Case{{11, 2, 0}, false, 22},
                   Case{{12, 6, 0}, false, 22.01}, Case{{10, 13, 0}, true, 22}}) {
        desktop->setOSVersion(c.os);
        defaults().set("disableWindowResizing", c.disableResizing);
        EXPECT_EQ(cw->frameRectForContentRect(content), kit::Rect(10, 20, 300, c.height)) << c.os.toString();
    }
    // The content rect keeps the frame's size but has its origin at zero, whatever the frame's
    // position.
    EXPECT_EQ(cw->contentRectForFrameRect(kit::Rect{500, 400, 300, 22}), kit::Rect(0, 0, 300, 22));
    const kit::Rect offScreen{-5000, -5000, 300, 22};
    // The rect is returned unchanged even far off screen, so moving a collapsed window is never
    // clamped. Resizing it is never animated either (time 0).
    EXPECT_EQ(cw->constrainFrameRect(offScreen, std::nullopt), offScreen);
    EXPECT_EQ(cw->animationResizeTime(offScreen), 0);
}

TEST_F(CollapsedWindowTest, SettingTheSameContentViewAgainLeavesTheViewsAsTheyAre) {
    auto n = addTextWindow("Notes", {100, 50, 600, 400});
    start();
    auto cw = establish(n, 1);
    ASSERT_TRUE(cw);
    auto view = cw->contentView();
    auto container = view->superview();
    ASSERT_TRUE(container);
    const auto before = container->subviews();
    const auto frame = view->frame();
    // Passing the view that is already installed must not remove it, re-add it, or resize it
    // within its container.
    cw->setContentView(view);
    EXPECT_EQ(container->subviews(), before);
    EXPECT_EQ(view->frame(), frame);
    EXPECT_EQ(view->superview(), container);
}

// --- The title bar's represented file and icon ---------------------------------

constexpr pid_t kFinder = 300;

// Describes one Finder window and what its collapsed strip must show. The two-sentinel
// empty-string convention is explained in the field comments.
struct TitleBarIconCase {
    const char* title;
    const char* finderPath;  // the folder the Finder window shows ("" for none)
    bool representsFinder;   // represented filename = Finder's bundle
    const char* url;         // represented URL ("" for none)
    const char* imageName;   // name of the icon button's image ("" for an unnamed image, "-" for none)
    // The document path the window's accessibility data holds after establishing; "" means none.
    const char* docPathAfter;
};

class FinderTitleBarIconTest : public CollapsedFixture, public ::testing::WithParamInterface<TitleBarIconCase> {};

TEST_P(FinderTitleBarIconTest, ShowsTheImageAndRepresentationOfTheFinderWindow) {
    const auto& c = GetParam();
    addApp(kFinder, "Finder", "com.apple.finder");
    auto n = addTextWindow(c.title, {100, 50, 600, 400}, kFinder);
    // An empty finderPath leaves the window without a known folder.
    if (*c.finderPath) description.finderWindowPaths[n] = c.finderPath;
    start({kFinder});
    // The script object is installed before establishing the window, so the Finder window's folder
    // can be looked up while the strip is being built.
    tuckaway::setScriptObject(platformObject->scriptBridge->makeObject(platform::kScriptClassName));
    auto cw = establish(n, 0, kFinder);
    ASSERT_TRUE(cw);
    EXPECT_EQ(cw->representedFilename(), c.representsFinder ? "/Applications/Finder.app" : "");
    EXPECT_EQ(cw->representedURL(), c.url);
    EXPECT_EQ(cw->axData()->axDocPath(), c.docPathAfter);
    auto icon = cw->standardWindowButton(kit::WindowButton::documentIcon);
    ASSERT_TRUE(icon);
    if (std::string(c.imageName) == "-") {
        EXPECT_FALSE(icon->image());
    } else {
        ASSERT_TRUE(icon->image());
        EXPECT_FALSE(icon->image()->isEmpty());
        EXPECT_EQ(icon->image()->name(), c.imageName);
    }
}

// Special Finder locations are recognised by title and get a named system or bundled image, while
// still representing the Finder's bundle. A known ordinary folder instead gets a file URL and an
// unnamed image. An iCloud Drive path gets the iCloud icon and keeps its document path.
INSTANTIATE_TEST_SUITE_P(
    Rules, FinderTitleBarIconTest,
    ::testing::Values(
        TitleBarIconCase{"Network", "", true, "", "NSNetwork", ""},
        TitleBarIconCase{"Searching \u201cThis Mac\u201d", "", true, "", "NSFolderSmart", ""},
        TitleBarIconCase{"AirDrop", "", true, "", "AirDrop.icns", ""},
        TitleBarIconCase{"Alle meine Dateien", "", true, "", "allMyFiles.icns", ""},
        TitleBarIconCase{"iCloud Drive", "", true, "", "icloud_icon", ""},
        TitleBarIconCase{"Notes", "/Users/a/Library/Mobile Documents/com~apple~CloudDocs/Notes", true, "",
                         "icloud_icon", "/Users/a/Library/Mobile Documents/com~apple~CloudDocs/Notes"},
        TitleBarIconCase{"Computer", ".", true, "", "NSComputer", ""},
        TitleBarIconCase{"Projects", "/Users/a/Projects", false, "file:///Users/a/Projects", "", "/Users/a/Projects"},
        // A window whose folder nobody knows shows the Finder's own icon.
        TitleBarIconCase{"Somewhere", "", true, "", "", ""}));

// A document window gets its file URL and no filename. A window with no document represents its
// application's bundle path instead.
TEST_F(CollapsedWindowTest, AnotherApplicationsWindowRepresentsItsDocumentOrElseTheApplication) {
    auto& doc = addWindow(kTextEdit, "a.txt", {100, 50, 600, 400});
    doc.document = "file:///tmp/a.txt";
    auto withDocument = doc.number;
    auto withoutDocument = addTextWindow("Untitled", {150, 60, 600, 400});
    start();
    auto a = establish(withDocument, 0);
    auto b = establish(withoutDocument, 0);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->representedURL(), "file:///tmp/a.txt");
    EXPECT_EQ(a->representedFilename(), "");
    EXPECT_EQ(b->representedFilename(), "/Applications/TextEdit.app");
    EXPECT_EQ(b->representedURL(), "");
    auto icon = b->standardWindowButton(kit::WindowButton::documentIcon);
    ASSERT_TRUE(icon->image());
    // An empty name marks the application's icon, as opposed to a named system image.
    EXPECT_EQ(icon->image()->name(), "");  // the application's own icon
}

// With this setting off, even a window that has a document represents nothing.
TEST_F(CollapsedWindowTest, WithoutTheAppIconSettingNothingIsRepresented) {
    auto& doc = addWindow(kTextEdit, "a.txt", {100, 50, 600, 400});
    doc.document = "file:///tmp/a.txt";
    auto n = doc.number;
    defaults().set("showAppIconInTitleBar", false);
    start();
    auto cw = establish(n, 0);
    ASSERT_TRUE(cw);
    EXPECT_EQ(cw->representedURL(), "");
    EXPECT_EQ(cw->representedFilename(), "");
}

}  // namespace
}  // namespace collapsedtest
