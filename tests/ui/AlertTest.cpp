// Alerts, sheets and the open panel on the simulated desktop: answers from
// the modal responder's queue, a modal run that finds no answer, a sheet that
// waits for its answer or a person's click or key, and the record of every
// prompt.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "UiFixture.h"
#include "sim/SimModalResponder.h"
#include "ui/Alert.h"
#include "ui/Button.h"
#include "ui/OpenPanel.h"
#include "ui/Sheet.h"
#include "ui/SystemMenus.h"

namespace {

using uitest::UiFixture;

class AlertTest : public UiFixture {
protected:
    sim::SimModalResponder& responder() {
        return *std::dynamic_pointer_cast<sim::SimModalResponder>(platform->modalResponder);
    }
    static std::shared_ptr<kit::Alert> quitAlert() {
        auto alert = kit::Alert::make();
        alert->setMessageText("Are you sure?");
        alert->setInformativeText("It can be switched off.");
        alert->addButton("Quit");
        alert->addButton("Cancel Quit");
        alert->setShowsSuppressionButton(true);
        return alert;
    }
    static std::shared_ptr<kit::Alert> confirmation() {
        auto alert = kit::Alert::make();
        alert->setMessageText("Reset everything?");
        alert->addButton("Cancel");
        alert->addButton("Continue");
        return alert;
    }
    std::shared_ptr<kit::Window> parentWindow() {
        auto w = makeWindow(kit::Rect{200, 200, 600, 400},
                            kit::windowStyleTitled | kit::windowStyleClosable | kit::windowStyleResizable);
        w->makeKeyAndOrderFront();
        time.settle();
        return w;
    }
};

TEST_F(AlertTest, AModalRunTakesTheQueuedButtonAndSuppressionState) {
    responder().enqueue({"Cancel Quit", false, {}});
    responder().enqueue({"Quit", true, {}});
    time.settle();

    auto first = quitAlert();
    EXPECT_EQ(first->runModal(), kit::kAlertSecondButtonReturn);
    EXPECT_FALSE(first->suppressionButtonState());
    EXPECT_FALSE(first->isShown());
    auto second = quitAlert();
    EXPECT_EQ(second->runModal(), kit::kAlertFirstButtonReturn);
    EXPECT_TRUE(second->suppressionButtonState());

    ASSERT_EQ(responder().shown().size(), 2u);
    const auto& shown = responder().shown()[1];
    EXPECT_EQ(shown.prompt.kind, platform::ModalPrompt::Kind::alert);
    EXPECT_EQ(shown.prompt.message, "Are you sure?");
    EXPECT_EQ(shown.prompt.buttons, (std::vector<std::string>{"Quit", "Cancel Quit"}));
    EXPECT_TRUE(shown.prompt.showsSuppressionButton);
    ASSERT_TRUE(shown.answer);
    EXPECT_EQ(shown.response, 1000);
    EXPECT_FALSE(responder().takeError());
}

TEST_F(AlertTest, AModalRunWithoutAnAcceptableAnswerEndsAtOnceAndIsReported) {
    auto alert = quitAlert();
    EXPECT_EQ(alert->runModal(), kit::kModalResponseAbort);
    auto error = responder().takeError();
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("no answer queued"), std::string::npos) << *error;
    EXPECT_FALSE(alert->isShown());

    responder().enqueue({"Later", false, {}});
    EXPECT_EQ(quitAlert()->runModal(), kit::kModalResponseAbort);
    error = responder().takeError();
    ASSERT_TRUE(error);
    EXPECT_NE(error->find("has no button \"Later\" (its buttons: Quit, Cancel Quit)"), std::string::npos) << *error;
    EXPECT_FALSE(responder().takeError()) << "reported once";
}

