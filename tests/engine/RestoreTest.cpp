// Restoring: a double-click on a collapsed window with its rule's modifiers
// in each form, the title-bar and thumbnail restores with and without
// hidden animations, the application and all-applications targets, and
// what the local monitor leaves alone.

#include "collapsed/CollapsedWindow.h"
#include "engine/EventHandler.h"
#include "engine/EngineFixture.h"
#include "kit/NotificationCenter.h"
#include "kit/RunLoop.h"
#include "model/AppUtilities.h"

namespace enginetest {
namespace {

using tuckaway::ActionRuleItem;
using TA = ActionRuleItem::TargetedAction;

class RestoreTest : public EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        closing = kit::NotificationCenter::defaultCenter().addObserver(
            kit::kWindowWillCloseNotification, nullptr, [this](const kit::Notification& n) {
                auto* window = static_cast<const kit::Window*>(n.object);
                if (auto* cw = dynamic_cast<const tuckaway::CollapsedWindow*>(window))
                    closed.push_back({cw->title(), cw->frame(), cw->axData()->tkAction()});
            });
    }
    void TearDown() override {
        kit::NotificationCenter::defaultCenter().removeObserver(closing);
        EngineFixture::TearDown();
    }

    // The real window's frame, bottom-left coordinates.
    kit::Rect realFrame(platform::WindowNumber n) { return desktop->toBottomLeft(window(n).frame); }

    struct Closed {
        std::string title;
        kit::Rect frame;  // when it closed
        std::int64_t tkAction;
    };
    std::vector<Closed> closed;
    kit::NotificationCenter::ObserverId closing = 0;
};

struct RoundTrip {
    const char* name;
    std::uint64_t modifiers;
};

class RoundTripTest : public RestoreTest, public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(RoundTripTest, ADoubleClickOnTheCollapsedWindowWithTheRulesModifiersRestoresIt) {
    launch();
    doubleClickTitleBar(kNotes, GetParam().modifiers);
    auto cw = collapsedWindow("Notes.txt");
    ASSERT_TRUE(cw);
    const kit::Rect tucked = cw->frame();
    const auto cell = cw->axData()->cellIndex();

    doubleClick(middleOf(*cw), GetParam().modifiers);
    wait(1);
    EXPECT_FALSE(minimised(kNotes));
    EXPECT_TRUE(onScreen(kNotes));
    EXPECT_TRUE(collapsedWindows().empty());
    EXPECT_TRUE(cw->isClosed());
    EXPECT_TRUE(tuckaway::AxWindowDataController::shared().windowDataArray().empty());
    EXPECT_EQ(activePid(), kTextEdit);

    // Its place is free: the next window of the same form takes it.
    click(titleBarPoint(kLetter));
    doubleClickTitleBar(kLetter, GetParam().modifiers);
    auto next = collapsedWindow("Letter.rtf");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->axData()->cellIndex(), cell);
    if (next->axData()->tkAction() == 1) {
        EXPECT_EQ(next->frame().minX(), tucked.minX());
    }
}

INSTANTIATE_TEST_SUITE_P(DefaultRules, RoundTripTest,
                         ::testing::Values(RoundTrip{"TitleBar", Mods::none}, RoundTrip{"Thumbnail", Mods::command},
                                           RoundTrip{"Transparent", Mods::shift}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RestoreTest, ATitleBarRestoreWithHiddenAnimationsGrowsTheStripAndWaitsForTheRealWindow) {
    launch();
    doubleClickTitleBar(kNotes);
    auto cw = collapsedWindow("Notes.txt");
    ASSERT_TRUE(cw);
    doubleClick(middleOf(*cw));
    wait(1);
    ASSERT_EQ(closed.size(), 1u);
    // Full size at the real window's place, the extra height below it.
    const kit::Rect real = realFrame(kNotes);
    EXPECT_NEAR(closed[0].frame.minX(), real.minX(), 1e-9);
    EXPECT_NEAR(closed[0].frame.maxY(), real.maxY(), 1e-9);
    EXPECT_NEAR(closed[0].frame.height(), real.height() + tuckaway::titleBarExtraHeight(), 1e-9);
    // Closed by the real window's coming back.
    EXPECT_TRUE(logged("AXWindowDeminiaturized: Notes.txt (action 0)"));
    EXPECT_GE(lineIndex("AXWindowDeminiaturized: Notes.txt"), lineIndex("Raising Window: Notes.txt"));
}

TEST_F(RestoreTest, ATitleBarRestoreWithoutHiddenAnimationsClosesTheStripItself) {
    launch();
    changeRule(TA::reduceToTitlebarOne, [](kit::Dictionary& d) { d["hideAnimations"] = false; });
    doubleClickTitleBar(kNotes);
    auto cw = collapsedWindow("Notes.txt");
    ASSERT_TRUE(cw);
    const kit::Rect strip = cw->frame();
    doubleClick(middleOf(*cw));
    wait(1);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].frame, strip);
    EXPECT_FALSE(logged("AXWindowDeminiaturized: Notes.txt"));
    EXPECT_FALSE(minimised(kNotes));
    EXPECT_EQ(activePid(), kTextEdit);
}

