// Our menus and status items in the simulated menu bar: opened by a click,
// validated before they show, items chosen by a click, key equivalents by
// real key events; the activation policy and the Dock's reopen.

#include <gtest/gtest.h>

#include "UiFixture.h"
#include "kit/Font.h"
#include "kit/Image.h"
#include "sim/Renderer.h"
#include "sim/SimMenuBar.h"
#include "ui/PopUpList.h"
#include "ui/SystemMenus.h"

namespace uitest {
namespace {

constexpr pid_t kDock = 50;

class Validator : public kit::MenuItemValidation {
public:
    bool allow = true;
    int asked = 0;
    bool validateMenuItem(kit::MenuItem&) override {
        ++asked;
        return allow;
    }
};

class Reopener : public kit::ApplicationDelegate {
public:
    std::vector<bool> reopens;
    bool applicationShouldHandleReopen(bool visible) override {
        reopens.push_back(visible);
        return false;
    }
};

// Answers a quit request as told; may ask for a second quit while the first
// is being decided (as a person could from another menu).
class Quitter : public kit::ApplicationDelegate {
public:
    TerminateReply reply = TerminateReply::terminateCancel;
    bool askAgainWhileAsked = false;
    int asked = 0, willTerminate = 0;
    std::vector<bool> nestedAnswers;
    TerminateReply applicationShouldTerminate() override {
        ++asked;
        if (askAgainWhileAsked) nestedAnswers.push_back(kit::Application::shared().terminate());
        return reply;
    }
    void applicationWillTerminate() override { ++willTerminate; }
};

class MenuBarTest : public UiFixture {
protected:
    MenuBarTest() {
        // A desktop with a Dock.
        app().stop();
        auto d = desktopDescription();
        sim::Application dock;
        dock.pid = kDock;
        dock.name = "Dock";
        dock.bundleIdentifier = "com.apple.dock";
        dock.policy = platform::ActivationPolicy::accessory;  // as the desktop files have it
        d.applications.insert(d.applications.begin(), dock);
        d.spaces = {platform::Space{1, "Desktop 1"}, platform::Space{2, "Desktop 2"}};
        desktop = sim::Desktop::create(d);
        platform = sim::makePlatform(desktop);
        app().start(platform);
        user = std::make_unique<sim::UserInput>(desktop, platform->input);

        validator = std::make_shared<Validator>();
        auto fileMenu = std::make_shared<kit::Menu>("File");
        save = fileMenu->addItem("Save", "save:", [this](kit::MenuItem&) { journal.add("save"); }, "s");
        save->setTarget(validator);
        fileMenu->addItem(kit::MenuItem::separatorItem());
        hiddenItem = fileMenu->addItem("Secret", "secret:", [this](kit::MenuItem&) { journal.add("secret"); });
        hiddenItem->setHidden(true);
        fileMenu->addItem("Close", "close:", [this](kit::MenuItem&) { journal.add("close"); }, "w");
        auto appMenu = std::make_shared<kit::Menu>("Tuckaway");
        appMenu->addItem("About", "about:", [this](kit::MenuItem&) { journal.add("about"); });
        auto main = std::make_shared<kit::Menu>();
        for (auto& m : {appMenu, fileMenu}) {
            auto item = std::make_shared<kit::MenuItem>();
            item->setTitle(m->title());
            item->setSubmenu(m);
            main->addItem(item);
        }
        app().setMainMenu(main);
    }

    void activateUs() {
        desktop->activate(kUs);
        time.settle();
    }
    sim::MenuBarLayout layout() {
        auto l = desktop->lock();
        return sim::menuBarLayout(*desktop);
    }
    // Clicks at a global top-left point (the menu bar's own form).
    void clickAt(kit::Point topLeft) {
        user->click(topLeft);
        time.settle();
    }
    void clickTitle(const std::string& title) {
        for (auto& t : layout().titles)
            if (t.title == title) return clickAt({t.frame.midX(), t.frame.midY()});
        FAIL() << "no title " << title;
    }
    std::optional<sim::MenuBarState::OpenMenu> openMenu() {
        auto l = desktop->lock();
        return desktop->menuBar.open;
    }
    void clickItem(const std::string& title) {
        auto open = openMenu();
        ASSERT_TRUE(open);
        for (std::size_t i = 0; i < open->items.size(); ++i)
            if (open->items[i].title == title)
                return clickAt({open->itemFrames[i].midX(), open->itemFrames[i].midY()});
        FAIL() << "no item " << title;
    }
    // The open menu's items as shown: "-" for a separator, " (disabled)" after a disabled item.
    std::vector<std::string> titles() {
        std::vector<std::string> out;
        if (auto open = openMenu())
            for (auto& info : open->items)
                out.push_back(info.separator ? "-" : info.title + (info.enabled ? "" : " (disabled)"));
        return out;
    }
    std::vector<std::string> shownTitles() {
        std::vector<std::string> out;
        for (auto& t : layout().titles) out.push_back(t.title);
        return out;
    }

    Journal journal;
    std::shared_ptr<Validator> validator;
    std::shared_ptr<kit::MenuItem> save, hiddenItem;
};

TEST_F(MenuBarTest, OurMenusShowWhileWeAreActiveAndAClickOpensThenChooses) {
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"TextEdit"}));  // the editor is active
    activateUs();
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"Tuckaway", "File"}));

    clickTitle("File");
    auto open = openMenu();
    ASSERT_TRUE(open);
    EXPECT_GT(validator->asked, 0);  // validated before it showed
    ASSERT_EQ(open->items.size(), 3u);  // the hidden item is left out
    EXPECT_EQ(open->items[0].title, "Save");
    EXPECT_EQ(open->items[0].keyEquivalent, "s");
    EXPECT_TRUE(open->items[0].enabled);
    EXPECT_TRUE(open->items[1].separator);
    EXPECT_EQ(open->items[2].title, "Close");

    // A click on a separator keeps the menu open; a click on an item chooses it.
    clickAt({open->itemFrames[1].midX(), open->itemFrames[1].midY()});
    EXPECT_TRUE(openMenu());
    clickItem("Save");
    EXPECT_FALSE(openMenu());
    EXPECT_EQ(journal.lines, std::vector<std::string>{"save"});

    // A disabled item cannot be chosen; a click outside closes the menu
    // without choosing, and the click reaches no window.
    validator->allow = false;
    clickTitle("File");
    ASSERT_TRUE(openMenu());
    EXPECT_FALSE(openMenu()->items[0].enabled);
    clickItem("Save");
    EXPECT_TRUE(openMenu());
    clickAt({700, 450});
    EXPECT_FALSE(openMenu());
    EXPECT_EQ(journal.lines, std::vector<std::string>{"save"});

    // Another title while a menu is open opens that one.
    clickTitle("File");
    clickTitle("Tuckaway");
    ASSERT_TRUE(openMenu());
    EXPECT_EQ(openMenu()->items[0].title, "About");
    clickItem("About");
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"save", "about"}));
    auto l = desktop->lock();
    EXPECT_EQ(desktop->menuBar.chosen, (std::vector<std::string>{"File/Save", "Tuckaway/About"}));
}