TEST_F(AlertTest, ASheetWaitsOnItsWindowUntilAnAnswerIsReady) {
    auto window = parentWindow();
    auto sheet = confirmation();
    std::vector<long> responses;
    sheet->beginSheetModal(window, [&](long r) { responses.push_back(r); });
    time.settle();
    EXPECT_TRUE(responses.empty());
    ASSERT_TRUE(sheet->isShown());
    EXPECT_EQ(kit::Alert::waitingSheets().size(), 1u);
    // It hangs from the top of the window's content, centred on it.
    const auto frame = sheet->window()->frame();
    const auto content = window->contentRectForFrameRect(window->frame());
    EXPECT_DOUBLE_EQ(frame.maxY(), content.maxY());
    EXPECT_NEAR(frame.midX(), content.midX(), 0.5);
    EXPECT_TRUE(sheet->window()->isVisible());
    EXPECT_FALSE(responder().takeError()) << "a waiting sheet is no error";

    responder().enqueue({"Continue", false, {}});
    time.settle();
    EXPECT_EQ(responses, (std::vector<long>{1001}));
    EXPECT_FALSE(sheet->isShown());
    EXPECT_TRUE(kit::Alert::waitingSheets().empty());
    EXPECT_EQ(responder().shown().back().prompt.kind, platform::ModalPrompt::Kind::sheet);
    EXPECT_EQ(responder().shown().back().response, 1001);
}

TEST_F(AlertTest, APersonAnswersASheetWithAClickReturnOrEscape) {
    auto window = parentWindow();
    app().activate(true);
    time.settle();
    struct Case {
        const char* how;
        long response;
    };
    for (const Case c : {Case{"click", 1000}, Case{"return", 1000}, Case{"escape", 1000}}) {
        SCOPED_TRACE(c.how);
        auto sheet = confirmation();
        long response = 0;
        sheet->beginSheetModal(window, [&](long r) { response = r; });
        time.settle();
        ASSERT_TRUE(sheet->isShown());
        if (std::string(c.how) == "click") {
            // The default button ("Cancel") stands rightmost, at the bottom.
            const auto f = sheet->window()->frame();
            click({f.maxX() - 40, f.minY() + 16 + 12});
        } else {
            ASSERT_TRUE(user->key(std::string_view(c.how)).ok());
            time.settle();
        }
        EXPECT_EQ(response, c.response);
        EXPECT_FALSE(sheet->isShown());
    }
}

TEST_F(AlertTest, TheSuppressionBoxIsTickedByAClick) {
    auto window = parentWindow();
    auto sheet = quitAlert();
    long response = 0;
    sheet->beginSheetModal(window, [&](long r) { response = r; });
    time.settle();
    auto png = sheet->window()->writePNG(home.path() / "sheet.png");
    EXPECT_TRUE(png);
    const auto f = sheet->window()->frame();
    // The box sits in the text column (x 84) above the buttons' row.
    click({f.minX() + 84 + 6, f.minY() + 16 + 24 + 20 + 9});
    EXPECT_TRUE(sheet->suppressionButtonState());
    click({f.maxX() - 40, f.minY() + 28});
    EXPECT_EQ(response, 1000);
    EXPECT_TRUE(responder().shown().back().answer->suppress);
}

