// Tucking through the global mouse monitor and the engine: the forms of the
// default rules, the one-application and all-applications targets, what a
// double-click leaves alone, records made on first use, and the
// run-loop functions.

#include "collapsed/ScreenGrid.h"
#include "engine/EventHandler.h"
#include "engine/EventLoop.h"
#include "engine/OverlayWindow.h"
#include "engine/EngineFixture.h"
#include "kit/Clock.h"
#include "kit/NotificationCenter.h"
#include "kit/RunLoop.h"
#include "model/ApplicationDelegate.h"
#include "platform/AXNames.h"

namespace enginetest {
namespace {

using tuckaway::ActionRuleItem;
using TA = ActionRuleItem::TargetedAction;

class TuckTest : public EngineFixture {};

struct FormCase {
    const char* name;
    std::uint64_t modifiers;
    // The tkAction the collapsed window must carry.
    std::optional<std::int64_t> tkAction;  // absent: minimised to the Dock, no collapsed window
};

class TuckFormTest : public EngineFixture, public ::testing::WithParamInterface<FormCase> {};

// Each default rule's modifier keys, on a title-bar double-click in TextEdit.
TEST_P(TuckFormTest, ADefaultRulesModifiersGiveItsForm) {
    const auto& c = GetParam();
    launch();
    // The real frame is converted to bottom-left coordinates, the system the collapsed window's
    // frame is compared in, so the top edges and sizes can be compared directly.
    const kit::Rect realFrame = desktop->toBottomLeft(window(kNotes).frame);
    doubleClickTitleBar(kNotes, c.modifiers);

    // Every form minimises the real window and takes it off screen. The other TextEdit window is
    // left untouched.
    EXPECT_TRUE(minimised(kNotes));
    EXPECT_FALSE(onScreen(kNotes));
    EXPECT_FALSE(minimised(kLetter));
    // The Dock form makes neither a collapsed window nor any window data.
    if (!c.tkAction) {
        EXPECT_TRUE(collapsedWindows().empty());
        EXPECT_TRUE(tuckaway::AxWindowDataController::shared().windowDataArray().empty());
        return;
    }
    ASSERT_EQ(collapsedWindows().size(), 1u);
    auto cw = collapsedWindows().front();
    EXPECT_EQ(cw->title(), "Notes.txt");
    EXPECT_EQ(cw->axData()->tkAction(), *c.tkAction);
    EXPECT_TRUE(cw->isVisible());
    EXPECT_TRUE(cw->isKeyWindow());
    EXPECT_EQ(activePid(), kUs);
    const kit::Rect f = cw->frame();
    switch (*c.tkAction) {
        case 0:  // the title bar alone, at the real window's top edge
            // The title-bar form keeps the real window's top edge, within 0.02, and its width,
            // with a height under 30.
            EXPECT_NEAR(f.maxY(), realFrame.maxY(), 0.02);
            EXPECT_EQ(f.width(), realFrame.width());
            EXPECT_LT(f.height(), 30);
            break;
        case 1: {  // a thumbnail in the first cell of the screen's grid
            EXPECT_LT(f.width(), realFrame.width() / 2);
            EXPECT_EQ(cw->axData()->cellIndex(), 0);
            EXPECT_NE(cw->axData()->spaceIdentifier(), "unused?");
            break;
        }
        case 2:  // a see-through copy at full size
            EXPECT_EQ(f.size, realFrame.size);
            // The transparent copy's alpha equals the windowOpacity preference.
            EXPECT_NEAR(cw->alphaValue(), defaults().doubleForKey("windowOpacity"), 1e-6);
            break;
    }
}

// Each case's name becomes the suffix of its test's name.
INSTANTIATE_TEST_SUITE_P(DefaultRules, TuckFormTest,
                         ::testing::Values(FormCase{"TitleBar", Mods::none, 0},
                                           FormCase{"Thumbnail", Mods::command, 1},
                                           FormCase{"Transparent", Mods::shift, 2},
                                           FormCase{"Dock", Mods::option, std::nullopt}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TuckTest, ADoubleClickThatIsNoTitleBarDoubleClickOfARuleTucksNothing) {
    launch();
    struct Case {
        const char* what;
        kit::Point at;
        std::uint64_t modifiers;
    };
    // Each case is a double-click that is no rule's title-bar double-click: one in the content
    // area, one on the full-screen button, and one on the title bar with Control, which no default
    // rule uses.
    const std::vector<Case> cases = {
        {"content", contentPoint(kNotes), Mods::none},
        {"full-screen button", partPoint(kNotes, &sim::WindowParts::fullScreenButton), Mods::none},
        {"no rule for Control", titleBarPoint(kNotes), Mods::control},
    };
    for (const auto& c : cases) {
        doubleClick(c.at, c.modifiers);
        EXPECT_TRUE(collapsedWindows().empty()) << c.what;
        EXPECT_FALSE(minimised(kNotes)) << c.what;
    }
    // Between them the cases log both refusals.
    EXPECT_TRUE(logged("Not a title-bar click."));
    EXPECT_TRUE(logged("Invalid Role"));
    // No rule matched: no overlay was shown for it.
    EXPECT_FALSE(logged("below:"));
}

TEST_F(TuckTest, NothingActsOnEventsBeforeLaunchingHasFinished) {
    launch();
    // With applicationWillFinishLaunching called again, the application counts as not yet
    // launched. The monitor then drops the double-click and the shortcut before logging anything
    // or recording an element.
    shell->applicationWillFinishLaunching();
    doubleClickTitleBar(kNotes);
    key("cmd+m");
    EXPECT_TRUE(collapsedWindows().empty());
    EXPECT_FALSE(minimised(kNotes));
    EXPECT_FALSE(logged("**** GLOBAL DOUBLE-CLICK UP ****"));
    EXPECT_FALSE(tuckaway::appDelegate()->lastElement());
}

TEST_F(TuckTest, TheApplicationTargetTucksStandardWindowsAndDialogsAndAnswersTheFrontOne) {
    // Two extra TextEdit windows: a dialog, which the application target tucks, and a floating
    // window, which it leaves alone.
    sim::Window dialog;
    dialog.number = 50;
    dialog.pid = kTextEdit;
    dialog.title = "Find";
    dialog.frame = {500, 100, 300, 200};
    dialog.subrole = "AXDialog";
    sim::Window floating = dialog;
    floating.number = 51;
    floating.title = "Fonts";
    floating.subrole = "AXFloatingWindow";
    description.windows.push_back(dialog);
    description.windows.push_back(floating);
    launch();

    // Command-Option selects the application target, which tucks every standard window and dialog
    // of TextEdit.
    doubleClickTitleBar(kNotes, Mods::command | Mods::option);
    EXPECT_EQ(collapsedTitles(), (std::vector<std::string>{"Find", "Letter.rtf", "Notes.txt"}));
    for (auto n : {kNotes, kLetter, platform::WindowNumber(50)}) EXPECT_TRUE(minimised(n)) << n;
    EXPECT_FALSE(minimised(51));
    // The list's first window (the front one) is the one made active.
    auto active = tuckaway::BaseWindowController::shared().lastActiveWindow();
    ASSERT_TRUE(active);
    EXPECT_EQ(active->title(), "Notes.txt");
    EXPECT_TRUE(active->isKeyWindow());
    // Other applications are left alone.
    EXPECT_FALSE(minimised(kDocuments));
}

TEST_F(TuckTest, TheAllApplicationsTargetPassesOverHiddenApplicationsAndUnrecordedOnes) {
    launch();
    // With Finder hidden, the all-applications target skips its windows.
    desktop->hide(kFinder);
    time.settle();
    const kit::Point clicked = titleBarPoint(kNotes);
    // Command-Option-Shift selects the all-applications target.
    doubleClick(clicked, Mods::command | Mods::option | Mods::shift);

    // Books' windows are tucked along with TextEdit's. Finder is passed over because it is hidden,
    // and Stickies because it has no record.
    EXPECT_EQ(collapsedTitles(), (std::vector<std::string>{"Letter.rtf", "Library", "Moby-Dick", "Notes.txt"}));
    EXPECT_TRUE(logged("Finder is hidden. Do not process its windows"));
    EXPECT_FALSE(minimised(kDocuments));
    EXPECT_FALSE(minimised(kGroceries));  // Stickies has no record
    // The event's own window is the active one.
    EXPECT_EQ(tuckaway::BaseWindowController::shared().lastActiveWindow()->title(), "Notes.txt");
    // The pointer came back from every Books minimise button.
    const kit::Point pointer = desktop->toTopLeft(platformObject->input->pointerLocation());
    EXPECT_NEAR(pointer.x, clicked.x, 1e-6);
    EXPECT_NEAR(pointer.y, clicked.y, 1e-6);
}

TEST_F(TuckTest, ASecondTuckLeavesTheFirstCollapsedWindowsAlone) {
    launch();
    // A thumbnail tuck of Notes.txt, followed by an application tuck of TextEdit from Letter.rtf.
    doubleClickTitleBar(kNotes, Mods::command);
    auto thumbnail = collapsedWindow("Notes.txt");
    ASSERT_TRUE(thumbnail);
    const kit::Rect thumbnailFrame = thumbnail->frame();

    doubleClickTitleBar(kLetter, Mods::command | Mods::option);
    EXPECT_EQ(collapsedTitles(), (std::vector<std::string>{"Letter.rtf", "Notes.txt"}));
    // The existing collapsed window is reused unchanged, keeping its identity, its thumbnail
    // action and its frame.
    EXPECT_EQ(collapsedWindow("Notes.txt"), thumbnail);
    EXPECT_EQ(thumbnail->axData()->tkAction(), 1);
    EXPECT_EQ(thumbnail->frame(), thumbnailFrame);
    EXPECT_EQ(collapsedWindow("Letter.rtf")->axData()->tkAction(), 0);
    // One window-data entry per tucked window, with no second entry for Notes.txt.
    EXPECT_EQ(tuckaway::AxWindowDataController::shared().windowDataArray().size(), 2u);
}

TEST_F(TuckTest, RestoringAnApplicationLeavesOtherSpacesAloneUnlessAskedForAllSpaces) {
    launch();
    doubleClickTitleBar(kNotes);
    // Draft is opened and tucked on space 2, then the test returns to space 1.
    ASSERT_TRUE(desktop->switchSpace(2));
    const auto draft = desktop->openWindow(kTextEdit, std::string("Draft"), {200, 200, 500, 300});
    time.settle();
    doubleClickTitleBar(draft);
    ASSERT_EQ(collapsedTitles(), (std::vector<std::string>{"Draft", "Notes.txt"}));
    ASSERT_TRUE(desktop->switchSpace(1));
    time.settle();

    auto engine = tuckaway::EventHandler::shared();
    // With the last argument 0, only the collapsed windows on the current space come back, so
    // Draft stays tucked.
    engine->restoreApp(kTextEdit, 4, 0);
    time.settle();
    EXPECT_EQ(collapsedTitles(), (std::vector<std::string>{"Draft"}));
    EXPECT_FALSE(minimised(kNotes));
    EXPECT_TRUE(minimised(draft));

    // The all-spaces value reaches Draft on space 2 as well.
    engine->restoreApp(kTextEdit, 4, platform::kWindowNumberListAllSpaces);
    time.settle();
    EXPECT_TRUE(collapsedWindows().empty());
    EXPECT_FALSE(minimised(draft));
}

TEST_F(TuckTest, RestoringAnApplicationByAnotherActionThanItsFrontWindowsRestoresNothing) {
    launch();
    click(titleBarPoint(kLetter));                 // a Command-click leaves a background window behind
    doubleClickTitleBar(kLetter, Mods::command);  // thumbnail
    doubleClickTitleBar(kNotes);                   // title bar, in front
    auto engine = tuckaway::EventHandler::shared();
    // An action that differs from that of the front collapsed window (Notes.txt) restores nothing.
    // A zero pid, and Finder, which has no collapsed windows, give no window either.
    EXPECT_FALSE(engine->restoreApp(kTextEdit, 1, platform::kWindowNumberListAllSpaces));
    time.settle();
    EXPECT_EQ(collapsedTitles(), (std::vector<std::string>{"Letter.rtf", "Notes.txt"}));
    EXPECT_FALSE(engine->restoreApp(0, 4, 0));
    EXPECT_FALSE(engine->restoreApp(kFinder, 4, 0));

    // By the front window's action only the windows of that action come back;
    // the main one is answered and its application activated.
    auto restored = engine->restoreApp(kTextEdit, 0, 0);
    time.settle();
    // The restore answers Notes.txt as the main window and activates TextEdit. Letter.rtf, tucked
    // by another action, stays collapsed.
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->title(), "Notes.txt");
    EXPECT_EQ(collapsedTitles(), (std::vector<std::string>{"Letter.rtf"}));
    EXPECT_EQ(activePid(), kTextEdit);
}

TEST_F(TuckTest, ARecordThatLeavesTheListDuringAnEarlierWaitIsPassedOver) {
    launch();
    // Books' record goes during the run-loop pass that follows the copy of
    // the list; every application's windows go to the Dock.
    kit::RunLoop::main().scheduleTimer(0, [] {
        auto& registry = tuckaway::AppInfoArrayController::shared();
        const auto records = *registry.appInfoArray();
        // As when Books quits: its tap stops, then its record goes.
        for (std::size_t i = 0; i < records.size(); ++i) {
            if (records[i]->pid() != kBooks) continue;
            if (auto tap = records[i]->eventTap()) tap->stopTap();
            registry.removeAppInfo(std::int64_t(i));
        }
    });
    auto dockAll = tuckaway::ActionRuleItem::create(tuckaway::ActionRuleItem::defaultActionRule(TA::minimizeToDockAll));
    // tuckAllApps is called with the Dock-all rule, so every recorded application's windows go to
    // the Dock.
    tuckaway::EventHandler::shared()->tuckAllApps(record(kTextEdit), 0, dockAll);
    time.settle();
    // Books' windows stay on screen because its record was gone by the time its turn came.
    EXPECT_FALSE(record(kBooks));
    EXPECT_FALSE(minimised(kMobyDick));
    EXPECT_FALSE(minimised(kLibrary));
    EXPECT_TRUE(minimised(kNotes));
    EXPECT_TRUE(minimised(kDocuments));
}

TEST_F(TuckTest, ACollapsedWindowClosedDuringAnEarlierPassOfARestoreIsPassedOver) {
    launch();
    doubleClickTitleBar(kNotes, Mods::command | Mods::option);
    ASSERT_EQ(collapsedTitles(), (std::vector<std::string>{"Letter.rtf", "Notes.txt"}));
    // Whichever window the restore reaches second is closed by then.
    auto letter = collapsedWindow("Letter.rtf");
    auto notes = collapsedWindow("Notes.txt");
    bool closedOne = false;
    // At the first pass the timer closes whichever of the two windows is not already closing.
    kit::RunLoop::main().scheduleTimer(0, [&] {
        closedOne = true;
        if (!notes->isClosing()) notes->closeWindow();
        if (!letter->isClosing()) letter->closeWindow();
    });
    tuckaway::EventHandler::shared()->restoreApp(kTextEdit, 4, 0);
    time.settle();
    EXPECT_TRUE(closedOne);
    EXPECT_TRUE(collapsedWindows().empty());
    // The restore skips the window that was closed, so it never reaches the "Already closing"
    // path.
    EXPECT_FALSE(logged("Already closing"));
}

TEST_F(TuckTest, ABooksCollapsedWindowClosedWhileItsButtonWaitsLeavesTheBookOnScreen) {
    launch();
    // As soon as Library's collapsed window is made, it is set to close
    // 0.1 s later: inside the pointer's wait before the minimise button.
    std::shared_ptr<tuckaway::CollapsedWindow> library;
    // The observer catches Library's collapsed window as soon as it is recorded and schedules its
    // close 0.1 s later. The early return keeps it from scheduling a second close.
    auto id = kit::NotificationCenter::defaultCenter().addObserver(
        tuckaway::AxWindowDataController::didChangeNotification, nullptr, [&](const kit::Notification&) {
            if (library) return;
            library = collapsedWindow("Library");
            if (library)
                kit::RunLoop::main().scheduleTimer(0.1, [&] { library->closeWindow(); });
        });
    auto rule = tuckaway::ActionRuleItem::create(tuckaway::ActionRuleItem::defaultActionRule(TA::reduceToTitlebarApp));
    // tuckApp is called directly on Books with the application title-bar rule.
    tuckaway::EventHandler::shared()->tuckApp(record(kBooks), 0, rule, true);
    time.settle();
    // The observer is removed before the test's locals, which its callback captures by reference,
    // go out of scope.
    kit::NotificationCenter::defaultCenter().removeObserver(id);

    ASSERT_TRUE(library);
    EXPECT_TRUE(library->isClosed());
    EXPECT_FALSE(library->isVisible());
    // Library was never minimised: closing its collapsed window stopped the press on its button.
    EXPECT_FALSE(minimised(kLibrary));
    EXPECT_TRUE(logged("Collapsed window closed while minimizing: Library"));
    // The other book is tucked as usual.
    EXPECT_TRUE(minimised(kMobyDick));
    EXPECT_EQ(collapsedTitles(), (std::vector<std::string>{"Moby-Dick"}));
}

TEST_F(TuckTest, TheFirstDoubleClickInAnApplicationWithoutARecordMakesItAndTucks) {
    launch();
    // Xcode's default rule selects the global monitor: launched, it gets no
    // record (Messages' rule selects the event tap and would get one).
    auto launched = desktop->launch("com.apple.dt.Xcode");
    ASSERT_TRUE(launched);
    // The wait lets the launch finish and gives the monitor time to act, so the check shows that
    // no record was made.
    wait(3);
    ASSERT_FALSE(record(*launched));
    platform::WindowNumber untitled;
    {
        // The desktop's application data is read under its lock.
        auto l = desktop->lock();
        untitled = desktop->app(*launched)->windows.front();
    }
    doubleClickTitleBar(untitled);
    // The double-click itself creates Xcode's record and tucks the window.
    EXPECT_TRUE(record(*launched));
    EXPECT_EQ(collapsedTitles(), (std::vector<std::string>{"Untitled"}));
    EXPECT_TRUE(minimised(untitled));
}

TEST_F(TuckTest, TheStickiesNeverGetARecordThroughTheMonitor) {
    launch();
    doubleClickTitleBar(kGroceries);
    EXPECT_FALSE(record(kStickies));
    EXPECT_TRUE(collapsedWindows().empty());
    EXPECT_TRUE(logged("Excluded App: com.apple.Stickies. Never add to appInfoArray"));
}

TEST_F(TuckTest, EverySecondPressOfADoubleClickRecordsTheFocusedWindow) {
    launch();
    // A content double-click tucks nothing, but its second press still records the focused window
    // as the last element.
    doubleClick(contentPoint(kLetter));
    auto last = tuckaway::appDelegate()->lastElement();
    ASSERT_TRUE(last);
    EXPECT_EQ(*last, windowElement(kTextEdit, kLetter));
    doubleClick(contentPoint(kDocuments));
    EXPECT_EQ(*tuckaway::appDelegate()->lastElement(), windowElement(kFinder, kDocuments));
}

TEST_F(TuckTest, DelayingRunsTheLoopForTheTimeAskedAndKickingWakesIt) {
    launch();
    bool fired = false;
    kit::RunLoop::main().scheduleTimer(0.2, [&] { fired = true; });
    // kit::now follows the test's clock, so the measured delay matches 0.3 to within 1e-6. The 0.2
    // s timer fires inside that delay.
    const double start = kit::now();
    tuckaway::delayEventLoop(0.3f);
    EXPECT_TRUE(fired);
    EXPECT_NEAR(kit::now() - start, 0.3, 1e-6);
    EXPECT_TRUE(logged("Delaying for 0.3..."));
    EXPECT_TRUE(logged("Resuming"));

    std::vector<platform::EventType> seen;
    // A mask with every bit set lets the local monitor see every event type. Returning the event
    // passes it on unchanged.
    auto monitor = app().addLocalMonitor(~platform::EventMask{0}, [&](const kit::Event& e) -> std::optional<kit::Event> {
        seen.push_back(e.type());
        return e;
    });
    tuckaway::kickEventLoop();
    time.settle();
    app().removeMonitor(monitor);
    // The kick posts exactly one application-defined event.
    EXPECT_EQ(seen, std::vector<platform::EventType>{platform::EventType::applicationDefined});
}

}  // namespace
}  // namespace enginetest