TEST_F(MenuBarTest, KeyEquivalentsWorkThroughRealKeysAfterValidation) {
    activateUs();
    ASSERT_TRUE(user->key(std::string_view("cmd+w")));
    time.settle();
    EXPECT_EQ(journal.lines, std::vector<std::string>{"close"});
    validator->allow = false;
    ASSERT_TRUE(user->key(std::string_view("cmd+s")));
    time.settle();
    EXPECT_EQ(journal.lines, std::vector<std::string>{"close"});
    validator->allow = true;
    ASSERT_TRUE(user->key(std::string_view("cmd+s")));
    time.settle();
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"close", "save"}));
}

// A view that pops up its menu on a right-click.
class MenuHolder : public kit::View {
public:
    explicit MenuHolder(kit::Rect frame) : View(frame) {}
    std::shared_ptr<kit::Menu> menuForEvent(const kit::Event&) override { return menu; }
    std::shared_ptr<kit::Menu> menu;
};

class PopUpJournal : public kit::MenuDelegate {
public:
    explicit PopUpJournal(Journal& j) : j_(j) {}
    void menuWillOpen(kit::Menu&) override { j_.add("willOpen"); }
    void menuDidClose(kit::Menu&) override { j_.add("didClose"); }

private:
    Journal& j_;
};

// A contextual menu with one item, "Alpha", whose opening, closing and
// choice the journal records (the delegate is kept by the caller).
std::pair<std::shared_ptr<kit::Menu>, std::shared_ptr<PopUpJournal>> journalledMenu(Journal& journal) {
    auto menu = std::make_shared<kit::Menu>("context");
    auto delegate = std::make_shared<PopUpJournal>(journal);
    menu->setDelegate(delegate);
    menu->addItem("Alpha", "alpha:", [&journal](kit::MenuItem&) { journal.add("alpha"); });
    return {menu, delegate};
}

TEST_F(MenuBarTest, AContextualMenuShowsAtThePointerAndIsChosenOrClosedByTheUser) {
    activateUs();
    auto w = makeWindow(kit::Rect{100, 100, 300, 200}, kit::windowStyleBorderless);
    auto holder = std::make_shared<MenuHolder>(kit::Rect{0, 0, 300, 200});
    w->contentView()->addSubview(holder);
    w->orderFront();
    auto [menu, delegate] = journalledMenu(journal);
    menu->addItem(kit::MenuItem::separatorItem());
    auto beta = menu->addItem("Beta", "beta:", [this](kit::MenuItem&) { journal.add("beta"); });
    holder->menu = menu;

    // Drawn with its top-left corner at the pointer (bottom-left (150, 250)
    // is (150, 650) from the top of the 900-point screen).
    rightClick({150, 250});
    auto open = openMenu();
    ASSERT_TRUE(open);
    EXPECT_EQ(open->ref.kind, platform::MenuRef::Kind::contextual);
    EXPECT_EQ(open->frame.origin, (kit::Point{150, 650}));
    ASSERT_EQ(open->items.size(), 3u);
    EXPECT_EQ(open->items[0].title, "Alpha");
    EXPECT_TRUE(open->items[1].separator);
    {
        auto l = desktop->lock();
        EXPECT_EQ(sim::menuTitleOf(*desktop, *open), "contextual");
    }
    EXPECT_EQ(app().lastPoppedUpMenu(), menu);

    // Escape closes it without choosing.
    ASSERT_TRUE(user->key(std::string_view("escape")));
    time.settle();
    EXPECT_FALSE(openMenu());
    EXPECT_FALSE(app().lastPoppedUpMenu());
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"willOpen", "didClose"}));

    // A click on an item chooses it after the menu closed.
    journal.lines.clear();
    rightClick({150, 250});
    clickItem("Beta");
    EXPECT_FALSE(openMenu());
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"willOpen", "didClose", "beta"}));

    // A click outside closes it, choosing nothing and reaching no window.
    journal.lines.clear();
    rightClick({150, 250});
    clickAt({900, 100});
    EXPECT_FALSE(openMenu());
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"willOpen", "didClose"}));

    // Down moves the highlight over the enabled items, past the separator;
    // Return chooses the highlighted one.
    journal.lines.clear();
    rightClick({150, 250});
    for (auto key : {"down", "down"}) ASSERT_TRUE(user->key(std::string_view(key)));
    time.settle();
    ASSERT_TRUE(openMenu());
    EXPECT_EQ(openMenu()->highlighted, 2);
    ASSERT_TRUE(user->key(std::string_view("return")));
    time.settle();
    EXPECT_FALSE(openMenu());
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"willOpen", "didClose", "beta"}));

    // Near the right edge and the bottom of the screen it opens left of and
    // above the pointer (at 860 from the top), staying on the screen.
    journal.lines.clear();
    auto corner = makeWindow(kit::Rect{1100, 20, 340, 200}, kit::windowStyleBorderless);
    auto cornerHolder = std::make_shared<MenuHolder>(kit::Rect{0, 0, 340, 200});
    cornerHolder->menu = menu;
    corner->contentView()->addSubview(cornerHolder);
    corner->orderFront();
    rightClick({1430, 40});
    open = openMenu();
    ASSERT_TRUE(open);
    EXPECT_EQ(open->frame.maxX(), 1440);
    EXPECT_EQ(open->frame.maxY(), 860);
    // The application closing it takes it off the screen.
    app().dismissPoppedUpMenu();
    EXPECT_FALSE(openMenu());
    (void)beta;
}

