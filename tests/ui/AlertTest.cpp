// Alerts, sheets and the open panel on the simulated desktop: answers from
// the modal responder's queue, a modal run that finds no answer, a sheet that
// waits for its answer or a person's click or key, and the record of every
// prompt.

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "UiFixture.h"
#include "sim/SimModalResponder.h"
#include "ui/Alert.h"
#include "ui/OpenPanel.h"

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
