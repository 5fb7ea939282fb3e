/*
 * Tests the simulated workspace: the list of running applications, activation, hiding, switching
 * spaces, termination, launching and opening files. State changes when a call returns, but
 * notifications and list changes arrive only when the simulated clock moves on through time_.wait
 * or time_.settle. The fixture records each arrival in events_ as text, "Name:pid" for a
 * notification and "+pid" or "-pid" for a list change, so tests can compare the exact sequence.
 * Some tests change an application's flags directly, under desktop_->lock(), before acting through
 * the workspace.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "sim/DesktopFixture.h"
#include "sim/Renderer.h"
#include "sim/SimWorkspace.h"

namespace simtest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Records workspace notifications and list changes as text, in the order
// they arrive.
class WorkspaceTest : public DesktopFixture {
protected:
    void SetUp() override {
        DesktopFixture::SetUp();
        // Observing starts in SetUp so that events_ holds everything from the first action. Tests
        // that call start again also call observe again.
        observe();
    }
    void observe() {
        auto ws = platform_->workspace;
        // The empty name is used to hear notifications of every kind, as the mix recorded in the
        // tests shows.
        ws->addObserver("", [this](const platform::WorkspaceNotification& n) {
            // Strips the fixed prefix and suffix: "NSWorkspaceDidHideApplicationNotification"
            // becomes "DidHideApplication". A notification without an application, such as a space
            // change, records "-" for the pid.
            std::string name = n.name.substr(std::string("NSWorkspace").size());
            name = name.substr(0, name.size() - std::string("Notification").size());
            events_.push_back(name + ":" + (n.application ? std::to_string(n.application->processIdentifier()) : "-"));
        });
        ws->addRunningApplicationsObserver([this](const platform::RunningApplicationsChange& c) {
            // The pids follow the sign with nothing between them, so removing 104 records "-104".
            std::string s = c.kind == platform::RunningApplicationsChange::Kind::insertion ? "+" : "-";
            for (auto& a : c.applications) s += std::to_string(a->processIdentifier());
            events_.push_back(s);
        });
    }
    std::vector<pid_t> runningPids() {
        std::vector<pid_t> out;
        for (auto& a : platform_->workspace->runningApplications()) out.push_back(a->processIdentifier());
        return out;
    }
    std::vector<std::string> events_;
};

TEST_F(WorkspaceTest, ListsApplicationsInLaunchOrderWithOursAndTheFrontmost) {
    EXPECT_THAT(runningPids(), ElementsAre(kDockPid, kFinderPid, kTextEditPid, kBooksPid, kStickiesPid, kOurPid));
    auto ws = platform_->workspace;
    // The frontmost application is TextEdit, while the current application is our own process.
    EXPECT_EQ(ws->frontmostApplication()->processIdentifier(), kTextEditPid);
    EXPECT_EQ(ws->currentApplication()->processIdentifier(), kOurPid);
    EXPECT_EQ(ws->currentApplication()->localizedName(), "Tuckaway");
    EXPECT_EQ(ws->runningApplication(kBooksPid)->bundleIdentifier(), "com.apple.iBooksX");
    // The same pid always gives the same object, and an unknown pid gives nullptr.
    EXPECT_EQ(ws->runningApplication(kBooksPid), ws->runningApplication(kBooksPid)) << "one object per process";
    EXPECT_EQ(ws->runningApplication(kBooksPid)->bundlePath(), "/System/Applications/Books.app");
    EXPECT_EQ(ws->runningApplication(424242), nullptr);
    EXPECT_EQ(ws->pathForApplication("com.apple.dt.Xcode"), "/Applications/Xcode.app");
    auto bundle = ws->bundleAtPath("/System/Applications/Messages.app");
    ASSERT_TRUE(bundle);
    EXPECT_EQ(bundle->bundleIdentifier(), "com.apple.iChat");
    // An unknown bundle path gives an empty answer, yet iconForFile gives an icon even for a path
    // that does not exist.
    EXPECT_FALSE(ws->bundleAtPath("/Applications/Nothing.app"));
    EXPECT_NE(ws->iconForFile("/nowhere"), nullptr);
    auto icon = ws->runningApplication(kBooksPid)->icon();
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->pixel(16, 16), kit::Bitmap::premultiplied(0xFF, 0xFF, 0x8C, 0x00)) << "the bundle's colour";
}

TEST_F(WorkspaceTest, NotificationsComeLaterInTheOrderOfTheChanges) {
    auto ws = platform_->workspace;
    auto books = ws->runningApplication(kBooksPid);
    // Activation, hiding and unhiding take effect before each call returns, while events_ stays
    // empty until the clock moves on.
    ASSERT_TRUE(books->activate(0));
    EXPECT_TRUE(books->isActive()) << "the state changes before the call returns";
    ASSERT_TRUE(books->hide());
    EXPECT_TRUE(books->isHidden());
    EXPECT_FALSE(books->isActive());
    ASSERT_TRUE(books->unhide());
    ASSERT_TRUE(desktop_->switchSpace(2));
    EXPECT_THAT(events_, IsEmpty());
    // Half a second delivers every pending notice in the order of the changes.
    time_.wait(0.5);
    EXPECT_THAT(events_, ElementsAre("DidDeactivateApplication:102", "DidActivateApplication:103",
                                     // Hiding the active application: it resigns at once, and
                                     // the turn passes on only after the notices.
                                     "DidDeactivateApplication:103", "DidHideApplication:103",
                                     "DidUnhideApplication:103",
                                     // The front window on space 2 is Stickies' «Ideas»:
                                     // Stickies comes forward with it, before the turn
                                     // passed on, which then stays with Stickies.
                                     "ActiveSpaceDidChange:-", "DidActivateApplication:104"));
}

// Coming back to a space brings forward the application that was active when
// the person left it, while it still shows a window there; otherwise the
// owner of the front-most window at the normal level. A floating window in
// front of every other never decides.
TEST_F(WorkspaceTest, ComingBackToASpaceActivatesTheApplicationActiveWhenThePersonLeftIt) {
    auto description = sim::defaultDesktop();
    for (auto& w : description.windows)
        if (w.title == "Groceries") w.level = platform::kFloatingWindowLevel;  // Stickies, space 1
    start(std::move(description));
    observe();
    auto ws = platform_->workspace;
    auto frontmost = [&] { return ws->frontmostApplication()->processIdentifier(); };
    ASSERT_EQ(frontmost(), kTextEditPid);
    // Floating, Stickies' «Groceries» is the front window on space 1 while TextEdit stays
    // frontmost.
    ASSERT_EQ(onScreen().front(), windowNamed(kStickiesPid, "Groceries"));

    // TextEdit was active on space 1: it comes back with the person.
    ASSERT_TRUE(desktop_->switchSpace(2));
    // Leaving space 1 records TextEdit as the application active there.
    EXPECT_EQ(frontmost(), kStickiesPid) << "«Ideas» is the front window at the normal level on space 2";
    ASSERT_TRUE(desktop_->switchSpace(1));
    EXPECT_EQ(frontmost(), kTextEditPid);

    // Hidden meanwhile, TextEdit shows no window there: the owner of the
    // front-most window at the normal level comes forward (Finder's
    // «Documents»), not Stickies' floating «Groceries».
    ASSERT_TRUE(desktop_->switchSpace(2));
    // Hidden while the person is on space 2, TextEdit has no window to show on space 1 on return.
    ASSERT_TRUE(ws->runningApplication(kTextEditPid)->hide());
    ASSERT_TRUE(desktop_->switchSpace(1));
    // Finder's «Documents» is the front window at the normal level, so the floating «Groceries» is
    // passed over.
    EXPECT_EQ(frontmost(), kFinderPid);
}

TEST_F(WorkspaceTest, TerminateEndsTheApplicationAfterItsDelayListChangeFirst) {
    auto ws = platform_->workspace;
    auto stickies = ws->runningApplication(kStickiesPid);
    // terminate answers true once the request is delivered; the process ends only after its delay.
    ASSERT_TRUE(stickies->terminate());
    EXPECT_FALSE(stickies->isTerminated());
    time_.wait(0.1);
    EXPECT_FALSE(stickies->isTerminated()) << "it quits after its delay (0.2 s)";
    EXPECT_THAT(events_, IsEmpty());
    // At 0.3 s in total, past the 0.2 s delay, the process has ended and both the list change and
    // the notice have arrived, the list change first.
    time_.wait(0.2);
    EXPECT_TRUE(stickies->isTerminated());
    EXPECT_EQ(ws->runningApplication(kStickiesPid), nullptr);
    EXPECT_THAT(events_, ElementsAre("-104", "DidTerminateApplication:104"));
    // The object stays the same one for whoever holds it.
    EXPECT_EQ(std::static_pointer_cast<sim::SimWorkspace>(ws)->applicationObject(kStickiesPid), stickies);
    EXPECT_FALSE(stickies->terminate()) << "a terminated process takes no request";
    EXPECT_FALSE(stickies->activate(0));
    // The list must not be empty, or the loop below would check nothing.
    EXPECT_FALSE(platform_->windowServer->windowList(platform::kWindowListOptionAll, 0).empty());
    for (auto& info : platform_->windowServer->windowList(platform::kWindowListOptionAll, 0))
        EXPECT_NE(info.ownerPid, kStickiesPid) << "its windows are gone";
}

TEST_F(WorkspaceTest, TerminateRefusedOrUndeliverable) {
    {
        auto l = desktop_->lock();
        // refusesToQuit lets the request arrive and be declined, while ignoresTerminate keeps it
        // from being delivered, so terminate answers true for Books and false for Finder.
        desktop_->app(kBooksPid)->refusesToQuit = true;
        desktop_->app(kFinderPid)->ignoresTerminate = true;
    }
    auto ws = platform_->workspace;
    EXPECT_TRUE(ws->runningApplication(kBooksPid)->terminate()) << "delivered, then declined";
    EXPECT_FALSE(ws->runningApplication(kFinderPid)->terminate()) << "cannot be delivered";
    time_.wait(2);
    EXPECT_FALSE(ws->runningApplication(kBooksPid)->isTerminated());
    EXPECT_FALSE(ws->runningApplication(kFinderPid)->isTerminated());
    EXPECT_THAT(events_, IsEmpty());
    // Forcing ends it at once; the announcements still come later.
    EXPECT_TRUE(ws->runningApplication(kBooksPid)->forceTerminate());
    EXPECT_EQ(ws->runningApplication(kBooksPid), nullptr);
    EXPECT_THAT(events_, IsEmpty());
    time_.wait(0.1);
    EXPECT_THAT(events_, ElementsAre("-103", "DidTerminateApplication:103"));
}

TEST_F(WorkspaceTest, LaunchJoinsTheListLaterAndOpenCompletesWithTheSameObject) {
    auto ws = platform_->workspace;
    // The launch answers an object at once, unfinished and not yet in the list.
    auto launched = ws->launchApplicationAtPath("/Applications/Xcode.app", platform::kLaunchDefault);
    ASSERT_TRUE(launched.ok()) << launched.error();
    auto xcode = *launched;
    EXPECT_FALSE(xcode->isFinishedLaunching());
    EXPECT_EQ(ws->runningApplication(xcode->processIdentifier()), nullptr) << "not listed yet";

    platform::RunningApplicationPtr completed;
    // Opening the application already being launched completes with that same object; the path
    // that does not exist fails with an error naming it.
    ws->openApplication("/Applications/Xcode.app", {}, [&](platform::Result<platform::RunningApplicationPtr> r) {
        ASSERT_TRUE(r.ok());
        completed = *r;
    });
    std::string failure;
    ws->openApplication("/Applications/Nothing.app", {}, [&](platform::Result<platform::RunningApplicationPtr> r) {
        ASSERT_FALSE(r.ok());
        failure = r.error();
    });
    time_.wait(1);
    EXPECT_EQ(completed, xcode);
    EXPECT_THAT(failure, ::testing::HasSubstr("Nothing.app"));
    EXPECT_TRUE(xcode->isFinishedLaunching());
    EXPECT_EQ(runningPids().back(), xcode->processIdentifier());
    EXPECT_EQ(xcode->localizedName(), "Xcode");
    auto pid = std::to_string(xcode->processIdentifier());
    // One second later the list change comes first, then the launch notice, then TextEdit (102)
    // resigns and Xcode becomes active.
    EXPECT_THAT(events_, ElementsAre("+" + pid, "DidLaunchApplication:" + pid, "DidDeactivateApplication:102",
                                     "DidActivateApplication:" + pid));
    EXPECT_TRUE(xcode->isActive());
    // It opened a window.
    bool hasWindow = false;
    for (auto& info : platform_->windowServer->windowList(platform::kWindowListOptionOnScreenOnly, 0))
        hasWindow = hasWindow || info.ownerPid == xcode->processIdentifier();
    EXPECT_TRUE(hasWindow);

    // Launching by the bundle identifier of a running application answers true without starting
    // another process.
    EXPECT_TRUE(ws->launchApplicationWithBundleIdentifier("com.apple.dt.Xcode", 0));
    EXPECT_EQ(runningPids().back(), xcode->processIdentifier()) << "a running instance is not started twice";
    EXPECT_FALSE(ws->launchApplicationWithBundleIdentifier("com.example.none", 0));
}

// Process ids go on from the highest one in use; past the largest one they
// start again from the bottom, skipping those in use, and never overflow.
TEST_F(WorkspaceTest, LaunchedApplicationsTakeIdsFromTheBottomAfterTheLargest) {
    auto description = sim::defaultDesktop();
    sim::Application top;
    // With kMaxPid in use, the next id wraps to the bottom. The test expects 3 and then 4, which
    // passes over the 2 that Two holds.
    top.pid = sim::Desktop::kMaxPid;
    top.name = "Top";
    top.bundleIdentifier = "com.example.Top";
    description.applications.push_back(top);
    sim::Application two;
    two.pid = 2;
    two.name = "Two";
    two.bundleIdentifier = "com.example.Two";
    description.applications.push_back(two);
    start(description);
    auto ws = platform_->workspace;
    auto things = ws->launchApplicationAtPath("/Applications/Things3.app", platform::kLaunchDefault);
    auto xcode = ws->launchApplicationAtPath("/Applications/Xcode.app", platform::kLaunchDefault);
    ASSERT_TRUE(things.ok() && xcode.ok());
    EXPECT_EQ((*things)->processIdentifier(), 3);
    EXPECT_EQ((*xcode)->processIdentifier(), 4);
    time_.wait(1);
}

TEST_F(WorkspaceTest, LaunchWithoutActivationOrHidden) {
    auto ws = platform_->workspace;
    // Without activation TextEdit stays frontmost, and with kLaunchAndHide the launched
    // application ends up hidden.
    auto things = *ws->launchApplicationAtPath("/Applications/Things3.app", platform::kLaunchWithoutActivation);
    auto messages = *ws->launchApplicationAtPath("/System/Applications/Messages.app", platform::kLaunchAndHide);
    time_.wait(1);
    EXPECT_FALSE(things->isActive());
    EXPECT_TRUE(messages->isHidden());
    EXPECT_EQ(ws->frontmostApplication()->processIdentifier(), kTextEditPid);
}

TEST_F(WorkspaceTest, ActivationCanFail) {
    auto ws = platform_->workspace;
    {
        auto l = desktop_->lock();
        // activationFails makes activate fail even with kActivateIgnoringOtherApps, and the
        // prohibited policy refuses plain activation; neither changes the frontmost application.
        desktop_->app(kFinderPid)->activationFails = true;
        desktop_->app(kStickiesPid)->policy = platform::ActivationPolicy::prohibited;
    }
    EXPECT_FALSE(ws->runningApplication(kFinderPid)->activate(platform::kActivateIgnoringOtherApps));
    EXPECT_FALSE(ws->runningApplication(kStickiesPid)->activate(0));
    EXPECT_EQ(ws->frontmostApplication()->processIdentifier(), kTextEditPid);
    // setActivationPolicy changes the policy of our own application, read back through
    // currentApplication.
    EXPECT_TRUE(ws->setActivationPolicy(platform::ActivationPolicy::accessory));
    EXPECT_EQ(ws->currentApplication()->activationPolicy(), platform::ActivationPolicy::accessory);
}

TEST_F(WorkspaceTest, RemovedObserversHearNothingScheduledAfterwards) {
    auto ws = platform_->workspace;
    int heard = 0;
    auto id = ws->addObserver(platform::kDidHideApplicationNotification,
                              [&](const platform::WorkspaceNotification&) { ++heard; });
    // hide schedules the notice, and removing the observer before the clock moves means the notice
    // never reaches it.
    ws->runningApplication(kBooksPid)->hide();
    ws->removeObserver(id);
    time_.wait(1);
    EXPECT_EQ(heard, 0);
}

// The default desktop knows /Users/user/Documents and /Users/user/Downloads
// (Finder windows), Notes.txt in Documents (a TextEdit document) and the
// bundles under /System and /Applications.
TEST_F(WorkspaceTest, FoldersOpenInTheFinderAndFilesShowTheirKindOfIcon) {
    auto ws = platform_->workspace;
    {
        auto l = desktop_->lock();
        for (const char* folder : {"/", "/Users", "/Users/user", "/Users/user/Documents", "/Users/user/Downloads",
                                   "/System/Applications", "/System/Library/CoreServices"})
            EXPECT_TRUE(desktop_->isFolder(folder)) << folder;
        // Partial names, a trailing slash, a relative path, the empty path and paths inside a
        // bundle are all not folders.
        for (const char* other : {"/Users/user/Documents/Notes.txt", "/Users/use", "/Users/", "Users", "",
                                  "/Applications/Xcode.app/Contents/x", "/nowhere"})
            EXPECT_FALSE(desktop_->isFolder(other)) << other;
    }
    // Folders get the folder icon and documents the document icon; an application bundle gets
    // neither.
    EXPECT_EQ(ws->iconForFile("/Users/user"), sim::Renderer::folderIcon());
    EXPECT_EQ(ws->iconForFile("/Users/user/Documents/Notes.txt"), sim::Renderer::documentIcon());
    EXPECT_NE(ws->iconForFile("/Applications/Xcode.app"), sim::Renderer::documentIcon());

    auto finderWindows = [&] {
        std::vector<std::string> titles;
        auto l = desktop_->lock();
        // Reads Finder's windows from the desktop, front first, with an empty title for a window
        // that has none.
        for (auto n : desktop_->app(kFinderPid)->windows) titles.push_back(desktop_->window(n)->title.value_or(""));
        return titles;
    };
    // A folder a Finder window shows comes forward in it.
    EXPECT_TRUE(ws->openFile("/Users/user/Downloads"));
    time_.settle();
    EXPECT_THAT(finderWindows(), ElementsAre("Downloads", "Documents"));
    EXPECT_EQ(ws->frontmostApplication()->processIdentifier(), kFinderPid);

    // Another opens in a new window in front, once.
    EXPECT_TRUE(ws->openFile("/Users/user"));
    // The second request for the same folder, made before the clock settles, opens no second
    // window.
    EXPECT_TRUE(ws->openFile("/Users/user"));
    time_.settle();
    EXPECT_THAT(finderWindows(), ElementsAre("user", "Downloads", "Documents"));
    const auto user = windowNamed(kFinderPid, "user");
    {
        auto l = desktop_->lock();
        // Each new Finder window records the folder it shows in finderWindowPaths.
        EXPECT_EQ(desktop_->config().finderWindowPaths.at(user), "/Users/user") << "the script bridge's folder";
    }
    EXPECT_TRUE(ws->openFile("/"));
    time_.settle();
    EXPECT_EQ(finderWindows().front(), "/");

    // Documents and unknown paths are not opened; nor is anything without a Finder.
    EXPECT_FALSE(ws->openFile("/Users/user/Documents/Notes.txt"));
    EXPECT_FALSE(ws->openFile("/nowhere"));
    // Once Finder has ended, no folder can be opened.
    ASSERT_TRUE(desktop_->forceTerminate(kFinderPid));
    time_.settle();
    EXPECT_FALSE(ws->openFile("/Users"));
}

}  // namespace
}  // namespace simtest