TEST_F(RestoreTest, ATitleBarRestoreStopsWhenTheStripGoesDuringOneOfItsWaits) {
    // Its application closes the real window while the restore waits; the
    // strip goes with it (here at once, as its destruction reports it).
    struct Case {
        bool hideAnimations;
        platform::WindowNumber window;
        std::string title;
    };
    const Case cases[] = {{true, kLetter, "Letter.rtf"}, {false, kNotes, "Notes.txt"}};
    launch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        click(titleBarPoint(c.window));
        doubleClickTitleBar(c.window);
        auto cw = collapsedWindow(c.title);
        ASSERT_TRUE(cw);
        const pid_t before = activePid();
        ASSERT_NE(before, kTextEdit);
        kit::RunLoop::main().scheduleTimer(0, [&] {
            desktop->closeWindow(c.window);
            cw->closeWindow();
        });
        const auto rule = ActionRuleItem::create(ActionRuleItem::defaultActionRule(TA::reduceToTitlebarOne));
        rule->setHideAnimations(c.hideAnimations);
        tuckaway::EventHandler::shared()->doRestore(cw, rule);
        wait(1);
        EXPECT_FALSE(logged("Raising Window: " + c.title));
        // TextEdit was not brought forward for a window that is no more.
        EXPECT_EQ(activePid(), before);
        EXPECT_TRUE(collapsedWindows().empty());
        EXPECT_TRUE(tuckaway::AxWindowDataController::shared().windowDataArray().empty());
    }
}

TEST_F(RestoreTest, TheOtherRestoresStopWhenTheWindowGoesDuringTheOverlaysWait) {
    // The overlay shown first runs the loop; the application closes the real
    // window meanwhile, and the collapsed window goes with it. Nothing is
    // raised and no application brought forward for a window that is no more.
    struct Case {
        std::int64_t tkAction;
        bool hideAnimations;
        platform::WindowNumber window;
        pid_t owner;
        std::string title;
    };
    const Case cases[] = {
        {1, true, kNotes, kTextEdit, "Notes.txt"},
        {1, false, kLetter, kTextEdit, "Letter.rtf"},
        {2, false, kDocuments, kFinder, "Documents"},
        {4, false, kDownloads, kFinder, "Downloads"},
    };
    launch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        click(titleBarPoint(c.window));
        doubleClickTitleBar(c.window, Mods::command);
        auto cw = collapsedWindow(c.title);
        ASSERT_TRUE(cw);
        cw->axData()->setTkAction(c.tkAction);
        const pid_t before = activePid();
        ASSERT_NE(before, c.owner);
        kit::RunLoop::main().scheduleTimer(0, [&] {
            desktop->closeWindow(c.window);
            cw->closeWindow();
        });
        const auto rule = ActionRuleItem::create(ActionRuleItem::defaultActionRule(TA::reduceToThumbnailOne));
        rule->setHideAnimations(c.hideAnimations);
        rule->setShowProgress(true);
        tuckaway::EventHandler::shared()->doRestore(cw, rule);
        wait(1);
        EXPECT_FALSE(logged("Raising Window: " + c.title));
        EXPECT_EQ(activePid(), before);
        EXPECT_TRUE(collapsedWindows().empty());
        EXPECT_TRUE(tuckaway::AxWindowDataController::shared().windowDataArray().empty());
    }
}