// A contextual menu too long for the room below and above the pointer moves
// up so that it fits on the screen: it then lies under the pointer, and the
// release of the right-click that opened it must not choose what lies there.
TEST_F(MenuBarTest, TheReleaseOfTheRightClickThatOpenedAMenuChoosesNothingWhereverTheMenuLies) {
    activateUs();
    auto w = makeWindow(kit::Rect{100, 100, 300, 700}, kit::windowStyleBorderless);
    auto holder = std::make_shared<MenuHolder>(kit::Rect{0, 0, 300, 700});
    w->contentView()->addSubview(holder);
    w->orderFront();
    auto menu = std::make_shared<kit::Menu>("context");
    // 30 items of 22 points: 670 points with the padding, more than the 450
    // below or the 428 above a pointer in the middle of the 900-point screen
    // (under its 22-point menu bar).
    for (int i = 0; i < 30; ++i) {
        const std::string title = "Window " + std::to_string(i);
        menu->addItem(title, "pick:", [this, title](kit::MenuItem&) { journal.add(title); });
    }
    holder->menu = menu;

    rightClick({250, 450});
    auto open = openMenu();
    ASSERT_TRUE(open);
    const kit::Point pointer = tl({250, 450});
    EXPECT_TRUE(open->frame.contains(pointer)) << "the menu lies under the pointer";
    EXPECT_GE(open->frame.minY(), 22) << "and not over the menu bar";
    EXPECT_TRUE(journal.lines.empty()) << "the release of the opening press chose an item";
    EXPECT_EQ(app().lastPoppedUpMenu(), menu);

    // A click of its own on an item chooses it.
    clickItem("Window 3");
    EXPECT_FALSE(openMenu());
    EXPECT_EQ(journal.lines, std::vector<std::string>{"Window 3"});

    // The same for the release of the left button (a click on a title that
    // opens a menu, released over the menu, is no choice either).
    journal.lines.clear();
    rightClick({250, 450});
    ASSERT_TRUE(openMenu());
    EXPECT_TRUE(journal.lines.empty());
    ASSERT_TRUE(user->key(std::string_view("escape")));
    time.settle();
    EXPECT_FALSE(openMenu());
}

TEST_F(MenuBarTest, AMenuWithoutItemsIsNotShownAndHasClosedAtOnce) {
    activateUs();
    auto w = makeWindow(kit::Rect{100, 100, 300, 200}, kit::windowStyleBorderless);
    auto holder = std::make_shared<MenuHolder>(kit::Rect{0, 0, 300, 200});
    w->contentView()->addSubview(holder);
    w->orderFront();
    auto menu = std::make_shared<kit::Menu>("context");
    auto delegate = std::make_shared<PopUpJournal>(journal);
    menu->setDelegate(delegate);
    auto hidden = menu->addItem("Hidden", "hidden:", [this](kit::MenuItem&) { journal.add("hidden"); });
    hidden->setHidden(true);
    holder->menu = menu;

    rightClick({150, 250});
    EXPECT_FALSE(openMenu());
    EXPECT_FALSE(app().lastPoppedUpMenu());
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"willOpen", "didClose"}));

    // A menu of the menu bar without items shows nothing either.
    auto empty = std::make_shared<kit::Menu>("Empty");
    auto item = std::make_shared<kit::MenuItem>();
    item->setTitle("Empty");
    item->setSubmenu(empty);
    app().mainMenu()->addItem(item);
    kit::SystemMenus::shared().publishMainMenu();
    clickTitle("Empty");
    EXPECT_FALSE(openMenu());
}

// Our menus end with us: one open when we quit goes from the screen and
// cannot be chosen any more.
TEST_F(MenuBarTest, OurOpenMenusCloseWhenWeQuit) {
    auto quitter = std::make_shared<Quitter>();
    quitter->reply = kit::ApplicationDelegate::TerminateReply::terminateNow;
    kit::SystemMenus::shared().setDelegate(quitter);
    activateUs();
    auto w = makeWindow(kit::Rect{100, 100, 300, 200}, kit::windowStyleBorderless);
    auto holder = std::make_shared<MenuHolder>(kit::Rect{0, 0, 300, 200});
    w->contentView()->addSubview(holder);
    w->orderFront();
    auto menu = std::make_shared<kit::Menu>("context");
    menu->addItem("Alpha", "alpha:", [this](kit::MenuItem&) { journal.add("alpha"); });
    holder->menu = menu;

    rightClick({150, 250});
    auto open = openMenu();
    ASSERT_TRUE(open);
    const auto alpha = open->itemFrames[0];
    auto us = platform->workspace->currentApplication();
    ASSERT_TRUE(us);
    EXPECT_TRUE(us->terminate());  // a log-out asks so
    time.wait(1);
    ASSERT_TRUE(app().hasTerminated());
    EXPECT_FALSE(openMenu());
    EXPECT_FALSE(app().lastPoppedUpMenu());
    clickAt({alpha.midX(), alpha.midY()});
    EXPECT_TRUE(journal.lines.empty());
}

TEST_F(MenuBarTest, TheMenusOfOurProcessCloseWhenItEnds) {
    // However our process ends, the system takes its menus away.
    activateUs();
    clickTitle("File");
    auto open = openMenu();
    ASSERT_TRUE(open);
    const auto save = open->itemFrames[0];
    EXPECT_TRUE(desktop->forceTerminate(kUs));
    time.settle();
    EXPECT_FALSE(openMenu());
    clickAt({save.midX(), save.midY()});
    EXPECT_TRUE(journal.lines.empty());
}