// An alert sheet hangs as a sheet of controls does: while it hangs its
// window does not close, refuses a press on its button with a beep and
// leaves the keyboard to the sheet however it is made key.
TEST_F(AlertTest, AnAlertSheetHoldsItsWindowAsEveryOtherSheet) {
    auto window = parentWindow();
    window->setContentView(std::make_shared<kit::View>(kit::Rect{0, 0, 600, 400}));
    int pressed = 0;
    auto button = std::make_shared<kit::Button>(kit::Rect{20, 20, 120, 28}, "Press");
    button->setAction("press:", [&](kit::Control&) { ++pressed; });
    window->contentView()->addSubview(button);
    const kit::Point onButton{window->frame().minX() + 80, window->frame().minY() + 34};
    app().activate(true);
    time.settle();

    struct Case {
        const char* kind;
        std::function<std::shared_ptr<kit::Window>()> begin;
        std::function<void()> end;
    };
    std::shared_ptr<kit::Alert> alert;
    auto panel = makeWindow<kit::SheetWindow>(kit::Rect{0, 0, 300, 120});
    const Case cases[] = {
        {"alert",
         [&] {
             alert = confirmation();
             alert->beginSheetModal(window, [](long) {});
             return alert->window();
         },
         [&] { ASSERT_TRUE(user->key("escape").ok()); }},
        {"panel of controls",
         [&] {
             kit::beginSheet(window, panel, {});
             return std::static_pointer_cast<kit::Window>(panel);
         },
         [&] { kit::endSheet(panel, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        auto sheet = c.begin();
        time.settle();
        ASSERT_TRUE(sheet);
        EXPECT_EQ(kit::attachedSheet(*window), sheet);
        EXPECT_EQ(kit::sheetParent(*sheet), window);
        EXPECT_TRUE(sheet->isKeyWindow());

        window->performClose();
        EXPECT_TRUE(window->isVisible());
        const int before = beeps();
        click(onButton);
        EXPECT_EQ(pressed, 0);
        EXPECT_EQ(beeps(), before + 1);
        EXPECT_TRUE(sheet->isKeyWindow());
        window->makeKeyWindow();
        EXPECT_TRUE(sheet->isKeyWindow());

        c.end();
        time.settle();
        EXPECT_FALSE(kit::attachedSheet(*window));
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_TRUE(window->isKeyWindow());
        click(onButton);
        EXPECT_EQ(pressed, 1);
        pressed = 0;
    }
}

// A window carries one sheet at a time: an alert begun on a window that
// carries one waits, out of sight and asking for no answer, until the sheets
// before it have ended. A window that goes by itself takes its sheet and
// those waiting with it (they end with kModalResponseAbort, the answers
// queued for later stay queued); hiding the application only takes them
// away for a while.
TEST_F(AlertTest, SheetsOfOneWindowTakeTurnsAndGoWithTheirWindow) {
    struct Case {
        const char* how;
        std::function<void(kit::Window&)> away;
        bool ends;
    };
    const Case cases[] = {
        {"closed", [](kit::Window& w) { w.close(); }, true},
        {"ordered out", [](kit::Window& w) { w.orderOut(); }, true},
        {"application hidden", [](kit::Window&) { app().hide(); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.how);
        auto window = parentWindow();
        std::vector<std::string> journal;
        auto first = confirmation();
        auto second = confirmation();
        second->setMessageText("And then?");
        auto panel = makeWindow<kit::SheetWindow>(kit::Rect{0, 0, 300, 120});
        first->beginSheetModal(window, [&](long r) { journal.push_back("first " + std::to_string(r)); });
        kit::queueSheet(
            window, panel, [&](long r) { journal.push_back("panel " + std::to_string(r)); },
            [&] { journal.push_back("panel shows"); });
        second->beginSheetModal(window, [&](long r) { journal.push_back("second " + std::to_string(r)); });
        time.settle();
        EXPECT_TRUE(first->isShown());
        EXPECT_FALSE(second->isShown());
        EXPECT_FALSE(panel->isVisible());

        // The answer goes to the sheet that hangs; the panel takes its turn.
        responder().enqueue({"Continue", false, {}});
        time.settle();
        EXPECT_EQ(journal, (std::vector<std::string>{"first 1001", "panel shows"}));
        EXPECT_EQ(kit::attachedSheet(*window), panel);
        EXPECT_TRUE(panel->isKeyWindow());
        EXPECT_FALSE(second->isShown());

        c.away(*window);
        time.settle();
        if (c.ends) {
            EXPECT_EQ(journal, (std::vector<std::string>{"first 1001", "panel shows", "panel -1001", "second -1001"}));
            EXPECT_FALSE(panel->isVisible());
            EXPECT_FALSE(second->isShown());
            EXPECT_FALSE(second->window());
            // Nothing waits for an answer any more.
            responder().enqueue({"Cancel", false, {}});
            time.settle();
            EXPECT_EQ(journal.size(), 4u);
            EXPECT_EQ(responder().queued().size(), 1u);
            responder().takeQueued();
            // A question for a window that has closed ends unasked.
            ASSERT_EQ(window->isClosed(), std::string(c.how) == "closed");
            if (window->isClosed()) {
                auto late = confirmation();
                late->beginSheetModal(window, [&](long r) { journal.push_back("late " + std::to_string(r)); });
                time.settle();
                EXPECT_EQ(journal.back(), "late -1001");
                EXPECT_FALSE(late->isShown());
            }
        } else {
            EXPECT_EQ(journal.size(), 2u);
            app().unhide();
            time.settle();
            EXPECT_EQ(kit::attachedSheet(*window), panel);
            EXPECT_TRUE(panel->isVisible());
            EXPECT_TRUE(panel->isKeyWindow());
            kit::endSheet(panel, 0);
            time.settle();
            EXPECT_TRUE(second->isShown());
            responder().enqueue({"Cancel", false, {}});
            time.settle();
            EXPECT_EQ(journal, (std::vector<std::string>{"first 1001", "panel shows", "panel 0", "second 1000"}));
        }
        window->close();
        time.settle();
    }
}

// A question that its window took away (closed, or gone from the screen by
// itself) is on record with how it ended: the abort response, no button
// pressed, and no error (nothing was wrong with the script). A question
// still waiting for its turn was never shown and is not on record.
TEST_F(AlertTest, AQuestionItsWindowTookAwayIsRecordedWithTheAbortResponse) {
    const std::pair<const char*, std::function<void(kit::Window&)>> cases[] = {
        {"closed", [](kit::Window& w) { w.close(); }},
        {"ordered out", [](kit::Window& w) { w.orderOut(); }},
    };
    for (const auto& [how, away] : cases) {
        SCOPED_TRACE(how);
        auto window = parentWindow();
        auto shownBefore = responder().shown().size();
        auto question = confirmation();
        auto later = confirmation();
        later->setMessageText("And then?");
        std::vector<long> responses;
        question->beginSheetModal(window, [&](long r) { responses.push_back(r); });
        later->beginSheetModal(window, [&](long r) { responses.push_back(r); });
        time.settle();
        ASSERT_EQ(responder().shown().size(), shownBefore + 1);
        EXPECT_FALSE(responder().shown().back().answer);

        away(*window);
        time.settle();
        EXPECT_EQ(responses, (std::vector<long>{kit::kModalResponseAbort, kit::kModalResponseAbort}));
        ASSERT_EQ(responder().shown().size(), shownBefore + 1) << "the one that waited was never shown";
        const auto& record = responder().shown().back();
        EXPECT_EQ(record.prompt.message, "Reset everything?");
        EXPECT_EQ(record.prompt.kind, platform::ModalPrompt::Kind::sheet);
        ASSERT_TRUE(record.answer);
        EXPECT_EQ(record.answer->button, "");
        EXPECT_EQ(record.response, kit::kModalResponseAbort);
        EXPECT_EQ(record.error, "");
        EXPECT_FALSE(responder().takeError());
        window->close();
        time.settle();
    }

    // Its owner lets go of the alert as the window closes (the sheet goes with
    // its alert, no completion runs): on record the same way.
    auto window = parentWindow();
    auto question = confirmation();
    question->beginSheetModal(window, [](long) { ADD_FAILURE() << "no completion for an alert let go"; });
    time.settle();
    const auto shownBefore = responder().shown().size();
    question.reset();
    window->close();
    time.settle();
    ASSERT_EQ(responder().shown().size(), shownBefore);
    const auto& record = responder().shown().back();
    ASSERT_TRUE(record.answer);
    EXPECT_EQ(record.answer->button, "");
    EXPECT_EQ(record.response, kit::kModalResponseAbort);
}

// The application's end takes its questions along as their window would:
// once the quit is decided, a question that shows ends with the abort
// response and is on record so (no button pressed); one waiting for its
// turn ends too, unshown and not on record. A quit that the delegate
// refuses leaves the question asking. The window itself stays.
TEST_F(AlertTest, TheApplicationsEndTakesItsQuestionsAlong) {
    struct Refusing : kit::ApplicationDelegate {
        TerminateReply applicationShouldTerminate() override { return TerminateReply::terminateCancel; }
    };
    auto window = parentWindow();
    const auto shownBefore = responder().shown().size();
    auto question = confirmation();
    auto later = confirmation();
    later->setMessageText("And then?");
    std::vector<std::string> journal;
    question->beginSheetModal(window, [&](long r) { journal.push_back("question " + std::to_string(r)); });
    later->beginSheetModal(window, [&](long r) { journal.push_back("later " + std::to_string(r)); });
    time.settle();
    ASSERT_TRUE(question->isShown());

    auto refusing = std::make_shared<Refusing>();
    kit::SystemMenus::shared().setDelegate(refusing);
    EXPECT_FALSE(app().terminate());
    time.settle();
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(question->isShown());
    EXPECT_FALSE(responder().shown().back().answer);

    kit::SystemMenus::shared().setDelegate(nullptr);
    EXPECT_TRUE(app().terminate());
    time.settle();
    std::sort(journal.begin(), journal.end());
    EXPECT_EQ(journal, (std::vector<std::string>{"later -1001", "question -1001"}));
    EXPECT_FALSE(question->window());
    EXPECT_FALSE(later->window());
    EXPECT_FALSE(kit::attachedSheet(*window));
    EXPECT_FALSE(window->isClosed());
    ASSERT_EQ(responder().shown().size(), shownBefore + 1) << "the one that waited was never shown";
    const auto& record = responder().shown().back();
    EXPECT_EQ(record.prompt.message, "Reset everything?");
    ASSERT_TRUE(record.answer);
    EXPECT_EQ(record.answer->button, "");
    EXPECT_EQ(record.response, kit::kModalResponseAbort);
    EXPECT_EQ(record.error, "");
}

TEST_F(AlertTest, TheOpenPanelTakesAnExistingPathOfAnAllowedType) {
    kit::OpenPanel panel;
    panel.allowedFileTypes = {"app"};
    responder().enqueue({"Open", false, "/Applications/Nowhere.app"});
    EXPECT_EQ(panel.runModal(), kit::kModalResponseAbort);
    EXPECT_TRUE(responder().takeError());
    responder().enqueue({"Cancel", false, {}});
    EXPECT_EQ(panel.runModal(), kit::kModalResponseCancel);
    EXPECT_FALSE(panel.path());
    // A real file that is no application bundle is refused for "app".
    const auto file = (home.path() / "notes.txt").string();
    { std::ofstream(file) << "x"; }
    responder().enqueue({"Open", false, file});
    EXPECT_EQ(panel.runModal(), kit::kModalResponseAbort);
    EXPECT_TRUE(responder().takeError());
    panel.allowedFileTypes = {"txt"};
    responder().enqueue({"Open", false, file});
    EXPECT_EQ(panel.runModal(), kit::kModalResponseOK);
    EXPECT_EQ(panel.path(), file);
    EXPECT_EQ(responder().shown().back().prompt.kind, platform::ModalPrompt::Kind::openPanel);
}

TEST_F(AlertTest, AFilesOnlyOpenPanelOffersNoFolderPipeOrDevice) {
    const auto dir = home.path();
    { std::ofstream(dir / "notes.txt") << "x"; }
    std::filesystem::create_directory(dir / "folder.txt");
    ASSERT_EQ(::mkfifo((dir / "pipe.txt").c_str(), 0600), 0);
    std::filesystem::create_symlink("/dev/zero", dir / "zero.txt");
    kit::OpenPanel panel;
    panel.allowedFileTypes = {"txt"};
    panel.regularFilesOnly = true;
    for (const char* name : {"folder.txt", "pipe.txt", "zero.txt"}) {
        SCOPED_TRACE(name);
        responder().enqueue({"Open", false, (dir / name).string()});
        EXPECT_EQ(panel.runModal(), kit::kModalResponseAbort);  // at once: the pipe is never waited on
        EXPECT_FALSE(panel.path());
        const auto error = responder().takeError();
        ASSERT_TRUE(error);
        EXPECT_NE(error->find("offers files only"), std::string::npos) << *error;
    }
    responder().enqueue({"Open", false, (dir / "notes.txt").string()});
    EXPECT_EQ(panel.runModal(), kit::kModalResponseOK);
    EXPECT_EQ(panel.path(), (dir / "notes.txt").string());
}

}  // namespace
