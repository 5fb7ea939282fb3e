// Our menus and status items in the simulated menu bar: opened by a click,
// validated before they show, items chosen by a click, key equivalents by
// real key events; the activation policy and the Dock's reopen.

#include <gtest/gtest.h>

#include "UiFixture.h"
#include "kit/Image.h"
#include "sim/Renderer.h"
#include "sim/SimMenuBar.h"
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

}  // namespace
}  // namespace uitest