// The marks and images of items: an item's own state mark (a diamond for a
// mixed state) in the mark column instead of the dash, and an item's image
// before its title.
TEST_F(MenuBarTest, AnItemsOwnStateMarkAndImageAreDrawn) {
    activateUs();
    auto filled = [](kit::Color c, kit::Size size) {
        return kit::Image::drawn(size, [c, size](kit::GraphicsContext& g) {
            g.setFillColor(c);
            g.fillRect(kit::Rect{{0, 0}, size});
        });
    };
    auto fileMenu = app().mainMenu()->itemAtIndex(1)->submenu();
    auto marked = fileMenu->addItem("Marked", "marked:", [](kit::MenuItem&) {});
    marked->setState(kit::ControlState::mixed);
    marked->setMixedStateImage(filled(kit::Color(1, 0, 0, 1), {10, 10}));
    auto dashed = fileMenu->addItem("Dashed", "dashed:", [](kit::MenuItem&) {});
    dashed->setState(kit::ControlState::mixed);
    auto pictured = fileMenu->addItem("Pictured", "pictured:", [](kit::MenuItem&) {});
    pictured->setImage(filled(kit::Color(0, 0, 1, 1), {16, 16}));
    auto big = fileMenu->addItem("Big", "big:", [](kit::MenuItem&) {});
    big->setImage(filled(kit::Color(0, 1, 0, 1), {64, 32}));

    clickTitle("File");
    auto open = openMenu();
    ASSERT_TRUE(open);
    ASSERT_EQ(open->items.size(), 7u);
    EXPECT_TRUE(open->items[3].stateImage);
    EXPECT_FALSE(open->items[4].stateImage) << "the system's dash is no image of the item's";
    EXPECT_TRUE(open->items[5].image);
    EXPECT_FALSE(open->items[0].image);

    sim::MenuBarPicture picture;
    {
        auto l = desktop->lock();
        picture = sim::menuBarPicture(*desktop);
    }
    picture.open->highlighted = -1;
    kit::Bitmap screen(1440, 900);
    {
        kit::GraphicsContext g(screen, true);
        sim::drawMenuBar(g, picture, kit::Appearance::light, "12:00");
    }
    struct Rgb {
        int r, g, b;
    };
    auto at = [&](double x, double y) {
        const auto p = screen.pixel(int(x), int(y));
        return Rgb{int(p >> 16 & 0xFF), int(p >> 8 & 0xFF), int(p & 0xFF)};
    };
    const auto& r = open->itemFrames;
    // The diamond's place in the mark column is the item's mark, red.
    const Rgb mark = at(r[3].minX() + 15, r[3].midY());
    EXPECT_GT(mark.r, 200);
    EXPECT_LT(mark.g, 60);
    // The item's image before its title, blue; its title moves right of it.
    const Rgb image = at(r[5].minX() + 24 + 8, r[5].midY());
    EXPECT_LT(image.r, 60);
    EXPECT_GT(image.b, 200);
    // An image taller than the item is drawn within the item's height,
    // keeping its shape (64 x 32 at most 18 high: 36 x 18).
    auto green = [](Rgb c) { return c.g > 200 && c.r < 60 && c.b < 60; };
    EXPECT_TRUE(green(at(r[6].minX() + 24 + 34, r[6].midY())));
    EXPECT_FALSE(green(at(r[6].minX() + 24 + 38, r[6].midY())));
    EXPECT_TRUE(green(at(r[6].minX() + 24 + 8, r[6].midY() - 8)));
    EXPECT_FALSE(green(at(r[6].minX() + 24 + 8, r[6].midY() - 10))) << "not past the item's top";
}

TEST_F(MenuBarTest, KeyEquivalentsShowAsShortcutRecordersShowThem) {
    struct Case {
        std::string key;
        std::uint64_t mask;
        std::string shown;
    };
    using kit::KeyModifier::command, kit::KeyModifier::control, kit::KeyModifier::option, kit::KeyModifier::shift;
    const Case cases[] = {
        {"w", command, "\u2318W"},
        {"R", command, "\u21E7\u2318R"},
        {"r", command | option, "\u2325\u2318R"},
        {"f5", 0, "F5"},
        {"f6", control, "\u2303F6"},
        {"f12", command | shift, "\u21E7\u2318F12"},
        {"\uF708", 0, "F5"},  // the character the F5 key types
        {"space", command, "\u2318Space"},
        {"\u21A9", command, "\u2318\u21A9"},
        {"return", command, "\u2318\u21A9"},
        {"escape", 0, "\u238B"},
        {",", command, "\u2318,"},
        {"", command, ""},
    };
    for (const auto& c : cases) {
        platform::MenuItemInfo info;
        info.keyEquivalent = c.key;
        info.keyEquivalentModifierMask = c.mask;
        EXPECT_EQ(sim::menuKeyText(info), c.shown) << c.key;
    }
}

TEST_F(MenuBarTest, AFunctionKeyIsAKeyEquivalentWithOrWithoutModifiers) {
    auto fileMenu = app().mainMenu()->itemAtIndex(1)->submenu();
    fileMenu->addItem("Refresh", "refresh:", [this](kit::MenuItem&) { journal.add("refresh"); }, "f5");
    auto print = fileMenu->addItem("Print", "print:", [this](kit::MenuItem&) { journal.add("print"); }, "f12");
    print->setKeyEquivalentModifierMask(kit::KeyModifier::command);
    activateUs();
    for (auto key : {"f5", "cmd+f5", "f12", "cmd+f12"}) ASSERT_TRUE(user->key(std::string_view(key)));
    time.settle();
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"refresh", "print"}));
}

TEST_F(MenuBarTest, ATitleChangeShowsInTheMenuBarAtOnce) {
    activateUs();
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"Tuckaway", "File"}));
    // No event comes between: the menu bar shows it all the same.
    app().mainMenu()->itemAtIndex(1)->submenu()->setTitle("Document");
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"Tuckaway", "Document"}));
    app().mainMenu()->itemAtIndex(1)->setHidden(true);
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"Tuckaway"}));
}

TEST_F(MenuBarTest, AStatusItemShowsItsTemplateImageAndOpensItsMenu) {
    auto menu = std::make_shared<kit::Menu>("Status");
    menu->addItem("Quit", "terminate:", [this](kit::MenuItem&) { journal.add("quit"); });
    auto item = kit::StatusItem::make(kit::StatusItem::squareLength);
    auto image = kit::Image::named("status_icon_template");
    ASSERT_TRUE(image);
    image->setTemplate(true);
    item->setImage(image);
    item->setMenu(menu);
    EXPECT_NE(item->identifier(), 0);

    // At the right of the bar, left of the clock, square; shown also while
    // another application is active.
    auto bar = layout();
    ASSERT_EQ(bar.statusItems.size(), 1u);
    const auto& frame = bar.statusItems[0].frame;
    EXPECT_EQ(frame.width(), frame.height() - 2);
    EXPECT_LT(frame.maxX(), bar.clock.minX());
    EXPECT_GT(frame.minX(), bar.bar.midX());
    {
        auto l = desktop->lock();
        ASSERT_EQ(desktop->menuBar.statusItems.size(), 1u);
        EXPECT_TRUE(desktop->menuBar.statusItems[0].info.isTemplate);
        EXPECT_TRUE(desktop->menuBar.statusItems[0].info.image);
    }
    clickAt({frame.midX(), frame.midY()});
    ASSERT_TRUE(openMenu());
    clickItem("Quit");
    EXPECT_EQ(journal.lines, std::vector<std::string>{"quit"});

    // Dropping the item takes it out of the bar.
    item.reset();
    EXPECT_TRUE(layout().statusItems.empty());
}