TEST_F(RestoreTest, AThumbnailRestoreBringsTheRealWindowBackWithAndWithoutHiddenAnimations) {
    for (bool hide : {true, false}) {
        SCOPED_TRACE(hide ? "hideAnimations" : "animations shown");
        closed.clear();
        if (!desktop) launch();
        changeRule(TA::reduceToThumbnailOne, [hide](kit::Dictionary& d) { d["hideAnimations"] = hide; });
        doubleClickTitleBar(kNotes, Mods::command);
        auto cw = collapsedWindow("Notes.txt");
        ASSERT_TRUE(cw);
        const kit::Rect thumbnail = cw->frame();
        doubleClick(middleOf(*cw), Mods::command);
        wait(1);
        EXPECT_FALSE(minimised(kNotes));
        EXPECT_EQ(activePid(), kTextEdit);
        ASSERT_EQ(closed.size(), 1u);
        EXPECT_EQ(closed[0].tkAction, 4);
        // With hidden animations it grew into the real window's frame; either
        // way the real window's coming back closed it.
        EXPECT_EQ(closed[0].frame, hide ? realFrame(kNotes) : thumbnail);
        EXPECT_TRUE(collapsedWindows().empty());
    }
}

TEST_F(RestoreTest, AnExpandedThumbnailTakesTheExpandedRestore) {
    launch();
    doubleClickTitleBar(kNotes, Mods::command);
    auto cw = collapsedWindow("Notes.txt");
    ASSERT_TRUE(cw);
    cw->axData()->setTkAction(4);
    tuckaway::EventHandler::shared()->doRestore(cw, rule(TA::reduceToThumbnailOne));
    time.settle();
    EXPECT_EQ(cw->frame(), realFrame(kNotes));
    EXPECT_FALSE(minimised(kNotes));
    EXPECT_TRUE(cw->isClosed());
}

TEST_F(RestoreTest, TheLocalMonitorLeavesAWindowAloneForAnotherActionOrNoRule) {
    launch();
    doubleClickTitleBar(kNotes);
    auto cw = collapsedWindow("Notes.txt");
    ASSERT_TRUE(cw);
    doubleClick(besideTheTitleOf(*cw), Mods::command);  // the thumbnail rule
    wait(1);
    EXPECT_FALSE(cw->isClosed());
    EXPECT_TRUE(minimised(kNotes));

    doubleClick(middleOf(*cw), Mods::control);  // no rule
    wait(1);
    EXPECT_FALSE(cw->isClosed());
    EXPECT_TRUE(logged("No ActionRuleItem. Removing Overlays and Exiting block."));
}

TEST_F(RestoreTest, ARecordOfAnUnknownActionIsNotRestored) {
    launch();
    doubleClickTitleBar(kNotes);
    auto cw = collapsedWindow("Notes.txt");
    ASSERT_TRUE(cw);
    cw->axData()->setTkAction(5);
    tuckaway::EventHandler::shared()->doRestore(cw, rule(TA::reduceToTitlebarOne));
    time.settle();
    EXPECT_TRUE(logged("Unknown Action"));
    EXPECT_FALSE(cw->isClosed());
    EXPECT_TRUE(minimised(kNotes));
}

TEST_F(RestoreTest, TheApplicationAndAllApplicationsTargetsRestoreEveryWindowOfTheirAction) {
    launch();
    doubleClickTitleBar(kNotes, Mods::command | Mods::option);     // TextEdit's two windows
    doubleClickTitleBar(kDocuments);                              // one Finder window
    ASSERT_EQ(collapsedTitles(), (std::vector<std::string>{"Documents", "Letter.rtf", "Notes.txt"}));

    auto engine = tuckaway::EventHandler::shared();
    engine->doRestore(collapsedWindow("Letter.rtf"), rule(TA::reduceToTitlebarApp));
    wait(1);
    EXPECT_EQ(collapsedTitles(), (std::vector<std::string>{"Documents"}));
    EXPECT_FALSE(minimised(kNotes));
    EXPECT_FALSE(minimised(kLetter));

    doubleClickTitleBar(kNotes);
    engine->doRestore(collapsedWindow("Documents"), rule(TA::reduceToTitlebarAll));
    wait(1);
    EXPECT_TRUE(collapsedWindows().empty());
    EXPECT_FALSE(minimised(kDocuments));
    EXPECT_FALSE(minimised(kNotes));
}

