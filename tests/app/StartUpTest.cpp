// The first start-up: what exists once launching has finished, and what
// happens without accessibility permission, without a Dock, or for an
// application whose record cannot be made; and the accessibility observer
// that follows tucked real windows.

#include "kit/Bundle.h"
#include "kit/ResourcesDir.h"
#include "collapsed/ImageView.h"
#include "collapsed/WindowMenuController.h"
#include "engine/EngineFixture.h"
#include "engine/GlobalEventMonitor.h"
#include "engine/LocalEventMonitor.h"
#include "kit/NotificationCenter.h"
#include "model/ApplicationDelegate.h"
#include "model/EventTap.h"
#include "common/SupportFakes.h"
#include "sim/SimUserNotificationCenter.h"

namespace apptest {
namespace {

using namespace enginetest;

class StartUpTest : public EngineFixture {
protected:
    void removeDock() {
        std::erase_if(description.applications,
                      [](const sim::Application& a) { return a.bundleIdentifier == "com.apple.dock"; });
    }
};

TEST_F(StartUpTest, EveryRegularApplicationButTheExcludedOnesGetsOneRecordAndTheMonitorsAndDockTapRun) {
    int posted = 0;
    auto id = kit::NotificationCenter::defaultCenter().addObserver(
        tuckaway::AppInfoArrayController::didChangeNotification, nullptr,
        [&](const kit::Notification&) { ++posted; });
    launch();
    kit::NotificationCenter::defaultCenter().removeObserver(id);

    EXPECT_TRUE(shell->appHasFinishedLaunching());
    EXPECT_EQ(recordPids(), (std::vector<pid_t>{kFinder, kTextEdit, kBooks}));
    EXPECT_EQ(posted, 3);
    EXPECT_TRUE(logged("Excluded App: com.apple.Stickies. Never add to appInfoArray"));
    // Books' default rule selects its event tap; the others use the monitor.
    EXPECT_EQ(tuckaway::AppInfoArrayController::tapStatus(*record(kBooks)), "enabled");
    EXPECT_EQ(tuckaway::AppInfoArrayController::tapStatus(*record(kTextEdit)), "no tap");

    ASSERT_TRUE(shell->localEventMonitor() && shell->globalEventMonitor());
    EXPECT_TRUE(shell->localEventMonitor()->isStarted());
    EXPECT_TRUE(shell->globalEventMonitor()->isStarted());
    EXPECT_EQ(shell->localEventMonitor()->mask(), 6u);
    EXPECT_EQ(shell->globalEventMonitor()->mask(), 6u);

    EXPECT_EQ(shell->dockProcessId(), kDock);
    auto dockTap = shell->dockEventTap();
    ASSERT_TRUE(dockTap);
    EXPECT_EQ(dockTap->eventMask(), 0x400u);
    EXPECT_TRUE(dockTap->eventTapPort()->isEnabled());

    // The universal Quit and the rules' shortcuts are registered.
    EXPECT_EQ(tuckaway::appDelegate()->universalQuitShortcut(),
              platform::Shortcut(platform::KeyCode::q, platform::EventFlags::command));
    EXPECT_TRUE(platformObject->hotKeys->isShortcutRegistered(
        platform::Shortcut(platform::KeyCode::m, platform::EventFlags::command)));
    EXPECT_EQ(defaults().boolForKey("colorizeOverlay"), false);

    // The Updates scene's item is item 3 of our own application menu, and the
    // status menu's item 3 has its title; both check for updates.
    auto appMenu = shell->mainApplicationMenu();
    ASSERT_GT(appMenu->items().size(), 3u);
    EXPECT_EQ(appMenu->items()[3]->title(), "Check for Updates...");
    EXPECT_EQ(appMenu->items()[3]->actionName(), "updateCheck:");
    ASSERT_GT(shell->statusMenu()->items().size(), 3u);
    EXPECT_EQ(shell->statusMenu()->items()[3]->title(), "Check for Updates...");
}

// The end of start-up: launching counts once, the application says it is
// ready, and "App Launched" carries the new count and the crash count, but
// only while the user allows analytics.
TEST_F(StartUpTest, EachLaunchCountsOnceSaysItIsReadyAndRecordsTheLaunchWhenAllowed) {
    for (bool allowed : {true, false}) {
        SCOPED_TRACE(allowed);
        auto analytics = std::make_shared<testsupport::FakeAnalyticsClient>();
        beforeLaunch = [&](platform::Platform& p) { p.analytics = analytics; };
        defaults().set("allowAnalytics", allowed);
        defaults().set("launchCount", std::int64_t(4));
        defaults().set("crashCount", std::int64_t(2));
        launch();
        EXPECT_EQ(defaults().integerForKey("launchCount"), 5);
        if (allowed) {
            ASSERT_EQ(analytics->events.size(), 1u);
            EXPECT_EQ(analytics->events[0].first, "App Launched");
            EXPECT_EQ(analytics->events[0].second,
                      (platform::AnalyticsClient::Properties{{"Launch Count", "5"}, {"Crash Count", "2"}}));
        } else {
            EXPECT_TRUE(analytics->events.empty());
        }
        auto centre = std::dynamic_pointer_cast<sim::SimUserNotificationCenter>(platformObject->userNotifications);
        ASSERT_TRUE(centre);
        ASSERT_FALSE(centre->delivered().empty());
        EXPECT_EQ(centre->delivered()[0].notification.title, "Tuckaway is ready to use");
        EXPECT_EQ(centre->delivered()[0].notification.informativeText, "");
        shell->shutDown();
        time.settle();
        shell.reset();
    }
}

TEST_F(StartUpTest, WithoutAccessibilityPermissionItAsksQuitsAndStartsNothing) {
    description.accessibilityTrusted = false;
    launch();
    wait(1);
    EXPECT_FALSE(shell->appHasFinishedLaunching());
    EXPECT_TRUE(logged("No accessibility API permission, exiting"));
    EXPECT_TRUE(recordPids().empty());
    EXPECT_FALSE(shell->localEventMonitor());
    EXPECT_FALSE(shell->globalEventMonitor());
    EXPECT_FALSE(shell->dockEventTap());
    EXPECT_FALSE(running(kUs));
    auto l = desktop->lock();
    EXPECT_EQ(desktop->recorded().trustPrompts, 1);
}

TEST_F(StartUpTest, WithoutADockTheRestStillRuns) {
    removeDock();
    launch();
    EXPECT_TRUE(logged("Could not obtain process id for Dock.app"));
    EXPECT_EQ(shell->dockProcessId(), -1);
    EXPECT_FALSE(shell->dockEventTap());
    EXPECT_TRUE(shell->appHasFinishedLaunching());
    EXPECT_EQ(recordPids(), (std::vector<pid_t>{kFinder, kTextEdit, kBooks}));
}

TEST_F(StartUpTest, AnApplicationWhoseRecordCannotBeMadeIsLoggedAndSkipped) {
    for (auto& a : description.applications)
        if (a.pid == kFinder) a.accessibilityFails = true;
    launch();
    EXPECT_EQ(recordPids(), (std::vector<pid_t>{kTextEdit, kBooks}));
    EXPECT_TRUE(logged("AppInfo creation failed for pid: 101, "));
}

TEST_F(StartUpTest, ARealWindowBackFromTheDockClosesItsCollapsedWindowAndARenameRenamesIt) {
    launch();
    doubleClickTitleBar(kNotes, Mods::command);
    doubleClickTitleBar(kLetter);
    ASSERT_EQ(collapsedTitles(), (std::vector<std::string>{"Letter.rtf", "Notes.txt"}));

    ASSERT_TRUE(desktop->retitleWindow(kNotes, std::string("Notes (edited).txt")));
    wait(0.1);
    auto notes = collapsedWindow("Notes (edited).txt");
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->axData()->axTitle(), "Notes (edited).txt");