TEST_F(MenuBarTest, AnAccessoryApplicationHasNeitherDockIconNorMenusAndTheDockIconReopens) {
    auto delegate = std::make_shared<Reopener>();
    kit::SystemMenus::shared().setDelegate(delegate);
    auto dockIcon = [&]() -> std::optional<kit::Point> {
        auto l = desktop->lock();
        for (auto& i : sim::Renderer::dockLayout(*desktop).items)
            if (i.kind == sim::DockItem::Kind::application && i.pid == kUs) return kit::Point{i.frame.midX(), i.frame.midY()};
        return std::nullopt;
    };
    EXPECT_EQ(kit::SystemMenus::shared().activationPolicy(), platform::ActivationPolicy::regular);
    auto icon = dockIcon();
    ASSERT_TRUE(icon);
    clickAt(*icon);
    EXPECT_EQ(delegate->reopens, std::vector<bool>{false});
    EXPECT_TRUE(app().isActive());
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"Tuckaway", "File"}));

    EXPECT_TRUE(kit::SystemMenus::shared().setActivationPolicy(platform::ActivationPolicy::accessory));
    EXPECT_EQ(kit::SystemMenus::shared().activationPolicy(), platform::ActivationPolicy::accessory);
    EXPECT_FALSE(dockIcon());
    EXPECT_TRUE(shownTitles().empty());

    kit::SystemMenus::shared().setActivationPolicy(platform::ActivationPolicy::regular);
    EXPECT_TRUE(dockIcon());
    EXPECT_EQ(shownTitles(), (std::vector<std::string>{"Tuckaway", "File"}));
}

TEST_F(MenuBarTest, AQuitRequestFromOutsideIsOursToDecide) {
    auto delegate = std::make_shared<Quitter>();
    kit::SystemMenus::shared().setDelegate(delegate);
    auto us = platform->workspace->currentApplication();
    ASSERT_TRUE(us);

    // Another process asks: the request arrives on the main loop, not inside
    // its call, and a cancel keeps us running.
    EXPECT_TRUE(us->terminate());
    EXPECT_EQ(delegate->asked, 0);
    time.wait(1);
    EXPECT_EQ(delegate->asked, 1);
    EXPECT_FALSE(us->isTerminated());

    // The Quit of our Dock icon's menu asks the same way.
    std::optional<kit::Point> icon;
    {
        auto l = desktop->lock();
        for (auto& i : sim::Renderer::dockLayout(*desktop).items)
            if (i.kind == sim::DockItem::Kind::application && i.pid == kUs) icon = kit::Point{i.frame.midX(), i.frame.midY()};
    }
    ASSERT_TRUE(icon);
    user->rightClick(*icon);
    time.settle();
    auto open = openMenu();
    ASSERT_TRUE(open);
    ASSERT_EQ(open->items.size(), 3u);
    EXPECT_EQ(open->items[0].title, "Hide");
    EXPECT_EQ(open->items[2].title, "Quit");
    clickItem("Quit");
    time.wait(1);
    EXPECT_EQ(delegate->asked, 2);
    EXPECT_FALSE(us->isTerminated());
    EXPECT_EQ(delegate->willTerminate, 0);

    // Quitting: a second request while the first is decided is not asked
    // again; the delegate hears of the end once, and our process ends.
    delegate->reply = kit::ApplicationDelegate::TerminateReply::terminateNow;
    delegate->askAgainWhileAsked = true;
    EXPECT_TRUE(us->terminate());
    time.wait(1);
    EXPECT_EQ(delegate->asked, 3);
    EXPECT_EQ(delegate->nestedAnswers, std::vector<bool>{false});
    EXPECT_EQ(delegate->willTerminate, 1);
    EXPECT_TRUE(app().hasTerminated());
    EXPECT_TRUE(us->isTerminated());
    EXPECT_FALSE(us->terminate()) << "an ended process takes no request";
    EXPECT_TRUE(app().terminate());
    EXPECT_EQ(delegate->asked, 3);
}

TEST_F(MenuBarTest, HideOthersHidesTheApplicationsInTheDockAndShowAllShowsEveryone) {
    activateUs();
    auto finder = platform->workspace->runningApplication(kFinder);
    auto editor = platform->workspace->runningApplication(kEditor);
    auto dock = platform->workspace->runningApplication(kDock);
    ASSERT_TRUE(finder && editor && dock);
    app().hideOtherApplications();
    time.settle();
    EXPECT_TRUE(finder->isHidden());
    EXPECT_TRUE(editor->isHidden());
    EXPECT_FALSE(dock->isHidden()) << "no Dock icon of its own";
    EXPECT_FALSE(app().isHidden());
    EXPECT_TRUE(app().isActive());

    app().hide();
    time.settle();
    ASSERT_TRUE(app().isHidden());
    app().unhideAllApplications();
    time.settle();
    EXPECT_FALSE(finder->isHidden());
    EXPECT_FALSE(editor->isHidden());
    EXPECT_FALSE(app().isHidden());
}

// A window of ours with a view that pops up `menu` on a right-click.
std::shared_ptr<kit::Window> windowWithMenu(const std::shared_ptr<kit::Menu>& menu, kit::Rect frame) {
    auto w = std::make_shared<kit::Window>(frame, kit::windowStyleBorderless);
    auto holder = std::make_shared<MenuHolder>(kit::Rect{{0, 0}, frame.size});
    holder->menu = menu;
    w->contentView()->addSubview(holder);
    w->orderFront();
    return w;
}

