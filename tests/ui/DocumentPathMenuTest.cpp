// The path menu of a titled window's represented file: what it lists, when a
// Command-click on the title pops it up, the delegate's say, and a chosen
// folder opening in the file manager.

#include <gtest/gtest.h>

#include "UiFixture.h"
#include "sim/Renderer.h"
#include "ui/Menu.h"
#include "ui/TitleBarView.h"

namespace uitest {
namespace {

using kit::Rect;
using kit::Window;

constexpr unsigned kPathWindowStyle = kit::windowStyleTitled | kit::windowStyleClosable | kit::windowStyleMiniaturizable;

// Test delegate that records each question it gets and replies with whatever answer holds; nullopt
// is the no-answer case, which the third test expects to show the menu.
class PathMenuDelegate : public kit::WindowDelegate {
public:
    std::optional<bool> answer;
    std::vector<std::string> asked;  // the first item of each menu asked about
    std::optional<bool> windowShouldPopUpDocumentPathMenu(Window&, kit::Menu& menu) override {
        // An empty menu is recorded as an empty string, so asked still grows by exactly one entry
        // per question.
        asked.push_back(menu.numberOfItems() ? menu.itemAtIndex(0)->title() : "");
        return answer;
    }
};

class DocumentPathMenuTest : public UiFixture {
protected:
    DocumentPathMenuTest() {
        // The editor's window shows Notes.txt in Documents, so the desktop
        // knows the folders that hold it.
        auto l = desktop->lock();
        desktop->window(11)->document = "file:///Users/user/Documents/Notes.txt";
    }

