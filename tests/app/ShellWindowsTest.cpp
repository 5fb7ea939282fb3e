// The window shells opened from our menus: the preference window made from
// its resource, its panes as tabs with the window's title naming the pane on
// show, its saved size kept while it always opens centred; a check box bound
// to a setting in the resource; the About, feedback, information, privacy
// and diagnostic windows opening centred.

#include <gtest/gtest.h>

#include "app/AppDelegate.h"
#include "app/ShellWindows.h"
#include "prefs/PrivacyWindowController.h"
#include "collapsed/PrefsWindow.h"
#include "driver/AppLauncher.h"
#include "driver/DriverFixture.h"
#include "kit/UserDefaults.h"
#include "ui/InterfaceResource.h"
#include "ui/TabView.h"

namespace apptest {
namespace {

class ShellWindowsTest : public drivertest::DriverFixture {
protected:
    void SetUp() override {
        DriverFixture::SetUp();
        driver::AppLauncher::install(*session_);
    }
    std::shared_ptr<tuckaway::ShellWindows> shells() {
        auto app = std::dynamic_pointer_cast<tuckaway::AppDelegate>(tuckaway::appDelegate());
        return app ? app->shellWindows() : nullptr;
    }
    // The frame of a titled window of that content size centred on screen 0
    // of the default desktop (1440 x 900, visible frame [0, 64, 1440, 812]).
    static nlohmann::json centred(double width, double contentHeight) {
        const double height =
            kit::Window::frameRectForContentRect({0, 0, width, contentHeight}, kit::windowStyleTitled).height();
        return nlohmann::json::array({(1440 - width) / 2, 64 + (812 - height) / 2, width, height});
    }
};

TEST_F(ShellWindowsTest, ThePreferenceWindowHasItsPanesAsTabsAndItsTitleNamesThePaneOnShow) {
    runOk("launch\nwait 1\ndock click Tuckaway\nmenu Tuckaway/Preferences…");
    auto shell = shells();
    ASSERT_TRUE(shell);
    auto window = shell->prefsWindowController()->window();
    ASSERT_TRUE(std::dynamic_pointer_cast<tuckaway::PrefsWindow>(window));
    EXPECT_EQ(window->styleMask(), kit::windowStyleTitled | kit::windowStyleClosable);

    std::vector<std::string> labels;
    for (const auto& item : shell->prefsViewController()->tabView()->items()) labels.push_back(item.label);
    EXPECT_EQ(labels, (std::vector<std::string>{"Actions", "Title Bar", "Thumbnails", "Keyboard", "Applications",
                                                "General", "Advanced", "Updates"}));
    EXPECT_EQ(at("ownWindows[class=PrefsWindow].visible"), true);
    EXPECT_EQ(at("ownWindows[class=PrefsWindow].title"), "Actions");

    // A click on a tab, and a selection by code, both retitle the window.
    runOk("click Actions control Keyboard");
    EXPECT_EQ(window->title(), "Keyboard");
    EXPECT_EQ(at("ownWindows[class=PrefsWindow].controls[identifier=windowMenuBox].title"), "Window Menu");
    ASSERT_TRUE(shell->prefsViewController()->tabView()->selectItemWithIdentifier("AdvancedPane"));
    EXPECT_EQ(window->title(), "Advanced");

    // Closed and shown again: the same window, the same panes, the pane last shown.
    runOk("click collapsed Advanced at 13,13");  // the close button
    EXPECT_EQ(at("ownWindows[class=PrefsWindow].visible"), false);
    runOk("menu Tuckaway/Preferences…");
    EXPECT_EQ(shell->prefsWindowController()->window(), window);
    EXPECT_EQ(at("ownWindows[class=PrefsWindow].visible"), true);
    EXPECT_EQ(at("ownWindows[class=PrefsWindow].title"), "Advanced");
}

TEST_F(ShellWindowsTest, ThePreferenceWindowKeepsASavedSizeButOpensCentred) {
    const double savedHeight =
        kit::Window::frameRectForContentRect({0, 0, 820, 500}, kit::windowStyleTitled).height();
    runOk("defaults write \"NSWindow Frame Preferences\" \"40 100 820 " + std::to_string(int(savedHeight)) +
          " 0 64 1440 812\"\nlaunch\nwait 1\ndock click Tuckaway\nmenu Tuckaway/Preferences…");
    EXPECT_EQ(at("ownWindows[class=PrefsWindow].frame"), centred(820, 500));
}

TEST_F(ShellWindowsTest, WithoutASavedFrameThePreferenceWindowHasItsResourceSizeCentred) {
    runOk("launch\nwait 1\ndock click Tuckaway\nmenu Tuckaway/Preferences…");
    EXPECT_EQ(at("ownWindows[class=PrefsWindow].frame"), centred(800, 468));
}

// The toolbar spreads the pane icons: a flexible space first and one after
// each pane (four panes: nine identifiers).
TEST(PrefsToolbarTest, FlexibleSpacesSurroundAndSeparateThePanes) {
    auto tabs = std::make_shared<kit::TabView>(kit::Rect{0, 0, 600, 300});
    for (const char* id : {"A", "B", "C", "D"}) tabs->addItem({id, id, nullptr});
    tuckaway::PrefsViewController controller(tabs);
    const std::string flex = kit::kToolbarFlexibleSpaceItemIdentifier;
    const std::vector<std::string> spread{flex, "A", flex, "B", flex, "C", flex, "D", flex};
    EXPECT_EQ(controller.toolbarDefaultItemIdentifiers(), spread);
    EXPECT_EQ(controller.toolbarAllowedItemIdentifiers(), spread);
    // Laid out along that list, the icons sit at equal gaps from each other
    // and from the ends: the flexible spaces are equal.
    tabs->setStyle(kit::TabViewStyle::toolbar);
    tabs->setToolbarLayout(spread);
    const double firstGap = tabs->tabRect(0).minX();
    const double between = tabs->tabRect(1).minX() - tabs->tabRect(0).maxX();
    const double lastGap = 600 - tabs->tabRect(3).maxX();
    EXPECT_NEAR(firstGap, between, 1e-9);
    EXPECT_NEAR(lastGap, between, 1e-9);
}

TEST_F(ShellWindowsTest, ACheckBoxBoundInTheResourceEditsItsSettingAndFollowsIt) {
    runOk("launch\nwait 1\ndock click Tuckaway\nmenu Tuckaway/Preferences…\nclick Actions control General");
    auto& defaults = kit::UserDefaults::standard();
    ASSERT_TRUE(defaults.boolForKey("showStatusMenuItem"));
    const std::string box = "ownWindows[class=PrefsWindow].controls[identifier=showStatusMenuItem].state";
    EXPECT_EQ(at(box), 1);

    runOk("untick General control showStatusMenuItem");
    EXPECT_FALSE(defaults.boolForKey("showStatusMenuItem"));
    runOk("tick General control showStatusMenuItem");
    EXPECT_TRUE(defaults.boolForKey("showStatusMenuItem"));

    runOk("defaults write showStatusMenuItem false");
    EXPECT_EQ(at(box), 0);
}

TEST_F(ShellWindowsTest, AboutFeedbackAndTheInformationWindowsOpenCentredFromTheMenusAndControls) {
    runOk("defaults write enableDebugMenu true\nlaunch\nwait 1\ndock click Tuckaway");
    struct Case {
        const char* command;
        const char* title;
        double width, height;
    };
    const Case cases[] = {
        {"menu Tuckaway/About Tuckaway", "About Tuckaway", 420, 330},
        {"menu Tuckaway/Send Feedback…", "Tuckaway Feedback", 560, 536},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        runOk(c.command);
        const std::string window = std::string("ownWindows[title=\"") + c.title + "\"]";
        EXPECT_EQ(at(window + ".visible"), true);
        EXPECT_EQ(at(window + ".frame"), centred(c.width, c.height));
    }
    // The information window opens as a sheet on the feedback window: centred
    // across it, its top at the top of the feedback window's content.
    runOk("menu Tuckaway/Send Feedback…\nclick \"Tuckaway Feedback\" control profileHelpButton");
    EXPECT_EQ(at("ownWindows[title=\"System Information\"].visible"), true);
    const auto feedback = at("ownWindows[title=\"Tuckaway Feedback\"].frame");
    const auto info = at("ownWindows[title=\"System Information\"].frame");
    EXPECT_EQ(info[0].get<double>() + info[2].get<double>() / 2, feedback[0].get<double>() + feedback[2].get<double>() / 2);
    EXPECT_EQ(info[1].get<double>() + info[3].get<double>(),
              feedback[1].get<double>() + feedback[3].get<double>() - kit::Window::titleBarHeight());

    // The About window is made once and kept.
    auto shell = shells();
    ASSERT_TRUE(shell);
    auto about = shell->controller("About");
    ASSERT_TRUE(about);
    runOk("menu Tuckaway/About Tuckaway");
    EXPECT_EQ(shell->controller("About"), about);

    // The information sheet's and the privacy page's windows are their own
    // delegates and stay out of the Windows menu (the privacy page opens as
    // a sheet of the preference window: UpdatesPaneTest).
    runOk("menu Tuckaway/Preferences…\nclick Actions control Updates\nclick Updates control \"About Analytics and Privacy...\"");
    for (const char* key : {"Info", "Privacy"}) {
        SCOPED_TRACE(key);
        auto controller = std::string(key) == "Privacy" ? tuckaway::PrivacyWindowController::shared() : shell->controller(key);
        ASSERT_TRUE(controller);
        auto window = controller->window();
        EXPECT_EQ(window->delegate().get(), dynamic_cast<kit::WindowDelegate*>(window.get()));
        EXPECT_TRUE(window->isExcludedFromWindowsMenu());
    }
}

TEST_F(ShellWindowsTest, TheDiagnosticWindowsOpenCentred) {
    runOk("launch\nwait 1");
    auto shell = shells();
    ASSERT_TRUE(shell);
    for (const char* action :
         {"showRunningApplications:", "showWindowList:", "showAppInfo:", "showAxData:", "showDebugPreferences:"}) {
        SCOPED_TRACE(action);
        auto run = shell->actionNamed(action);
        ASSERT_TRUE(run);
        run(kit::ActionSender{});
    }
    runOk("wait 0.1");
    EXPECT_EQ(at("ownWindows[title=\"Running Applications\"].frame"), centred(760, 420));
    EXPECT_EQ(at("ownWindows[title=\"Window List\"].frame"), centred(760, 420));
    EXPECT_EQ(at("ownWindows[title=\"Application Records\"].frame"), centred(980, 420));
    EXPECT_EQ(at("ownWindows[title=\"Accessibility Data\"].frame"), centred(1240, 420));
    EXPECT_EQ(at("ownWindows[title=\"Debug Preferences\"].frame"), centred(420, 300));
}

// Debug Preferences: one check box per debug switch, each stored as it is
// clicked; the Debug menu and the log lines follow at once.
TEST_F(ShellWindowsTest, EachDebugSwitchHasACheckBoxThatStoresItAtOnce) {
    runOk("launch\nwait 1\ndock click Tuckaway\ndefaults write enableDebugMenu true\nmenu Debug/Debug Preferences…");
    auto& defaults = kit::UserDefaults::standard();
    struct Case {
        const char* box;
        const char* key;
    };
    const Case cases[] = {
        {"enableDebugLogsCheckbox", "enableDebugLogs"},
        {"enableDebugMenuCheckbox", "enableDebugMenu"},
        {"colorizeOverlayCheckbox", "colorizeOverlay"},
        {"delayAfterOverlayCheckbox", "delayAfterOverlay"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const std::string box = std::string("ownWindows[title=\"Debug Preferences\"].controls[identifier=") + c.box + "]";
        const bool before = defaults.boolForKey(c.key);
        EXPECT_EQ(at(box + ".state"), before ? 1 : 0);
        runOk(std::string("click \"Debug Preferences\" control ") + c.box);
        EXPECT_EQ(defaults.boolForKey(c.key), !before);
        EXPECT_EQ(at(box + ".state"), before ? 0 : 1);
    }
    // Logs on: the next line below an error is written. The Debug menu is off.
    EXPECT_EQ(at("menuBar.shown").back(), "Window");
    const auto lines = at("tuckaway.log").size();
    runOk("double-click TextEdit/Notes.txt\nwait 1");
    EXPECT_GT(at("tuckaway.log").size(), lines);
    runOk("click \"Debug Preferences\" control enableDebugMenuCheckbox");
    EXPECT_EQ(at("menuBar.shown").back(), "Debug");
}

TEST_F(ShellWindowsTest, ABindingToAnythingButTheDefaultsIsAClearResourceError) {
    tuckaway::installResourceBinder();
    kit::ResourceDescription description;
    description.name = "Broken";
    kit::SceneDescription scene;
    scene.identifier = "Pane";
    scene.className = "ViewController";
    kit::ViewDescription view;
    view.className = "Button";
    view.properties = kit::Dictionary{{"buttonType", std::string("checkBox")}};
    view.bindings.push_back({"value", "arrayController", "selection.command", {}});
    scene.view = view;
    description.scenes.push_back(scene);
    kit::InterfaceResource resource(description);
    try {
        resource.instantiateScene("Pane", nullptr);
        FAIL() << "the binding was connected";
    } catch (const kit::InterfaceResourceError& error) {
        EXPECT_EQ(error.kind(), kit::InterfaceResourceError::Kind::unresolved);
    }
}

}  // namespace
}  // namespace apptest