// Our menus last as long as our turn as the active application: when
// another application comes forward every menu of ours closes (telling its
// delegate), and the keys typed next reach that application, not our items.
TEST_F(MenuBarTest, OurOpenMenusCloseWhenAnotherApplicationComesForward) {
    auto [menu, delegate] = journalledMenu(journal);
    auto w = windowWithMenu(menu, {100, 100, 300, 200});
    auto keysOf = [this](pid_t pid) {
        int n = 0;
        auto l = desktop->lock();
        for (auto& k : desktop->recorded().keyPresses) n += k.rfind(std::to_string(pid) + ":", 0) == 0;
        return n;
    };

    // A contextual menu, then a menu of the menu bar.
    for (const bool contextual : {true, false}) {
        SCOPED_TRACE(contextual ? "contextual" : "menu bar");
        journal.lines.clear();
        activateUs();
        if (contextual) rightClick({150, 250});
        else clickTitle("File");
        ASSERT_TRUE(openMenu());
        desktop->activate(kEditor);
        time.wait(0.5);
        EXPECT_FALSE(openMenu());
        EXPECT_FALSE(app().lastPoppedUpMenu());
        const int before = keysOf(kEditor);
        for (auto key : {"down", "return"}) ASSERT_TRUE(user->key(std::string_view(key)));
        time.settle();
        EXPECT_EQ(keysOf(kEditor), before + 2) << "the keys went to the editor";
        if (contextual) EXPECT_EQ(journal.lines, (std::vector<std::string>{"willOpen", "didClose"}));
        else EXPECT_TRUE(journal.lines.empty()) << "nothing chosen";
    }

    // Shown while we are not active (a right-click does not activate), it
    // closes when the turn passes from the editor to the Finder.
    journal.lines.clear();
    ASSERT_FALSE(app().isActive());
    rightClick({150, 250});
    ASSERT_TRUE(openMenu());
    desktop->activate(kFinder);
    time.wait(0.5);
    EXPECT_FALSE(openMenu());
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"willOpen", "didClose"}));

    // The list of a pop-up button, too.
    activateUs();
    std::vector<std::shared_ptr<kit::MenuItem>> items{std::make_shared<kit::MenuItem>("One", "", nullptr),
                                                      std::make_shared<kit::MenuItem>("Two", "", nullptr)};
    int closed = 0;
    auto list = kit::PopUpList::open(items, 0, kit::Font::systemFont(13), {150, 250, 100, 20}, w, nullptr,
                                     [&closed] { ++closed; });
    ASSERT_TRUE(list->isOpen());
    desktop->activate(kEditor);
    time.wait(0.5);
    EXPECT_FALSE(list->isOpen());
    EXPECT_EQ(closed, 1);
}

// The application switcher ends every menu's tracking: an open menu of ours
// closes (telling its delegate), the list of a pop-up button too, and the
// keys typed next go to the switcher. The Dock's menu of an application
// closes when the switcher shows and when any application comes forward:
// its "Hide" is not chosen by the keys typed for the one in front.
TEST_F(MenuBarTest, EveryMenuClosesWhenTheSwitcherShowsAndTheDocksWhenAnotherApplicationComesForward) {
    auto [menu, delegate] = journalledMenu(journal);
    auto w = windowWithMenu(menu, {100, 100, 300, 200});
    auto pressDownAndReturn = [this] {
        for (auto key : {"down", "return"}) ASSERT_TRUE(user->key(std::string_view(key)));
        time.settle();
    };

    enum class Kind { contextual, menuBar, popUpList };
    for (const Kind kind : {Kind::contextual, Kind::menuBar, Kind::popUpList}) {
        SCOPED_TRACE(int(kind));
        journal.lines.clear();
        activateUs();
        std::shared_ptr<kit::PopUpList> list;
        int listClosed = 0;
        if (kind == Kind::contextual) rightClick({150, 250});
        if (kind == Kind::menuBar) clickTitle("File");
        if (kind == Kind::popUpList) {
            std::vector<std::shared_ptr<kit::MenuItem>> items{
                std::make_shared<kit::MenuItem>("One", "", [this](kit::MenuItem&) { journal.add("one"); }),
                std::make_shared<kit::MenuItem>("Two", "", [this](kit::MenuItem&) { journal.add("two"); })};
            list = kit::PopUpList::open(items, 0, kit::Font::systemFont(13), {150, 250, 100, 20}, w,
                                        [this](std::size_t i) { journal.add("chose " + std::to_string(i)); },
                                        [&listClosed] { ++listClosed; });
            ASSERT_TRUE(list->isOpen());
        } else {
            ASSERT_TRUE(openMenu());
        }
        ASSERT_TRUE(desktop->showSwitcher("Finder"));
        time.wait(0.1);
        EXPECT_FALSE(openMenu());
        EXPECT_FALSE(app().lastPoppedUpMenu());
        pressDownAndReturn();
        desktop->hideSwitcher();
        if (kind == Kind::contextual) EXPECT_EQ(journal.lines, (std::vector<std::string>{"willOpen", "didClose"}));
        else EXPECT_TRUE(journal.lines.empty()) << "nothing chosen";
        if (list) {
            EXPECT_FALSE(list->isOpen());
            EXPECT_EQ(listClosed, 1);
        }
    }

    // The Dock's menu of the editor: the Finder comes forward, or the switcher shows.
    for (const bool switcher : {false, true}) {
        SCOPED_TRACE(switcher ? "switcher" : "the Finder in front");
        sim::openDockMenu(*desktop, kEditor, {600, 40, 48, 48});
        ASSERT_TRUE(openMenu());
        ASSERT_EQ(openMenu()->items[0].title, "Hide");
        if (switcher) ASSERT_TRUE(desktop->showSwitcher("Finder"));
        else ASSERT_TRUE(desktop->activate(kFinder));
        time.wait(0.1);
        EXPECT_FALSE(openMenu());
        desktop->hideSwitcher();
        pressDownAndReturn();
        auto l = desktop->lock();
        EXPECT_FALSE(desktop->app(kEditor)->hidden);
        EXPECT_TRUE(desktop->menuBar.chosen.empty());
    }
}