    // Collects item titles in menu order, so a whole menu can be checked with one EXPECT_EQ.
    std::vector<std::string> titles(const kit::Menu& menu) {
        std::vector<std::string> out;
        for (auto& item : menu.items()) out.push_back(item->title());
        return out;
    }
    // Reads the simulated menu bar under the desktop lock; nullopt means no menu is up, which is
    // how the tests tell whether a popup happened.
    std::optional<sim::MenuBarState::OpenMenu> openMenu() {
        auto l = desktop->lock();
        return desktop->menuBar.open;
    }
    // The middle of the window's title (bottom-left screen coordinates).
    kit::Point titlePoint(Window& w) {
        auto bar = std::dynamic_pointer_cast<kit::TitleBarView>(w.titleBarView());
        // Converting to nullptr gives window coordinates, which the frame origin then moves to the
        // screen; x lands 4 points inside the right end of the title group and y at its vertical
        // middle.
        Rect r = bar->convertRectToView(bar->titleGroupRect(), nullptr);
        return {w.frame().minX() + r.maxX() - 4, w.frame().minY() + r.midY()};
    }
    // Gives the popup tests a visible window to click on; settle lets the ordering front finish
    // before any click is sent.
    std::shared_ptr<Window> documentWindow(std::string url) {
        auto w = makeWindow(Rect{200, 200, 420, 120}, kPathWindowStyle);
        w->setTitle("Notes.txt");
        w->setRepresentedURL(std::move(url));
        w->orderFront();
        time.settle();
        return w;
    }
    // Titles of the Finder's windows, with an untitled one as an empty string, so a test sees both
    // how many opened and for which folder.
    std::vector<std::string> finderWindows() {
        std::vector<std::string> out;
        auto l = desktop->lock();
        for (auto n : desktop->app(kFinder)->windows) out.push_back(desktop->window(n)->title.value_or(""));
        return out;
    }
};

TEST_F(DocumentPathMenuTest, ListsTheFileThenEachFolderUpToTheRootWithTheirIcons) {
    auto w = makeWindow(Rect{100, 100, 300, 100}, kPathWindowStyle);
    w->setRepresentedURL(Window::fileURLWithPath("/Users/user/Documents/Letter to Anna.rtf"));
    auto menu = w->documentPathMenu();
    ASSERT_TRUE(menu);
    // The menu runs from the file up to the root, so a file four folders deep gives five items,
    // the root titled "/".
    EXPECT_EQ(titles(*menu),
              (std::vector<std::string>{"Letter to Anna.rtf", "Documents", "user", "Users", "/"}));
    for (auto& item : menu->items()) {
        ASSERT_TRUE(item->image()) << item->title();
        EXPECT_EQ(item->image()->size(), (kit::Size{16, 16}));
        EXPECT_TRUE(item->isEnabled());
    }
    // Index 0 is the file, while 1 and 4 are the nearest folder and the root, so both ends of the
    // folder run are checked.
    EXPECT_EQ(menu->itemAtIndex(0)->image()->bitmap(), sim::Renderer::documentIcon());
    EXPECT_EQ(menu->itemAtIndex(1)->image()->bitmap(), sim::Renderer::folderIcon());
    EXPECT_EQ(menu->itemAtIndex(4)->image()->bitmap(), sim::Renderer::folderIcon());
    EXPECT_FALSE(menu->itemAtIndex(0)->hasAction()) << "choosing the file itself does nothing";
    EXPECT_TRUE(menu->itemAtIndex(1)->hasAction());

    struct Case {
        const char* url;
        const char* filename;
        std::vector<std::string> expected;  // empty: no menu
    };
    // A 5001-character path, long enough that its case expects no menu.
    const std::string tooLong = "/" + std::string(5000, 'a');
    // When both are set, the URL wins over the filename. Doubled and trailing slashes are dropped,
    // so "/a//b/" gives b, a, /. A relative path, empty input, a non-file URL and the over-long
    // path give no menu.
    const Case cases[] = {
        {"", "/Applications/TextEdit.app", {"TextEdit.app", "Applications", "/"}},
        {"file:///tmp/x", "/Applications/TextEdit.app", {"x", "tmp", "/"}},  // the URL comes first
        {"", "/a//b/", {"b", "a", "/"}},
        {"", "/", {"/"}},
        {"", "relative/path", {}},
        {"", "", {}},
        {"https://example.com/x", "", {}},
        {"", tooLong.c_str(), {}},
    };
    for (const auto& c : cases) {
        // Both values are set on every pass, so nothing from the previous case carries over; with
        // an empty URL the filename alone decides.
        w->setRepresentedURL(c.url);
        w->setRepresentedFilename(c.filename);
        auto m = w->documentPathMenu();
        // The filename is cut to 40 characters so the long case does not flood the failure output.
        const std::string shown = std::string(c.url) + " " + std::string(c.filename).substr(0, 40);
        if (c.expected.empty()) {
            EXPECT_FALSE(m) << shown;
        } else {
            ASSERT_TRUE(m) << shown;
            EXPECT_EQ(titles(*m), c.expected) << shown;
        }
    }
}

TEST_F(DocumentPathMenuTest, ACommandClickOnTheTitlePopsItUpAndAFolderOpensInTheFinder) {
    auto w = documentWindow("file:///Users/user/Documents/Notes.txt");
    const kit::Point title = titlePoint(*w);

    // A plain click on the title and a Command-click beside it show nothing.
    click(title);
    EXPECT_FALSE(openMenu());
    // Point 70 in from the window's left edge, on the title's height but away from the title; the
    // Command flag alone does not open the menu there.
    click({w->frame().minX() + 70, title.y}, platform::EventFlags::command);
    EXPECT_FALSE(openMenu());
    // Command with another modifier is no Command-click.
    for (auto other : {platform::EventFlags::control, platform::EventFlags::option, platform::EventFlags::shift}) {
        click(title, platform::EventFlags::command | other);
        EXPECT_FALSE(openMenu()) << other;
    }

    // The frame is kept so the test can show that the Command-click went to the menu and did not
    // move the window.
    const Rect before = w->frame();
    click(title, platform::EventFlags::command);
    auto open = openMenu();
    ASSERT_TRUE(open);
    EXPECT_EQ(open->ref.kind, platform::MenuRef::Kind::contextual);
    std::vector<std::string> shown;
    for (auto& item : open->items) {
        shown.push_back(item.title);
        EXPECT_TRUE(item.image) << item.title << " reaches the menu with its icon";
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Notes.txt", "Documents", "user", "Users", "/"}));
    EXPECT_EQ(w->frame(), before) << "the click does not drag the window";

    // Choosing a folder opens it in a new Finder window, the Finder active.
    for (std::size_t i = 0; i < open->items.size(); ++i)
        if (open->items[i].title == "user") user->click({open->itemFrames[i].midX(), open->itemFrames[i].midY()});
    time.settle();
    EXPECT_FALSE(openMenu());
    // Exactly one Finder window, titled with the chosen folder, and the Finder is frontmost.
    EXPECT_EQ(finderWindows(), (std::vector<std::string>{"user"}));
    EXPECT_EQ(platform->workspace->frontmostApplication()->processIdentifier(), kFinder);

    // The Command-click on the document icon shows it too; choosing the file
    // itself opens nothing.
    auto icon = w->standardWindowButton(kit::WindowButton::documentIcon);
    ASSERT_TRUE(icon && !icon->isHidden());
    Rect iconRect = icon->convertRectToView(icon->bounds(), nullptr);
    click({w->frame().minX() + iconRect.midX(), w->frame().minY() + iconRect.midY()}, platform::EventFlags::command);
    open = openMenu();
    ASSERT_TRUE(open);
    // Item 0 is the file itself, which has no action in the first test, so the Finder's windows
    // stay as they were.
    user->click({open->itemFrames[0].midX(), open->itemFrames[0].midY()});
    time.settle();
    EXPECT_FALSE(openMenu());
    EXPECT_EQ(finderWindows(), (std::vector<std::string>{"user"}));
}

TEST_F(DocumentPathMenuTest, TheDelegateDecidesAndAWindowWithoutAFileShowsNone) {
    auto w = documentWindow("file:///Users/user/Documents/Notes.txt");
    auto delegate = std::make_shared<PathMenuDelegate>();
    w->setDelegate(delegate);
    const kit::Point title = titlePoint(*w);

    // Even when it answers false, the delegate is asked, with the menu it would have shown (first
    // item Notes.txt), and the window stays put.
    delegate->answer = false;
    const Rect before = w->frame();
    click(title, platform::EventFlags::command);
    EXPECT_FALSE(openMenu());
    EXPECT_EQ(delegate->asked, (std::vector<std::string>{"Notes.txt"})) << "asked with the menu it would show";
    EXPECT_EQ(w->frame(), before);

    // Both nullopt and true show the menu; Escape dismisses it, and settle lets it close before
    // the next click.
    delegate->answer = std::nullopt;  // no answer: shown
    click(title, platform::EventFlags::command);
    EXPECT_TRUE(openMenu());
    ASSERT_TRUE(user->key(std::string_view("escape")));
    time.settle();

    delegate->answer = true;
    click(title, platform::EventFlags::command);
    EXPECT_TRUE(openMenu());
    ASSERT_TRUE(user->key(std::string_view("escape")));
    time.settle();

    // Without a represented file nothing is asked or shown.
    w->setRepresentedURL("");
    delegate->asked.clear();
    click(titlePoint(*w), platform::EventFlags::command);
    EXPECT_FALSE(openMenu());
    EXPECT_TRUE(delegate->asked.empty());
}

}  // namespace
}  // namespace uitest