    // The person brings Letter back from the Dock.
    ASSERT_TRUE(desktop->deminiaturizeWindow(kLetter, true));
    wait(0.1);
    EXPECT_EQ(collapsedTitles(), (std::vector<std::string>{"Notes (edited).txt"}));
    EXPECT_TRUE(logged("AXWindowDeminiaturized: Letter.rtf (action 0)"));
}

TEST_F(StartUpTest, TheApplicationMenuHoldsZoomWhichZoomsTheActiveCollapsedWindowsRealWindow) {
    launch();
    auto menu = shell->applicationMenu();
    ASSERT_TRUE(menu);
    auto zoom = menu->itemWithTag(tuckaway::WindowMenuController::kZoomWindowTag);
    ASSERT_TRUE(zoom);
    EXPECT_EQ(zoom->actionName(), "actionDoZoomWindow:");
    EXPECT_EQ(zoom->keyEquivalent(), "");
    EXPECT_FALSE(menu->validate(*zoom));  // no active collapsed window

    doubleClickTitleBar(kNotes);
    ASSERT_EQ(collapsedTitles(), (std::vector<std::string>{"Notes.txt"}));
    EXPECT_TRUE(menu->validate(*zoom));
    const kit::Rect strip = collapsedWindow("Notes.txt")->frame();
    sink->clear();
    zoom->performAction();
    time.settle();
    EXPECT_TRUE(logged("forwardButtonClick"));  // the real window's zoom button
    EXPECT_EQ(collapsedWindow("Notes.txt")->frame(), strip);
    // Opening the Window menu leaves it where it is.
    shell->windowMenu()->willOpen();
    EXPECT_EQ(menu->itemWithTag(tuckaway::WindowMenuController::kZoomWindowTag), zoom);
}

TEST_F(StartUpTest, ThePlatformUUIDIsLoggedOnlyAsASecret) {
    const std::string uuid = "5D6A2C1E-8B3F-4E29-9A71-3C0F2B8D4E51";
    description.platformUUID = uuid;
    for (const bool beta : {false, true}) {
        SCOPED_TRACE(beta ? "beta build" : "release build");
        // The program's own resources (its menus), in a beta or a release build.
        kit::Bundle::configureMain(TK_RESOURCES_DIR);
        kit::Bundle::main().setInfoValue("CFBundleVersion", std::string(beta ? "143b2" : "143"));
        sink->clear();
        launch();
        ASSERT_TRUE(logged("This Apps Process ID"));
        // No rendered line carries the identifier in clear text.
        EXPECT_FALSE(logged(uuid));
        // A beta build writes it as a private line of the "secret" category
        // (rendered "<private>"); a release build drops that line.
        int secret = 0;
        for (auto& line : sink->lines())
            if (line.category == "secret") {
                ++secret;
                EXPECT_TRUE(line.isPrivate);
            }
        EXPECT_EQ(secret, beta ? 1 : 0);
        shell->shutDown();
        time.settle();
    }
}

TEST_F(StartUpTest, ShuttingDownStopsEverythingLaunchingStarted) {
    addAppRule("/System/Applications/TextEdit.app", 1);
    launch();
    doubleClickTitleBar(kNotes);
    auto textTap = record(kTextEdit)->eventTap();
    auto dockTap = shell->dockEventTap();
    shell->shutDown();
    time.settle();
    EXPECT_FALSE(textTap->eventTapPort()->isValid());
    EXPECT_FALSE(dockTap->eventTapPort()->isValid());
    EXPECT_FALSE(shell->globalEventMonitor()->isStarted());
    EXPECT_TRUE(collapsedWindows().empty());
    EXPECT_TRUE(recordPids().empty());
    EXPECT_FALSE(tuckaway::appDelegate());
    EXPECT_FALSE(platformObject->hotKeys->isShortcutRegistered(
        platform::Shortcut(platform::KeyCode::q, platform::EventFlags::command)));
}

}  // namespace
}  // namespace apptest