// An open menu shows its items as they are: an item removed or retitled
// while the menu shows, or validated again as disabled after one of our
// windows closed, shows so at once, and a choice counts in what shows.
TEST_F(MenuBarTest, AnOpenMenuShowsItsItemsAsTheyChange) {
    activateUs();
    auto menu = std::make_shared<kit::Menu>("context");
    auto alpha = menu->addItem("Alpha", "alpha:", [this](kit::MenuItem&) { journal.add("alpha"); });
    auto beta = menu->addItem("Beta", "beta:", [this](kit::MenuItem&) { journal.add("beta"); });
    auto gamma = menu->addItem("Gamma", "gamma:", [this](kit::MenuItem&) { journal.add("gamma"); });
    gamma->setTarget(validator);
    auto w = windowWithMenu(menu, {100, 100, 300, 200});

    rightClick({150, 250});
    ASSERT_EQ(titles(), (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));
    // The highlight on Gamma stays on it when Beta goes.
    ASSERT_TRUE(user->key(std::string_view("up")));
    time.settle();
    ASSERT_EQ(openMenu()->highlighted, 2);
    menu->removeItem(beta);
    alpha->setTitle("Alpha 2");
    time.settle();
    EXPECT_EQ(titles(), (std::vector<std::string>{"Alpha 2", "Gamma"}));
    EXPECT_EQ(openMenu()->highlighted, 1);
    EXPECT_EQ(openMenu()->frame.height(), 5 + 22 + 22 + 5);

    // What Gamma's validation answers changes; it shows when a window of ours closes.
    validator->allow = false;
    auto other = makeWindow(kit::Rect{600, 100, 100, 100}, kit::windowStyleBorderless);
    other->orderFront();
    other->close();
    time.settle();
    EXPECT_EQ(titles(), (std::vector<std::string>{"Alpha 2", "Gamma (disabled)"}));
    ASSERT_TRUE(user->key(std::string_view("return")));
    time.settle();
    EXPECT_TRUE(journal.lines.empty()) << "a disabled item cannot be chosen";

    // A click on what shows second now chooses Gamma, enabled again.
    validator->allow = true;
    kit::SystemMenus::shared().setNeedsRefresh();
    time.settle();
    clickItem("Gamma");
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"gamma"}));

    // A menu of the menu bar too: an item hidden while it shows goes from it.
    clickTitle("File");
    ASSERT_TRUE(openMenu());
    EXPECT_EQ(titles(), (std::vector<std::string>{"Save", "-", "Close"}));
    save->setHidden(true);
    time.settle();
    EXPECT_EQ(titles(), (std::vector<std::string>{"-", "Close"}));
    clickItem("Close");
    EXPECT_EQ(journal.lines, (std::vector<std::string>{"gamma", "close"}));
}

// Open menus follow what shows: when one of our windows leaves the screen or
// comes back, and when another application hides or shows again, every open
// menu is validated again. A contextual menu shown over a window that leaves
// the screen or closes goes with it; one over another window stays.
TEST_F(MenuBarTest, OpenMenusFollowTheWindowsAndApplicationsThatHideAndShow) {
    activateUs();
    const std::vector<std::string> enabled{"Save", "-", "Close"}, disabled{"Save (disabled)", "-", "Close"};
    auto other = makeWindow(kit::Rect{600, 100, 100, 100}, kit::windowStyleBorderless);
    other->orderFront();

    // "Save" answers its validator, asked again at each change.
    clickTitle("File");
    ASSERT_EQ(titles(), enabled);
    validator->allow = false;
    ASSERT_TRUE(desktop->hide(kEditor));
    time.wait(0.1);
    EXPECT_EQ(titles(), disabled) << "the editor hid";
    validator->allow = true;
    ASSERT_TRUE(desktop->unhide(kEditor));
    time.wait(0.1);
    EXPECT_EQ(titles(), enabled) << "the editor shows again";
    validator->allow = false;
    other->orderOut();
    time.settle();
    EXPECT_EQ(titles(), disabled) << "our window left the screen";
    validator->allow = true;
    other->orderFront();
    time.settle();
    EXPECT_EQ(titles(), enabled) << "our window came back";
    ASSERT_TRUE(user->key(std::string_view("escape")));
    time.settle();

    auto [menu, delegate] = journalledMenu(journal);
    for (const bool closes : {false, true}) {
        SCOPED_TRACE(closes ? "closed" : "ordered out");
        journal.lines.clear();
        auto w = windowWithMenu(menu, {100, 100, 300, 200});
        rightClick({150, 250});
        ASSERT_TRUE(openMenu());
        // Another window of ours leaving takes nothing with it.
        other->orderOut();
        other->orderFront();
        time.settle();
        ASSERT_TRUE(openMenu());
        if (closes) w->close();
        else w->orderOut();
        time.settle();
        EXPECT_FALSE(openMenu());
        EXPECT_FALSE(app().lastPoppedUpMenu());
        EXPECT_EQ(journal.lines, (std::vector<std::string>{"willOpen", "didClose"}));
        ASSERT_TRUE(user->key(std::string_view("return")));
        time.settle();
        EXPECT_EQ(journal.lines.size(), 2u) << "nothing chosen";
    }
}