// Where TextEdit's two strips are when a restore asks for them; `allSpaces`:
// whether restoreApp with the all-spaces option finds them there.
struct StripsAway {
    const char* name;
    void (*enter)(sim::Desktop& desktop);
    bool allSpaces;
};

class BulkRestoreTest : public RestoreTest, public ::testing::WithParamInterface<StripsAway> {};

// restoreApp asks the window server, which lists only windows on screen (on
// the current space without options) and starts from the process's front
// visible collapsed window; the bulk restore of a quit, agent mode or a
// reset brings back every collapsed window wherever it is.
TEST_P(BulkRestoreTest, RestoreAppLeavesWhatTheWindowServerDoesNotListTheBulkRestoreBringsItBack) {
    launch();
    doubleClickTitleBar(kNotes);
    doubleClickTitleBar(kLetter);
    ASSERT_EQ(collapsedTitles(), (std::vector<std::string>{"Letter.rtf", "Notes.txt"}));
    GetParam().enter(*desktop);
    wait(0.5);

    auto engine = tuckaway::EventHandler::shared();
    EXPECT_EQ(engine->restoreApp(kTextEdit, 4, 0), nullptr);
    wait(1);
    EXPECT_EQ(collapsedTitles(), (std::vector<std::string>{"Letter.rtf", "Notes.txt"}));
    EXPECT_TRUE(minimised(kNotes));

    engine->restoreApp(kTextEdit, 4, platform::kWindowNumberListAllSpaces);
    wait(1);
    EXPECT_EQ(collapsedWindows().empty(), GetParam().allSpaces);
    EXPECT_EQ(minimised(kNotes), !GetParam().allSpaces);

    engine->restoreEverywhere(kTextEdit);
    wait(1);
    EXPECT_TRUE(collapsedWindows().empty());
    EXPECT_FALSE(minimised(kNotes));
    EXPECT_FALSE(minimised(kLetter));
}

INSTANTIATE_TEST_SUITE_P(
    Situations, BulkRestoreTest,
    ::testing::Values(StripsAway{"OnAnotherSpace", [](sim::Desktop& d) { d.switchSpace(2); }, true},
                      StripsAway{"WeAreHidden", [](sim::Desktop& d) { d.hide(kUs); }, false},
                      StripsAway{"TheirApplicationIsHidden", [](sim::Desktop& d) { d.hide(kTextEdit); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RestoreTest, ASingleClickMakesACollapsedWindowActiveUnlessCommandIsHeld) {
    launch();
    doubleClickTitleBar(kNotes);
    doubleClickTitleBar(kLetter);
    auto notes = collapsedWindow("Notes.txt");
    auto letter = collapsedWindow("Letter.rtf");
    ASSERT_TRUE(notes && letter);
    ASSERT_TRUE(letter->isKeyWindow());

    click(besideTheTitleOf(*notes), Mods::command);
    EXPECT_FALSE(notes->isKeyWindow());
    EXPECT_TRUE(logged("Command-key is pressed. Exiting"));

    wait(1);  // a separate click, not the second of a double-click
    click(middleOf(*notes));
    EXPECT_TRUE(notes->isKeyWindow());
    EXPECT_FALSE(letter->isKeyWindow());
    EXPECT_EQ(activePid(), kUs);

    // Without its application's record the click only logs.
    auto& registry = tuckaway::AppInfoArrayController::shared();
    const auto records = *registry.appInfoArray();
    registry.setAppInfoArray({});
    wait(1);
    click(middleOf(*letter));
    EXPECT_FALSE(letter->isKeyWindow());
    EXPECT_TRUE(logged("No AppInfo for process: 102"));
    registry.setAppInfoArray(records);
}

}  // namespace
}  // namespace enginetest