// A menu that popped up over a view of one of our windows (a contextual
// menu, the list of a pop-up button) lasts no longer than what it popped up
// over, however that goes: it closes without a choice, the keys typed next
// choose nothing, and a contextual menu's delegate hears that it closed.
// What goes elsewhere takes nothing with it.
TEST_F(MenuBarTest, AMenuGoesWhenWhatItPoppedUpOverGoesHoweverItGoes) {
    // Takes a view out of its window as the window begins to close.
    struct TakesTheViewOut : kit::WindowDelegate {
        std::shared_ptr<kit::View> view;
        void windowWillClose(kit::Window&) override {
            if (view) view->removeFromSuperview();
        }
    };
    // Screen 1, right of screen 0.
    desktop->addScreen({1440, 0, 1000, 900});
    time.wait(0.5);
    activateUs();

    struct Scene {
        std::shared_ptr<kit::Window> window, other;
        std::shared_ptr<MenuHolder> holder, sibling;
        std::shared_ptr<TakesTheViewOut> delegate;
    };
    struct Case {
        const char* how;
        bool onScreen1;
        std::function<void(Scene&)> act;
        bool goes;
    };
    const Case cases[] = {
        {"its view is taken out of the window", false, [](Scene& s) { s.holder->removeFromSuperview(); },
         true},
        {"its view moves into another window", false,
         [](Scene& s) { s.other->contentView()->addSubview(s.holder); }, true},
        {"its window closes after its delegate took the view out", false,
         [](Scene& s) {
             s.delegate->view = s.holder;
             s.window->close();
         },
         true},
        {"its window is left on another space", false,
         [this](Scene&) { ASSERT_TRUE(desktop->switchSpace(2)); }, true},
        {"its screen is detached", true, [this](Scene&) { ASSERT_TRUE(desktop->removeScreen(1)); },
         true},
        {"another view of its window is taken out", false,
         [](Scene& s) { s.sibling->removeFromSuperview(); }, false},
        {"another window closes", false, [](Scene& s) { s.other->close(); }, false},
        {"another screen is detached", false, [this](Scene&) { ASSERT_TRUE(desktop->removeScreen(1)); },
         false},
    };
    for (const bool contextual : {true, false})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(contextual ? "contextual menu: " : "pop-up list: ") + c.how);
            journal.lines.clear();
            ASSERT_TRUE(desktop->switchSpace(1));
            if (desktop->screens().size() < 2) desktop->addScreen({1440, 0, 1000, 900});
            time.wait(0.5);
            const kit::Point origin = c.onScreen1 ? kit::Point{1500, 100} : kit::Point{100, 100};
            auto [menu, menuDelegate] = journalledMenu(journal);
            Scene s;
            s.window = windowWithMenu(menu, {origin, {300, 200}});
            s.holder = std::dynamic_pointer_cast<MenuHolder>(s.window->contentView()->subviews().back());
            s.sibling = std::make_shared<MenuHolder>(kit::Rect{0, 0, 10, 10});
            s.window->contentView()->addSubview(s.sibling);
            s.delegate = std::make_shared<TakesTheViewOut>();
            s.window->setDelegate(s.delegate);
            s.other = windowWithMenu(menu, {600, 500, 200, 100});
            time.settle();

            std::shared_ptr<kit::PopUpList> list;
            int listClosed = 0;
            if (contextual) {
                rightClick({origin.x + 50, origin.y + 150});
                ASSERT_TRUE(openMenu());
            } else {
                std::vector<std::shared_ptr<kit::MenuItem>> items{std::make_shared<kit::MenuItem>("One", "", nullptr),
                                                                  std::make_shared<kit::MenuItem>("Two", "", nullptr)};
                list = kit::PopUpList::open(
                    items, 0, kit::Font::systemFont(13), {origin.x + 50, origin.y + 150, 100, 20}, s.window,
                    [this](std::size_t i) { journal.add("chose " + std::to_string(i)); },
                    [&listClosed] { ++listClosed; }, s.holder.get());
                ASSERT_TRUE(list->isOpen());
            }
            c.act(s);
            time.wait(0.5);
            EXPECT_EQ(bool(openMenu()), contextual && !c.goes);
            if (contextual) EXPECT_EQ(bool(app().lastPoppedUpMenu()), !c.goes);
            else EXPECT_EQ(list->isOpen(), !c.goes);
            for (auto key : {"down", "down", "return"}) ASSERT_TRUE(user->key(std::string_view(key)));
            time.settle();
            if (contextual) {
                EXPECT_EQ(journal.lines, c.goes ? (std::vector<std::string>{"willOpen", "didClose"})
                                                : (std::vector<std::string>{"willOpen", "didClose", "alpha"}))
                    << "the keys choose from the menu only while it shows";
            } else {
                EXPECT_FALSE(list->isOpen());
                EXPECT_EQ(listClosed, 1);
                EXPECT_EQ(journal.lines, c.goes ? std::vector<std::string>{} : (std::vector<std::string>{"chose 1"}))
                    << "the keys choose from the list only while it shows";
            }
            EXPECT_FALSE(openMenu());
            if (!s.window->isClosed()) s.window->close();
            s.other->close();
            time.settle();
        }
}

// A menu taller than the visible frame scrolls: on the virtual clock, a step
// of 22 points every 0.1 s while the pointer rests on an arrow; the keys
// bring the highlighted item into sight.
TEST_F(MenuBarTest, ATallMenuScrollsWhileThePointerRestsOnItsArrowAndFollowsTheKeys) {
    activateUs();
    auto menu = std::make_shared<kit::Menu>("context");
    for (int i = 0; i < 60; ++i) {
        const std::string title = "Window " + std::to_string(i);
        menu->addItem(title, "pick:", [this, title](kit::MenuItem&) { journal.add(title); });
    }
    auto w = windowWithMenu(menu, {100, 100, 300, 700});

    // 60 items: 5 + 1320 + 5 = 1330 points in the 878 under the menu bar
    // (22 to 900 from the top): it scrolls 452 points at most.
    rightClick({250, 450});
    auto open = openMenu();
    ASSERT_TRUE(open);
    EXPECT_EQ(open->frame, (kit::Rect{250, 22, 160, 878}));
    EXPECT_EQ(open->scroller.maxOffset(), 452);
    EXPECT_TRUE(open->scroller.showsDownArrow());

    // The bottom arrow: the lowest 20 points (880 to 900 down, 0 to 20 up).
    moveTo({300, 10});
    EXPECT_EQ(openMenu()->scroller.offset(), 0);
    time.wait(0.35);
    EXPECT_EQ(openMenu()->scroller.offset(), 66) << "three steps";
    // Off the arrow it stops.
    moveTo({300, 450});
    time.wait(1);
    EXPECT_EQ(openMenu()->scroller.offset(), 66);
    // Back on it, it scrolls to the end; the arrow goes and the pointer is
    // over the last item, highlighted.
    moveTo({300, 10});
    time.wait(3);
    open = openMenu();
    EXPECT_EQ(open->scroller.offset(), 452);
    EXPECT_FALSE(open->scroller.showsDownArrow());
    EXPECT_EQ(open->highlighted, 59);
    // The top arrow (22 to 42 down) brings it back.
    moveTo({300, 868});
    time.wait(0.25);
    EXPECT_EQ(openMenu()->scroller.offset(), 452 - 44);

    // Up from the last item to the one above the top arrow scrolls it in:
    // item 20 (its top 5 + 440 = 445) under the arrow: 425.
    moveTo({900, 450});
    ASSERT_TRUE(user->key(std::string_view("up")));  // the last item
    time.settle();
    EXPECT_EQ(openMenu()->highlighted, 59);
    EXPECT_EQ(openMenu()->scroller.offset(), 452);
    for (int i = 0; i < 39; ++i) ASSERT_TRUE(user->key(std::string_view("up")));
    time.settle();
    open = openMenu();
    EXPECT_EQ(open->highlighted, 20);
    EXPECT_EQ(open->scroller.offset(), 425);
    EXPECT_TRUE(open->scroller.isItemInSight(20));
    ASSERT_TRUE(user->key(std::string_view("return")));
    time.settle();
    EXPECT_EQ(journal.lines, std::vector<std::string>{"Window 20"});
}

}  // namespace
}  // namespace uitest
